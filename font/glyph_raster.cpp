/*
 * Measures a glyph in em and draws it into a caller's buffer of one byte per pixel. Both jobs
 * begin with loadOutline, which puts the unscaled outline in the face's single glyph slot,
 * replacing whatever was loaded before. rasterizeGlyph then scales and moves that outline in
 * place, so the glyph is loaded anew for every drawing. Hard mode goes through a bitmap of one bit
 * per pixel that is widened to bytes at the end.
 */
#include "glyph_raster.h"

#include <cmath>
#include <cstring>
#include <vector>

#include FT_BBOX_H
#include FT_OUTLINE_H

namespace sdf {

namespace {

// The glyph's outline in font units in the face's slot.
bool loadOutline(FontFace &face, uint32_t glyphIndex, Error &problem) {
    const FT_Error error = FT_Load_Glyph(face.face, glyphIndex,
                                         FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP |
                                             FT_LOAD_IGNORE_TRANSFORM);
    if (error != 0) {
        return fail(problem, "glyph %u: %s", glyphIndex, freetypeErrorText(error));
    }
    if (face.face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        return fail(problem, "glyph %u: not an outline", glyphIndex);
    }
    return true;
}

} // namespace

bool loadGlyphShape(FontFace &face, uint32_t glyphIndex, GlyphShape &shape, Error &problem) {
    if (!loadOutline(face, glyphIndex, problem)) {
        return false;
    }
    const FT_GlyphSlot slot = face.face->glyph;
    const double em = face.unitsPerEm;
    shape = {};
    shape.advance = static_cast<double>(slot->metrics.horiAdvance) / em;
    // A space has an advance but no points; its box stays 0.
    shape.hasInk = slot->outline.n_points > 0 && slot->outline.n_contours > 0;
    if (shape.hasInk) {
        FT_BBox box = {};
        FT_Outline_Get_BBox(&slot->outline, &box);
        // An outline with no width or no height encloses no area and counts as having no ink,
        // though its box is still recorded.
        shape.hasInk = box.xMax > box.xMin && box.yMax > box.yMin;
        shape.xMin = static_cast<double>(box.xMin) / em;
        shape.yMin = static_cast<double>(box.yMin) / em;
        shape.xMax = static_cast<double>(box.xMax) / em;
        shape.yMax = static_cast<double>(box.yMax) / em;
    }
    return true;
}

bool rasterizeGlyph(FontFace &face, uint32_t glyphIndex, double pixelsPerEm, int32_t originX,
                    int32_t originY, int32_t width, int32_t height, RasterMode mode,
                    uint8_t *coverage, Error &problem) {
    if (!loadOutline(face, glyphIndex, problem)) {
        return false;
    }
    FT_Outline &outline = face.face->glyph->outline;
    // Font units to 26.6 pixels, as a 16.16 matrix; then the pen to its place in the bitmap.
    const auto scale = static_cast<FT_Fixed>(
        std::llround(pixelsPerEm * 64.0 * 65536.0 / static_cast<double>(face.unitsPerEm)));
    // At 32 pixels per em and 2048 units, scale is 32 * 64 * 65536 / 2048 = 65536, which is 1.0 in
    // 16.16: 2048 units become 2048 / 64 = 32 pixels.
    const FT_Matrix matrix = {scale, 0, 0, scale};
    FT_Outline_Transform(&outline, &matrix);
    FT_Outline_Translate(&outline, static_cast<FT_Pos>(originX) * 64,
                         static_cast<FT_Pos>(originY) * 64);
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    // FreeType draws into the bitmap without clearing it first, so the background must be zero
    // already.
    std::memset(coverage, 0, pixels);
    FT_Bitmap bitmap = {};
    bitmap.rows = static_cast<unsigned>(height);
    bitmap.width = static_cast<unsigned>(width);
    std::vector<uint8_t> bits;
    if (mode == RasterMode::antiAliased) {
        // A positive pitch puts the top row first in memory, while the outline's y runs up, so
        // originY counts from the bitmap's bottom edge.
        bitmap.pitch = width;
        bitmap.buffer = coverage;
        bitmap.num_grays = 256;
        bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    } else {
        // Whole bytes per row: a width of 10 takes 2.
        bitmap.pitch = (width + 7) / 8;
        bits.assign(static_cast<size_t>(bitmap.pitch) * static_cast<size_t>(height), 0);
        bitmap.buffer = bits.data();
        bitmap.num_grays = 2;
        bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
    }
    const FT_Error error = FT_Outline_Get_Bitmap(face.library, &outline, &bitmap);
    if (error != 0) {
        return fail(problem, "glyph %u: %s", glyphIndex, freetypeErrorText(error));
    }
    if (mode == RasterMode::hard) {
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t *row = bits.data() + static_cast<size_t>(y) * bitmap.pitch;
            uint8_t *out = coverage + static_cast<size_t>(y) * width;
            for (int32_t x = 0; x < width; ++x) {
                // The leftmost pixel is the highest bit: x = 10 reads byte 1 with mask 0x80 >> 2 =
                // 0x20.
                out[x] = (row[x >> 3] & (0x80 >> (x & 7))) != 0 ? 255 : 0;
            }
        }
    }
    return true;
}

} // namespace sdf
