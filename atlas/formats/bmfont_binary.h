// BMFont's binary description of an atlas, version 3.
#pragma once

#include "atlas_description.h"
#include "error_text.h"

#include <cstdio>

namespace sdf {

/// Writes "BMF", version 3 and the blocks info (1), common (2), pages (3), chars (4) and, where
/// there are pairs, kerning pairs (5), little-endian. The format holds page names of one length
/// only and 16-bit sizes and offsets: a description outside them is refused.
bool writeBmfontBinary(std::FILE *file, const AtlasDescription &atlas, Error &error);

} // namespace sdf
