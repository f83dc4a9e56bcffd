#include "propagate_seeds_reference.h"

namespace sdf {

namespace {

constexpr int32_t kSweep1a[4][2] = {{-1, 0}, {0, -1}, {-1, -1}, {+1, -1}};
constexpr int32_t kSweep1b[1][2] = {{+1, 0}};
constexpr int32_t kSweep2a[4][2] = {{+1, 0}, {0, +1}, {-1, +1}, {+1, +1}};
constexpr int32_t kSweep2b[1][2] = {{-1, 0}};

// A field of any size with its far vector: cellAt, setCell and relaxFromNeighbour as the
// viewer's fixed field has them, with squared lengths in 64 bits for the largest sizes.
struct SizedField {
    FieldView view;
    SeedVector far;
};

SeedVector cellAt(const SizedField &field, int32_t x, int32_t y) {
    if (x < 0 || x >= field.view.width || y < 0 || y >= field.view.height) {
        return field.far;
    }
    return field.view
        .cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(field.view.width) +
               static_cast<std::size_t>(x)];
}

void setCell(SizedField &field, int32_t x, int32_t y, SeedVector v) {
    field.view.cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(field.view.width) +
                     static_cast<std::size_t>(x)] = v;
}

void relaxFromNeighbour(const SizedField &field, int32_t x, int32_t y, int32_t dx, int32_t dy,
                        SeedVector &working) {
    const SeedVector neighbour = cellAt(field, x + dx, y + dy);
    const SeedVector candidate = {neighbour.offsetX + dx, neighbour.offsetY + dy};
    if (squaredLength64(candidate) < squaredLength64(working)) {
        working = candidate;
    }
}

// One visit: the cell's vector, relaxed against each step in order, written back once.
template <typename Field, int N>
void visitCell(Field &field, int32_t x, int32_t y, const int32_t (&steps)[N][2]) {
    SeedVector working = cellAt(field, x, y);
    for (const auto &step : steps) {
        relaxFromNeighbour(field, x, y, step[0], step[1], working);
    }
    setCell(field, x, y, working);
}

// Both passes over a field of width x height cells, the viewer's or one of any size.
template <typename Field> void propagate(Field &field, int32_t width, int32_t height) {
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            visitCell(field, x, y, kSweep1a);
        }
        for (int32_t x = width - 1; x >= 0; --x) {
            visitCell(field, x, y, kSweep1b);
        }
    }
    for (int32_t y = height - 1; y >= 0; --y) {
        for (int32_t x = width - 1; x >= 0; --x) {
            visitCell(field, x, y, kSweep2a);
        }
        for (int32_t x = 0; x < width; ++x) {
            visitCell(field, x, y, kSweep2b);
        }
    }
}

} // namespace

void propagateSeedsReference(FieldView field) {
    SizedField sized = {field, farVectorFor(field.width, field.height)};
    propagate(sized, field.width, field.height);
}

void propagateSeedsReference(VectorField &field) {
    propagate(field, kFieldSize, kFieldSize);
}

} // namespace sdf
