/*
 * Checks exactSquaredDistances against answers found by other means: a brute-force search on small
 * fields, the plain formula on one-seed fields up to the largest side, and the seed propagation on
 * the disk and its complement. seededWhere turns a predicate over (x, y) into a field of seed and
 * far vectors, exactOf runs the transform on it, and expectMatchesBruteForce compares the two
 * results. Fields and results are flat arrays in row order, so cell (x, y) sits at y * width + x.
 * Random patterns come from fixed generator seeds, so that a failing case can be repeated.
 */
#include "exact_distance.h"
#include "field_fixtures.h"
#include "field_view.h"
#include "propagate_seeds.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace sdf {

namespace {

// Written into the output before every run, so that a cell the transform leaves out shows.
constexpr int32_t kUnwritten = -7;

// A field that owns its cells. The transform gets only a pointer and the two sides, so cells must
// hold exactly width * height vectors.
struct Seeded {
    int32_t width;
    int32_t height;
    std::vector<SeedVector> cells;
};

// Asks isSeed once per cell, row by row from the top left. The order matters to randomSeeds, whose
// predicate ignores the coordinates and draws the next number at each call.
Seeded seededWhere(int32_t width, int32_t height,
                   const std::function<bool(int32_t, int32_t)> &isSeed) {
    Seeded s{width, height, {}};
    s.cells.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    // The far vector depends on the size of the field, so it is worked out for each field and
    // cannot be a constant here.
    const SeedVector far = farVectorFor(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            s.cells.push_back(isSeed(x, y) ? kSeedVector : far);
        }
    }
    return s;
}

// When the field has no seed, anySeed is false and each squared distance is expected to be
// kNoSeedSquaredDistance, not kUnwritten.
struct Exact {
    bool anySeed;
    std::vector<int32_t> squared;
};

// The transform with buffers of exactly the sizes it asks for, so that ASan sees any overrun,
// and working rows full of leftovers, as a caller that reuses them passes them.
Exact exactOf(Seeded &s) {
    std::vector<std::byte> rows(exactRowsSize(s.width, s.height), std::byte{0xA5});
    Exact e{false, std::vector<int32_t>(s.cells.size(), kUnwritten)};
    e.anySeed =
        exactSquaredDistances({s.cells.data(), s.width, s.height}, e.squared.data(), rows.data());
    return e;
}

// The transform against the brute-force search, cell for cell, and the field left unchanged.
void expectMatchesBruteForce(Seeded s, const std::string &name) {
    // Copied before the run, because the transform is handed a pointer through which it could
    // write to the cells.
    const std::vector<SeedVector> before = s.cells;
    const std::vector<int32_t> nearest =
        nearestSeedSquaredLengths(s.cells.data(), s.width, s.height);
    const Exact e = exactOf(s);
    // One seed anywhere gives every cell a nearest seed, so the first cell alone tells whether the
    // field has any: -1 there means none.
    const bool anySeed = nearest.front() != -1;
    EXPECT_EQ(e.anySeed, anySeed) << name;
    for (int32_t y = 0; y < s.height; ++y) {
        for (int32_t x = 0; x < s.width; ++x) {
            const size_t i =
                static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x);
            // A failed ASSERT returns from this helper only. The caller's loop goes on with its
            // next field, and a bad field reports its first wrong cell instead of thousands.
            ASSERT_EQ(e.squared[i], anySeed ? nearest[i] : kNoSeedSquaredDistance)
                << name << ", cell (" << x << ", " << y << ")";
            ASSERT_EQ(s.cells[i], before[i]) << name << ", cell (" << x << ", " << y << ")";
        }
    }
}

struct Shape {
    std::string name;
    int32_t width;
    int32_t height;
    std::function<bool(int32_t, int32_t)> isSeed;
};

// The coordinates are captured by value, since the predicate is called after this function has
// returned.
std::function<bool(int32_t, int32_t)> only(int32_t sx, int32_t sy) {
    return [sx, sy](int32_t x, int32_t y) { return x == sx && y == sy; };
}

// A seed where a fixed-seed generator draws below density, the same pattern on every call.
std::function<bool(int32_t, int32_t)> randomSeeds(double density, uint32_t seed) {
    // Held by a shared pointer because std::function copies what it wraps: the copies then advance
    // one generator together. A predicate is good for one field, as a second pass would continue
    // the sequence and give another pattern.
    auto random = std::make_shared<std::mt19937>(seed);
    return [random, density](int32_t, int32_t) {
        return std::uniform_real_distribution<double>(0, 1)(*random) < density;
    };
}

TEST(ExactDistance, SmallFieldsOfManyShapesMatchTheBruteForceSearch) {
    const auto none = [](int32_t, int32_t) { return false; };
    const auto all = [](int32_t, int32_t) { return true; };
    // The shapes cover single rows and columns, seeds at the borders, empty and full fields, and
    // ties. In the 17x17 tie, cell (8, 8) is 8 from both seeds, so 64 is right whichever seed
    // wins. In the 40x3 field the two seeds are 39² + 2² = 1525 apart.
    const std::vector<Shape> shapes = {
        {"1x1 seed", 1, 1, all},
        {"1x1 no seed", 1, 1, none},
        {"1x23 seed at the top", 1, 23, only(0, 0)},
        {"1x23 seed at the bottom", 1, 23, only(0, 22)},
        {"1x23 two seeds", 1, 23, [](int32_t, int32_t y) { return y == 4 || y == 15; }},
        {"23x1 seed at the left", 23, 1, only(0, 0)},
        {"23x1 seed at the right", 23, 1, only(22, 0)},
        {"23x1 two seeds", 23, 1, [](int32_t x, int32_t) { return x == 3 || x == 16; }},
        {"1x23 no seed", 1, 23, none},
        {"23x1 no seed", 23, 1, none},
        {"9x6 top left", 9, 6, only(0, 0)},
        {"9x6 top right", 9, 6, only(8, 0)},
        {"9x6 bottom left", 9, 6, only(0, 5)},
        {"9x6 bottom right", 9, 6, only(8, 5)},
        {"6x9 top left", 6, 9, only(0, 0)},
        {"6x9 top right", 6, 9, only(5, 0)},
        {"6x9 bottom left", 6, 9, only(0, 8)},
        {"6x9 bottom right", 6, 9, only(5, 8)},
        {"12x7 no seed", 12, 7, none},
        {"12x7 all seeds", 12, 7, all},
        {"13x13 seeds only in the first column", 13, 13, [](int32_t x, int32_t) { return x == 0; }},
        {"13x13 seeds only in the last row", 13, 13, [](int32_t, int32_t y) { return y == 12; }},
        {"17x17 tie between two seeds", 17, 17,
         [](int32_t x, int32_t y) { return y == 8 && (x == 0 || x == 16); }},
        {"17x17 tie between four corners", 17, 17,
         [](int32_t x, int32_t y) { return (x == 0 || x == 16) && (y == 0 || y == 16); }},
        {"20x20 lattice of seeds every third cell", 20, 20,
         [](int32_t x, int32_t y) { return x % 3 == 0 && y % 3 == 0; }},
        {"21x15 seeds on a diagonal", 21, 15, [](int32_t x, int32_t y) { return x == y; }},
        {"31x9 seeds every other column of one row", 31, 9,
         [](int32_t x, int32_t y) { return y == 4 && x % 2 == 1; }},
        {"40x3 far seed in the opposite corner", 40, 3,
         [](int32_t x, int32_t y) { return (x == 0 && y == 0) || (x == 39 && y == 2); }},
        {"3x40 far seed in the opposite corner", 3, 40,
         [](int32_t x, int32_t y) { return (x == 0 && y == 0) || (x == 2 && y == 39); }},
    };
    for (const Shape &shape : shapes) {
        expectMatchesBruteForce(seededWhere(shape.width, shape.height, shape.isSeed), shape.name);
    }
}

TEST(ExactDistance, RandomDensitiesOnOddAndNonSquareSizesMatchTheBruteForceSearch) {
    const int32_t sizes[][2] = {{1, 37},  {37, 1},  {2, 31}, {31, 2}, {13, 29},
                                {29, 13}, {45, 45}, {64, 5}, {5, 64}, {63, 47}};
    // The lowest density leaves many of the small fields without a seed: 37 cells at 0.002 expect
    // 0.07 seeds. The highest leaves only scattered gaps of distance 1 or a little more.
    const double densities[] = {0.002, 0.02, 0.1, 0.5, 0.9, 0.99};
    uint32_t seed = 1;
    for (const auto &size : sizes) {
        for (const double density : densities) {
            // Each of the 60 fields gets its own generator seed, 1 to 60, so no two share a
            // sequence.
            expectMatchesBruteForce(seededWhere(size[0], size[1], randomSeeds(density, seed++)),
                                    std::to_string(size[0]) + "x" + std::to_string(size[1]) +
                                        " density " + std::to_string(density));
        }
    }
}

TEST(ExactDistance, RandomFieldsOfRandomSizesMatchTheBruteForceSearch) {
    std::mt19937 random(2026);
    for (int run = 0; run < 400; ++run) {
        // The remainder plus one gives sides from 1 to 40, never an empty field. Width, height and
        // density are drawn in separate statements, which fixes the order of the draws and so the
        // field that belongs to a run number.
        const auto width = static_cast<int32_t>(random() % 40 + 1);
        const auto height = static_cast<int32_t>(random() % 40 + 1);
        const double density = std::uniform_real_distribution<double>(0, 0.3)(random);
        expectMatchesBruteForce(seededWhere(width, height, randomSeeds(density, random())),
                                "run " + std::to_string(run));
    }
}

struct SingleSeed {
    std::string name;
    int32_t width;
    int32_t height;
    int32_t sx;
    int32_t sy;
};

// Distances near 16384 squared leave 32 bits in any intermediate that is not kept in range.
TEST(ExactDistance, LongThinFieldsWithOneSeedAtAnEndAreExact) {
    constexpr int32_t kLast = kExactMaxSide - 1;
    const SingleSeed cases[] = {
        {"16384x2 seed at the left", kExactMaxSide, 2, 0, 0},
        {"16384x2 seed at the right", kExactMaxSide, 2, kLast, 1},
        {"2x16384 seed at the top", 2, kExactMaxSide, 0, 0},
        {"2x16384 seed at the bottom", 2, kExactMaxSide, 1, kLast},
    };
    for (const SingleSeed &c : cases) {
        // The sides are too long for a brute-force search to be of use, and with a single seed the
        // answer is known anyway. For the seed at the left of 16384x2, the cell at the far end of
        // the second row must hold 16383² + 1² = 268402690.
        Seeded s = seededWhere(c.width, c.height, only(c.sx, c.sy));
        const Exact e = exactOf(s);
        ASSERT_TRUE(e.anySeed) << c.name;
        for (int32_t y = 0; y < s.height; ++y) {
            for (int32_t x = 0; x < s.width; ++x) {
                ASSERT_EQ(e.squared[static_cast<size_t>(y) * static_cast<size_t>(s.width) +
                                    static_cast<size_t>(x)],
                          (x - c.sx) * (x - c.sx) + (y - c.sy) * (y - c.sy))
                    << c.name << ", cell (" << x << ", " << y << ")";
            }
        }
    }
}

// The largest field, whose far corner is 2 x 16383² from the seed: its four edges, the last row
// and column holding the largest distances. It runs under UBSan too, which sees any signed
// overflow there (3 GiB, about 5 s plain and 11 s under the sanitizers).
TEST(ExactDistance, LargestFieldWithOneCornerSeedIsExactAlongItsFarEdges) {
    constexpr int32_t kLast = kExactMaxSide - 1;
    // Filled in one go instead of through seededWhere, which would call a predicate for each of
    // 268435456 cells.
    Seeded s{kExactMaxSide, kExactMaxSide,
             std::vector<SeedVector>(static_cast<size_t>(kExactMaxSide) * kExactMaxSide,
                                     farVectorFor(kExactMaxSide, kExactMaxSide))};
    s.cells[0] = kSeedVector;
    const Exact e = exactOf(s);
    ASSERT_TRUE(e.anySeed);
    // Captures the result by reference, as a copy of the squared distances would take another GiB.
    const auto at = [&e](int32_t x, int32_t y) {
        return e.squared[static_cast<size_t>(y) * kExactMaxSide + static_cast<size_t>(x)];
    };
    for (int32_t i = 0; i < kExactMaxSide; ++i) {
        // At i = kLast this is the far corner, 2 * 16383² = 536805378, which still fits a signed
        // 32-bit integer, so the expected values can be computed in int32_t as well.
        ASSERT_EQ(at(i, kLast), i * i + kLast * kLast) << "cell (" << i << ", " << kLast << ")";
        ASSERT_EQ(at(kLast, i), kLast * kLast + i * i) << "cell (" << kLast << ", " << i << ")";
        ASSERT_EQ(at(i, 0), i * i) << "cell (" << i << ", 0)";
        ASSERT_EQ(at(0, i), i * i) << "cell (0, " << i << ")";
    }
}

struct PropagatedCase {
    const char *name;
    bool (*isSeed)(int32_t, int32_t);
    // The exact number of cells where the propagated vector is longer than the nearest seed's. A
    // change in either direction fails, an improvement of the propagation included.
    int32_t inexact;
};

bool outsideDisk60(int32_t x, int32_t y) {
    return !insideDisk60(x, y);
}

// The propagation and the exact transform agree everywhere but at the cells the propagation is
// known to leave one to three units of squared length above their nearest seed.
TEST(ExactDistance, PropagationOfTheDiskAndItsComplementIsInexactAtFourteenAndThirtyTwoCells) {
    const PropagatedCase cases[] = {{"disk of radius 60", insideDisk60, 14},
                                    {"its complement", outsideDisk60, 32}};
    for (const PropagatedCase &c : cases) {
        auto field = std::make_unique<VectorField>();
        seedFieldWhere(*field, c.isSeed);
        // The seeded cells are copied out and transformed before propagateSeeds, which rewrites
        // the field in place and would leave the transform no plain seeds to start from.
        Seeded s{kFieldSize, kFieldSize, {field->begin(), field->end()}};
        const Exact e = exactOf(s);
        ASSERT_TRUE(e.anySeed) << c.name;
        propagateSeeds(*field);
        int32_t inexact = 0;
        for (int32_t y = 0; y < kFieldSize; ++y) {
            for (int32_t x = 0; x < kFieldSize; ++x) {
                // A propagated vector leads to some seed, so its squared length cannot be below
                // the distance to the nearest one. A negative excess would mean that the exact
                // transform overlooked a nearer seed.
                const int32_t excess =
                    squaredLength(cellAt(*field, x, y)) - e.squared[cellIndex(x, y)];
                ASSERT_GE(excess, 0) << c.name << ", cell (" << x << ", " << y << ")";
                ASSERT_LE(excess, 3) << c.name << ", cell (" << x << ", " << y << ")";
                inexact += excess > 0 ? 1 : 0;
            }
        }
        EXPECT_EQ(inexact, c.inexact) << c.name;
    }
}

} // namespace

} // namespace sdf
