#include "exact_planes.h"

#include "exact_distance.h"

#include <cstddef>
#include <new>

bool computeExactPlanes(const FieldPair &pair, ExactPlanes &planes, Error &error) {
    const std::size_t cells =
        static_cast<std::size_t>(pair.width) * static_cast<std::size_t>(pair.height);
    const std::size_t rowsSize = exactRowsSize(pair.width, pair.height);
    planes.dark.reset(new (std::nothrow) int32_t[cells]);
    planes.bright.reset(new (std::nothrow) int32_t[cells]);
    const std::unique_ptr<std::byte[]> rows(new (std::nothrow) std::byte[rowsSize]);
    if (!planes.dark || !planes.bright || !rows) {
        planes.dark.reset();
        planes.bright.reset();
        return fail(error, "not enough memory for the exact distances of %dx%d pixels (%zu bytes)",
                    pair.width, pair.height, 2 * cells * sizeof(int32_t) + rowsSize);
    }
    exactSquaredDistances(darkView(pair), planes.dark.get(), rows.get());
    exactSquaredDistances(brightView(pair), planes.bright.get(), rows.get());
    return true;
}
