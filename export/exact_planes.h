// The exact squared distances of the exporter's two seeded fields, one int32 plane each, for
// --exact and --errors.
#pragma once

#include "error_text.h"
#include "field_pair.h"

#include <cstdint>
#include <memory>

/// For every cell, row by row, the squared distance to the truly nearest dark pixel (dark) and
/// bright pixel (bright); kNoSeedSquaredDistance throughout a plane whose class is absent.
struct ExactPlanes {
    std::unique_ptr<int32_t[]> dark;
    std::unique_ptr<int32_t[]> bright;
};

/// Allocates both planes (8 bytes per cell) and fills them from the pair's seeds with the exact
/// transform. The fields are only read, so they may be seeded or already propagated:
/// propagation leaves {0, 0} exactly at the seeds.
bool computeExactPlanes(const FieldPair &pair, ExactPlanes &planes, Error &error);
