// sdf-export's sub-pixel modes as built (--coverage, --spread, --downsample, --invert), against
// the tests' own arithmetic: on an image of only full and empty pixels the field is the
// two-level field moved to the edge, +(D - 0.5) on bright pixels and -(D - 0.5) on dark ones
// with D the centre distance to the other class (the plain propagation's, or the brute-force
// search's with --exact); a block's value is that field at its centre over N; a grey level is
// 127.5 + 127.5 d / S (or 128 + S d) rounded half up and held to 0..255.
#include "coverage_fields.h"
#include "coverage_oracle.h"
#include "edge_rows.h"
#include "export_fixtures.h"
#include "png_writer.h"
#include "read_back_png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace sdf {

namespace {

const Shape kPictures[] = {
    {"disk in 41x37", 41, 37,
     [](int32_t x, int32_t y) { return (x - 20) * (x - 20) + (y - 17) * (y - 17) <= 121; }},
    {"bars in 10x7", 10, 7, [](int32_t x, int32_t y) { return x % 5 < 2 || y == 6; }},
    {"one pixel of 9x11", 9, 11, [](int32_t x, int32_t y) { return x == 3 && y == 8; }},
    {"1x13 column", 1, 13, [](int32_t /*x*/, int32_t y) { return y > 4; }},
    // Large enough that the propagation misses the nearest pixel of a few cells: the exact
    // form differs from the propagated one there.
    {"disk r22 in 49x49", 49, 49,
     [](int32_t x, int32_t y) { return (x - 24) * (x - 24) + (y - 24) * (y - 24) <= 22 * 22; }},
};

bool writeGrey(const std::string &path, int32_t width, int32_t height,
               const std::function<uint32_t(int32_t, int32_t)> &grey) {
    const Image image = imageOf(width, height, [&](int32_t x, int32_t y) {
        const uint32_t v = grey(x, y);
        return v << 16U | v << 8U | v;
    });
    return writeFile(path.c_str(), encodePng(image, {}, {PNG_COLOR_TYPE_GRAY, 8, false, false, 0}));
}

// The field moved to the edge at every pixel centre, row by row: D - 0.5 on bright pixels and
// -(D - 0.5) on dark ones, with D the centre distance to the other class by the plain
// propagation, or by the brute-force search when exact.
std::vector<double> edgeField(const Shape &p, bool exact) {
    const std::vector<bool> bright = classesOf(p.bright, p.width, p.height);
    const PlainFields plain = plainFields(p.width, p.height, bright);
    const BruteForceDistances searched = bruteForceDistances(p.width, p.height, bright);
    std::vector<double> field;
    for (size_t i = 0; i < bright.size(); ++i) {
        const int64_t plainSquared =
            squaredLengthOf(bright[i] ? plain.fields.dark[i] : plain.fields.bright[i]);
        const int64_t exactSquared = bright[i] ? searched.dark[i] : searched.bright[i];
        const double d = std::sqrt(static_cast<double>(exact ? exactSquared : plainSquared)) - 0.5;
        field.push_back(bright[i] ? d : -d);
    }
    return field;
}

// The field at the centre of block (i, j) of n x n pixels, over n: between the four nearest
// pixel centres, the block's centre held to the last centre where a partial block reaches past
// it.
double blockValue(const std::vector<double> &field, int32_t width, int32_t height, int32_t n,
                  int32_t i, int32_t j) {
    const auto axis = [n](int32_t k, int32_t side, int32_t &low, int32_t &high, double &weight) {
        const double u = std::min(std::max(k * n + n / 2.0 - 0.5, 0.0), side - 1.0);
        low = static_cast<int32_t>(std::floor(u));
        high = std::min(low + 1, side - 1);
        weight = u - low;
    };
    int32_t x0 = 0;
    int32_t x1 = 0;
    int32_t y0 = 0;
    int32_t y1 = 0;
    double fx = 0;
    double fy = 0;
    axis(i, width, x0, x1, fx);
    axis(j, height, y0, y1, fy);
    const auto at = [&](int32_t x, int32_t y) {
        return field[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    };
    const double top = at(x0, y0) * (1 - fx) + at(x1, y0) * fx;
    const double bottom = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
    return (top * (1 - fy) + bottom * fy) / n;
}

uint8_t spreadGrey(double d, double spread) {
    const double level = std::floor(127.5 + 127.5 * d / spread + 0.5);
    return static_cast<uint8_t>(std::min(255.0, std::max(0.0, level)));
}

uint8_t scaleGrey(double d, double scale) {
    const double level = std::floor(128 + scale * d + 0.5);
    return static_cast<uint8_t>(std::min(255.0, std::max(0.0, level)));
}

// The PFM's floats top row first.
std::vector<double> topDown(const Pfm &pfm, int32_t width, int32_t height) {
    std::vector<double> rows;
    for (int32_t y = height - 1; y >= 0; --y) {
        for (int32_t x = 0; x < width; ++x) {
            rows.push_back(pfm.values[static_cast<size_t>(y) * static_cast<size_t>(width) +
                                      static_cast<size_t>(x)]);
        }
    }
    return rows;
}

void expectNear(const std::vector<double> &actual, const std::vector<double> &expected,
                const std::string &what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i) {
        ASSERT_NEAR(actual[i], expected[i], 1e-4) << what << " at " << i;
    }
}

TEST(ExportEdge, HardImagesGiveTheTwoLevelFieldMovedToTheEdgeInEveryForm) {
    const std::string dir = freshDirectory();
    const struct {
        const char *name;
        std::vector<std::string> options;
        bool exact;
    } modes[] = {
        {"--coverage", {"--coverage"}, false},
        {"--coverage --exact", {"--coverage", "--exact"}, true},
        {"--spread 4 (threshold)", {"--spread", "4"}, false},
        {"--spread 4 --exact", {"--spread", "4", "--exact"}, true},
        {"--downsample 1 --coverage", {"--downsample", "1", "--coverage"}, false},
    };
    for (const Shape &p : kPictures) {
        ASSERT_TRUE(writeShapePng(dir + "in.png", p, PNG_COLOR_TYPE_GRAY));
        const std::vector<double> plain = edgeField(p, false);
        const std::vector<double> exact = edgeField(p, true);
        for (const auto &mode : modes) {
            std::vector<std::string> arguments = mode.options;
            arguments.insert(arguments.end(),
                             {"--distances", dir + "d.pfm", dir + "in.png", dir + "out.png"});
            ASSERT_EQ(runExport(arguments), 0) << p.name << ", " << mode.name;
            const Pfm pfm = readPfm(dir + "d.pfm");
            EXPECT_EQ(pfm.header, "Pf\n" + std::to_string(p.width) + " " +
                                      std::to_string(p.height) + "\n-1.0\n");
            expectNear(topDown(pfm, p.width, p.height), mode.exact ? exact : plain,
                       std::string(p.name) + ", " + mode.name);
        }
    }
}

TEST(ExportEdge, GreyLevelsFollowTheSpreadOrTheScale) {
    const std::string dir = freshDirectory();
    const Shape &p = kPictures[0];
    ASSERT_TRUE(writeShapePng(dir + "in.png", p, PNG_COLOR_TYPE_GRAY));
    const std::vector<double> field = edgeField(p, false);
    const struct {
        std::vector<std::string> options;
        std::function<uint8_t(double)> grey;
    } cases[] = {
        {{"--spread", "4"}, [](double d) { return spreadGrey(d, 4); }},
        {{"--spread", "2.5"}, [](double d) { return spreadGrey(d, 2.5); }},
        {{"--spread", "0.5"}, [](double d) { return spreadGrey(d, 0.5); }},
        {{"--coverage"}, [](double d) { return scaleGrey(d, 3); }},
        {{"--coverage", "--scale", "40"}, [](double d) { return scaleGrey(d, 40); }},
    };
    for (const auto &c : cases) {
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {dir + "in.png", dir + "out.png"});
        ASSERT_EQ(runExport(arguments), 0);
        const ReadBackPng out = readGreyPng(dir + "out.png");
        ASSERT_TRUE(out.read);
        std::vector<uint8_t> expected;
        expected.reserve(field.size());
        for (const double d : field) {
            expected.push_back(c.grey(d));
        }
        EXPECT_EQ(out.samples, expected) << c.options[0] << " " << c.options.back();
    }
}

TEST(ExportEdge, DownsampledPixelsHoldTheFieldAtTheirBlockCentres) {
    const std::string dir = freshDirectory();
    for (const Shape &p : kPictures) {
        ASSERT_TRUE(writeShapePng(dir + "in.png", p, PNG_COLOR_TYPE_GRAY));
        const std::vector<double> field = edgeField(p, false);
        for (const int32_t n : {2, 3, 4, 7, 64}) {
            ASSERT_EQ(runExport({"--downsample", std::to_string(n), "--spread", "1", "--distances",
                                 dir + "d.pfm", dir + "in.png", dir + "out.png"}),
                      0);
            const int32_t width = (p.width + n - 1) / n;
            const int32_t height = (p.height + n - 1) / n;
            std::vector<double> expected;
            std::vector<uint8_t> greys;
            for (int32_t j = 0; j < height; ++j) {
                for (int32_t i = 0; i < width; ++i) {
                    expected.push_back(blockValue(field, p.width, p.height, n, i, j));
                    greys.push_back(spreadGrey(expected.back(), 1));
                }
            }
            const Pfm pfm = readPfm(dir + "d.pfm");
            expectNear(topDown(pfm, width, height), expected,
                       std::string(p.name) + " by " + std::to_string(n));
            const ReadBackPng out = readGreyPng(dir + "out.png");
            ASSERT_TRUE(out.read);
            EXPECT_EQ(out.width, width);
            EXPECT_EQ(out.height, height);
            EXPECT_EQ(out.samples, greys) << p.name << " by " << n;
        }
    }
}

TEST(ExportEdge, InvertIsTheFieldOfTheInvertedImage) {
    const std::string dir = freshDirectory();
    const Shape &p = kPictures[1];
    ASSERT_TRUE(writeShapePng(dir + "in.png", p, PNG_COLOR_TYPE_GRAY));
    ASSERT_TRUE(writeShapePng(dir + "inverted.png", p, PNG_COLOR_TYPE_GRAY, true));
    const std::vector<std::vector<std::string>> modes = {
        {}, {"--exact"}, {"--coverage"}, {"--spread", "3", "--downsample", "2"}};
    for (const std::vector<std::string> &mode : modes) {
        std::vector<std::string> inverted = mode;
        inverted.insert(inverted.end(), {"--invert", dir + "in.png", dir + "a.png"});
        std::vector<std::string> plain = mode;
        plain.insert(plain.end(), {dir + "inverted.png", dir + "b.png"});
        ASSERT_EQ(runExport(inverted), 0);
        ASSERT_EQ(runExport(plain), 0);
        EXPECT_EQ(readGreyPng(dir + "a.png").samples, readGreyPng(dir + "b.png").samples)
            << (mode.empty() ? "default" : mode[0]);
    }
    // A coverage of 200 inverted is 55: an anti-aliased dark glyph on white paper.
    ASSERT_TRUE(
        writeGrey(dir + "grey.png", 3, 1, [](int32_t x, int32_t) { return x == 1 ? 200U : 255U; }));
    ASSERT_TRUE(
        writeGrey(dir + "dark.png", 3, 1, [](int32_t x, int32_t) { return x == 1 ? 55U : 0U; }));
    ASSERT_EQ(runExport({"--coverage", "--invert", "--distances", dir + "a.pfm", dir + "grey.png",
                         dir + "a.png"}),
              0);
    ASSERT_EQ(
        runExport({"--coverage", "--distances", dir + "b.pfm", dir + "dark.png", dir + "b.png"}),
        0);
    EXPECT_EQ(fileBytes(dir + "a.pfm"), fileBytes(dir + "b.pfm"));
}

TEST(ExportEdge, ImagesOfOneClassAreInfiniteInEveryMode) {
    const std::string dir = freshDirectory();
    const float infinity = std::numeric_limits<float>::infinity();
    const struct {
        uint32_t grey;
        std::vector<std::string> options;
        float distance;
        uint8_t level;
    } cases[] = {
        {255, {"--coverage"}, infinity, 255},
        {0, {"--coverage"}, -infinity, 0},
        {255, {"--spread", "2", "--downsample", "3"}, infinity, 255},
        {0, {"--coverage", "--exact", "--downsample", "2"}, -infinity, 0},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(writeGrey(dir + "in.png", 7, 5, [&c](int32_t, int32_t) { return c.grey; }));
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(),
                         {"--distances", dir + "d.pfm", dir + "in.png", dir + "out.png"});
        ASSERT_EQ(runExport(arguments), 0);
        const ReadBackPng out = readGreyPng(dir + "out.png");
        ASSERT_TRUE(out.read);
        EXPECT_EQ(out.samples, std::vector<uint8_t>(out.samples.size(), c.level));
        const Pfm pfm = readPfm(dir + "d.pfm");
        ASSERT_FALSE(pfm.values.empty());
        for (const float v : pfm.values) {
            ASSERT_EQ(v, c.distance);
        }
    }
}

// A vertical edge three tenths into column 5: every edge pixel's coverage says where it is.
TEST(ExportEdge, CoverageFindsAStraightEdgeBetweenPixelCentres) {
    const std::string dir = freshDirectory();
    ASSERT_TRUE(writeGrey(dir + "in.png", 12, 6, [](int32_t x, int32_t) {
        return x < 5 ? 255U : x == 5 ? 77U : 0U; // 77 / 255 is 0.302 covered
    }));
    ASSERT_EQ(
        runExport({"--coverage", "--distances", dir + "d.pfm", dir + "in.png", dir + "out.png"}),
        0);
    const std::vector<double> field = topDown(readPfm(dir + "d.pfm"), 12, 6);
    const double edge = 5 + 77.0 / 255;
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 12; ++x) {
            EXPECT_NEAR(field[static_cast<size_t>(y) * 12 + static_cast<size_t>(x)],
                        edge - (x + 0.5), 0.02)
                << "(" << x << ", " << y << ")";
        }
    }
}

// The rows sdf-export writes, in process: every grey and distance row is its pixels' values one
// at a time, with the rows of a strip filled in turn on each of two threads, as the PNG writer's
// workers fill them, and for images prepared in turn in one field's planes, which each thread's
// rows must measure afresh.
TEST(ExportEdge, RowsAreTheirPixelsOneAtATimeOnEveryThread) {
    const struct {
        double cx;
        double cy;
    } rings[] = {{41.3, 30.6}, {41.6, 30.2}, {12.5, 50.5}};
    CoverageFields fields = {};
    Error error;
    ASSERT_TRUE(allocateCoverageFields(90, 70, CoverageForm::propagated, fields, error));
    for (const auto &r : rings) {
        const std::vector<uint8_t> coverage = ringCoverage(90, 70, r.cx, r.cy, 7, 19, 8);
        ASSERT_TRUE(fitCoverageField(90, 70, CoverageForm::propagated, fields.field));
        for (int32_t y = 0; y < 70; ++y) {
            std::copy_n(coverage.begin() + static_cast<std::ptrdiff_t>(y) * 90, 90,
                        coverageRow(fields.field, y));
        }
        prepareCoverageFields(fields, 1);
        const EdgeOutput edge = {coveragePlanesOf(fields.field), ImageClasses::both, 1, {3.0, 0}};
        const ImageRows grey = edgeGreyRows(edge);
        const ImageRows distances = edgeDistanceRows(edge);
        std::vector<uint8_t> levels(static_cast<size_t>(90) * 70);
        std::vector<float> values(static_cast<size_t>(90) * 70);
        // Strips of 16 rows, alternately on the two threads.
        const auto fillStrips = [&](int32_t parity) {
            for (int32_t y = 0; y < 70; ++y) {
                if ((y / 16) % 2 == parity) {
                    grey.fill(grey.context, y, &levels[static_cast<size_t>(y) * 90]);
                    distances.fill(distances.context, y, &values[static_cast<size_t>(y) * 90]);
                }
            }
        };
        std::thread other(fillStrips, 1);
        fillStrips(0);
        other.join();
        for (int32_t y = 0; y < 70; ++y) {
            for (int32_t x = 0; x < 90; ++x) {
                const float d = edgeDistanceAt(edge, x, y);
                ASSERT_EQ(values[static_cast<size_t>(y) * 90 + static_cast<size_t>(x)], d)
                    << "ring at " << r.cx << ", " << r.cy << ": (" << x << ", " << y << ")";
                ASSERT_EQ(levels[static_cast<size_t>(y) * 90 + static_cast<size_t>(x)],
                          edgeGrey(d, edge.grey))
                    << "ring at " << r.cx << ", " << r.cy << ": (" << x << ", " << y << ")";
            }
        }
    }
}

} // namespace

} // namespace sdf
