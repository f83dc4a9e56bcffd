// Sub-pixel signed distances from coverage: straight edges at known positions, images of only 0
// and 255 against the two-level field shifted to the edge, and the shapes at the limits (a lone
// edge pixel, only edge pixels, one row or column, the image border).
#include "coverage_field.h"
#include "field_fixtures.h"
#include "packed_field.h"
#include "propagate_seeds_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace sdf {

namespace {

constexpr double kPi = 3.14159265358979323846;
// A piece's middle is stored to the nearest of 8190 steps across the pixel, its half length to
// the nearest of 4095 steps up to kPieceMaxHalf: half a step of each, and float rounding.
constexpr double kMiddleTolerance = 0.5 / 8190 + 1e-6;
constexpr double kPieceTolerance = kMiddleTolerance + 0.5 * kPieceMaxHalf / 4095;

struct Coverage {
    int32_t width;
    int32_t height;
    std::vector<uint8_t> values; // row by row
};

size_t at(const Coverage &image, int32_t x, int32_t y) {
    return static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x);
}

// Every pixel's distance by coverageDistanceRow, after checking that coverageDistanceAt gives the
// same value for every pixel.
std::vector<float> distancesOf(const Coverage &image, bool exact) {
    CoverageField field;
    EXPECT_TRUE(allocateCoverageField(
        image.width, image.height, exact ? CoverageForm::exact : CoverageForm::propagated, field));
    std::copy(image.values.begin(), image.values.end(), field.coverage.get());
    prepareCoverageField(field);
    const CoveragePlanes planes = coveragePlanesOf(field);
    std::vector<float> distances(image.values.size());
    for (int32_t y = 0; y < image.height; ++y) {
        coverageDistanceRow(planes, y, &distances[at(image, 0, y)]);
        for (int32_t x = 0; x < image.width; ++x) {
            EXPECT_EQ(coverageDistanceAt(planes, x, y), distances[at(image, x, y)])
                << "(" << x << ", " << y << ")";
        }
    }
    return distances;
}

// The field between pixel centres, bilinear, clamped to the outermost centres.
double bilinear(const std::vector<float> &field, const Coverage &image, double px, double py) {
    const double u = std::clamp(px - 0.5, 0.0, image.width - 1.0);
    const double v = std::clamp(py - 0.5, 0.0, image.height - 1.0);
    const auto x0 = static_cast<int32_t>(u);
    const auto y0 = static_cast<int32_t>(v);
    const int32_t x1 = std::min(x0 + 1, image.width - 1);
    const int32_t y1 = std::min(y0 + 1, image.height - 1);
    const double fx = u - x0;
    const double fy = v - y0;
    const auto f = [&](int32_t x, int32_t y) { return double(field[at(image, x, y)]); };
    const double top = f(x0, y0) + fx * (f(x1, y0) - f(x0, y0));
    const double bottom = f(x0, y1) + fx * (f(x1, y1) - f(x0, y1));
    return top + fy * (bottom - top);
}

struct StraightEdge {
    double degrees; // direction of the normal, towards the bright side
    double centreX; // a point of the edge
    double centreY;
};

// A side x side image of a shape, each pixel's covered fraction counted on 64x64 sub-pixel
// samples: inside(px, py) says whether the point (px, py), in pixels from the top-left corner,
// is in the shape.
Coverage supersampled(int32_t side, const std::function<bool(double, double)> &inside) {
    constexpr int kSamples = 64;
    Coverage image{side, side, std::vector<uint8_t>(static_cast<size_t>(side) * side)};
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
            int count = 0;
            for (int j = 0; j < kSamples; ++j) {
                for (int i = 0; i < kSamples; ++i) {
                    count += inside(x + (i + 0.5) / kSamples, y + (j + 0.5) / kSamples) ? 1 : 0;
                }
            }
            image.values[at(image, x, y)] =
                static_cast<uint8_t>(std::lround(255.0 * count / (kSamples * kSamples)));
        }
    }
    return image;
}

// The half-plane n.(p - centre) >= 0.
Coverage halfPlane(int32_t side, StraightEdge edge) {
    const double nx = std::cos(edge.degrees * kPi / 180);
    const double ny = std::sin(edge.degrees * kPi / 180);
    return supersampled(side, [&](double px, double py) {
        return nx * (px - edge.centreX) + ny * (py - edge.centreY) >= 0;
    });
}

TEST(CoverageDistance, FindsAStraightEdgeWithinTwoHundredthsOfAPixelAtEveryAngle) {
    const StraightEdge edges[] = {
        {0, 20.30, 20.00},  {10, 19.85, 20.40},  {30, 20.12, 19.71}, {45, 20.50, 20.50},
        {60, 19.63, 20.27}, {90, 20.00, 19.58},  {135, 20.21, 20.9}, {200, 20.77, 19.4},
        {252, 19.5, 20.05}, {315, 20.44, 20.61}, {348, 19.9, 19.9},
    };
    for (const bool exact : {false, true}) {
        for (const StraightEdge &edge : edges) {
            const Coverage image = halfPlane(40, edge);
            const std::vector<float> field = distancesOf(image, exact);
            const double nx = std::cos(edge.degrees * kPi / 180);
            const double ny = std::sin(edge.degrees * kPi / 180);
            // The zero along the normal through the edge's point, by bisection on the field.
            double low = -2;
            double high = 2;
            for (int step = 0; step < 50; ++step) {
                const double middle = 0.5 * (low + high);
                const double value =
                    bilinear(field, image, edge.centreX + middle * nx, edge.centreY + middle * ny);
                (value >= 0 ? high : low) = middle;
            }
            EXPECT_LE(std::fabs(0.5 * (low + high)), 0.02)
                << edge.degrees << " degrees, exact form " << exact;
            // Far from the edge the sign is the side's.
            for (int32_t y = 0; y < image.height; ++y) {
                for (int32_t x = 0; x < image.width; ++x) {
                    const double truth =
                        nx * (x + 0.5 - edge.centreX) + ny * (y + 0.5 - edge.centreY);
                    if (std::fabs(truth) > 1.5) {
                        EXPECT_EQ(field[at(image, x, y)] > 0, truth > 0)
                            << edge.degrees << " degrees at (" << x << ", " << y << ")";
                    }
                }
            }
        }
    }
}

struct AxisEdge {
    bool vertical;     // the edge runs down the image (bright to the right), else across it
    int32_t edgePixel; // the column (or row) of the edge pixels
    int32_t value;     // their coverage, 1 to 254
    int32_t length;    // the image's extent along the normal
    int32_t breadth;   // and along the edge: 1 for a single row or column
};

// An edge along the pixel grid whose edge pixels hold an exact coverage lies at a known position:
// every pixel's distance is its centre's signed distance to that line, on every row or column, the
// image's first and last included.
TEST(CoverageDistance, GivesTheExactDistanceToAnEdgeAlongTheGridInEveryRowUpToTheBorder) {
    const AxisEdge cases[] = {
        {true, 4, 128, 11, 1},
        {false, 4, 128, 11, 1},
        {true, 0, 64, 9, 1},
        {false, 8, 200, 9, 1},
        {true, 3, 1, 10, 6},
        {false, 5, 254, 10, 7},
        {true, 6, 77, 13, 4},
        {false, 0, 190, 6, 5},
        {true, 9, 30, 10, 3},
        // Longer than kPackedSideLimit, whose propagated fields are SeedVector cells: pixels
        // thousands of pixels from their seeds, on both sides.
        {true, 10900, 77, kPackedSideLimit + 3, 3},
        {false, 5400, 200, kPackedSideLimit + 8, 2},
    };
    for (const bool exact : {false, true}) {
        for (const AxisEdge &edge : cases) {
            Coverage image{edge.vertical ? edge.length : edge.breadth,
                           edge.vertical ? edge.breadth : edge.length,
                           {}};
            image.values.resize(static_cast<size_t>(edge.length) * edge.breadth);
            for (int32_t y = 0; y < image.height; ++y) {
                for (int32_t x = 0; x < image.width; ++x) {
                    const int32_t along = edge.vertical ? x : y;
                    image.values[at(image, x, y)] = along < edge.edgePixel ? 0
                                                    : along == edge.edgePixel
                                                        ? static_cast<uint8_t>(edge.value)
                                                        : 255;
                }
            }
            // The edge pixel's covered part is its far side: the line leaves that fraction there.
            const double line = edge.edgePixel + 1 - edge.value / 255.0;
            const std::vector<float> field = distancesOf(image, exact);
            for (int32_t y = 0; y < image.height; ++y) {
                for (int32_t x = 0; x < image.width; ++x) {
                    const double truth = (edge.vertical ? x : y) + 0.5 - line;
                    // A float holds a distance of thousands of pixels only to within a few
                    // thousandths: the long images' tolerance grows by four float steps of it.
                    const double tolerance =
                        kMiddleTolerance +
                        (edge.length > kPackedSideLimit
                             ? 4 * std::numeric_limits<float>::epsilon() * std::fabs(truth)
                             : 0);
                    EXPECT_NEAR(field[at(image, x, y)], truth, tolerance)
                        << (edge.vertical ? "vertical" : "horizontal") << " edge at " << line
                        << " in " << image.width << "x" << image.height << ", exact form " << exact
                        << ", pixel (" << x << ", " << y << ")";
                }
            }
        }
    }
}

struct HardImage {
    std::string name;
    Coverage image;
};

// Images of only 0 and 255: noise of several densities, discs cut by the border, a frame on the
// border, a single row and a single column.
std::vector<HardImage> hardImages() {
    std::vector<HardImage> images;
    std::mt19937 random(1414);
    const auto noise = [&](const char *name, int32_t w, int32_t h, unsigned percent) {
        Coverage image{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h)};
        for (uint8_t &v : image.values) {
            v = random() % 100 < percent ? 255 : 0;
        }
        images.push_back({name, image});
    };
    noise("noise 3%", 37, 29, 3);
    noise("noise 50%", 23, 31, 50);
    noise("noise 97%", 30, 30, 97);
    noise("one row", 41, 1, 30);
    noise("one column", 1, 38, 60);
    Coverage discs{45, 33, std::vector<uint8_t>(size_t{45} * 33, 0)};
    const int32_t centres[][3] = {{0, 0, 9}, {44, 20, 7}, {20, 16, 5}, {30, 32, 4}};
    for (const auto &disc : centres) {
        for (int32_t y = 0; y < discs.height; ++y) {
            for (int32_t x = 0; x < discs.width; ++x) {
                const int32_t dx = x - disc[0];
                const int32_t dy = y - disc[1];
                if (dx * dx + dy * dy <= disc[2] * disc[2]) {
                    discs.values[at(discs, x, y)] = 255;
                }
            }
        }
    }
    images.push_back({"discs on the border", discs});
    Coverage frame{19, 14, std::vector<uint8_t>(size_t{19} * 14, 255)};
    for (int32_t y = 2; y < frame.height - 2; ++y) {
        for (int32_t x = 3; x < frame.width - 2; ++x) {
            frame.values[at(frame, x, y)] = 0;
        }
    }
    images.push_back({"frame on the border", frame});
    return images;
}

// The exact form: +(D - 1/2) on full pixels and -(D - 1/2) on empty ones, D the distance between
// centres to the nearest pixel of the other class, found by brute force.
TEST(CoverageDistance, ExactFormOfAHardImageIsTheExactTwoLevelFieldShiftedToTheEdge) {
    for (const HardImage &hard : hardImages()) {
        const Coverage &image = hard.image;
        std::vector<SeedVector> full(image.values.size());
        std::vector<SeedVector> empty(image.values.size());
        for (size_t i = 0; i < image.values.size(); ++i) {
            full[i] = image.values[i] == 255 ? kSeedVector : kFarVector;
            empty[i] = image.values[i] == 0 ? kSeedVector : kFarVector;
        }
        const std::vector<int32_t> toFull =
            nearestSeedSquaredLengths(full.data(), image.width, image.height);
        const std::vector<int32_t> toEmpty =
            nearestSeedSquaredLengths(empty.data(), image.width, image.height);
        const std::vector<float> field = distancesOf(image, true);
        for (size_t i = 0; i < field.size(); ++i) {
            const bool isFull = image.values[i] == 255;
            const int32_t squared = isFull ? toEmpty[i] : toFull[i];
            ASSERT_GE(squared, 0) << hard.name << " has both classes";
            const float shifted = static_cast<float>(std::sqrt(double(squared))) - 0.5F;
            EXPECT_EQ(field[i], isFull ? shifted : -shifted) << hard.name << ", pixel " << i;
        }
    }
}

// Hard noise longer than kPackedSideLimit on one side, whose propagated fields are SeedVector
// cells rather than packed ones, and the same noise on the packed side of the limit.
std::vector<HardImage> hardImagesAroundThePackedLimit() {
    std::vector<HardImage> images;
    std::mt19937 random(1732);
    const auto noise = [&](const char *name, int32_t w, int32_t h) {
        Coverage image{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h)};
        for (uint8_t &v : image.values) {
            v = random() % 100 < 2 ? 255 : 0;
        }
        images.push_back({name, image});
    };
    noise("noise 10923x3", kPackedSideLimit + 1, 3);
    noise("noise 2x10925", 2, kPackedSideLimit + 3);
    noise("noise 10922x2", kPackedSideLimit, 2);
    return images;
}

// The propagated form: the default mode's two fields, seeded here and completed by the
// straightforward procedure, their lengths shifted by 1/2, in fields of both kinds of cell.
TEST(CoverageDistance, PropagatedFormOfAHardImageIsThePropagatedFieldsShiftedToTheEdge) {
    std::vector<HardImage> images = hardImages();
    for (HardImage &hard : hardImagesAroundThePackedLimit()) {
        images.push_back(std::move(hard));
    }
    for (const HardImage &hard : images) {
        const Coverage &image = hard.image;
        const SeedVector far = farVectorFor(image.width, image.height);
        std::vector<SeedVector> towardsDark(image.values.size());
        std::vector<SeedVector> towardsBright(image.values.size());
        for (size_t i = 0; i < image.values.size(); ++i) {
            towardsDark[i] = image.values[i] == 0 ? kSeedVector : far;
            towardsBright[i] = image.values[i] == 255 ? kSeedVector : far;
        }
        propagateSeedsReference({towardsDark.data(), image.width, image.height});
        propagateSeedsReference({towardsBright.data(), image.width, image.height});
        const std::vector<float> field = distancesOf(image, false);
        for (size_t i = 0; i < field.size(); ++i) {
            const bool isFull = image.values[i] == 255;
            const SeedVector v = isFull ? towardsDark[i] : towardsBright[i];
            const float shifted =
                std::sqrt(static_cast<float>(v.offsetX * v.offsetX + v.offsetY * v.offsetY)) - 0.5F;
            EXPECT_EQ(field[i], isFull ? shifted : -shifted) << hard.name << ", pixel " << i;
        }
    }
}

// A lone edge pixel has no gradient: its piece crosses it upright, leaving its coverage on the
// right, and every other pixel is as far from it as from that segment.
TEST(CoverageDistance, MeasuresEveryPixelToTheUprightPieceOfALoneEdgePixel) {
    constexpr int32_t kSide = 9;
    constexpr int32_t kCentre = 4;
    for (const bool exact : {false, true}) {
        for (const uint8_t value : {1, 64, 127, 128, 200, 254}) {
            Coverage image{kSide, kSide, std::vector<uint8_t>(size_t{kSide} * kSide, 0)};
            image.values[at(image, kCentre, kCentre)] = value;
            const double pieceX = 0.5 - value / 255.0; // relative to the lone pixel's centre
            const std::vector<float> field = distancesOf(image, exact);
            for (int32_t y = 0; y < kSide; ++y) {
                for (int32_t x = 0; x < kSide; ++x) {
                    const double rx = x - kCentre - pieceX;
                    const double ry = std::max(std::fabs(double(y - kCentre)) - 0.5, 0.0);
                    const double distance = std::hypot(rx, ry);
                    const bool own = x == kCentre && y == kCentre;
                    const double want = own && value >= 128 ? distance : -distance;
                    EXPECT_NEAR(field[at(image, x, y)], want, kPieceTolerance)
                        << "coverage " << int(value) << ", exact form " << exact << ", pixel (" << x
                        << ", " << y << ")";
                }
            }
        }
    }
}

// With only edge pixels every pixel holds its own piece's distance: within half a diagonal of
// its centre, on the side its coverage says, whatever the fields found.
TEST(CoverageDistance, GivesEachPixelOfAnImageOfOnlyEdgePixelsItsOwnPiecesDistance) {
    std::mt19937 random(77);
    Coverage ramp{17, 11, {}};
    Coverage noise{13, 12, {}};
    Coverage flat{6, 5, std::vector<uint8_t>(30, 128)};
    for (int32_t y = 0; y < ramp.height; ++y) {
        for (int32_t x = 0; x < ramp.width; ++x) {
            ramp.values.push_back(static_cast<uint8_t>(1 + (x * 13 + y * 7) % 254));
        }
    }
    for (int32_t i = 0; i < noise.width * noise.height; ++i) {
        noise.values.push_back(static_cast<uint8_t>(1 + random() % 254));
    }
    for (const bool exact : {false, true}) {
        for (const Coverage *image : {&ramp, &noise, &flat}) {
            const std::vector<float> field = distancesOf(*image, exact);
            for (size_t i = 0; i < field.size(); ++i) {
                EXPECT_LE(std::fabs(field[i]), kPieceMaxHalf) << "pixel " << i;
                EXPECT_EQ(field[i] >= 0, image->values[i] >= 128) << "pixel " << i;
            }
        }
        // A flat 128 leaves its piece upright, 0.5 - 128/255 from every centre.
        for (const float d : distancesOf(flat, exact)) {
            EXPECT_NEAR(d, 128 / 255.0 - 0.5, kMiddleTolerance);
        }
    }
}

// An image of one class has no outline: every pixel lies farther from it than any two pixels
// are apart, on its class's side.
TEST(CoverageDistance, PutsTheOutlineOfAUniformImageBeyondEveryPixel) {
    for (const bool exact : {false, true}) {
        for (const uint8_t value : {0, 255}) {
            const Coverage image{7, 4, std::vector<uint8_t>(28, value)};
            for (const float d : distancesOf(image, exact)) {
                EXPECT_GT(std::fabs(d), std::hypot(7.0, 4.0));
                EXPECT_EQ(d > 0, value == 255);
            }
        }
    }
}

struct Disc {
    double centreX;
    double centreY;
    double radius;
};

// Around a curved outline the nearest edge pixel by centres is not always the one whose piece is
// nearest; within 2.5 px of a disc's circle the distances stay within 0.2 px of the true ones,
// 0.02 px on average (the straight pieces and the 3x3 gradient leave about half of that).
TEST(CoverageDistance, FollowsTheCircleOfAnAntiAliasedDiscWithinAFifthOfAPixel) {
    constexpr int32_t kSide = 26;
    const Disc discs[] = {{12.3, 12.8, 6.4}, {13.1, 12.2, 9.7}, {12.6, 13.4, 3.3}};
    for (const bool exact : {false, true}) {
        for (const Disc &disc : discs) {
            const Coverage image = supersampled(kSide, [&](double px, double py) {
                return std::hypot(px - disc.centreX, py - disc.centreY) <= disc.radius;
            });
            const std::vector<float> field = distancesOf(image, exact);
            double worst = 0;
            double sum = 0;
            int near = 0;
            for (int32_t y = 0; y < kSide; ++y) {
                for (int32_t x = 0; x < kSide; ++x) {
                    const double truth =
                        disc.radius - std::hypot(x + 0.5 - disc.centreX, y + 0.5 - disc.centreY);
                    if (std::fabs(truth) <= 2.5) {
                        const double error = std::fabs(field[at(image, x, y)] - truth);
                        worst = std::max(worst, error);
                        sum += error;
                        ++near;
                    }
                }
            }
            EXPECT_LE(worst, 0.2) << "radius " << disc.radius << ", exact form " << exact;
            EXPECT_LE(sum / near, 0.02) << "radius " << disc.radius << ", exact form " << exact;
        }
    }
}

} // namespace

} // namespace sdf
