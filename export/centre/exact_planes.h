// The exact squared distances of the exporter's two seeded fields, one int32 plane each, for
// --exact and --errors.
#pragma once

#include "field_pair.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace sdf {

/// For every cell, row by row, the squared distance to the truly nearest dark pixel (dark) and
/// bright pixel (bright); kNoSeedSquaredDistance throughout a plane whose class is absent.
struct ExactPlanes {
    LargeArray<int32_t> dark;
    LargeArray<int32_t> bright;
};

/// Allocates both planes of cells values (8 bytes per cell, as allocateLarge), keeping blocks
/// that are large enough (fitLarge); false, with nothing kept, when there is not enough memory.
bool allocateExactPlanes(std::size_t cells, ExactPlanes &planes);

} // namespace sdf
