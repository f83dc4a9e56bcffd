// One glyph of an open face: its advance and ink box in em, and its outline rasterised by
// FreeType's own rasterisers (anti-aliased or hard) into a buffer the caller owns. The outline
// is filled as the font says (nonzero unless it asks for even-odd), so overlapping contours
// come out covered.
#pragma once

#include "error_text.h"
#include "font_face.h"

#include <cstdint>

namespace sdf {

/// A glyph's horizontal advance and, when it has ink, the exact box of its outline, in em
/// from the pen position on the baseline, y up.
struct GlyphShape {
    double advance;
    bool hasInk;
    double xMin;
    double yMin;
    double xMax;
    double yMax;
};

/// How the outline becomes pixels: FreeType's anti-aliased rasteriser (each pixel's covered
/// fraction, 0 to 255) or its hard one (255 where the pixel's centre is inside, else 0).
enum class RasterMode { antiAliased, hard };

/// The glyph's shape. A glyph FreeType refuses (a broken or looping composite, a broken
/// outline) or one that is not an outline is the problem's one line.
bool loadGlyphShape(FontFace &face, uint32_t glyphIndex, GlyphShape &shape, Error &problem);

/// Rasterises the glyph at pixelsPerEm pixels per em into coverage (width x height bytes, rows
/// from the top), its pen position at (originX, originY) pixels from the bitmap's bottom-left
/// corner, y up; what falls outside the bitmap is cut off.
bool rasterizeGlyph(FontFace &face, uint32_t glyphIndex, double pixelsPerEm, int32_t originX,
                    int32_t originY, int32_t width, int32_t height, RasterMode mode,
                    uint8_t *coverage, Error &problem);

} // namespace sdf
