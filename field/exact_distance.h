// The exact Euclidean distance transform of a seeded field of any size: for every cell the
// squared distance to its truly nearest seed, in integer arithmetic, in time linear in the
// number of cells.
#pragma once

#include "field_view.h"
#include "packed_field.h"

#include <cstddef>
#include <cstdint>

namespace sdf {

/// The largest side exactSquaredDistances accepts: 2 x (side - 1)² stays below 2³¹.
constexpr int32_t kExactMaxSide = 16384;

/// What every cell of a field without any seed receives: no distance is this large.
constexpr int32_t kNoSeedSquaredDistance = INT32_MAX;

/// Bytes of working rows that exactSquaredDistances needs for a width x height field: four
/// 32-bit values per column, whatever the height.
constexpr std::size_t exactRowsSize(int32_t width, [[maybe_unused]] int32_t height) {
    return 4 * sizeof(int32_t) * static_cast<std::size_t>(width);
}

/// Writes to squared (width x height values, row by row like the field's cells) the squared
/// distance from every cell to its nearest seed, a seed being a cell that holds kSeedVector;
/// the field is only read. Both sides must lie in 1..kExactMaxSide. rows is the caller's
/// buffer of exactRowsSize(width, height) bytes, aligned to 4; nothing is allocated. Returns
/// whether the field has a seed; without one every value is kNoSeedSquaredDistance.
bool exactSquaredDistances(FieldView field, int32_t *squared, std::byte *rows);

/// The same for a packed field.
bool exactSquaredDistances(PackedView field, int32_t *squared, std::byte *rows);

/// The same written over the packed field's own cells, which are 4 bytes like a squared
/// distance: the column pass reads each row's seeds before it writes that row of distances, and
/// no later step reads a cell. Returns the cells' memory as the plane, row by row; hasSeed as
/// exactSquaredDistances returns. The field is gone afterwards.
int32_t *exactSquaredDistancesOver(PackedView field, std::byte *rows, bool &hasSeed);

} // namespace sdf
