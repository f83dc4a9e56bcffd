// The built sdf-export on whole images: its PNG read back with libpng's own simplified reader
// must equal the plain rendition, and its PFM must hold the plain signed distances.
#include "bmp_writer.h"
#include "export_fixtures.h"
#include "png_writer.h"
#include "read_back_png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace sdf {

namespace {

// The pictures that both whole-image tests run through. Beside ordinary shapes they cover sides of
// one pixel, a single bright pixel in a corner, and pictures of one class, where no distance to
// the other class exists and the expected output is a fixed value instead.
const Shape kShapes[] = {
    {"disk in 300x200", 300, 200,
     [](int32_t x, int32_t y) { return (x - 140) * (x - 140) + (y - 90) * (y - 90) <= 3025; }},
    {"ring, odd 17x23", 17, 23,
     [](int32_t x, int32_t y) {
         // Squared distance from (8, 11), which keeps the test in whole numbers. The centre has 0
         // and is dark, (8, 17) has 36 and is bright, (8, 18) has 49 and is dark again, so bright
         // pixels have dark ones on both sides.
         const int32_t d = (x - 8) * (x - 8) + (y - 11) * (y - 11);
         return d >= 9 && d <= 40;
     }},
    {"1x41 column", 1, 41, [](int32_t /*x*/, int32_t y) { return y % 13 == 5; }},
    {"57x1 row", 57, 1, [](int32_t x, int32_t /*y*/) { return x >= 20 && x < 23; }},
    {"strokes 333x129", 333, 129,
     [](int32_t x, int32_t y) { return (x / 9) % 4 == 0 || (y * 3 + x) % 71 < 4; }},
    {"one pixel of 31x19", 31, 19, [](int32_t x, int32_t y) { return x == 30 && y == 0; }},
    {"all bright 5x3", 5, 3, [](int32_t /*x*/, int32_t /*y*/) { return true; }},
    {"all dark 4x7", 4, 7, [](int32_t /*x*/, int32_t /*y*/) { return false; }},
    {"1x1 bright", 1, 1, [](int32_t /*x*/, int32_t /*y*/) { return true; }},
    // Sides beyond 10922 take the propagation's 64-bit form and the far vector {2 x side, ...}.
    {"12001x3, seeds far apart", 12001, 3,
     [](int32_t x, int32_t y) { return x == 7 || (x == 11990 && y == 2) || x % 4001 == 3000; }},
    {"2x11000, one seed", 2, 11000, [](int32_t x, int32_t y) { return x == 1 && y == 10; }},
};

// Bright pixels green 200 (red and blue vary so that only green decides), dark green 40.
Image pictureOf(const Shape &shape) {
    return imageOf(shape.width, shape.height, [&](int32_t x, int32_t y) {
        // Stays within 0 to 255, so 255 - rb cannot wrap. Pixel (1, 0) gets red 37 and blue 218,
        // while its green is still only 200 or 40, on either side of the default threshold of 128.
        const auto rb = static_cast<uint32_t>((x * 37 + y * 11) % 256);
        return rb << 16U | (shape.bright(x, y) ? 200U : 40U) << 8U | (255 - rb);
    });
}

// The plain fields are computed once per shape, since the scale enters only in plainGrey; each
// input format and scale is then a separate run of the program. A dark pixel beside a bright one
// expects 3 x (0 - 1) + 128 = 125 at scale 3, and 0 at scale 255, where the result is clamped.
TEST(ExportOutput, WholeImageEqualsThePlainRendition) {
    const std::string dir = freshDirectory();
    for (const Shape &shape : kShapes) {
        const PlainFields plain = plainFields(shape.width, shape.height,
                                              classesOf(shape.bright, shape.width, shape.height));
        const Image picture = pictureOf(shape);
        const std::string png = dir + "in.png";
        const std::string bmp = dir + "in.bmp";
        ASSERT_TRUE(writeFile(png.c_str(),
                              encodePng(picture, {}, {PNG_COLOR_TYPE_RGB, 8, false, false, 0})));
        ASSERT_TRUE(writeFile(bmp.c_str(), encodeBmp(picture, {24, 40, false, false})));
        for (const std::string &input : {png, bmp}) {
            for (const int32_t scale : {3, 1, 7, 255}) {
                const std::string out = dir + "out.png";
                ASSERT_EQ(runExport({"--scale", std::to_string(scale), input, out}), 0)
                    << shape.name;
                const ReadBackPng written = readGreyPng(out);
                ASSERT_TRUE(written.read) << shape.name;
                EXPECT_EQ(written.width, shape.width) << shape.name;
                EXPECT_EQ(written.height, shape.height) << shape.name;
                // Comparing inside EXPECT_TRUE makes a failure print the shape, input and scale,
                // not the contents of two long vectors.
                EXPECT_TRUE(written.samples == plainGrey(plain, scale))
                    << shape.name << " from " << input << " at scale " << scale;
            }
        }
    }
}

TEST(ExportOutput, DistancesPfmHoldsThePlainSignedDistancesBottomRowFirst) {
    const std::string dir = freshDirectory();
    for (const Shape &shape : kShapes) {
        const PlainFields plain = plainFields(shape.width, shape.height,
                                              classesOf(shape.bright, shape.width, shape.height));
        const std::string png = dir + "in.png";
        ASSERT_TRUE(writeFile(png.c_str(), encodePng(pictureOf(shape), {},
                                                     {PNG_COLOR_TYPE_RGB, 8, false, false, 0})));
        ASSERT_EQ(runExport({"--distances", dir + "d.pfm", png, dir + "out.png"}), 0);
        const Pfm pfm = readPfm(dir + "d.pfm");
        // In a PFM the sign of the third line gives the byte order: negative means little-endian,
        // which is how readPfm decodes the floats.
        EXPECT_EQ(pfm.header, "Pf\n" + std::to_string(shape.width) + " " +
                                  std::to_string(shape.height) + "\n-1.0\n")
            << shape.name;
        // The loops below index values by cell, so the count must be right before they start.
        ASSERT_EQ(pfm.values.size(), cellsOf(plain)) << shape.name;
        for (int32_t y = 0; y < shape.height; ++y) {
            for (int32_t x = 0; x < shape.width; ++x) {
                const size_t cell = static_cast<size_t>(y) * shape.width + x;
                // Rows are stored upside down: in a picture 200 high, row 0 is found at stored row
                // 199.
                const size_t stored = static_cast<size_t>(shape.height - 1 - y) * shape.width + x;
                const float infinity = std::numeric_limits<float>::infinity();
                // Real square roots here, not the whole parts that greyOf uses: an offset of (1,
                // 1) gives about 1.414, not 1. The difference is taken in double and rounded to
                // float once, and must match exactly. With one class the nearest pixel of the
                // other is infinitely far, positive when all are bright.
                const float expected =
                    plain.oneClass
                        ? (plain.allBright ? infinity : -infinity)
                        : static_cast<float>(std::sqrt(static_cast<double>(
                                                 squaredLengthOf(plain.fields.dark[cell]))) -
                                             std::sqrt(static_cast<double>(
                                                 squaredLengthOf(plain.fields.bright[cell]))));
                ASSERT_EQ(pfm.values[stored], expected)
                    << shape.name << " at (" << x << ", " << y << ")";
            }
        }
    }
}

// Expected values are written out by hand, so the sign and the row order are checked without the
// plain fields.
TEST(ExportOutput, DistancesArePositiveOnTheBrightSideAndTopRowIsStoredLast) {
    // 1 wide, 4 high: bright at the top, dark below; the PFM stores the bottom row first.
    const std::string dir = freshDirectory();
    const Image picture = imageOf(1, 4, [](int32_t, int32_t y) { return y == 0 ? 0xFFFFFFU : 0U; });
    ASSERT_TRUE(writeFile((dir + "in.bmp").c_str(), encodeBmp(picture, {24, 40, false, false})));
    ASSERT_EQ(runExport({"--distances", dir + "d.pfm", dir + "in.bmp", dir + "o.png"}), 0);
    const Pfm pfm = readPfm(dir + "d.pfm");
    // From the bottom row up: rows 3, 2 and 1 are dark and lie 3, 2 and 1 below the bright row 0,
    // hence the negative values; row 0 comes last, 1 away from the dark row 1. Neighbours across
    // the border differ by 2, as no pixel has distance 0.
    const std::vector<float> expected = {-3.0F, -2.0F, -1.0F, 1.0F};
    EXPECT_EQ(pfm.values, expected);
}

} // namespace

} // namespace sdf
