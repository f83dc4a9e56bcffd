// The files one input writes: their names and identities, the rule that refuses an output that
// is the input or another output, and writing all of them so that each appears only complete.
#pragma once

#include "image_rows.h"
#include "output_paths.h"
#include "png_encoding.h"
#include "replace_file.h"
#include "report.h"

namespace sdf {

/// The files one input writes, in the order they are begun, written and finished; the image is
/// renamed into place last, so that it appears only once everything else has.
enum OutputIndex { kImage, kDistances, kErrors, kOutputCount };

/// The paths asked for (null when not), their identities and their replacements under way.
struct Outputs {
    const char *paths[kOutputCount]; // null when not asked for
    OutputName names[kOutputCount];
    Replacement replacements[kOutputCount];
};

/// What is written to each output asked for.
struct ProducedOutputs {
    ImageRows rows[kOutputCount];
};

/// Takes the identity of every output asked for (identifyOutput).
void identifyOutputs(Outputs &outputs, bool standardOutputOpen);

/// Refuses, before anything is read or written, an output that is an existing directory, one
/// whose directory does not exist, and one that would replace the input or another output,
/// whatever names they are given: sets failure to the output and why, and returns false.
bool checkNames(const char *input, const Outputs &outputs, Failure &failure);

/// Whether any output is standard output.
bool writesStandardOutput(const Outputs &outputs);

/// Writes every output asked for to a replacement (the distances as PFM, the others as PNG by
/// encoding), each complete and synced and every one checked to be replaceable
/// (checkReplaceable) before any is renamed into place, the image last; on a failure before the
/// renames leaves every existing output as it was, sets failure to the output and why, and
/// returns false. A rename that fails all the same leaves the outputs renamed before it new,
/// the others as they were.
bool writeOutputs(Outputs &outputs, const ProducedOutputs &produced, const PngEncoding &encoding,
                  Failure &failure);

} // namespace sdf
