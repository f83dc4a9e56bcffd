#include "propagate_seeds_reference.h"

namespace {

constexpr int32_t kSweep1a[4][2] = {{-1, 0}, {0, -1}, {-1, -1}, {+1, -1}};
constexpr int32_t kSweep1b[1][2] = {{+1, 0}};
constexpr int32_t kSweep2a[4][2] = {{+1, 0}, {0, +1}, {-1, +1}, {+1, +1}};
constexpr int32_t kSweep2b[1][2] = {{-1, 0}};

// cellAt for a field of any size: the stored vector inside, the field's far vector outside.
SeedVector vectorAt(FieldView field, SeedVector far, int32_t x, int32_t y) {
    if (x < 0 || x >= field.width || y < 0 || y >= field.height) {
        return far;
    }
    return field.cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(field.width) +
                       static_cast<std::size_t>(x)];
}

// One visit: the cell's vector, relaxed against each step in order (the neighbour's vector plus
// the step, taken only when strictly shorter), written back once.
template <int N>
void visitCell(FieldView field, SeedVector far, int32_t x, int32_t y,
               const int32_t (&steps)[N][2]) {
    SeedVector working = vectorAt(field, far, x, y);
    for (const auto &step : steps) {
        const SeedVector neighbour = vectorAt(field, far, x + step[0], y + step[1]);
        const SeedVector candidate = {neighbour.offsetX + step[0], neighbour.offsetY + step[1]};
        if (squaredLength64(candidate) < squaredLength64(working)) {
            working = candidate;
        }
    }
    field.cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(field.width) +
                static_cast<std::size_t>(x)] = working;
}

} // namespace

void propagateSeedsReference(FieldView field) {
    const SeedVector far = farVectorFor(field.width, field.height);
    for (int32_t y = 0; y < field.height; ++y) {
        for (int32_t x = 0; x < field.width; ++x) {
            visitCell(field, far, x, y, kSweep1a);
        }
        for (int32_t x = field.width - 1; x >= 0; --x) {
            visitCell(field, far, x, y, kSweep1b);
        }
    }
    for (int32_t y = field.height - 1; y >= 0; --y) {
        for (int32_t x = field.width - 1; x >= 0; --x) {
            visitCell(field, far, x, y, kSweep2a);
        }
        for (int32_t x = 0; x < field.width; ++x) {
            visitCell(field, far, x, y, kSweep2b);
        }
    }
}

void propagateSeedsReference(VectorField &field) {
    propagateSeedsReference(viewOf(field));
}
