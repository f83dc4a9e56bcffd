// How many processors a run may use, for the programs' default number of threads.
#pragma once

#include <cstdint>

namespace sdf {

/// The processors this process may run on (its affinity mask, as taskset and cgroups' cpusets
/// set it), from 1 to most.
int32_t availableProcessors(int32_t most);

} // namespace sdf
