// Fields built for the tests and an independent nearest-seed search to check them against.
#pragma once

#include "vector_field.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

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

inline bool insideDisk60(int32_t x, int32_t y) {
    return (x - 128) * (x - 128) + (y - 128) * (y - 128) <= 3600;
}

/// Squared distance from every cell to its truly nearest seed (-1 where there is no seed),
/// found by brute force in two stages: the nearest seed row of each column, then all columns.
inline std::vector<int32_t> nearestSeedSquaredLengths(const VectorField &seeded) {
    constexpr int32_t kNone = -1;
    std::vector<int32_t> columnGap(static_cast<size_t>(kFieldSize) * kFieldSize, kNone);
    for (int32_t sx = 0; sx < kFieldSize; ++sx) {
        for (int32_t y = 0; y < kFieldSize; ++y) {
            for (int32_t sy = 0; sy < kFieldSize; ++sy) {
                const SeedVector v = cellAt(seeded, sx, sy);
                if (v.offsetX != 0 || v.offsetY != 0) {
                    continue;
                }
                int32_t &gap = columnGap[cellIndex(sx, y)];
                const int32_t d = sy > y ? sy - y : y - sy;
                gap = gap == kNone ? d : std::min(gap, d);
            }
        }
    }
    std::vector<int32_t> nearest(static_cast<size_t>(kFieldSize) * kFieldSize, kNone);
    for (int32_t y = 0; y < kFieldSize; ++y) {
        for (int32_t x = 0; x < kFieldSize; ++x) {
            int32_t &best = nearest[cellIndex(x, y)];
            for (int32_t sx = 0; sx < kFieldSize; ++sx) {
                const int32_t gap = columnGap[cellIndex(sx, y)];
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
