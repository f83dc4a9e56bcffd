// Packing glyph boxes on pages: MaxRects with the best short side fit, boxes taken by height,
// then width, then their order key, descending sizes first. Pages are power-of-two squares of
// the most side until the boxes run out; the last page is then shrunk, where asked, to the
// smallest power-of-two rectangle that holds what it holds. Boxes keep one texel apart (the page's
// edge needs none), so that no texel is shared. The same boxes always land in the same places.
#pragma once

#include <cstdint>
#include <vector>

namespace sdf {

/// A box to place: its size in texels (each side 1 to the page's most side) and the key that
/// orders boxes of one size (the code point).
struct BoxToPack {
    int32_t width;
    int32_t height;
    uint32_t key;
};

/// Where a box went: its page and its top-left texel.
struct PackedBox {
    int32_t page;
    int32_t x;
    int32_t y;
};

struct PageSize {
    int32_t width;
    int32_t height;
};

/// The places of the boxes (in their order) and the pages' sizes.
struct PackedPages {
    std::vector<PackedBox> places;
    std::vector<PageSize> pages;
};

/// Packs boxes on pages of at most mostSide (a power of two) each way. No box may be larger.
/// With shrinkLast the last page is the smallest that holds its boxes; without, every page is
/// mostSide square, except a single page, which is always the smallest.
PackedPages packBoxes(const std::vector<BoxToPack> &boxes, int32_t mostSide, bool shrinkLast);

} // namespace sdf
