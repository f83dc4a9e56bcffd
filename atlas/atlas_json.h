// The atlas's JSON description, in msdf-atlas-gen's layout (atlas, metrics, glyphs, kerning)
// so that what reads its files reads this one, extended with atlas.pages and each glyph's page
// when there are several pages.
#pragma once

#include "atlas_description.h"
#include "error_text.h"

#include <cstdio>

namespace sdf {

/// Writes the description as JSON (one object, ending in a newline) to file.
bool writeAtlasJson(std::FILE *file, const AtlasDescription &atlas, Error &error);

} // namespace sdf
