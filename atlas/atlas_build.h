// Building an atlas: the glyphs of the code points from the fonts (the main one, then the
// fallbacks for what it lacks), their boxes packed on pages, every glyph's field on a pool of
// threads, the kerning of each font's pairs, and the description of it all.
#pragma once

#include "atlas_description.h"
#include "error_text.h"
#include "font_face.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sdf {

/// The most glyphs one atlas holds.
constexpr int32_t kMostGlyphs = 65536;

/// What to build.
struct AtlasRequest {
    const std::vector<FontFile> *fonts; // the main font first, then the fallbacks in order
    std::vector<uint32_t> codePoints;   // ascending
    int32_t size;                       // pixels per em
    double spread;
    int32_t mostPageSide; // a power of two
    bool shrinkLastPage;  // else several pages are all mostPageSide square (BMFont has one size)
    int32_t oversample;
    YOrigin yOrigin;
    bool kerning;
    int32_t threads;
    std::string pageStem; // page files are STEM.png, or STEM-0.png, STEM-1.png ...
};

/// A built atlas: its description, its pages' pixels, and the code points no font has.
struct BuiltAtlas {
    AtlasDescription description;
    std::vector<PagePixels> pages;
    std::vector<uint32_t> missing;
    bool kerningClipped;
};

/// Why building stopped: the name it concerns (a font's path) and the one line.
struct BuildFailure {
    std::string name;
    Error why;
};

/// Builds the atlas; the bytes of its pages and the description are the same for any number of
/// threads. A glyph FreeType refuses, a glyph larger than a page, no code point any font has,
/// or more than kMostGlyphs of them is a failure.
bool buildAtlas(const AtlasRequest &request, BuiltAtlas &atlas, BuildFailure &failure);

} // namespace sdf
