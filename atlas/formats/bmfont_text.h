// BMFont's text description of an atlas (.fnt), with the distance field's line that BMFont-based
// SDF renderers read.
#pragma once

#include "atlas_description.h"
#include "error_text.h"

#include <cstdio>

namespace sdf {

/// Writes the info, common, distanceField, page, chars, char, kernings and kerning lines. The
/// text format has no escapes: quotes, '=' and control characters of the face name are written
/// as '_', and a page file name holding one is refused.
bool writeBmfontText(std::FILE *file, const AtlasDescription &atlas, Error &error);

} // namespace sdf
