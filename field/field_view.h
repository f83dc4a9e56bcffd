// A field of any size, as a plain non-owning view over cells the caller keeps, with the far
// value that is sound for its size.
#pragma once

#include "vector_field.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace sdf {

/// width x height cells stored row by row: cell (x, y) is cells[y * width + x].
struct FieldView {
    SeedVector *cells;
    int32_t width;
    int32_t height;
};

/// The viewer's fixed field as a view.
inline FieldView viewOf(VectorField &field) {
    return {field.data(), kFieldSize, kFieldSize};
}

/// The number of cells of a view.
inline std::size_t cellCount(FieldView field) {
    return static_cast<std::size_t>(field.width) * static_cast<std::size_t>(field.height);
}

/// The far vector of a field of this size: held by its unseeded cells before propagation and
/// the value of every position outside it. A vector derived from it points at an outside or
/// inside position p + {F, F}, so each of its components is at least F - side; with
/// F >= 2 x the longer side every such vector is longer than any vector between two cells, and
/// a real seed displaces it wherever it arrives. kFarVector {9999, 9999} is that for every side
/// up to 4999, the viewer's 256 included; longer sides get {2 x side, 2 x side}.
inline SeedVector farVectorFor(int32_t width, int32_t height) {
    const int32_t side = std::max(width, height);
    return side <= kFarVector.offsetX / 2 ? kFarVector : SeedVector{2 * side, 2 * side};
}

/// offsetX² + offsetY² in 64 bits: fields longer than 10922 on a side hold vectors whose
/// squared lengths leave 32 bits.
inline int64_t squaredLength64(SeedVector v) {
    return static_cast<int64_t>(v.offsetX) * v.offsetX +
           static_cast<int64_t>(v.offsetY) * v.offsetY;
}

} // namespace sdf
