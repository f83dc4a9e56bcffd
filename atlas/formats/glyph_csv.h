// The glyphs of an atlas as comma-separated values, one glyph a row, in msdf-atlas-gen's column
// order with the page last.
#pragma once

#include "atlas_description.h"
#include "error_text.h"

#include <cstdio>

namespace sdf {

/// Writes, for every glyph, a row: code point, advance, plane bounds left, bottom, right, top
/// (em, y up from the baseline), atlas bounds left, bottom, right, top (pixels on the texel
/// centres, rows counted from the description's YOrigin) and page. A glyph without ink has
/// zero bounds and page 0. No header row; numbers in the shortest form that reads back exactly.
bool writeGlyphCsv(std::FILE *file, const AtlasDescription &atlas, Error &error);

} // namespace sdf
