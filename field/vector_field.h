// The viewer's vector field: its fixed 256x256 grid of offsets to the nearest seed found so far,
// and the four small operations the propagation and the display are built from. The core's
// fields of any size are FieldViews (field_view.h); this fixed one is the viewer's window.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace sdf {

/// Offset from a cell to its nearest known seed, in columns and rows.
struct SeedVector {
    int32_t offsetX;
    int32_t offsetY;
};

/// The side of the viewer's window and of its fixed field, in pixels and cells. Not a limit of
/// the core, whose propagation takes any size through a FieldView.
constexpr int32_t kFieldSize = 256;
constexpr SeedVector kSeedVector = {0, 0};
/// Held by every unseeded cell before propagation, and the value of every position outside.
constexpr SeedVector kFarVector = {9999, 9999};

/// The viewer's kFieldSize x kFieldSize cells stored row by row: cell (x, y) is element y *
/// kFieldSize + x.
using VectorField = std::array<SeedVector, static_cast<std::size_t>(kFieldSize) * kFieldSize>;

/// The vector stored at (x, y), or kFarVector when (x, y) lies outside the field.
inline SeedVector cellAt(const VectorField &field, int32_t x, int32_t y) {
    if (x < 0 || x >= kFieldSize || y < 0 || y >= kFieldSize) {
        return kFarVector;
    }
    return field[static_cast<std::size_t>(y) * kFieldSize + static_cast<std::size_t>(x)];
}

/// Stores v at (x, y); both coordinates must lie inside the field.
inline void setCell(VectorField &field, int32_t x, int32_t y, SeedVector v) {
    field[static_cast<std::size_t>(y) * kFieldSize + static_cast<std::size_t>(x)] = v;
}

/// offsetX² + offsetY² in signed 32 bits; every vector a field can hold keeps this below 2³¹.
inline int32_t squaredLength(SeedVector v) {
    return v.offsetX * v.offsetX + v.offsetY * v.offsetY;
}

/// Offers the cell (x, y) the seed of its neighbour at step (dx, dy); the candidate replaces
/// the working vector only when strictly shorter, so the first of equally near seeds stays.
inline void relaxFromNeighbour(const VectorField &field, int32_t x, int32_t y, int32_t dx,
                               int32_t dy, SeedVector &working) {
    const SeedVector neighbour = cellAt(field, x + dx, y + dy);
    const SeedVector candidate = {neighbour.offsetX + dx, neighbour.offsetY + dy};
    if (squaredLength(candidate) < squaredLength(working)) {
        working = candidate;
    }
}

} // namespace sdf
