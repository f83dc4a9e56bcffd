// What an atlas holds once it is built: its pages, the font's metrics and every glyph's place,
// in the units the description files write. The builder fills it; the writers of the JSON, the
// BMFont files, the CSV and the preview only read it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sdf {

/// Where atlas rows are counted from in the JSON's atlas bounds: bottom (row 0 at the bottom of
/// the page, as msdf-atlas-gen's default) or top.
enum class YOrigin { bottom, top };

/// One page: its file name (as written next to the description, no directory) and size in
/// pixels, power-of-two sides.
struct AtlasPage {
    std::string fileName;
    int32_t width;
    int32_t height;
};

/// A glyph's box on its page, in whole texels from the page's top-left corner: the texels that
/// hold its field, out to the spread and the padding that keeps bilinear samples apart.
struct TexelBox {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

/// Bounds as left, bottom, right, top.
struct Bounds {
    double left;
    double bottom;
    double right;
    double top;
};

/// One glyph of the charset.
struct AtlasGlyph {
    uint32_t codepoint;
    uint32_t glyphIndex; // in the font it was taken from
    int32_t font;        // 0 the main font, 1.. the fallbacks in order
    double advance;      // in em
    bool hasInk;         // false: only the advance is written
    // The rest only when hasInk:
    int32_t page;
    TexelBox box;
    /// The quad to draw, in em from the pen position on the baseline, y up.
    Bounds planeBounds;
    /// The same quad on the page in pixels, on the texel centres (the box inset by 1/2), with y
    /// counted from the top of the page (the description's YOrigin turns it when written).
    Bounds atlasBoundsFromTop;
    /// BMFont's whole-pixel offsets of the box from the pen position (x right, y down from the
    /// line's top), exact because the pen origin sits on a whole texel of the box.
    int32_t xOffset;
    int32_t yOffset;
};

/// A pair the font adjusts: the change of the pen's advance between first and second, in em.
struct AtlasKerning {
    uint32_t first;
    uint32_t second;
    double advance;
};

/// The font's vertical metrics, in em, y up from the baseline.
struct AtlasMetrics {
    double lineHeight;
    double ascender;
    double descender;
    double underlineY;
    double underlineThickness;
};

struct AtlasDescription {
    std::string fontName; // the family name, for BMFont's info line
    int32_t size;         // pixels per em
    double spread;        // pixels of distance from the edge to grey 0 or 255
    YOrigin yOrigin;
    AtlasMetrics metrics;
    std::vector<AtlasPage> pages;
    std::vector<AtlasGlyph> glyphs; // by code point, ascending
    std::vector<AtlasKerning> kerning;
};

/// The pixels of one page: width x height grey levels, row by row from the top.
struct PagePixels {
    int32_t width;
    int32_t height;
    std::vector<uint8_t> grey;
};

} // namespace sdf
