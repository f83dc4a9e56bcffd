/*
 * Sizes both planes as one step: if either fails, both are dropped.
 */
#include "exact_planes.h"

namespace sdf {

bool allocateExactPlanes(std::size_t cells, ExactPlanes &planes) {
    if (!fitLarge(planes.dark, cells) || !fitLarge(planes.bright, cells)) {
        planes = {};
        return false;
    }
    return true;
}

} // namespace sdf
