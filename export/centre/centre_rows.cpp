/*
 * Turns squared distances into output rows, one row per call: grey levels, signed float distances
 * or an RGB map of inexact cells. The functions at the end pair the image's size and pixel format
 * with a row filler and the address of its input, which the filler gets back as an untyped
 * context. Each filler settles an image of one class first, then finds its cells at y x width and
 * converts them. fillGreyLevels must have filled the tables before grey or error rows are
 * produced.
 */
#include "centre_rows.h"

#include "grey_level_rows.h"
#include "signed_distance_rows.h"

#include <algorithm>
#include <limits>
#include <type_traits>

namespace sdf {

// Each whole distance d covers the squared lengths d² to (d + 1)² - 1, so whole runs are filled
// and no root is taken. At scale 3, first is 43: distance 2 fills entries 4..8 with 134 and 122,
// and distance 42 gives 254 and 2. The scale must be at least 1, as it divides.
void fillGreyLevels(int32_t scale, GreyLevels &levels) {
    const int32_t first = (128 + scale - 1) / scale; // the first distance limited on both sides
    for (int32_t distance = 0; distance < first; ++distance) {
        const auto from = static_cast<std::size_t>(distance) * static_cast<std::size_t>(distance);
        const std::size_t to = from + 2 * static_cast<std::size_t>(distance) + 1; // (d + 1)²
        const int32_t step = scale * distance;
        std::fill(levels.atBright + from, levels.atBright + to,
                  static_cast<uint8_t>(std::min(128 + step, 255)));
        std::fill(levels.atDark + from, levels.atDark + to,
                  static_cast<uint8_t>(std::max(128 - step, 0)));
    }
    levels.scale = scale;
    levels.saturatedFrom = static_cast<int64_t>(first) * first;
    // One entry past the runs stands for every longer distance, since greyLevelOf caps its index
    // there. At scale 1 it is entry 16384, the last the arrays hold.
    levels.atBright[levels.saturatedFrom] = 255;
    levels.atDark[levels.saturatedFrom] = 0;
}

namespace {

// The levels of a row of cells of either form or of exact planes, in AVX2 where the processor has
// it, else in SSE2 on x86-64, else one pixel at a time.
template <typename Cell>
void greyRow(const Cell *dark, const Cell *bright, int32_t width, const GreyLevels &levels,
             uint8_t *row) {
#if defined(GREY_ROWS_X86)
    // Asked once per cell type, on its first row; later rows reuse the answer.
    static const bool avx2 = static_cast<bool>(__builtin_cpu_supports("avx2"));
    if (avx2) {
        greyRowAvx2(dark, bright, width, levels, row);
    } else {
        greyRowSse2(dark, bright, width, levels, row);
    }
#else
    greyRowScalar(dark, bright, width, levels, row);
#endif
}

// The signed distances of a row of packed cells or exact planes, in the form greyRow takes.
template <typename Cell>
void distanceRow(const Cell *dark, const Cell *bright, int32_t width, float *distances) {
#if defined(GREY_ROWS_X86)
    static const bool avx2 = static_cast<bool>(__builtin_cpu_supports("avx2"));
    if (avx2) {
        distanceRowAvx2(dark, bright, width, distances);
    } else {
        distanceRowSse2(dark, bright, width, distances);
    }
#else
    distanceRowScalar(dark, bright, width, distances);
#endif
}

void fillGrey(const void *context, int32_t y, void *row) {
    const auto &grey = *static_cast<const GreyOutput *>(context);
    const DistanceSource &source = grey.source;
    const int32_t width = source.pair->width;
    auto *levels = static_cast<uint8_t *>(row);
    // With one class the other field has no seeds and its cells hold no real distance, so the
    // level is decided without reading them.
    if (source.classes != ImageClasses::both) {
        std::fill(levels, levels + width, source.classes == ImageClasses::allBright ? 255 : 0);
        return;
    }
    const std::size_t start = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    // The exact planes are tried first because planes written over the fields take their cells
    // away, leaving the pair only its size.
    if (source.exact != nullptr) {
        greyRow(source.exact->dark.get() + start, source.exact->bright.get() + start, width,
                *grey.levels, levels);
        return;
    }
    visitFields(*source.pair, [&](auto darkField, auto brightField) {
        const auto *dark = darkField.cells + start;
        const auto *bright = brightField.cells + start;
        greyRow(dark, bright, width, *grey.levels, levels);
    });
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
    if (source.exact != nullptr) {
        distanceRow(source.exact->dark.get() + start, source.exact->bright.get() + start, width,
                    distances);
        return;
    }
    visitFields(*source.pair, [&](auto darkField, auto brightField) {
        const auto *dark = darkField.cells + start;
        const auto *bright = brightField.cells + start;
        // distanceRow takes packed cells or exact planes; the wider vectors go one pixel at a
        // time.
        if constexpr (std::is_same_v<CellOf<decltype(darkField)>, PackedVector>) {
            distanceRow(dark, bright, width, distances);
        } else {
            distanceRowScalar(dark, bright, width, distances);
        }
    });
}

// Reads the propagated cells and the exact planes at the same pixel, so the planes must lie beside
// the fields, not over them.
void fillErrorMap(const void *context, int32_t y, void *row) {
    const auto &map = *static_cast<const ErrorMapOutput *>(context);
    const FieldPair &pair = *map.propagated;
    auto *rgb = static_cast<uint8_t *>(row);
    if (map.classes != ImageClasses::both) {
        std::fill(rgb, rgb + 3 * static_cast<std::size_t>(pair.width),
                  map.classes == ImageClasses::allBright ? 255 : 0);
        return;
    }
    const std::size_t start = static_cast<std::size_t>(y) * static_cast<std::size_t>(pair.width);
    const int32_t *exactDark = map.exact->dark.get() + start;
    const int32_t *exactBright = map.exact->bright.get() + start;
    const int32_t width = pair.width;
    visitFields(pair, [&](auto darkField, auto brightField) {
        const auto *darkCells = darkField.cells + start;
        const auto *brightCells = brightField.cells + start;
        // The grey levels first, into the row's last third: pixel x's three bytes end at 3x + 2,
        // before the level of pixel x + 1 at 2 x width + x + 1, so the levels are each read
        // before anything is written over them.
        uint8_t *levels = rgb + 2 * static_cast<std::size_t>(width);
        greyRow(darkCells, brightCells, width, *map.levels, levels);
        for (int32_t x = 0; x < width; ++x) {
            uint8_t *pixel = rgb + 3 * static_cast<std::size_t>(x);
            // A copy, not a reference into the row: at width 4 the last level is byte 11, which
            // pixel 3 overwrites with its bytes 9..11.
            const uint8_t level = levels[x];
            // Squared lengths are compared as integers, so no rounding marks a cell, and a vector
            // to a different seed at the same distance counts as exact.
            if (squaredLength64(darkCells[x]) > exactDark[x] ||
                squaredLength64(brightCells[x]) > exactBright[x]) {
                std::copy(kInexactColour, kInexactColour + 3, pixel);
            } else {
                std::fill(pixel, pixel + 3, level);
            }
        }
    });
}

} // namespace

// The result is given only the address of grey, and the size comes from the pair even when the
// exact planes supply the distances.
ImageRows greyRows(const GreyOutput &grey) {
    return {grey.source.pair->width, grey.source.pair->height, PixelFormat::grey8, fillGrey, &grey};
}

ImageRows distanceRows(const DistanceSource &source) {
    return {source.pair->width, source.pair->height, PixelFormat::float32, fillDistances, &source};
}

ImageRows errorMapRows(const ErrorMapOutput &map) {
    return {map.propagated->width, map.propagated->height, PixelFormat::rgb8, fillErrorMap, &map};
}

} // namespace sdf
