#include "propagate_seeds_reference.h"

namespace {

// One visit: the cell's vector, relaxed against each step in order, written back once.
template <int N>
void visitCell(VectorField &field, int32_t x, int32_t y, const int32_t (&steps)[N][2]) {
    SeedVector working = cellAt(field, x, y);
    for (const auto &step : steps) {
        relaxFromNeighbour(field, x, y, step[0], step[1], working);
    }
    setCell(field, x, y, working);
}

constexpr int32_t kSweep1a[4][2] = {{-1, 0}, {0, -1}, {-1, -1}, {+1, -1}};
constexpr int32_t kSweep1b[1][2] = {{+1, 0}};
constexpr int32_t kSweep2a[4][2] = {{+1, 0}, {0, +1}, {-1, +1}, {+1, +1}};
constexpr int32_t kSweep2b[1][2] = {{-1, 0}};

} // namespace

void propagateSeedsReference(VectorField &field) {
    for (int32_t y = 0; y < kFieldSize; ++y) {
        for (int32_t x = 0; x < kFieldSize; ++x) {
            visitCell(field, x, y, kSweep1a);
        }
        for (int32_t x = kFieldSize - 1; x >= 0; --x) {
            visitCell(field, x, y, kSweep1b);
        }
    }
    for (int32_t y = kFieldSize - 1; y >= 0; --y) {
        for (int32_t x = kFieldSize - 1; x >= 0; --x) {
            visitCell(field, x, y, kSweep2a);
        }
        for (int32_t x = 0; x < kFieldSize; ++x) {
            visitCell(field, x, y, kSweep2b);
        }
    }
}
