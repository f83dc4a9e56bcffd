/*
 * Allocates the two exact planes and fills them from the seeded fields.
 */
#include "exact_planes.h"

#include "exact_distance.h"

#include <new>

bool allocateExactPlanes(std::size_t cells, ExactPlanes &planes) {
    planes.dark.reset(new (std::nothrow) int32_t[cells]);
    planes.bright.reset(new (std::nothrow) int32_t[cells]);
    if (!planes.dark || !planes.bright) {
        // One plane may have been allocated; the reset frees it.
        planes = {};
        return false;
    }
    return true;
}

void computeExactPlanes(const FieldPair &pair, ExactPlanes &planes, std::byte *rows) {
    exactSquaredDistances(darkView(pair), planes.dark.get(), rows);
    // Reuses the working rows of the first transform, so the two calls must not overlap.
    exactSquaredDistances(brightView(pair), planes.bright.get(), rows);
}
