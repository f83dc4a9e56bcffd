/*
 * Renders one glyph as a distance field into its place on an atlas page. glyphBoxOf fixes the
 * texel box, spread included; renderGlyphField rasterises that box at the chosen oversampling,
 * measures distances in the raster and writes one grey byte per texel. rasterPixelsOf and the
 * renderer choose the oversampling through the same function, so the predicted raster size is the
 * one used.
 */
#include "glyph_field.h"

#include "exact_distance.h"
#include "signed_distance_grey.h"

#include <algorithm>
#include <cmath>

namespace sdf {

namespace {

// The raster pixels per atlas pixel for a box: the asked oversampling, less for a box whose
// raster would pass kMostRasterPixels or the core's largest side.
int32_t oversampleFor(const GlyphBox &box, int32_t asked) {
    const int64_t texels = int64_t{box.width} * box.height;
    int32_t n = asked;
    // The products are formed in 64 bits. At 1 the loop stops even if the box is still over a
    // limit.
    while (n > 1 && (texels * n * n > kMostRasterPixels ||
                     int64_t{std::max(box.width, box.height)} * n > kExactMaxSide)) {
        --n;
    }
    return n;
}

} // namespace

int64_t rasterPixelsOf(const GlyphBox &box, int32_t oversample) {
    const int64_t n = oversampleFor(box, oversample);
    return int64_t{box.width} * box.height * n * n;
}

bool glyphBoxOf(const GlyphShape &shape, int32_t size, double spread, int32_t mostSide,
                GlyphBox &box) {
    // Rounding outwards keeps the whole spread inside: at size 32 with spread 4, xMin 0.05 gives
    // floor(-2.4) = -3 and xMax 0.5 gives 20, a width of 23.
    const double left = std::floor(shape.xMin * size - spread);
    const double right = std::ceil(shape.xMax * size + spread);
    const double bottom = std::floor(shape.yMin * size - spread);
    const double top = std::ceil(shape.yMax * size + spread);
    // The negated comparison refuses a NaN extent too; box is left as it was on failure.
    if (!(right - left <= mostSide) || !(top - bottom <= mostSide)) {
        return false;
    }
    box = {static_cast<int32_t>(left), static_cast<int32_t>(bottom),
           static_cast<int32_t>(right - left), static_cast<int32_t>(top - bottom)};
    return true;
}

bool renderGlyphField(FontFace &face, uint32_t glyphIndex, const GlyphBox &box,
                      const FieldSettings &settings, CoverageField &scratch,
                      const FieldTarget &target, Error &problem) {
    const int32_t n = oversampleFor(box, settings.oversample);
    const int32_t width = box.width * n;
    const int32_t height = box.height * n;
    if (!fitCoverageField(width, height, CoverageForm::exact, scratch)) {
        return fail(problem, "not enough memory for the field of a %dx%d raster", width, height);
    }
    if (!rasterizeGlyph(face, glyphIndex, static_cast<double>(settings.size) * n, -box.left * n,
                        -box.bottom * n, width, height, RasterMode::antiAliased,
                        scratch.coverage.get(), problem)) {
        return false;
    }
    prepareCoverageField(scratch);
    const CoveragePlanes planes = coveragePlanesOf(scratch);
    const double half = 0.5 * n;
    for (int32_t j = 0; j < box.height; ++j) {
        uint8_t *row = target.page + static_cast<size_t>(target.y + j) * target.stride + target.x;
        for (int32_t i = 0; i < box.width; ++i) {
            // Reads at the texel's centre: with n = 4, texel 2 covers raster columns 8 to 11 and
            // is read at 10. Dividing by n brings the distance back to atlas pixels, the spread's
            // unit.
            const double d = coverageDistanceBetween(planes, i * n + half, j * n + half) /
                             static_cast<double>(n);
            row[i] = spreadGrey(d, settings.spread);
        }
    }
    return true;
}

} // namespace sdf
