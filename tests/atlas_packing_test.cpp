// Packing boxes on pages: inside their page, one texel apart from each other, power-of-two
// pages no larger than asked, as few as the boxes need with the last shrunk, and the same
// places for the same boxes in any order.
#include "box_packing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

using namespace sdf;

namespace {

bool powerOfTwo(int32_t v) {
    return v > 0 && (v & (v - 1)) == 0;
}

// Checks every rule the packing promises that can be seen from the places alone.
void expectSound(const std::vector<BoxToPack> &boxes, const PackedPages &packed, int32_t most) {
    ASSERT_EQ(packed.places.size(), boxes.size());
    for (const PageSize &p : packed.pages) {
        EXPECT_TRUE(powerOfTwo(p.width) && powerOfTwo(p.height)) << p.width << "x" << p.height;
        EXPECT_LE(p.width, most);
        EXPECT_LE(p.height, most);
    }
    for (size_t i = 0; i < boxes.size(); ++i) {
        const PackedBox &a = packed.places[i];
        ASSERT_GE(a.page, 0);
        ASSERT_LT(a.page, static_cast<int32_t>(packed.pages.size()));
        const PageSize page = packed.pages[static_cast<size_t>(a.page)];
        EXPECT_GE(a.x, 0);
        EXPECT_GE(a.y, 0);
        EXPECT_LE(a.x + boxes[i].width, page.width);
        EXPECT_LE(a.y + boxes[i].height, page.height);
        for (size_t j = 0; j < i; ++j) {
            const PackedBox &b = packed.places[j];
            if (a.page != b.page) {
                continue;
            }
            // Grown by one texel to the right and below, no two boxes meet.
            const bool apart = a.x + boxes[i].width + 1 <= b.x || b.x + boxes[j].width + 1 <= a.x ||
                               a.y + boxes[i].height + 1 <= b.y || b.y + boxes[j].height + 1 <= a.y;
            EXPECT_TRUE(apart) << "boxes " << i << " and " << j;
        }
    }
}

std::vector<BoxToPack> randomBoxes(uint32_t seed, int count, int32_t least, int32_t most) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> side(least, most);
    std::vector<BoxToPack> boxes;
    boxes.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        boxes.push_back({side(random), side(random), static_cast<uint32_t>(i * 7 + 3)});
    }
    return boxes;
}

} // namespace

TEST(AtlasPacking, BoxesStayOnTheirPagesAndApart) {
    const struct {
        uint32_t seed;
        int count;
        int32_t least;
        int32_t most;
        int32_t page;
    } cases[] = {{1, 300, 5, 40, 256},
                 {2, 1000, 10, 30, 512},
                 {3, 60, 1, 120, 128},
                 {4, 200, 16, 16, 128},
                 {5, 40, 60, 64, 64}};
    for (const auto &c : cases) {
        const std::vector<BoxToPack> boxes = randomBoxes(c.seed, c.count, c.least, c.most);
        const PackedPages packed = packBoxes(boxes, c.page, true);
        expectSound(boxes, packed, c.page);
        // Every page but the last is the most side's square.
        for (size_t p = 0; p + 1 < packed.pages.size(); ++p) {
            EXPECT_EQ(packed.pages[p].width, c.page);
            EXPECT_EQ(packed.pages[p].height, c.page);
        }
    }
}

TEST(AtlasPacking, BoxesOfAPageSideFillWholePages) {
    // A box of the page's side fits only alone, against the page's edges: no gap is owed there.
    const std::vector<BoxToPack> boxes = {{64, 64, 1}, {64, 64, 2}, {64, 64, 3}};
    const PackedPages packed = packBoxes(boxes, 64, true);
    expectSound(boxes, packed, 64);
    EXPECT_EQ(packed.pages.size(), 3U);
}

TEST(AtlasPacking, TheLastPageIsTheSmallestThatHoldsItsBoxesWhereAsked) {
    const struct {
        std::vector<BoxToPack> boxes;
        int32_t most;
        bool shrinkLast;
        std::vector<PageSize> pages;
    } cases[] = {
        // 4 of 10x10: 2 x 2 of them (with the gap between) need 21 x 21: 32 x 32.
        {{{10, 10, 1}, {10, 10, 2}, {10, 10, 3}, {10, 10, 4}}, 256, true, {{32, 32}}},
        // 3 of 10x10 in a row need 32 x 10: 32 x 16 (a 16 x 16 holds one).
        {{{10, 10, 1}, {10, 10, 2}, {10, 10, 3}}, 256, true, {{32, 16}}},
        {{{1, 1, 1}}, 64, true, {{1, 1}}},
        {{{5, 3, 1}}, 64, true, {{8, 4}}},
        {{{16, 16, 1}, {16, 16, 2}}, 16, true, {{16, 16}, {16, 16}}},
        // A full first page, then one 8 x 8 box alone on the last.
        {{{16, 16, 1}, {8, 8, 2}}, 16, true, {{16, 16}, {8, 8}}},
        // Not shrunk, several pages are all of the most side (BMFont has one page size) ...
        {{{16, 16, 1}, {8, 8, 2}}, 16, false, {{16, 16}, {16, 16}}},
        {{{30, 30, 1}, {30, 30, 2}, {3, 3, 3}}, 32, false, {{32, 32}, {32, 32}, {32, 32}}},
        {{{30, 30, 1}, {30, 30, 2}, {3, 3, 3}}, 32, true, {{32, 32}, {32, 32}, {4, 4}}},
        // ... and a single page is still the smallest that holds its boxes.
        {{{10, 10, 1}, {10, 10, 2}, {10, 10, 3}}, 256, false, {{32, 16}}},
    };
    for (const auto &c : cases) {
        const PackedPages packed = packBoxes(c.boxes, c.most, c.shrinkLast);
        expectSound(c.boxes, packed, c.most);
        ASSERT_EQ(packed.pages.size(), c.pages.size());
        for (size_t p = 0; p < c.pages.size(); ++p) {
            EXPECT_EQ(packed.pages[p].width, c.pages[p].width) << p;
            EXPECT_EQ(packed.pages[p].height, c.pages[p].height) << p;
        }
    }
}

TEST(AtlasPacking, ManyGlyphLikeBoxesFillTheirPages) {
    // Glyph-like boxes of a 32 px atlas: the full pages are mostly boxes.
    const std::vector<BoxToPack> boxes = randomBoxes(9, 4000, 14, 40);
    const PackedPages packed = packBoxes(boxes, 1024, true);
    expectSound(boxes, packed, 1024);
    ASSERT_GE(packed.pages.size(), 2U);
    int64_t onFirst = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (packed.places[i].page == 0) {
            onFirst += int64_t{boxes[i].width + 1} * (boxes[i].height + 1);
        }
    }
    EXPECT_GT(static_cast<double>(onFirst) / (1024.0 * 1024.0), 0.93);
}

TEST(AtlasPacking, TheSameBoxesInAnyOrderLandInTheSamePlaces) {
    std::vector<BoxToPack> boxes = randomBoxes(11, 500, 8, 50);
    const PackedPages first = packBoxes(boxes, 512, true);
    std::vector<size_t> order(boxes.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::shuffle(order.begin(), order.end(), std::mt19937(12));
    std::vector<BoxToPack> shuffled;
    shuffled.reserve(order.size());
    for (const size_t i : order) {
        shuffled.push_back(boxes[i]);
    }
    const PackedPages second = packBoxes(shuffled, 512, true);
    ASSERT_EQ(second.pages.size(), first.pages.size());
    for (size_t k = 0; k < order.size(); ++k) {
        const PackedBox &a = first.places[order[k]];
        const PackedBox &b = second.places[k];
        EXPECT_EQ(a.page, b.page);
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
    }
}
