// Many inputs in one run: each into the output directory, named after it, on a pool of
// workers.
#pragma once

#include "export_options.h"

namespace sdf {

/// Every input into the output directory, named after it; a failing input is reported on its
/// own line and the others still run. Inputs run at once on up to threadsToUse workers, each
/// input on one thread when there are at least as many inputs as threads, otherwise with the
/// threads left over for its own work. At most one input per worker is in memory at a time, so
/// the run holds at most that many inputs' fields at once. Returns 1 if any input failed.
int exportBatch(const ExportOptions &options, bool standardOutputOpen);

} // namespace sdf
