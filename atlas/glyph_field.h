// The signed distance field of one glyph on its box of atlas texels: the outline rasterised by
// FreeType at N times the atlas size, the sub-pixel distances of that coverage from the core
// (the exact form of its coverage field, as sdf-export --coverage --exact), sampled at each
// texel's centre and stored as grey = 127.5 + 127.5 x d / spread.
#pragma once

#include "coverage_field.h"
#include "error_text.h"
#include "glyph_raster.h"

#include <cstdint>
#include <vector>

namespace sdf {

/// How many raster pixels per atlas pixel (each way) the field is computed from, unless the
/// glyph is too large for it (kMostRasterPixels).
constexpr int32_t kDefaultOversample = 5;

/// The most pixels of one glyph's raster: a larger glyph is rasterised with fewer pixels per
/// atlas pixel (down to 1), so that one glyph's working memory stays within 25 bytes each.
constexpr int64_t kMostRasterPixels = int64_t{1} << 22;

/// A glyph's box in atlas texels, from the pen position on the baseline, y up: it covers x in
/// [left, left + width) and y in [bottom, bottom + height), the ink out to the spread. The pen
/// position is a corner of a texel, so the box's offsets from it are whole.
struct GlyphBox {
    int32_t left;
    int32_t bottom;
    int32_t width;
    int32_t height;
};

/// The box of a glyph with ink at size pixels per em and the spread; false when a side would
/// exceed mostSide (the glyph does not fit on a page).
bool glyphBoxOf(const GlyphShape &shape, int32_t size, double spread, int32_t mostSide,
                GlyphBox &box);

/// The pixels of the raster a box's field is computed from at the oversampling asked for: at
/// most kMostRasterPixels, unless the box itself has more texels.
int64_t rasterPixelsOf(const GlyphBox &box, int32_t oversample);

/// Where a field is written: the texel (x, y) of a page of stride bytes a row, rows from the
/// top, the box's top-left texel.
struct FieldTarget {
    uint8_t *page;
    int32_t stride;
    int32_t x;
    int32_t y;
};

/// How a field is made: pixels per em, spread, the raster pixels per atlas pixel asked for.
struct FieldSettings {
    int32_t size;
    double spread;
    int32_t oversample;
};

/// Rasterises the glyph over its box at the oversampling (or less, for a large glyph) and
/// writes its grey levels to the target.
bool renderGlyphField(FontFace &face, uint32_t glyphIndex, const GlyphBox &box,
                      const FieldSettings &settings, CoverageField &scratch,
                      const FieldTarget &target, Error &problem);

} // namespace sdf
