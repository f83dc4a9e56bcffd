// The exact squared distances of the exporter's two seeded fields, one int32 plane each, for
// --exact and --errors.
#pragma once

#include "field_pair.h"

#include <cstddef>
#include <cstdint>
#include <memory>

/// For every cell, row by row, the squared distance to the truly nearest dark pixel (dark) and
/// bright pixel (bright); kNoSeedSquaredDistance throughout a plane whose class is absent.
struct ExactPlanes {
    std::unique_ptr<int32_t[]> dark;
    std::unique_ptr<int32_t[]> bright;
};

/// Allocates both planes of cells values (8 bytes per cell); false, with nothing kept, when
/// there is not enough memory.
bool allocateExactPlanes(std::size_t cells, ExactPlanes &planes);

/// Fills the allocated planes from the pair's seeds with the exact transform, rows being the
/// transform's working rows (exactRowsSize bytes). The fields are only read, so they may be
/// seeded or already propagated: propagation leaves {0, 0} exactly at the seeds.
void computeExactPlanes(const FieldPair &pair, ExactPlanes &planes, std::byte *rows);
