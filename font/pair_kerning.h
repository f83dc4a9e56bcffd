// The kerning of a font between the code points of a charset, as HarfBuzz applies it: for each
// pair, the advance of the shaped two-glyph string less the two glyphs' own advances. Only the
// pairs the font can adjust are shaped: those among the glyphs its GPOS `kern` lookups cover
// (extension lookups included, as HarfBuzz reads them) and the pairs its `kern` table lists.
#pragma once

#include "font_face.h"

#include <cstdint>
#include <vector>

namespace sdf {

/// A pair the font adjusts, by code point, and the change of the pen's advance in em.
struct KernedPair {
    uint32_t first;
    uint32_t second;
    double advance;
};

/// The most pairs shaped for one font: a font whose pair lookups cover more of the charset is
/// kerned among its first glyphs only (by code point), so that the cost stays bounded.
constexpr int64_t kMostShapedPairs = int64_t{1} << 22;

/// What kerning found: the pairs, ascending by first then second, and whether the candidates
/// had to be cut to kMostShapedPairs.
struct FontKerning {
    std::vector<KernedPair> pairs;
    bool clipped;
};

/// The kerning among codepoints (ascending, each mapped by font), shaped on up to threads
/// threads; the result is the same for any number.
FontKerning kernPairs(const FontFile &font, const std::vector<uint32_t> &codepoints,
                      int32_t threads);

} // namespace sdf
