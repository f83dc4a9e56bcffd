// The outputs of a batch: named after the inputs in the directories given, the output
// directory made when missing, and the rule that no file is written twice or is both an input
// and an output, checked for all of them at once before any input is read.
#pragma once

#include "export_options.h"
#include "outputs.h"
#include "report.h"

#include <string>
#include <vector>

namespace sdf {

/// Every input's outputs and whether it is refused (1) before any work.
struct BatchOutputs {
    std::vector<std::string> paths; // kOutputCount per input, "" where not asked for
    std::vector<Outputs> all;       // pointing into paths
    std::vector<char> refused;
};

/// Checks that --distances and --errors name directories, makes the output directory as
/// mkdir -p would (new directories 0777 & ~umask), names every output and refuses every input
/// whose output is another output of the batch (of any kind, the later input refused), is the
/// input itself, or is another input (both refused), one line each. Takes one look-up per
/// output and input. False, with failure set, when a directory is not one or cannot be made.
bool prepareBatchOutputs(const ExportOptions &options, bool standardOutputOpen, BatchOutputs &batch,
                         Failure &failure);

} // namespace sdf
