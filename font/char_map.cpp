/*
 * Looks characters up in the face's current FreeType charmap, one at a time or by walking it
 * whole.
 */
#include "char_map.h"

namespace sdf {

uint32_t glyphIndexOf(const FontFace &face, uint32_t codePoint) {
    return FT_Get_Char_Index(face.face, codePoint);
}

std::vector<uint32_t> mappedCodePoints(const FontFace &face) {
    std::vector<uint32_t> points;
    FT_UInt glyph = 0;
    // FreeType sets glyph to 0 past the last character, which ends the walk.
    for (FT_ULong p = FT_Get_First_Char(face.face, &glyph); glyph != 0;
         p = FT_Get_Next_Char(face.face, p, &glyph)) {
        points.push_back(static_cast<uint32_t>(p));
    }
    return points;
}

} // namespace sdf
