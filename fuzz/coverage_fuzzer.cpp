// libFuzzer target: an anti-aliased image through sdf-export's sub-pixel path, from the coverage
// sink to every row of the grey and distance outputs, in both forms and at every block side of
// --downsample. The first three bytes choose the width, the height and the run; the rest are the
// pixels' values, repeated to fill the image. For small images every pixel's distance is checked
// against a brute force over the form's own candidates (every edge pixel's piece, every disc of
// the other class): the exact form equal to it everywhere, the propagated form never nearer and
// equal to it up to 2.5 px from the outline.
#include "coverage_oracle.h"
#include "coverage_sink.h"
#include "edge_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

using namespace sdf;

namespace {

constexpr int32_t kMostSide = 96;
constexpr int32_t kMostCheckedPixels = 32 * 32;
// Every candidate this near lies within two pixels in both directions, where the propagated form
// tries them all; a piece's rounded ends may stick out of its pixel by a little.
constexpr double kNear = 2.5 - 1e-3;

[[noreturn]] void mismatch(const char *form, int32_t x, int32_t y, double got, double want) {
    std::fprintf(stderr, "coverage_fuzzer: %s form at (%d, %d): %.7f, brute force %.7f\n", form, x,
                 y, got, want);
    std::abort();
}

// Every full or empty pixel's distance against the brute force (edge pixels hold their own
// piece's, which the unit tests check).
void checkAgainstBruteForce(const CoverageField &field) {
    const int32_t width = field.width;
    const int32_t height = field.height;
    const uint8_t *coverage = field.coverage.get();
    const CoveragePlanes planes = coveragePlanesOf(field);
    const bool exact = field.form == CoverageForm::exact;
    const double rounding = 2e-5 + 2e-6 * std::hypot(double(width), double(height));
    const std::vector<double> truth =
        bruteForceDistances(width, height, coverage, field.pieces.get());
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t v = coverage[static_cast<size_t>(y) * width + x];
            if (isEdgeValue(v)) {
                continue;
            }
            const double best = std::fabs(truth[static_cast<size_t>(y) * width + x]);
            if (std::isinf(best)) {
                continue;
            }
            const double want = v == 255 ? best : -best;
            const double got = coverageDistanceAt(planes, x, y);
            const bool equal = std::fabs(got - want) <= rounding;
            const bool nearer = std::fabs(got) < best - rounding;
            if ((got >= 0) != (want >= 0) || nearer || ((exact || best < kNear) && !equal)) {
                mismatch(exact ? "exact" : "propagated", x, y, got, want);
            }
        }
    }
}

// Makes every row of the produced image, as a writer would; a distance is never NaN, and is the
// output pixel's own one at a time (rows are made whole, with what this thread kept from the
// rows and the inputs before).
void produceAll(const EdgeOutput &output, const ImageRows &rows, std::vector<uint8_t> &row,
                bool floats) {
    for (int32_t y = 0; y < rows.height; ++y) {
        rows.fill(rows.context, y, row.data());
        if (!floats) {
            continue;
        }
        const auto *values = reinterpret_cast<const float *>(row.data());
        for (int32_t x = 0; x < rows.width; ++x) {
            if (std::isnan(values[x])) {
                std::fprintf(stderr, "coverage_fuzzer: NaN at output (%d, %d)\n", x, y);
                std::abort();
            }
            const float alone = edgeDistanceAt(output, x, y);
            uint32_t rowBits = 0;
            uint32_t aloneBits = 0;
            std::memcpy(&rowBits, &values[x], sizeof rowBits);
            std::memcpy(&aloneBits, &alone, sizeof aloneBits);
            if (rowBits != aloneBits) {
                std::fprintf(stderr,
                             "coverage_fuzzer: output (%d, %d) is %.7f in its row, %.7f "
                             "alone\n",
                             x, y, static_cast<double>(values[x]), static_cast<double>(alone));
                std::abort();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) {
        return -1;
    }
    const int32_t width = 1 + data[0] % kMostSide;
    const int32_t height = 1 + data[1] % kMostSide;
    const bool exact = (data[2] & 1U) != 0;
    const auto downsample = static_cast<int32_t>(1 + ((data[2] >> 1U) & 7U));
    const bool coverage = (data[2] & 0x10U) == 0; // else thresholded: only full and empty
    const bool invert = (data[2] & 0x20U) != 0;
    const uint8_t *values = data + 3;
    const size_t count = size - 3;

    CoverageSeeding seeding = {{Channel::alpha, 128, invert}, coverage, false, exact, 1 << 20, {}};
    const RowSink sink = coverageSink(seeding);
    Error error = {};
    if (!sink.begin(sink.context, width, height, error)) {
        return 0;
    }
    std::vector<uint8_t> rgba(4 * static_cast<size_t>(width));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t v = values[(static_cast<size_t>(y) * width + x) % count];
            std::fill_n(&rgba[4 * static_cast<size_t>(x)], 4, v);
        }
        sink.row(sink.context, y, rgba.data());
    }
    CoverageFields &fields = seeding.fields;
    const ImageClasses classes = coverageClasses(fields);
    if (classes == ImageClasses::both) {
        prepareCoverageFields(fields, 1);
        if (width * height <= kMostCheckedPixels) {
            checkAgainstBruteForce(fields.field);
        }
    }
    const EdgeOutput output = {coveragePlanesOf(fields.field), classes, downsample, {3, 4}};
    std::vector<uint8_t> row(4 * static_cast<size_t>(width));
    produceAll(output, edgeGreyRows(output), row, false);
    produceAll(output, edgeDistanceRows(output), row, true);
    return 0;
}
