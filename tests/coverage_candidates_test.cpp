// The sub-pixel distances against a brute force over their own candidates: every edge pixel's
// piece and every pixel of the other class's disc of radius 1/2, on random anti-aliased noise,
// discs and rings. The exact form must be that minimum everywhere; the propagated form tries a
// subset of the candidates, so it is never nearer, and farther only by what it is documented to
// miss. The pieces themselves are checked where they are placed: across their pixel, from
// border to border.
#include "coverage_field.h"
#include "coverage_oracle.h"
#include "exact_distance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace sdf;

namespace {

struct Image {
    std::string name;
    int32_t width;
    int32_t height;
    std::vector<uint8_t> values; // row by row
    bool smooth = false;         // the coverage of a shape with a smooth outline, not noise
};

// A prepared coverage field of the image in the form.
CoverageField fieldOf(const Image &image, CoverageForm form) {
    CoverageField field;
    EXPECT_TRUE(allocateCoverageField(image.width, image.height, form, field));
    std::copy(image.values.begin(), image.values.end(), field.coverage.get());
    prepareCoverageField(field);
    return field;
}

// Every pixel's distance, row by row.
std::vector<float> distancesOf(const CoverageField &field) {
    const CoveragePlanes planes = coveragePlanesOf(field);
    std::vector<float> distances(static_cast<size_t>(field.width) * field.height);
    for (int32_t y = 0; y < field.height; ++y) {
        coverageDistanceRow(planes, y, &distances[static_cast<size_t>(y) * field.width]);
    }
    return distances;
}

// The brute force over the image's coverage and its placed pieces.
std::vector<double> bruteForce(const Image &image, const EdgePiece *pieces) {
    return bruteForceDistances(image.width, image.height, image.values.data(), pieces);
}

// Noise: each pixel full, empty or a random partial coverage, with the given percentages of
// partial and of full pixels.
Image noise(std::mt19937 &random, int32_t width, int32_t height, unsigned partial,
            unsigned fullShare) {
    Image image{"noise " + std::to_string(width) + "x" + std::to_string(height) + " " +
                    std::to_string(partial) + "% partial",
                width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height)};
    for (uint8_t &v : image.values) {
        const unsigned roll = random() % 100;
        v = roll < partial               ? static_cast<uint8_t>(1 + random() % 254)
            : roll < partial + fullShare ? 255
                                         : 0;
    }
    return image;
}

// The coverage of the ring between two radii around (cx, cy), counted on 16 x 16 samples per
// pixel; inner 0 makes a disc.
Image ring(const char *name, int32_t width, int32_t height, double cx, double cy, double inner,
           double outer) {
    return {name, width, height, ringCoverage(width, height, cx, cy, inner, outer, 16), true};
}

std::vector<Image> antiAliasedImages() {
    std::mt19937 random(2026);
    std::vector<Image> images;
    const struct {
        int32_t width;
        int32_t height;
        unsigned partial;
        unsigned full;
    } noises[] = {
        {16, 23, 30, 35},
        {16, 23, 5, 50},
        {9, 7, 60, 20},
        {1, 29, 25, 40},
        {31, 1, 25, 40},
        {40, 33, 2, 49},
        {40, 33, 12, 44},
        {37, 41, 80, 10},
        {96, 80, 3, 48},
        {96, 80, 20, 10},
        // Dense edge pixels in every set of eight columns, a row of 64 and then 17 columns
        // whose last eight have no column after them.
        {81, 6, 60, 20},
    };
    for (const auto &n : noises) {
        images.push_back(noise(random, n.width, n.height, n.partial, n.full));
    }
    // Wider than a chunk of a row, full but for scattered edge pixels along the first and last
    // rows: the rows two away from them are the only ones that see them.
    Image rows{"edge pixels along the first and last rows", 70, 9,
               std::vector<uint8_t>(size_t{70} * 9, 255)};
    for (int32_t x = 0; x < rows.width; ++x) {
        for (const int32_t y : {0, rows.height - 1}) {
            if (random() % 3 == 0) {
                rows.values[static_cast<size_t>(y) * rows.width + x] =
                    static_cast<uint8_t>(1 + random() % 254);
            }
        }
    }
    images.push_back(rows);
    // Full but for scattered edge pixels in the two columns just before, or just after, the end
    // of a row's first chunk of 64 pixels: only the other chunk's pixels near them see them.
    for (const int32_t first : {62, 64}) {
        Image columns{"edge pixels along columns " + std::to_string(first) + " and " +
                          std::to_string(first + 1),
                      70, 12, std::vector<uint8_t>(size_t{70} * 12, 255)};
        for (int32_t y = 0; y < columns.height; ++y) {
            for (int32_t x = first; x <= first + 1; ++x) {
                if (random() % 5 < 3) {
                    columns.values[static_cast<size_t>(y) * columns.width + x] =
                        static_cast<uint8_t>(1 + random() % 254);
                }
            }
        }
        images.push_back(columns);
    }
    images.push_back(ring("disc of radius 6 in 33x17", 33, 17, 16.3, 8.6, 0, 6));
    images.push_back(ring("disc of radius 3.3", 15, 14, 7.2, 6.9, 0, 3.3));
    images.push_back(ring("disc cut by the border", 21, 18, 2.4, 15.1, 0, 9.5));
    images.push_back(ring("ring 5 to 8", 23, 22, 11.6, 10.8, 5, 8));
    images.push_back(ring("thin ring 9.2 to 10.1", 27, 25, 13.3, 12.4, 9.2, 10.1));
    images.push_back(ring("large ring 21 to 34", 80, 75, 40.2, 37.7, 21, 34));
    return images;
}

// Float arithmetic in the field against double in the brute force: a few float steps of the
// largest distance. An edge pixel's own distance takes its piece's direction as a unit vector,
// which its rounding to 8190 steps per component leaves within 2/8190 of one.
double toleranceFor(const Image &image, size_t i, double truth) {
    const double rounding = 2e-5 + 2e-6 * std::hypot(double(image.width), double(image.height));
    return rounding + (isEdgeValue(image.values[i]) ? std::fabs(truth) * 2 / 8190 : 0);
}

// Images many blocks of the exact form's edge list wide with few edge pixels, so that far from
// them the ring of candidates passes over whole blocks nearer than the nearest edge centre and
// keeps those it only partly covers, in every position against the blocks.
std::vector<Image> sparseImages() {
    std::mt19937 random(77);
    std::vector<Image> images;
    const struct {
        int32_t width;
        int32_t height;
        int32_t edges;
    } sparse[] = {{211, 150, 9}, {160, 97, 3}, {129, 200, 25}, {300, 40, 6}};
    for (const auto &s : sparse) {
        Image image{
            "sparse edge pixels " + std::to_string(s.width) + "x" + std::to_string(s.height),
            s.width, s.height, std::vector<uint8_t>(static_cast<size_t>(s.width) * s.height)};
        for (int32_t e = 0; e < s.edges; ++e) {
            const auto x = static_cast<size_t>(random() % static_cast<unsigned>(s.width));
            const auto y = static_cast<size_t>(random() % static_cast<unsigned>(s.height));
            image.values[y * s.width + x] = static_cast<uint8_t>(1 + random() % 254);
            // A full neighbour now and then, so that some pixels are nearer a disc.
            if (e % 3 == 0 && x + 1 < static_cast<size_t>(s.width)) {
                image.values[y * s.width + x + 1] = 255;
            }
        }
        images.push_back(image);
    }
    return images;
}

TEST(CoverageCandidates, ExactFormIsTheNearestOfAllItsCandidatesAtEveryPixel) {
    std::vector<Image> images = antiAliasedImages();
    for (Image &image : sparseImages()) {
        images.push_back(std::move(image));
    }
    for (const Image &image : images) {
        const CoverageField field = fieldOf(image, CoverageForm::exact);
        const std::vector<float> distances = distancesOf(field);
        const std::vector<double> truth = bruteForce(image, field.pieces.get());
        int wrong = 0;
        for (size_t i = 0; i < truth.size(); ++i) {
            if (std::isinf(truth[i])) {
                continue;
            }
            if (std::fabs(distances[i] - truth[i]) > toleranceFor(image, i, truth[i]) &&
                ++wrong <= 5) {
                ADD_FAILURE() << image.name << ", pixel (" << i % image.width << ", "
                              << i / image.width << ") of coverage " << int(image.values[i]) << ": "
                              << distances[i] << ", brute force " << truth[i];
            }
        }
        EXPECT_EQ(wrong, 0) << image.name;
    }
}

// The propagated form picks among the same candidates, so it is never nearer than the brute
// force. Within 2.5 px of the outline it tries every piece and disc that can be nearest, so it is
// the brute force there; farther out it takes the pieces around the edge pixel that propagation
// by centres reached, which may miss the nearest: around one smooth outline by at most 0.4 px and
// 0.005 px on average over all pixels, around noise (whose nearest piece may lie anywhere along
// the edge pixels) by at most 0.8 px and 0.06 px on average.
TEST(CoverageCandidates, PropagatedFormIsExactNearTheOutlineAndFartherOnlyByItsDocumentedError) {
    constexpr double kNear = 2.5 - 1e-3; // a piece's rounded ends may stick out of its pixel
    constexpr double kSmoothWorst = 0.4;
    constexpr double kSmoothMean = 0.005;
    constexpr double kNoiseWorst = 0.8;
    constexpr double kNoiseMean = 0.06;
    for (const Image &image : antiAliasedImages()) {
        const CoverageField field = fieldOf(image, CoverageForm::propagated);
        const std::vector<float> distances = distancesOf(field);
        const std::vector<double> truth = bruteForce(image, field.pieces.get());
        double worst = 0;
        double sum = 0;
        int counted = 0;
        for (size_t i = 0; i < truth.size(); ++i) {
            if (std::isinf(truth[i])) {
                continue;
            }
            const double tolerance = toleranceFor(image, i, truth[i]);
            const double excess = std::fabs(distances[i]) - std::fabs(truth[i]);
            ASSERT_EQ(distances[i] >= 0, truth[i] >= 0) << image.name << ", pixel " << i;
            ++counted;
            if (std::fabs(truth[i]) < kNear) {
                EXPECT_NEAR(distances[i], truth[i], tolerance)
                    << image.name << ", pixel (" << i % image.width << ", " << i / image.width
                    << ") of coverage " << int(image.values[i]);
                continue;
            }
            EXPECT_GE(excess, -tolerance)
                << image.name << ", pixel (" << i % image.width << ", " << i / image.width
                << "): " << distances[i] << ", brute force " << truth[i];
            worst = std::max(worst, excess);
            sum += excess;
        }
        EXPECT_LE(worst, image.smooth ? kSmoothWorst : kNoiseWorst) << image.name;
        EXPECT_LE(sum / counted, image.smooth ? kSmoothMean : kNoiseMean) << image.name;
    }
}

// Each piece crosses its pixel: both ends on the pixel's border (the square |x|, |y| <= 1/2
// around its centre, one coordinate at 1/2 in magnitude), its direction a unit vector, and the
// line at the distance from the centre that its coverage says for an upright or level edge.
TEST(CoverageCandidates, EveryPieceRunsFromBorderToBorderOfItsPixel) {
    // Rounding each field to its level moves an end by at most a step of each.
    const double tolerance = 2.0 / 8190 + kPieceMaxHalf / 4095 + 1e-6;
    for (const Image &image : antiAliasedImages()) {
        const CoverageField field = fieldOf(image, CoverageForm::propagated);
        for (int32_t y = 0; y < image.height; ++y) {
            for (int32_t x = 0; x < image.width; ++x) {
                const size_t i = static_cast<size_t>(y) * image.width + x;
                if (!isEdgeValue(image.values[i])) {
                    continue;
                }
                const PieceLine line = unpackPiece(field.pieces[i]);
                EXPECT_NEAR(std::hypot(line.directionX, line.directionY), 1.0, 2.0 / 8190)
                    << image.name << ", pixel (" << x << ", " << y << ")";
                for (const double end : {-1.0, 1.0}) {
                    const double ex = line.middleX + end * line.half * line.directionX;
                    const double ey = line.middleY + end * line.half * line.directionY;
                    EXPECT_NEAR(std::max(std::fabs(ex), std::fabs(ey)), 0.5, tolerance)
                        << image.name << ", pixel (" << x << ", " << y << "), end " << end;
                }
            }
        }
    }
}

// The planes place their pieces several edge pixels at a time (four lanes with SSE2, eight with
// AVX2); each is the piece that edgePieceAt works out for that pixel alone, bit for bit, in both
// forms, on every image: every direction, lone pixels, pixels on the border and rows of any count
// of edge pixels.
TEST(CoverageCandidates, EveryPlacedPieceIsThePieceOfItsPixelAlone) {
    for (const CoverageForm form : {CoverageForm::propagated, CoverageForm::exact}) {
        for (const Image &image : antiAliasedImages()) {
            const CoverageField field = fieldOf(image, form);
            for (int32_t y = 0; y < image.height; ++y) {
                for (int32_t x = 0; x < image.width; ++x) {
                    const size_t i = static_cast<size_t>(y) * image.width + x;
                    if (isEdgeValue(image.values[i])) {
                        ASSERT_EQ(field.pieces[i].packed,
                                  edgePieceAt(image.values.data(), image.width, image.height, x, y)
                                      .packed)
                            << image.name << ", pixel (" << x << ", " << y << ")";
                    }
                }
            }
        }
    }
}

// Between pixel centres the field is bilinear in the four nearest centres' distances, each
// weighted by its nearness along x and along y: at quarter-pixel positions of both forms, where
// a weight swapped in either direction is off by half the difference of two neighbours.
TEST(CoverageCandidates, BetweenCentresIsBilinearInTheFourNearestCentres) {
    for (const CoverageForm form : {CoverageForm::propagated, CoverageForm::exact}) {
        const Image image = ring("disc", 19, 17, 8.7, 9.4, 0, 5.6);
        const CoverageField field = fieldOf(image, form);
        const std::vector<float> at = distancesOf(field);
        const CoveragePlanes planes = coveragePlanesOf(field);
        const auto centre = [&](int32_t x, int32_t y) {
            x = std::clamp(x, 0, image.width - 1);
            y = std::clamp(y, 0, image.height - 1);
            return double(at[static_cast<size_t>(y) * image.width + x]);
        };
        for (int32_t j = 0; j <= 4 * image.height; ++j) {
            for (int32_t i = 0; i <= 4 * image.width; ++i) {
                const double px = 0.25 * i;
                const double py = 0.25 * j;
                // The centres around (px, py), and its place between them.
                const double u = std::clamp(px - 0.5, 0.0, image.width - 1.0);
                const double v = std::clamp(py - 0.5, 0.0, image.height - 1.0);
                const auto x0 = static_cast<int32_t>(std::floor(u));
                const auto y0 = static_cast<int32_t>(std::floor(v));
                const double fx = u - x0;
                const double fy = v - y0;
                const double want =
                    (1 - fy) * ((1 - fx) * centre(x0, y0) + fx * centre(x0 + 1, y0)) +
                    fy * ((1 - fx) * centre(x0, y0 + 1) + fx * centre(x0 + 1, y0 + 1));
                EXPECT_NEAR(coverageDistanceBetween(planes, px, py), want, 1e-5)
                    << "at (" << px << ", " << py << ")";
            }
        }
    }
}

} // namespace

// A field fitted to images of changing sizes in turn, keeping its blocks while they are large
// enough and of the cells the size takes, measures each image as a field allocated for it alone
// does.
TEST(CoverageCandidates, AFieldFittedToEachImageInTurnMeasuresAsAFreshOne) {
    const struct {
        int32_t width;
        int32_t height;
    } sizes[] = {{40, 30},
                 {12, 50},
                 {64, 64},
                 {20, 20},
                 {64, 10},
                 {3, 90},
                 // Across kPackedSideLimit, within the cells and rows held before: the
                 // propagated form's fields change from packed cells to SeedVector ones and back;
                 // at the longest side the far vector leaves 16 bits.
                 {200, 200},
                 {kPackedSideLimit + 3, 3},
                 {512, 512},
                 {2, kExactMaxSide},
                 {30, 30}};
    std::mt19937 random(7);
    for (const CoverageForm form : {CoverageForm::exact, CoverageForm::propagated}) {
        CoverageField fitted = {};
        for (const auto &size : sizes) {
            std::vector<uint8_t> coverage(static_cast<std::size_t>(size.width) * size.height);
            for (uint8_t &value : coverage) {
                const uint32_t pick = random() % 4;
                value = pick == 0 ? 0 : pick == 1 ? 255 : static_cast<uint8_t>(random() % 256);
            }
            if (std::max(size.width, size.height) > kPackedSideLimit) {
                // Full but for its first pixel: vectors across the whole image.
                std::fill(coverage.begin(), coverage.end(), 255);
                coverage[0] = 0;
            }
            CoverageField fresh = {};
            ASSERT_TRUE(allocateCoverageField(size.width, size.height, form, fresh));
            ASSERT_TRUE(fitCoverageField(size.width, size.height, form, fitted));
            for (int32_t y = 0; y < size.height; ++y) {
                std::copy_n(coverage.begin() + static_cast<std::ptrdiff_t>(y) * size.width,
                            size.width, coverageRow(fresh, y));
                std::copy_n(coverage.begin() + static_cast<std::ptrdiff_t>(y) * size.width,
                            size.width, coverageRow(fitted, y));
            }
            prepareCoverageField(fresh);
            prepareCoverageField(fitted);
            const CoveragePlanes a = coveragePlanesOf(fresh);
            const CoveragePlanes b = coveragePlanesOf(fitted);
            for (int32_t y = 0; y < size.height; ++y) {
                for (int32_t x = 0; x < size.width; ++x) {
                    ASSERT_EQ(coverageDistanceAt(a, x, y), coverageDistanceAt(b, x, y))
                        << size.width << "x" << size.height << " at " << x << ", " << y;
                }
            }
        }
    }
}
