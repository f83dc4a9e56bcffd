// BMFont's XML description of an atlas, with the distanceField element that SDF renderers
// reading BMFont XML (pixi.js among them) take the distance range from.
#pragma once

#include "atlas_description.h"
#include "error_text.h"

#include <cstdio>

namespace sdf {

/// Writes <font> with info, common, pages, distanceField, chars and kernings. Names are escaped
/// as XML attribute values; control characters, which XML 1.0 cannot hold even escaped, are
/// written as '_' in the face name, and a page file name holding one is refused.
bool writeBmfontXml(std::FILE *file, const AtlasDescription &atlas, Error &error);

} // namespace sdf
