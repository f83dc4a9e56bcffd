// The squared distance to the nearest seed separates into a column pass and a row pass:
// |c - s|² = (cx - sx)² + (cy - sy)², so for every cell the nearest seed is, over all columns
// q, the minimum of (cx - q)² + gap(q)², gap(q) being the vertical distance from the cell's row
// to the nearest seed in column q.
//  - The column pass finds the gaps row by row over whole rows: top to bottom the distance to
//    the nearest seed above (written to the output), then bottom to top the minimum with the
//    one below (kept in one working row).
//  - The row pass takes, in each row as soon as its gaps are final, the lower envelope of the
//    parabolas x -> (x - q)² + gap(q)² over the row's integer positions, and reads every
//    cell's value off it.
// Every quantity stays below 2³¹ for sides up to 16384: a parabola's raised value gap² + q² is
// at most 2 x 16383², and so is the difference of two raised values and the product of a
// position with twice a distance between columns. Each parabola's domain is kept as its first
// integer position, so no comparison needs more than such a product, and each parabola added
// costs one division of non-negative integers.
#include "exact_distance.h"

#include <algorithm>
#include <cstring>

namespace sdf {

namespace {

// Larger than any gap between two rows, with room for every row added on top of it; a column
// without a seed keeps a gap at least this large.
constexpr int32_t kNoSeedGap = 1 << 30;

// The four working rows: the bottom-to-top gaps of the row last finished, and the envelope's
// parabolas in order of their columns, with their gap² + column² and their first position.
struct WorkingRows {
    int32_t *gap;
    int32_t *column;
    int32_t *raised;
    int32_t *first;
};

WorkingRows workingRows(std::byte *rows, int32_t width) {
    auto *base = reinterpret_cast<int32_t *>(rows);
    const auto w = static_cast<std::size_t>(width);
    return {base, base + w, base + 2 * w, base + 3 * w};
}

// Both gap rows go eight columns at a time through a local block, which the compiler may keep in
// vector registers without proving that the rows do not overlap. A seed clears its gap by a
// mask rather than a branch, which noise would mispredict at every other cell.
constexpr int32_t kBlock = 8;

// Whether a cell is a seed. A packed cell is read as its 32-bit word, which is 0 exactly for
// {0, 0}, through memcpy: when the plane is written over the cells, a plain int16 read could be
// assumed apart from the int32 stores.
inline bool seedAt(const SeedVector *cells, int32_t x) {
    return isSeedCell(cells[x]);
}

inline bool seedAt(const PackedVector *cells, int32_t x) {
    uint32_t word = 0;
    std::memcpy(&word, cells + x, sizeof word);
    return word == 0;
}

template <typename Cell>
void gapsFromAbove(const Cell *cells, const int32_t *above, int32_t *gaps, int32_t width) {
    int32_t x = 0;
    for (; x + kBlock <= width; x += kBlock) {
        int32_t block[kBlock];
        for (int32_t i = 0; i < kBlock; ++i) {
            block[i] = (above[x + i] + 1) & -static_cast<int32_t>(!seedAt(cells, x + i));
        }
        std::copy(block, block + kBlock, gaps + x);
    }
    for (; x < width; ++x) {
        gaps[x] = (above[x] + 1) & -static_cast<int32_t>(!seedAt(cells, x));
    }
}

void gapsFromBelow(const int32_t *fromAbove, int32_t *gaps, int32_t width) {
    int32_t x = 0;
    for (; x + kBlock <= width; x += kBlock) {
        int32_t block[kBlock];
        for (int32_t i = 0; i < kBlock; ++i) {
            block[i] = std::min(fromAbove[x + i], gaps[x + i] + 1);
        }
        std::copy(block, block + kBlock, gaps + x);
    }
    for (; x < width; ++x) {
        gaps[x] = std::min(fromAbove[x], gaps[x] + 1);
    }
}

// The lower envelope of the row's parabolas, then each cell's value from it. Column q's
// parabola is strictly below p's (p < q) exactly at the positions x > n / d, with
// n = raised(q) - raised(p), raised(c) = gap(c)² + c², and d = 2 (q - p). A parabola that is
// nowhere strictly below the previous ones inside its domain is dropped; one that starts beyond
// the row is not added. The newest parabola is also kept in locals, since the next column is
// compared with it at once. Returns false when no column has a seed.
bool envelopeRow(const int32_t *gaps, WorkingRows work, int32_t width, int32_t *squared) {
    int32_t last = -1;
    int32_t topColumn = 0;
    int32_t topRaised = 0;
    int32_t topFirst = 0;
    for (int32_t q = 0; q < width; ++q) {
        const int32_t gap = gaps[q];
        if (gap >= kNoSeedGap) {
            continue;
        }
        const int32_t raised = gap * gap + q * q;
        int32_t first = 0;
        while (last >= 0) {
            const int32_t n = raised - topRaised;
            const int32_t d = 2 * (q - topColumn);
            if (n >= topFirst * d) {
                // Adjacent columns are the common case in dense rows, and halving is no division.
                first = (d == 2 ? n >> 1 : n / d) + 1;
                break;
            }
            --last;
            if (last >= 0) {
                topColumn = work.column[last];
                topRaised = work.raised[last];
                topFirst = work.first[last];
            }
        }
        if (first < width) {
            ++last;
            topColumn = q;
            topRaised = raised;
            topFirst = first;
            work.column[last] = q;
            work.raised[last] = raised;
            work.first[last] = first;
        }
    }
    if (last < 0) {
        return false;
    }
    // Every parabola but the last owns at least one position and is followed by one that owns
    // another, so its first two are written unconditionally and the next parabola overwrites
    // the second where it starts there: short spans, the common case in dense rows, then cost
    // no mispredicted loop exit.
    for (int32_t k = 0; k < last; ++k) {
        const int32_t p = work.column[k];
        const int32_t lift = work.raised[k] - p * p;
        const int32_t first = work.first[k];
        const int32_t end = work.first[k + 1];
        squared[first] = (first - p) * (first - p) + lift;
        squared[first + 1] = (first + 1 - p) * (first + 1 - p) + lift;
        for (int32_t x = first + 2; x < end; ++x) {
            squared[x] = (x - p) * (x - p) + lift;
        }
    }
    const int32_t p = work.column[last];
    const int32_t lift = work.raised[last] - p * p;
    for (int32_t x = work.first[last]; x < width; ++x) {
        squared[x] = (x - p) * (x - p) + lift;
    }
    return true;
}

template <typename View> bool squaredDistancesOf(View field, int32_t *squared, std::byte *rows) {
    const int32_t width = field.width;
    const int32_t height = field.height;
    if (width <= 0 || height <= 0) {
        return false;
    }
    const auto w = static_cast<std::size_t>(width);
    const WorkingRows work = workingRows(rows, width);

    std::fill(work.gap, work.gap + w, kNoSeedGap);
    const int32_t *above = work.gap;
    for (int32_t y = 0; y < height; ++y) {
        int32_t *row = squared + static_cast<std::size_t>(y) * w;
        gapsFromAbove(field.cells + static_cast<std::size_t>(y) * w, above, row, width);
        above = row;
    }

    std::fill(work.gap, work.gap + w, kNoSeedGap);
    for (int32_t y = height - 1; y >= 0; --y) {
        int32_t *row = squared + static_cast<std::size_t>(y) * w;
        gapsFromBelow(row, work.gap, width);
        if (!envelopeRow(work.gap, work, width, row)) {
            std::fill(squared, squared + cellCount(field), kNoSeedSquaredDistance);
            return false;
        }
    }
    return true;
}

} // namespace

bool exactSquaredDistances(FieldView field, int32_t *squared, std::byte *rows) {
    return squaredDistancesOf(field, squared, rows);
}

bool exactSquaredDistances(PackedView field, int32_t *squared, std::byte *rows) {
    return squaredDistancesOf(field, squared, rows);
}

int32_t *exactSquaredDistancesOver(PackedView field, std::byte *rows, bool &hasSeed) {
    static_assert(sizeof(PackedVector) == sizeof(int32_t));
    auto *squared = reinterpret_cast<int32_t *>(field.cells);
    hasSeed = squaredDistancesOf(field, squared, rows);
    return squared;
}

} // namespace sdf
