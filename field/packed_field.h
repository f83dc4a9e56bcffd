// A field of up to 10922 cells on a side stored in 4 bytes a cell: each vector as two 16-bit
// offsets, the form the propagation works in for such fields, so that neither it nor a reader
// converts a row. Every vector such a field holds, the far one included, stays within ±32767.
#pragma once

#include "vector_field.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace sdf {

/// The longest side whose vectors, the far ones included, fit 16-bit offsets: the far vector
/// {2 x side, 2 x side} plus a step across the field stays within 3 x 10922 = 32766.
constexpr int32_t kPackedSideLimit = 10922;

/// Offset from a cell to its nearest known seed, in columns and rows, in 16 bits each. In
/// memory offsetX comes first, so on a little-endian machine the cell read as one 32-bit word
/// has offsetX in its low half and offsetY in its high half.
struct PackedVector {
    int16_t offsetX;
    int16_t offsetY;
};

static_assert(sizeof(PackedVector) == 4, "a packed cell is one 32-bit word");

/// width x height packed cells stored row by row: cell (x, y) is cells[y * width + x]; both
/// sides at most kPackedSideLimit.
struct PackedView {
    PackedVector *cells;
    int32_t width;
    int32_t height;
};

/// The cell type of a view: PackedVector for a PackedView, SeedVector for a FieldView.
template <typename View> using CellOf = std::remove_pointer_t<decltype(View::cells)>;

/// Whether a field of this size is stored packed.
constexpr bool fitsPacked(int32_t width, int32_t height) {
    return width <= kPackedSideLimit && height <= kPackedSideLimit;
}

/// A vector of a field that fits packed, in 16-bit offsets.
constexpr PackedVector packedOf(SeedVector v) {
    return {static_cast<int16_t>(v.offsetX), static_cast<int16_t>(v.offsetY)};
}

/// The vector of a cell in either form.
constexpr SeedVector vectorOf(PackedVector v) {
    return {v.offsetX, v.offsetY};
}
constexpr SeedVector vectorOf(SeedVector v) {
    return v;
}

/// offsetX² + offsetY², at most 2 x 32767², which 32 bits hold; widened so that the readers of
/// either form take the same type.
constexpr int64_t squaredLength64(PackedVector v) {
    const int32_t squared = int32_t{v.offsetX} * v.offsetX + int32_t{v.offsetY} * v.offsetY;
    return squared;
}

/// Whether the cell holds a seed ({0, 0}).
constexpr bool isSeedCell(PackedVector v) {
    return (v.offsetX | v.offsetY) == 0;
}
constexpr bool isSeedCell(SeedVector v) {
    return (v.offsetX | v.offsetY) == 0;
}

/// The number of cells of a packed view.
inline std::size_t cellCount(PackedView field) {
    return static_cast<std::size_t>(field.width) * static_cast<std::size_t>(field.height);
}

} // namespace sdf
