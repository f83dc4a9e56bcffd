// A font file read into memory and opened with FreeType: TrueType, OpenType with CFF outlines,
// or one face of a collection. The bytes are read once; each thread that loads glyphs opens
// its own FreeType face over them, as a FreeType face is not shared between threads.
#pragma once

#include "error_text.h"

#include <cstdint>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace sdf {

/// The most bytes a font file may have: larger files are refused before they are read.
constexpr int64_t kMostFontBytes = int64_t{256} << 20;

/// A font file's bytes and the face of it that is used.
struct FontFile {
    std::string path;
    std::vector<uint8_t> bytes;
    int32_t faceIndex;
};

/// An open face: its FreeType library (its own) and face, and the font units per em.
struct FontFace {
    FT_Library library;
    FT_Face face;
    int32_t unitsPerEm;
};

/// Reads path and checks that FreeType opens face faceIndex of it as a scalable font. The
/// problem is one line: the file cannot be read, is empty or too large, is not a font FreeType
/// knows, has fewer faces, or has no outlines.
bool readFontFile(const char *path, int32_t faceIndex, FontFile &font, Error &problem);

/// Takes bytes as the font named path and checks them as readFontFile does.
bool fontFromBytes(const char *path, std::vector<uint8_t> bytes, int32_t faceIndex, FontFile &font,
                   Error &problem);

/// Opens the face of font (read by readFontFile) for one thread.
bool openFace(const FontFile &font, FontFace &face, Error &problem);

/// Closes what openFace opened; a face never opened (both null) is left alone.
void closeFace(FontFace &face);

/// FreeType's error as a short text.
const char *freetypeErrorText(FT_Error error);

} // namespace sdf
