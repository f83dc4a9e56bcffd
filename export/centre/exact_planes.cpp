#include "exact_planes.h"

namespace sdf {

bool allocateExactPlanes(std::size_t cells, ExactPlanes &planes) {
    planes.dark = allocateLarge<int32_t>(cells);
    planes.bright = allocateLarge<int32_t>(cells);
    if (!planes.dark || !planes.bright) {
        planes = {};
        return false;
    }
    return true;
}

} // namespace sdf
