/*
 * Runs the same cases against two propagation functions through a parameterised fixture. Each test
 * seeds one shared field, propagates it in place, and compares the offsets the cells then hold,
 * where an offset leads from the cell to the seed it chose. Some tests demand exact offsets,
 * including which seed wins a tie. The last two accept small errors but fix how many cells have
 * them, judging each cell by separately computed nearest distances.
 */
#include "field_fixtures.h"
#include "propagate_seeds.h"
#include "propagate_seeds_reference.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>

namespace sdf {

namespace {

VectorField field;

// Every case runs on the optimised propagation and on the straightforward one it must match.
struct Implementation {
    const char *name;
    void (*propagate)(VectorField &);
};

// Names the CTest cases by implementation rather than by the parameter's bytes.
void PrintTo(const Implementation &implementation, std::ostream *out) {
    *out << implementation.name;
}

class PropagateSeeds : public ::testing::TestWithParam<Implementation> {
  protected:
    // GetParam is valid only while a parameterised test is running, so this helper can't be used
    // from static setup.
    static void propagate(VectorField &f) { GetParam().propagate(f); }
};

// The returned names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Both, PropagateSeeds,
                         ::testing::Values(Implementation{"optimised", propagateSeeds},
                                           Implementation{"reference", propagateSeedsReference}),
                         [](const auto &info) { return std::string(info.param.name); });

struct Cell {
    int32_t x, y;
};

// The whole field is reset first, because the previous propagation left its results in it.
void seedOnly(std::initializer_list<Cell> seeds) {
    field.fill(kFarVector);
    for (const Cell &s : seeds) {
        setCell(field, s.x, s.y, kSeedVector);
    }
}

TEST_P(PropagateSeeds, FieldOfSeedsOnlyStaysUnchanged) {
    field.fill(kSeedVector);
    propagate(field);
    for (const SeedVector &v : field) {
        ASSERT_EQ(v, kSeedVector);
    }
}

TEST_P(PropagateSeeds, SingleSeedGivesExactOffsetEverywhere) {
    // An inner cell and the four corners make offers travel the full width both ways: with the
    // seed at (255, 255), cell (0, 0) must end with (255, 255).
    for (const Cell seed :
         {Cell{128, 128}, Cell{0, 0}, Cell{255, 0}, Cell{0, 255}, Cell{255, 255}}) {
        seedOnly({seed});
        propagate(field);
        for (int32_t y = 0; y < kFieldSize; ++y) {
            for (int32_t x = 0; x < kFieldSize; ++x) {
                ASSERT_EQ(cellAt(field, x, y), (SeedVector{seed.x - x, seed.y - y}))
                    << "seed (" << seed.x << ", " << seed.y << "), cell (" << x << ", " << y << ")";
            }
        }
    }
}

TEST_P(PropagateSeeds, NoSeedPointsEveryCellAtTheSameOutsidePosition) {
    field.fill(kFarVector);
    propagate(field);
    for (int32_t y = 0; y < kFieldSize; ++y) {
        for (int32_t x = 0; x < kFieldSize; ++x) {
            // Position plus offset is (9998, 9998) for every cell, so cell (255, 0) must hold
            // (9743, 9998).
            ASSERT_EQ(cellAt(field, x, y), (SeedVector{9998 - x, 9998 - y}))
                << "cell (" << x << ", " << y << ")";
        }
    }
}

TEST_P(PropagateSeeds, HorizontalTieKeepsRightSeedAboveAndLeftSeedFromTheSeedRowDown) {
    seedOnly({{100, 50}, {104, 50}});
    propagate(field);
    for (int32_t y = 0; y < kFieldSize; ++y) {
        // Column 102 is two cells from both seeds. Row 45 must hold (2, 5), which leads to (104,
        // 50), while row 55 must hold (-2, -5), which leads to (100, 50).
        const SeedVector expected = {y >= 50 ? -2 : 2, 50 - y};
        ASSERT_EQ(cellAt(field, 102, y), expected) << "row " << y;
    }
}

TEST_P(PropagateSeeds, VerticalTieKeepsUpperSeed) {
    seedOnly({{50, 100}, {50, 104}});
    propagate(field);
    for (int32_t x = 0; x < kFieldSize; ++x) {
        ASSERT_EQ(cellAt(field, x, 102), (SeedVector{50 - x, -2})) << "column " << x;
    }
}

TEST_P(PropagateSeeds, TiesGoToTheFirstOfferedSeed) {
    const struct {
        const char *name;
        // Each list places seeds at equal distance from the cell. For cell (30, 40), seeds (32,
        // 41) and (29, 42) give (2, 1) and (-1, 2), both of squared length 5.
        std::initializer_list<Cell> seeds;
        Cell cell;
        SeedVector expected;
    } cases[] = {
        {"four seeds, centre", {{60, 60}, {64, 60}, {60, 64}, {64, 64}}, {62, 62}, {-2, -2}},
        {"four seeds, top", {{60, 60}, {64, 60}, {60, 64}, {64, 64}}, {62, 60}, {-2, 0}},
        {"four seeds, left", {{60, 60}, {64, 60}, {60, 64}, {64, 64}}, {60, 62}, {0, -2}},
        {"four seeds, right", {{60, 60}, {64, 60}, {60, 64}, {64, 64}}, {64, 62}, {0, -2}},
        {"four seeds, bottom", {{60, 60}, {64, 60}, {60, 64}, {64, 64}}, {62, 64}, {-2, 0}},
        {"sweep 1a: left before above", {{10, 11}, {11, 10}}, {11, 11}, {-1, 0}},
        {"sweep 2a: right before below", {{32, 41}, {29, 42}}, {30, 40}, {2, 1}},
        {"sweep 2a: below-left before below-right",
         {{35, 58}, {27, 63}, {33, 63}, {31, 64}},
         {30, 59},
         {-3, 4}},
        {"horizontal pair, seed row", {{100, 50}, {104, 50}}, {102, 50}, {-2, 0}},
        {"horizontal pair, above", {{100, 50}, {104, 50}}, {102, 45}, {2, 5}},
        {"horizontal pair, below", {{100, 50}, {104, 50}}, {102, 55}, {-2, -5}},
    };
    for (const auto &c : cases) {
        seedOnly(c.seeds);
        propagate(field);
        EXPECT_EQ(cellAt(field, c.cell.x, c.cell.y), c.expected) << c.name;
    }
}

struct InexactCell {
    Cell cell;
    SeedVector result;
    int32_t nearestSquaredLength;
};

// Propagates the field and checks that every cell points at a real seed, that exactly the
// listed cells end above their nearest seed, by 1 to 3 units of squared length, and that
// every other cell ends at a nearest seed.
void expectInexactCells(void (*propagateField)(VectorField &), int32_t expectedCount,
                        std::initializer_list<InexactCell> known) {
    // Propagation overwrites the field, so the seeds are copied first, both for the distances and
    // for the check that vectors end on seeds.
    const VectorField seeded = field;
    const std::vector<int32_t> nearest = nearestSeedSquaredLengths(seeded);
    propagateField(field);
    int32_t inexact = 0;
    for (int32_t y = 0; y < kFieldSize; ++y) {
        for (int32_t x = 0; x < kFieldSize; ++x) {
            const SeedVector v = cellAt(field, x, y);
            ASSERT_EQ(cellAt(seeded, x + v.offsetX, y + v.offsetY), kSeedVector)
                << "cell (" << x << ", " << y << ") does not point at a seed";
            // For the cell (87, 59) of the disk, (13, 16) has squared length 425 against a nearest
            // of 424, an excess of 1.
            const int32_t excess = squaredLength(v) - nearest[cellIndex(x, y)];
            ASSERT_GE(excess, 0) << "cell (" << x << ", " << y << ")";
            ASSERT_LE(excess, 3) << "cell (" << x << ", " << y << ")";
            inexact += excess > 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(inexact, expectedCount);
    // The list may name fewer cells than the count: the disk expects 14 and spells out two.
    for (const InexactCell &k : known) {
        EXPECT_EQ(cellAt(field, k.cell.x, k.cell.y), k.result)
            << "cell (" << k.cell.x << ", " << k.cell.y << ")";
        EXPECT_EQ(nearest[cellIndex(k.cell.x, k.cell.y)], k.nearestSquaredLength);
    }
}

TEST_P(PropagateSeeds, DiskOfRadius60HasFourteenInexactCells) {
    seedFieldWhere(field, insideDisk60);
    expectInexactCells(GetParam().propagate, 14,
                       {{{87, 59}, {13, 16}, 424}, {{99, 59}, {8, 13}, 232}});
}

TEST_P(PropagateSeeds, ComplementOfDiskHasThirtyTwoInexactCells) {
    seedFieldWhere(field, [](int32_t x, int32_t y) { return !insideDisk60(x, y); });
    // Cell (127, 127) ends at seed (73, 104), with squared length 2916 + 529 = 3445, which is 3
    // above the nearest.
    expectInexactCells(GetParam().propagate, 32, {{{127, 127}, {-54, -23}, 3442}});
}

} // namespace

} // namespace sdf
