#include "edge_rows.h"

#include <limits>

namespace sdf {

namespace {

void fillGrey(const void *context, int32_t y, void *row) {
    const auto &output = *static_cast<const EdgeOutput *>(context);
    auto *levels = static_cast<uint8_t *>(row);
    const int32_t width = downsampledSide(output.planes.width, output.downsample);
    for (int32_t x = 0; x < width; ++x) {
        levels[x] = edgeGrey(edgeDistanceAt(output, x, y), output.grey);
    }
}

void fillDistances(const void *context, int32_t y, void *row) {
    const auto &output = *static_cast<const EdgeOutput *>(context);
    auto *distances = static_cast<float *>(row);
    const int32_t width = downsampledSide(output.planes.width, output.downsample);
    for (int32_t x = 0; x < width; ++x) {
        distances[x] = edgeDistanceAt(output, x, y);
    }
}

} // namespace

float edgeDistanceAt(const EdgeOutput &output, int32_t i, int32_t j) {
    if (output.classes != ImageClasses::both) {
        const float infinity = std::numeric_limits<float>::infinity();
        return output.classes == ImageClasses::allBright ? infinity : -infinity;
    }
    const int32_t n = output.downsample;
    if (n == 1) {
        return coverageDistanceAt(output.planes, i, j);
    }
    const double half = 0.5 * n;
    return coverageDistanceBetween(output.planes, static_cast<double>(i) * n + half,
                                   static_cast<double>(j) * n + half) /
           static_cast<float>(n);
}

ImageRows edgeGreyRows(const EdgeOutput &output) {
    return {downsampledSide(output.planes.width, output.downsample),
            downsampledSide(output.planes.height, output.downsample), PixelFormat::grey8, fillGrey,
            &output};
}

ImageRows edgeDistanceRows(const EdgeOutput &output) {
    return {downsampledSide(output.planes.width, output.downsample),
            downsampledSide(output.planes.height, output.downsample), PixelFormat::float32,
            fillDistances, &output};
}

} // namespace sdf
