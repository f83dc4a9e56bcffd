#include "processors.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>

namespace sdf {

int32_t availableProcessors(int32_t most) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // A machine of more processors than a cpu_set_t holds refuses the mask: all of them then.
    const long processors = sched_getaffinity(0, sizeof(allowed), &allowed) == 0
                                ? CPU_COUNT(&allowed)
                                : sysconf(_SC_NPROCESSORS_ONLN);
    return static_cast<int32_t>(std::clamp<long>(processors, 1, most));
}

} // namespace sdf
