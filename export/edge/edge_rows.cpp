#include "edge_rows.h"

#include "field_pair.h"

#include <cstddef>
#include <limits>

namespace sdf {

namespace {

// What a thread that fills rows keeps from one row to the next: a row of distances and the row
// work of the planes it fills rows of (the rows of a strip come in turn on one thread). Taken
// at its first row; without the memory the rows are measured pixel by pixel.
struct ThreadRows {
    LargeArray<float> distances;
    std::size_t capacity;
    CoverageRowWork work;
    bool workTried;
};

thread_local ThreadRows threadRows;

// The thread's row work, its entries allocated at its first use.
CoverageRowWork &threadWork() {
    ThreadRows &rows = threadRows;
    if (!rows.workTried) {
        rows.workTried = true;
        allocateCoverageRowWork(rows.work);
    }
    return rows.work;
}

// Input row y's signed distances, whole rows at a time, when the output has a pixel per input
// pixel and an outline; null otherwise or without the memory.
const float *distancesOfRow(const EdgeOutput &output, int32_t y) {
    if (output.downsample != 1 || output.classes != ImageClasses::both) {
        return nullptr;
    }
    ThreadRows &rows = threadRows;
    const auto width = static_cast<std::size_t>(output.planes.width);
    if (rows.capacity < width) {
        rows.distances = allocateLarge<float>(width);
        rows.capacity = rows.distances ? width : 0;
        if (!rows.distances) {
            return nullptr;
        }
    }
    coverageDistanceRow(output.planes, y, rows.distances.get(), threadWork());
    return rows.distances.get();
}

void fillGrey(const void *context, int32_t y, void *row) {
    const auto &output = *static_cast<const EdgeOutput *>(context);
    auto *levels = static_cast<uint8_t *>(row);
    const int32_t width = downsampledSide(output.planes.width, output.downsample);
    if (const float *distances = distancesOfRow(output, y)) {
        for (int32_t x = 0; x < width; ++x) {
            levels[x] = edgeGrey(distances[x], output.grey);
        }
        return;
    }
    for (int32_t x = 0; x < width; ++x) {
        levels[x] = edgeGrey(edgeDistanceAt(output, x, y), output.grey);
    }
}

void fillDistances(const void *context, int32_t y, void *row) {
    const auto &output = *static_cast<const EdgeOutput *>(context);
    auto *distances = static_cast<float *>(row);
    const int32_t width = downsampledSide(output.planes.width, output.downsample);
    if (output.downsample == 1 && output.classes == ImageClasses::both) {
        // Straight into the output's row, of the input's width.
        coverageDistanceRow(output.planes, y, distances, threadWork());
        return;
    }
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
