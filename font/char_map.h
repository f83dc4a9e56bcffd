// A face's map from code points to glyphs.
#pragma once

#include "font_face.h"

#include <cstdint>
#include <vector>

namespace sdf {

/// The glyph of a code point, 0 when the face has none for it.
uint32_t glyphIndexOf(const FontFace &face, uint32_t codePoint);

/// Every code point the face maps to a glyph, ascending.
std::vector<uint32_t> mappedCodePoints(const FontFace &face);

} // namespace sdf
