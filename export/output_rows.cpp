/*
 * Computes output rows when a writer asks for them, so that no whole output image is held in
 * memory. Each of the three public functions packs a size, a pixel format, a fill function and the
 * address of its argument into an ImageRows. The fill function gets that address back as an
 * untyped context and casts it, so function and argument type must be changed together. The fill
 * functions keep nothing between calls: a row depends only on y and the source.
 */
#include "output_rows.h"

#include "signed_distance_grey.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Takes squared distances and truncates each root before the subtraction. With dark 10, bright 0
// and scale 8 the root 3.16 becomes 3, so the level is 128 + 24 = 152.
uint8_t greyOf(int64_t dark, int64_t bright, int32_t scale) {
    return signedDistanceGrey(truncatedDistance(dark), truncatedDistance(bright), scale);
}

void fillGrey(const void *context, int32_t y, void *row) {
    const auto &grey = *static_cast<const GreyOutput *>(context);
    const DistanceSource &source = grey.source;
    const int32_t width = source.pair->width;
    auto *levels = static_cast<uint8_t *>(row);
    // With one class missing there is no nearest pixel of it to measure to, so the row is filled
    // without looking at the distances.
    if (source.classes != ImageClasses::both) {
        std::fill(levels, levels + width, source.classes == ImageClasses::allBright ? 255 : 0);
        return;
    }
    const std::size_t start = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int32_t x = 0; x < width; ++x) {
        int64_t dark = 0;
        int64_t bright = 0;
        squaredDistances(source, start + static_cast<std::size_t>(x), dark, bright);
        levels[x] = greyOf(dark, bright, grey.scale);
    }
}

void fillDistances(const void *context, int32_t y, void *row) {
    const auto &source = *static_cast<const DistanceSource *>(context);
    const int32_t width = source.pair->width;
    auto *distances = static_cast<float *>(row);
    if (source.classes != ImageClasses::both) {
        const float infinity = std::numeric_limits<float>::infinity();
        std::fill(distances, distances + width,
                  source.classes == ImageClasses::allBright ? infinity : -infinity);
        return;
    }
    const std::size_t start = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int32_t x = 0; x < width; ++x) {
        int64_t dark = 0;
        int64_t bright = 0;
        squaredDistances(source, start + static_cast<std::size_t>(x), dark, bright);
        // The roots are not truncated here, unlike in the grey image, and are narrowed to float
        // only after the subtraction. Squares of 10 and 0 give about 3.162, squares of 0 and 25
        // give -5.
        distances[x] = static_cast<float>(std::sqrt(static_cast<double>(dark)) -
                                          std::sqrt(static_cast<double>(bright)));
    }
}

void fillErrorMap(const void *context, int32_t y, void *row) {
    const auto &map = *static_cast<const ErrorMapOutput *>(context);
    const FieldPair &pair = *map.propagated;
    auto *rgb = static_cast<uint8_t *>(row);
    const std::size_t start = static_cast<std::size_t>(y) * static_cast<std::size_t>(pair.width);
    for (int32_t x = 0; x < pair.width; ++x) {
        const std::size_t cell = start + static_cast<std::size_t>(x);
        uint8_t *pixel = rgb + 3 * static_cast<std::size_t>(x);
        if (map.classes != ImageClasses::both) {
            std::fill(pixel, pixel + 3, map.classes == ImageClasses::allBright ? 255 : 0);
            continue;
        }
        const int64_t dark = squaredLength64(pair.dark[cell]);
        const int64_t bright = squaredLength64(pair.bright[cell]);
        // Squares are compared as integers, so no rounding can hide a difference. A propagated 26
        // against an exact 25 is marked, although both roots truncate to 5 and would give the same
        // grey.
        if (dark > map.exact->dark[cell] || bright > map.exact->bright[cell]) {
            std::copy(kInexactColour, kInexactColour + 3, pixel);
        } else {
            std::fill(pixel, pixel + 3, greyOf(dark, bright, map.scale));
        }
    }
}

} // namespace

ImageRows greyRows(const GreyOutput &grey) {
    return {grey.source.pair->width, grey.source.pair->height, PixelFormat::grey8, fillGrey, &grey};
}

// Only the address of source is kept, so a temporary passed here would be gone before the rows are
// produced.
ImageRows distanceRows(const DistanceSource &source) {
    return {source.pair->width, source.pair->height, PixelFormat::float32, fillDistances, &source};
}

// The size comes from the propagated pair alone. The exact planes are read with the same cell
// index, so they must have the same width and height.
ImageRows errorMapRows(const ErrorMapOutput &map) {
    return {map.propagated->width, map.propagated->height, PixelFormat::rgb8, fillErrorMap, &map};
}
