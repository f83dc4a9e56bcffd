// Fields built for the tests and an independent nearest-seed search to check them against.
#pragma once

#include "vector_field.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

namespace sdf {

inline bool operator==(SeedVector a, SeedVector b) {
    return a.offsetX == b.offsetX && a.offsetY == b.offsetY;
}

inline void PrintTo(SeedVector v, std::ostream *os) {
    *os << "{" << v.offsetX << ", " << v.offsetY << "}";
}

/// Index of the cell (x, y) in a field or in any per-cell table laid out like one.
inline size_t cellIndex(int32_t x, int32_t y) {
    return static_cast<size_t>(y) * kFieldSize + static_cast<size_t>(x);
}

/// Seeds every cell for which isSeed(x, y) holds and leaves kFarVector in all others.
template <typename Predicate> void seedFieldWhere(VectorField &field, Predicate isSeed) {
    for (int32_t y = 0; y < kFieldSize; ++y) {
        for (int32_t x = 0; x < kFieldSize; ++x) {
            setCell(field, x, y, isSeed(x, y) ? kSeedVector : kFarVector);
        }
    }
}

/// Squared distance from every cell of a width x height field (cells row by row) to its truly
/// nearest seed (-1 where there is no seed), found by brute force in two stages: the nearest
/// seed row of each column, then all columns.
inline std::vector<int32_t> nearestSeedSquaredLengths(const SeedVector *cells, int32_t width,
                                                      int32_t height) {
    constexpr int32_t kNone = -1;
    const auto index = [width](int32_t x, int32_t y) {
        return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
    };
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<int32_t> columnGap(count, kNone);
    for (int32_t sx = 0; sx < width; ++sx) {
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t sy = 0; sy < height; ++sy) {
                const SeedVector v = cells[index(sx, sy)];
                if (v.offsetX != 0 || v.offsetY != 0) {
                    continue;
                }
                int32_t &gap = columnGap[index(sx, y)];
                const int32_t d = sy > y ? sy - y : y - sy;
                gap = gap == kNone ? d : std::min(gap, d);
            }
        }
    }
    std::vector<int32_t> nearest(count, kNone);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            int32_t &best = nearest[index(x, y)];
            for (int32_t sx = 0; sx < width; ++sx) {
                const int32_t gap = columnGap[index(sx, y)];
                if (gap == kNone) {
                    continue;
                }
                const int32_t d = (sx - x) * (sx - x) + gap * gap;
                best = best == kNone ? d : std::min(best, d);
            }
        }
    }
    return nearest;
}

/// The same for the viewer's fixed field.
inline std::vector<int32_t> nearestSeedSquaredLengths(const VectorField &seeded) {
    return nearestSeedSquaredLengths(seeded.data(), kFieldSize, kFieldSize);
}

} // namespace sdf
