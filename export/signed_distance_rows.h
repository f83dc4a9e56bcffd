// One output row of the propagated fields at a time: the grey levels of the PNG and the
// distances of the PFM, with an image of one class decided explicitly rather than by the far
// vector that its empty field holds.
#pragma once

#include "export_fields.h"
#include "signed_distance_grey.h"

#include <cmath>
#include <cstdint>
#include <limits>

/// What the image holds: both classes, or only one of them.
enum class ImageClasses { both, allBright, allDark };

/// Which classes the seeded fields hold.
inline ImageClasses imageClasses(const ExportFields &fields) {
    const int64_t pixels = static_cast<int64_t>(fields.width) * fields.height;
    return fields.brightPixels == pixels ? ImageClasses::allBright
           : fields.brightPixels == 0    ? ImageClasses::allDark
                                         : ImageClasses::both;
}

/// Row y of the grey image: 128 + scale x (dark distance - bright distance), limited to 0..255;
/// white for an image without dark pixels, black for one without bright pixels.
inline void greyRow(const ExportFields &fields, ImageClasses classes, int32_t y, int32_t scale,
                    uint8_t *grey) {
    for (int32_t x = 0; x < fields.width; ++x) {
        if (classes != ImageClasses::both) {
            grey[x] = classes == ImageClasses::allBright ? 255 : 0;
            continue;
        }
        const int32_t dark =
            truncatedDistance(squaredLength64(exportCell(fields, fields.dark, x, y)));
        const int32_t bright =
            truncatedDistance(squaredLength64(exportCell(fields, fields.bright, x, y)));
        grey[x] = signedDistanceGrey(dark, bright, scale);
    }
}

/// Row y of the signed distances, sqrt(dark squared length) - sqrt(bright squared length),
/// positive on the bright side; +inf for an image without dark pixels, -inf without bright.
inline void distanceRow(const ExportFields &fields, ImageClasses classes, int32_t y,
                        float *distance) {
    for (int32_t x = 0; x < fields.width; ++x) {
        if (classes != ImageClasses::both) {
            const float infinity = std::numeric_limits<float>::infinity();
            distance[x] = classes == ImageClasses::allBright ? infinity : -infinity;
            continue;
        }
        const double dark =
            std::sqrt(static_cast<double>(squaredLength64(exportCell(fields, fields.dark, x, y))));
        const double bright = std::sqrt(
            static_cast<double>(squaredLength64(exportCell(fields, fields.bright, x, y))));
        distance[x] = static_cast<float>(dark - bright);
    }
}
