/*
 * Judges an image by its width and height alone and reports the first limit it breaks.
 */
#include "image_limits.h"

namespace sdf {

bool checkImageSize(int32_t width, int32_t height, bool corner, int64_t maxPixels, Error &error) {
    // Sides are tested before the area, so a 20000x1 strip is refused although it has few pixels.
    if (width > kMaximumSide || height > kMaximumSide) {
        return fail(error, "%dx%d pixels, at most %dx%d are accepted", width, height, kMaximumSide,
                    kMaximumSide);
    }
    if (static_cast<int64_t>(width) * height > maxPixels) {
        return fail(error, "%dx%d pixels, more than the %lld that --max-pixels allows", width,
                    height, static_cast<long long>(maxPixels));
    }
    if (corner && (width < kCornerSide || height < kCornerSide)) {
        return fail(error, "%dx%d pixels, needs at least %dx%d", width, height, kCornerSide,
                    kCornerSide);
    }
    return true;
}

} // namespace sdf
