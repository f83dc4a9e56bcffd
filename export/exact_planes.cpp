#include "exact_planes.h"

#include "exact_distance.h"

#include <cstddef>
#include <cstdio>
#include <new>

bool computeExactPlanes(const ExportFields &fields, ExactPlanes &planes, FieldsError &error) {
    const std::size_t cells =
        static_cast<std::size_t>(fields.width) * static_cast<std::size_t>(fields.height);
    const std::size_t rowsSize = exactRowsSize(fields.width, fields.height);
    planes.dark.reset(new (std::nothrow) int32_t[cells]);
    planes.bright.reset(new (std::nothrow) int32_t[cells]);
    const std::unique_ptr<std::byte[]> rows(new (std::nothrow) std::byte[rowsSize]);
    if (!planes.dark || !planes.bright || !rows) {
        planes.dark.reset();
        planes.bright.reset();
        std::snprintf(error.text, sizeof error.text,
                      "not enough memory for the exact distances of %dx%d pixels (%zu bytes)",
                      fields.width, fields.height, 2 * cells * sizeof(int32_t) + rowsSize);
        return false;
    }
    exactSquaredDistances(viewOf(fields, fields.dark), planes.dark.get(), rows.get());
    exactSquaredDistances(viewOf(fields, fields.bright), planes.bright.get(), rows.get());
    return true;
}
