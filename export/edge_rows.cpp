/*
 * Produces grey or float output rows on demand from a prepared coverage field. Each row callback
 * gets its EdgeOutput back through the context pointer and asks edgeDistanceAt for every pixel.
 * That function answers one-class images at once, reads a single distance when blocks are one
 * pixel wide, and otherwise blends the input pixels around the block's centre.
 */
#include "edge_rows.h"

#include <algorithm>
#include <limits>

namespace {

// Where along one axis the centre of block k lies between input pixel centres: the lower
// centre's index and the weight of the next one.
struct AxisSample {
    int32_t low;
    int32_t high;
    double weight;
};

// For n = 2 and side 5, block 1 has its centre at 3, so u is 2.5: low 2, high 3, weight 0.5. Block
// 2 has its centre at 5, and u is limited from 4.5 to 4: low and high are both 4, weight 0.
AxisSample axisSample(int32_t k, int32_t n, int32_t side) {
    const double centre = static_cast<double>(k) * n + 0.5 * n;
    // Pixel x has its centre at x + 0.5, hence the shift. The lower limit of 0 also makes the cast
    // below round down.
    const double u = std::clamp(centre - 0.5, 0.0, static_cast<double>(side - 1));
    const auto low = static_cast<int32_t>(u);
    return {low, std::min(low + 1, side - 1), u - low};
}

// The row must have room for one byte per output pixel, not per input pixel.
void fillGrey(const void *context, int32_t y, void *row) {
    const auto &output = *static_cast<const EdgeOutput *>(context);
    auto *levels = static_cast<uint8_t *>(row);
    const int32_t width = downsampledSide(output.fields->width, output.downsample);
    for (int32_t x = 0; x < width; ++x) {
        levels[x] = edgeGrey(edgeDistanceAt(output, x, y), output.grey);
    }
}

void fillDistances(const void *context, int32_t y, void *row) {
    const auto &output = *static_cast<const EdgeOutput *>(context);
    auto *distances = static_cast<float *>(row);
    const int32_t width = downsampledSide(output.fields->width, output.downsample);
    for (int32_t x = 0; x < width; ++x) {
        distances[x] = edgeDistanceAt(output, x, y);
    }
}

} // namespace

float edgeDistanceAt(const EdgeOutput &output, int32_t i, int32_t j) {
    // Answered before the planes are read, because fields are prepared only for an image with an
    // outline.
    if (output.classes != ImageClasses::both) {
        const float infinity = std::numeric_limits<float>::infinity();
        return output.classes == ImageClasses::allBright ? infinity : -infinity;
    }
    const int32_t n = output.downsample;
    if (n == 1) {
        return coverageDistanceAt(output.planes, i, j);
    }
    const AxisSample sx = axisSample(i, n, output.fields->width);
    const AxisSample sy = axisSample(j, n, output.fields->height);
    const auto at = [&output](int32_t x, int32_t y) {
        return static_cast<double>(coverageDistanceAt(output.planes, x, y));
    };
    // An odd block's centre is a pixel centre: one distance, not four.
    const double top = sx.weight == 0.0
                           ? at(sx.low, sy.low)
                           : at(sx.low, sy.low) * (1 - sx.weight) + at(sx.high, sy.low) * sx.weight;
    // The block's centre lies on a row of pixel centres, so the row below is not read. With n = 3,
    // block 1 has its centre at 4.5, and u is exactly 4.
    if (sy.weight == 0.0) {
        return static_cast<float>(top / n);
    }
    const double bottom =
        sx.weight == 0.0 ? at(sx.low, sy.high)
                         : at(sx.low, sy.high) * (1 - sx.weight) + at(sx.high, sy.high) * sx.weight;
    // Blends the rows in double and divides by n last: 6 input pixels are 2 output pixels when n
    // is 3.
    return static_cast<float>((top * (1 - sy.weight) + bottom * sy.weight) / n);
}

// The rows hold the address of output, so a temporary must not be passed.
ImageRows edgeGreyRows(const EdgeOutput &output) {
    return {downsampledSide(output.fields->width, output.downsample),
            downsampledSide(output.fields->height, output.downsample), PixelFormat::grey8, fillGrey,
            &output};
}

ImageRows edgeDistanceRows(const EdgeOutput &output) {
    return {downsampledSide(output.fields->width, output.downsample),
            downsampledSide(output.fields->height, output.downsample), PixelFormat::float32,
            fillDistances, &output};
}
