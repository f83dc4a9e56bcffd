// The grey level of a signed distance, shared by the viewer's window and the exporter's PNG so
// that both draw the same field with the same arithmetic.
#pragma once

#include <cmath>
#include <cstdint>

namespace sdf {

/// Grey levels per pixel of distance: the viewer's, and the exporter's default.
constexpr int32_t kViewerGreyScale = 3;

/// Distance of a vector: the truncated double-precision square root of its squared length.
inline int32_t truncatedDistance(int64_t squaredLength) {
    return static_cast<int32_t>(std::sqrt(static_cast<double>(squaredLength)));
}

/// scale x (darkDistance - brightDistance) + 128, limited to 0..255; in 64 bits, so that no
/// scale or distance a field can have overflows.
inline uint8_t signedDistanceGrey(int32_t darkDistance, int32_t brightDistance, int32_t scale) {
    const int64_t grey =
        static_cast<int64_t>(scale) * (static_cast<int64_t>(darkDistance) - brightDistance) + 128;
    return static_cast<uint8_t>(grey < 0 ? 0 : grey > 255 ? 255 : grey);
}

/// An atlas field's grey level of a signed distance d in pixels: 127.5 + 127.5 x d / spread,
/// rounded half up and limited to 0..255; +inf is 255 and -inf 0.
inline uint8_t spreadGrey(double d, double spread) {
    const double rounded = std::floor(127.5 + 127.5 * d / spread + 0.5);
    return static_cast<uint8_t>(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
}

} // namespace sdf
