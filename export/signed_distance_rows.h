// One output row at a time: the squared distances of a row from either source (the propagated
// vectors or the exact planes), and from them the grey levels of the PNG and the distances of
// the PFM, with an image of one class decided explicitly rather than by the far vector or the
// no-seed value that its empty field holds.
#pragma once

#include "exact_planes.h"
#include "export_fields.h"
#include "signed_distance_grey.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

/// What the image holds: both classes, or only one of them.
enum class ImageClasses { both, allBright, allDark };

/// Which classes the seeded fields hold.
inline ImageClasses imageClasses(const ExportFields &fields) {
    const int64_t pixels = static_cast<int64_t>(fields.width) * fields.height;
    return fields.brightPixels == pixels ? ImageClasses::allBright
           : fields.brightPixels == 0    ? ImageClasses::allDark
                                         : ImageClasses::both;
}

/// Where the squared distances of the output come from: the exact planes when exact is set,
/// the propagated vectors of fields otherwise.
struct DistanceSource {
    const ExportFields *fields;
    const ExactPlanes *exact;
    ImageClasses classes;
};

/// The squared distances of row y to the nearest dark pixel and to the nearest bright pixel,
/// fields.width values each; meaningful only for an image with both classes.
inline void squaredDistanceRow(const DistanceSource &source, int32_t y, int64_t *dark,
                               int64_t *bright) {
    const ExportFields &fields = *source.fields;
    const std::size_t start = static_cast<std::size_t>(y) * static_cast<std::size_t>(fields.width);
    if (source.exact != nullptr) {
        for (int32_t x = 0; x < fields.width; ++x) {
            dark[x] = source.exact->dark[start + static_cast<std::size_t>(x)];
            bright[x] = source.exact->bright[start + static_cast<std::size_t>(x)];
        }
        return;
    }
    for (int32_t x = 0; x < fields.width; ++x) {
        dark[x] = squaredLength64(fields.dark[start + static_cast<std::size_t>(x)]);
        bright[x] = squaredLength64(fields.bright[start + static_cast<std::size_t>(x)]);
    }
}

/// The grey levels of a row of squared distances: 128 + scale x (dark distance - bright
/// distance), limited to 0..255; white for an image without dark pixels, black for one
/// without bright pixels.
inline void greyRow(ImageClasses classes, int32_t width, const int64_t *dark, const int64_t *bright,
                    int32_t scale, uint8_t *grey) {
    if (classes != ImageClasses::both) {
        std::fill(grey, grey + width, classes == ImageClasses::allBright ? 255 : 0);
        return;
    }
    for (int32_t x = 0; x < width; ++x) {
        grey[x] =
            signedDistanceGrey(truncatedDistance(dark[x]), truncatedDistance(bright[x]), scale);
    }
}

/// The signed distances of a row of squared distances, sqrt(dark) - sqrt(bright), positive on
/// the bright side; +inf for an image without dark pixels, -inf without bright.
inline void distanceRow(ImageClasses classes, int32_t width, const int64_t *dark,
                        const int64_t *bright, float *distance) {
    if (classes != ImageClasses::both) {
        const float infinity = std::numeric_limits<float>::infinity();
        std::fill(distance, distance + width,
                  classes == ImageClasses::allBright ? infinity : -infinity);
        return;
    }
    for (int32_t x = 0; x < width; ++x) {
        distance[x] = static_cast<float>(std::sqrt(static_cast<double>(dark[x])) -
                                         std::sqrt(static_cast<double>(bright[x])));
    }
}

/// Two rows of squared distances, dark and bright, of one image's width.
struct SquaredRows {
    std::unique_ptr<int64_t[]> dark;
    std::unique_ptr<int64_t[]> bright;
};

/// Allocates both rows; false when there is not enough memory.
inline bool allocateSquaredRows(int32_t width, SquaredRows &rows) {
    rows.dark.reset(new (std::nothrow) int64_t[static_cast<std::size_t>(width)]);
    rows.bright.reset(new (std::nothrow) int64_t[static_cast<std::size_t>(width)]);
    return rows.dark && rows.bright;
}
