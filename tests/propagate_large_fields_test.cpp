// Fields up to the largest side the exporter accepts, against the results the procedure must
// give whatever the size: a single seed is reached exactly from every cell, and a field without
// seeds points every cell at the outside position (-1, -1) plus the far vector. These depend on
// the far value being far enough for the size and on squared lengths not overflowing; the
// differential tests cannot see either, since the straightforward form shares the far value.
#include "field_fixtures.h"
#include "field_view.h"
#include "packed_field.h"
#include "propagate_seeds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

namespace sdf {

namespace {

struct Square {
    int32_t side;
};

// Names the CTest cases by side rather than by the parameter's bytes.
void PrintTo(const Square &square, std::ostream *out) {
    *out << square.side;
}

class LargeField : public ::testing::TestWithParam<Square> {};

// 4999 is the last side with the viewer's far vector; 5000 the first with {2 side, 2 side};
// 10922 the last in 32-bit packing and stored packed; 10923 the first in 64-bit; 16384 the
// largest accepted.
INSTANTIATE_TEST_SUITE_P(Sides, LargeField,
                         ::testing::Values(Square{4999}, Square{5000}, Square{10922}, Square{10923},
                                           Square{16384}),
                         [](const auto &info) { return std::to_string(info.param.side); });

// The first cell whose vector differs from expected(x, y), or success; cells in either storage.
template <typename Cell, typename Expected>
::testing::AssertionResult everyCellIs(const std::vector<Cell> &cells, int32_t side,
                                       Expected expected) {
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
            const Cell cell = cells[static_cast<size_t>(y) * side + x];
            const SeedVector got = {cell.offsetX, cell.offsetY};
            const SeedVector want = expected(x, y);
            if (!(got == want)) {
                return ::testing::AssertionFailure()
                       << "cell (" << x << ", " << y << "): {" << got.offsetX << ", " << got.offsetY
                       << "} instead of {" << want.offsetX << ", " << want.offsetY << "}";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// A cell of the storage from a vector that fits it.
template <typename Cell> Cell cellOfStorage(SeedVector v) {
    using Offset = decltype(Cell::offsetX);
    return {static_cast<Offset>(v.offsetX), static_cast<Offset>(v.offsetY)};
}

// A field of the storage's cells, each seeded with fill, propagated as the entry of that
// storage does; the view type follows the cells.
template <typename Cell> void propagateField(std::vector<Cell> &cells, int32_t side) {
    std::vector<std::byte> rows(propagationRowsSize(side), std::byte{0x3C});
    if constexpr (std::is_same_v<Cell, PackedVector>) {
        propagateSeeds(PackedView{cells.data(), side, side}, rows.data());
    } else {
        propagateSeeds(FieldView{cells.data(), side, side}, rows.data());
    }
}

template <typename Cell>
::testing::AssertionResult singleCornerSeedIsReached(int32_t side, int32_t corner) {
    std::vector<Cell> cells(static_cast<size_t>(side) * side,
                            cellOfStorage<Cell>(farVectorFor(side, side)));
    cells[static_cast<size_t>(corner) * side + corner] = cellOfStorage<Cell>(kSeedVector);
    propagateField(cells, side);
    return everyCellIs(cells, side, [corner](int32_t x, int32_t y) {
        return SeedVector{corner - x, corner - y};
    });
}

template <typename Cell>::testing::AssertionResult noSeedPointsOutside(int32_t side) {
    const SeedVector far = farVectorFor(side, side);
    std::vector<Cell> cells(static_cast<size_t>(side) * side, cellOfStorage<Cell>(far));
    propagateField(cells, side);
    return everyCellIs(cells, side, [far](int32_t x, int32_t y) {
        return SeedVector{far.offsetX - 1 - x, far.offsetY - 1 - y};
    });
}

// Each in the SeedVector storage, and packed where the side fits (up to 10922), one field at a
// time so that the largest packed one (477 MB) is not held beside its SeedVector form.
TEST_P(LargeField, SingleCornerSeedIsReachedExactlyFromEveryCell) {
    const int32_t side = GetParam().side;
    for (const int32_t corner : {0, side - 1}) {
        EXPECT_TRUE(singleCornerSeedIsReached<SeedVector>(side, corner))
            << "SeedVector, seed at (" << corner << ", " << corner << ")";
        if (fitsPacked(side, side)) {
            EXPECT_TRUE(singleCornerSeedIsReached<PackedVector>(side, corner))
                << "packed, seed at (" << corner << ", " << corner << ")";
        }
    }
}

TEST_P(LargeField, NoSeedPointsEveryCellAtTheSameOutsidePosition) {
    const int32_t side = GetParam().side;
    EXPECT_TRUE(noSeedPointsOutside<SeedVector>(side)) << "SeedVector";
    if (fitsPacked(side, side)) {
        EXPECT_TRUE(noSeedPointsOutside<PackedVector>(side)) << "packed";
    }
}

TEST(FarVector, IsTheViewersUpToSide4999AndTwiceTheLongerSideBeyond) {
    EXPECT_EQ(farVectorFor(256, 256), kFarVector);
    EXPECT_EQ(farVectorFor(1, 4999), kFarVector);
    EXPECT_EQ(farVectorFor(5000, 1), (SeedVector{10000, 10000}));
    EXPECT_EQ(farVectorFor(300, 16384), (SeedVector{32768, 32768}));
}

} // namespace

} // namespace sdf
