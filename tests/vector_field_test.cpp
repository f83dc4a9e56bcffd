/*
 * Checks the primitives on a fixed-size vector field: reading a cell with a bounds check, the
 * squared length of a vector, and one relaxation step. A relaxation reads a neighbour's vector,
 * adds the step to it and keeps the sum in the caller's working vector if it is shorter. The read
 * tests share a field whose cells are numbered by position; the relaxation tests each fill a field
 * of their own with far vectors and then set the few cells they need.
 */
#include "field_fixtures.h"

#include <gtest/gtest.h>

namespace sdf {

namespace {

// Every cell holds a vector unique to its position, so a wrong index shows.
VectorField &numberedField() {
    // One field serves every caller and is rewritten on each call. x gives a positive offset and y
    // a negative one, so swapped axes show too: (255, 0) holds {256, -1}.
    static VectorField field;
    for (int32_t y = 0; y < kFieldSize; ++y) {
        for (int32_t x = 0; x < kFieldSize; ++x) {
            setCell(field, x, y, {x + 1, -(y + 1)});
        }
    }
    return field;
}

TEST(CellAt, ReturnsStoredVectorAtTheFourCorners) {
    const VectorField &field = numberedField();
    const int32_t corners[][2] = {{0, 0}, {255, 0}, {0, 255}, {255, 255}};
    for (const auto &c : corners) {
        EXPECT_EQ(cellAt(field, c[0], c[1]), (SeedVector{c[0] + 1, -(c[1] + 1)}))
            << "at (" << c[0] << ", " << c[1] << ")";
    }
}

TEST(CellAt, ReturnsFarVectorOnEverySideOutside) {
    const VectorField &field = numberedField();
    // No numbered cell can pass for the far vector, since their y offsets are negative. The INT32
    // extremes catch a bounds check that does arithmetic on the coordinate before comparing.
    const int32_t outside[][2] = {{-1, 0},     {0, -1},     {256, 0},       {0, 256},
                                  {-1, -1},    {256, 256},  {255, 256},     {256, 255},
                                  {-1, 255},   {255, -1},   {-100000, 5},   {5, -100000},
                                  {100000, 5}, {5, 100000}, {INT32_MIN, 0}, {0, INT32_MAX}};
    for (const auto &p : outside) {
        EXPECT_EQ(cellAt(field, p[0], p[1]), kFarVector) << "at (" << p[0] << ", " << p[1] << ")";
    }
}

TEST(SquaredLength, MatchesTableIncludingValuesNearTheFarVector) {
    // The last rows are the far vector {9999, 9999} and what single steps make of it. They differ
    // by little at about 2e8, where a float could not hold 199940005 exactly, though an int32 has
    // ample room.
    const struct {
        SeedVector v;
        int32_t expected;
    } cases[] = {{{0, 0}, 0},
                 {{-3, 4}, 25},
                 {{3, -4}, 25},
                 {{-255, -255}, 130050},
                 {{9999, 9999}, 199960002},
                 {{9998, 9999}, 199940005},
                 {{9998, 9998}, 199920008},
                 {{10000, 9998}, 199960004},
                 {{10000, 10000}, 200000000}};
    for (const auto &c : cases) {
        EXPECT_EQ(squaredLength(c.v), c.expected)
            << "{" << c.v.offsetX << ", " << c.v.offsetY << "}";
    }
}

TEST(RelaxFromNeighbour, StepSequenceAtOriginOfUnseededField) {
    static VectorField field;
    field.fill(kFarVector);
    SeedVector working = kFarVector;
    // Every neighbour here lies outside and reads as far, and the working vector carries over, so
    // the order matters. The first step shortens 199960002 to 199940005; the second offers {9999,
    // 9998}, a tie, and is refused; the third gives 199920008; the fourth offers {10000, 9998},
    // which is longer.
    const struct {
        int32_t dx, dy;
        SeedVector after;
    } steps[] = {{-1, 0, {9998, 9999}},
                 {0, -1, {9998, 9999}},
                 {-1, -1, {9998, 9998}},
                 {+1, -1, {9998, 9998}}};
    for (const auto &s : steps) {
        relaxFromNeighbour(field, 0, 0, s.dx, s.dy, working);
        EXPECT_EQ(working, s.after) << "after step (" << s.dx << ", " << s.dy << ")";
    }
}

// Both squared lengths are 5, so only a strictly shorter offer may replace, and the first of equal
// candidates stays.
TEST(RelaxFromNeighbour, EqualLengthCandidateDoesNotReplace) {
    static VectorField field;
    field.fill(kFarVector);
    setCell(field, 4, 5, {0, 2}); // offers {-1, 2} to (5, 5): as long as {2, 1}
    SeedVector working = {2, 1};
    relaxFromNeighbour(field, 5, 5, -1, 0, working);
    EXPECT_EQ(working, (SeedVector{2, 1}));
}

TEST(RelaxFromNeighbour, CandidateAddsTheStepToTheNeighbourVector) {
    static VectorField field;
    field.fill(kFarVector);
    setCell(field, 9, 20, kSeedVector);
    setCell(field, 10, 19, {3, 0});
    SeedVector fromLeft = kFarVector;
    relaxFromNeighbour(field, 10, 20, -1, 0, fromLeft);
    EXPECT_EQ(fromLeft, (SeedVector{-1, 0})); // points back at the seed to the left
    SeedVector fromAbove = kFarVector;
    relaxFromNeighbour(field, 10, 20, 0, -1, fromAbove);
    EXPECT_EQ(fromAbove, (SeedVector{3, -1}));
    // The neighbour at (9, 20) is the same seed read before from its right, now reached by a
    // diagonal step.
    SeedVector fromBelowRight = kFarVector;
    relaxFromNeighbour(field, 8, 19, +1, +1, fromBelowRight);
    EXPECT_EQ(fromBelowRight, (SeedVector{1, 1}));
}

// The sweeps relax one working vector against several neighbours before writing it back, so
// the offer must be weighed against that vector, not against what the field still holds.
TEST(RelaxFromNeighbour, WeighsTheOfferAgainstTheWorkingVectorNotTheStoredOne) {
    static VectorField field;
    field.fill(kFarVector);
    setCell(field, 6, 5, {0, 1});
    setCell(field, 5, 5, kSeedVector); // stored: shorter than any offer
    SeedVector working = {3, 3};
    // The offer is {0, 1} + {1, 0} = {1, 1}, squared length 2 against 18 for {3, 3}; compared with
    // the stored seed's 0 it would be refused.
    relaxFromNeighbour(field, 5, 5, +1, 0, working);
    EXPECT_EQ(working, (SeedVector{1, 1}));
    setCell(field, 5, 5, kFarVector); // stored: longer than the offer {2, 1}
    working = {1, 1};
    setCell(field, 6, 5, {1, 1});
    // Now {2, 1}, squared length 5, must lose to the working vector's 2, although it would beat
    // the stored far vector.
    relaxFromNeighbour(field, 5, 5, +1, 0, working);
    EXPECT_EQ(working, (SeedVector{1, 1}));
}

} // namespace

} // namespace sdf
