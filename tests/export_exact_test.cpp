// sdf-export's --exact and --errors as built, against an independent computation: the plain
// propagation (propagateSeedsReference) for what the default output shows, and a brute-force
// nearest-seed search for the exact distances.
#include "export_fixtures.h"
#include "read_back_png.h"
#include "signed_distance_grey.h"
#include "test_images.h"
#include "vector_field.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace sdf {

namespace {

// Each case compares sdf-export's output files with values worked out in process. A shape is
// turned into classes once, and both a plain propagation and a brute-force nearest-seed search run
// on them. Comparing the two gives the inexact cells, from which the expected error map and
// summary text are built, while the grey levels and distances come from the two results directly.
// The tests write the shape as a PNG, run the exporter, read its files back and compare them with
// these expectations. The shape table also records whether propagation is exact for each shape,
// and the tests check that claim too.
struct ExactShape {
    Shape shape;
    bool exactlyPropagated; // the propagation finds every cell's nearest seed
};

// Shapes whose propagation is exact, the disk of radius 30 (whose grey levels change in 7
// places), the viewer's disk of radius 60 (inexact, but no grey level changes) and its
// complement (whose largest excess, 0.0343 px, is toward bright, the disk's 0.0328 toward
// dark), and one class.
const ExactShape kShapes[] = {
    {{"half split 40x30", 40, 30, [](int32_t x, int32_t /*y*/) { return x >= 17; }}, true},
    {{"square in 50x40", 50, 40,
      [](int32_t x, int32_t y) { return x >= 12 && x < 31 && y >= 9 && y < 28; }},
     true},
    {{"disk r30 in 100x100", 100, 100,
      [](int32_t x, int32_t y) { return (x - 50) * (x - 50) + (y - 50) * (y - 50) <= 900; }},
     false},
    {{"disk r60 in 256x256", 256, 256, insideDisk60}, false},
    {{"outside disk r60 in 256x256", 256, 256,
      [](int32_t x, int32_t y) { return !insideDisk60(x, y); }},
     false},
    {{"all bright 6x5", 6, 5, [](int32_t /*x*/, int32_t /*y*/) { return true; }}, true},
    {{"all dark 3x8", 3, 8, [](int32_t /*x*/, int32_t /*y*/) { return false; }}, true},
};

// What the exporter's outputs of a shape are checked against: the plain propagation's fields
// and the brute-force distances.
struct Oracle {
    PlainFields plain;
    // These are squared distances, so they compare with squaredLengthOf as whole numbers and need
    // a square root before they are pixels.
    BruteForceDistances exact;
};

// Both results come from the same class vector, so cell i means the same pixel in each of them.
Oracle oracleOf(const Shape &shape) {
    const std::vector<bool> classes = classesOf(shape.bright, shape.width, shape.height);
    return {plainFields(shape.width, shape.height, classes),
            bruteForceDistances(shape.width, shape.height, classes)};
}

// The cells whose plain-propagated vector is longer than the brute-force distance, per field.
struct Inexact {
    std::vector<bool> dark;
    std::vector<bool> bright;
};

// The comparison is between squared integers, so no rounding can hide or invent an inexact cell.
// The result has one flag per cell in each field, row by row.
Inexact inexactCells(const PlainFields &plain, const BruteForceDistances &exact) {
    Inexact inexact;
    for (size_t i = 0; i < cellsOf(plain); ++i) {
        // A one-class image skips the comparison and gets false in both fields. That is why the
        // all-bright and all-dark shapes can be listed as exactly propagated.
        inexact.dark.push_back(!plain.oneClass &&
                               squaredLengthOf(plain.fields.dark[i]) > exact.dark[i]);
        inexact.bright.push_back(!plain.oneClass &&
                                 squaredLengthOf(plain.fields.bright[i]) > exact.bright[i]);
    }
    return inexact;
}

int64_t countOf(const std::vector<bool> &cells) {
    return std::count(cells.begin(), cells.end(), true);
}

// The summary line as the independent computation has it.
std::string expectedSummary(const PlainFields &plain, const BruteForceDistances &exact,
                            int32_t scale) {
    const Inexact inexact = inexactCells(plain, exact);
    // A cell inexact in both fields is marked once, so this can be less than the sum of the two
    // counts.
    int64_t marked = 0;
    // The excess is a difference of lengths in pixels, not of squares: squared lengths of 10
    // against 9 would give 3.1623 - 3 = 0.1623. The largest over both fields is kept, and it stays
    // 0 when nothing is inexact.
    double excess = 0;
    for (size_t i = 0; i < inexact.dark.size(); ++i) {
        marked += inexact.dark[i] || inexact.bright[i] ? 1 : 0;
        if (inexact.dark[i]) {
            excess = std::max(excess, std::sqrt(double(squaredLengthOf(plain.fields.dark[i]))) -
                                          std::sqrt(double(exact.dark[i])));
        }
        if (inexact.bright[i]) {
            excess = std::max(excess, std::sqrt(double(squaredLengthOf(plain.fields.bright[i]))) -
                                          std::sqrt(double(exact.bright[i])));
        }
    }
    // Grey levels are compared separately from distances because a small excess can vanish in
    // rounding: a cell may be inexact and still have the same level in both outputs.
    const std::vector<uint8_t> propagated = plainGrey(plain, scale);
    const std::vector<uint8_t> exactLevels = exactGrey(plain, exact, scale);
    int64_t differing = 0;
    int32_t largest = 0;
    for (size_t i = 0; i < propagated.size(); ++i) {
        const int32_t d = std::abs(int32_t(propagated[i]) - int32_t(exactLevels[i]));
        differing += d != 0 ? 1 : 0;
        largest = std::max(largest, d);
    }
    char line[256];
    // The tests compare this text byte for byte with the exporter's output, so spacing, the four
    // decimals and the final newline all count.
    std::snprintf(line, sizeof line,
                  "sdf-export: inexact cells: %" PRId64 " toward dark, %" PRId64
                  " toward bright (%" PRId64 " marked); largest excess %.4f px; %" PRId64
                  " output pixels differ from the exact output, by at most %d grey levels\n",
                  countOf(inexact.dark), countOf(inexact.bright), marked, excess, differing,
                  largest);
    return line;
}

std::string fileText(const std::string &path) {
    const std::vector<uint8_t> bytes = fileBytes(path);
    return {bytes.begin(), bytes.end()};
}

// The map's pixels are magenta exactly where either field is inexact, and the propagation's
// grey level everywhere else.
void expectMapMarks(const ReadBackPng &map, const PlainFields &plain, const Inexact &inexact,
                    int32_t scale, const char *name) {
    // A failed ASSERT leaves only this helper, and the calling test carries on. The read and size
    // checks come first because the loop below indexes the samples by the plain field's cells.
    ASSERT_TRUE(map.read) << name << ": the map is not an 8-bit RGB PNG";
    ASSERT_EQ(map.width, plain.fields.width) << name;
    ASSERT_EQ(map.height, plain.fields.height) << name;
    const std::vector<uint8_t> grey = plainGrey(plain, scale);
    for (size_t i = 0; i < grey.size(); ++i) {
        const bool marked = inexact.dark[i] || inexact.bright[i];
        // Three samples per pixel: cell 5 starts at sample 15.
        const uint8_t *rgb = &map.samples[3 * i];
        // An unmarked pixel repeats its grey level in all three channels, so it can never be
        // mistaken for magenta.
        const std::vector<uint8_t> expected =
            marked ? std::vector<uint8_t>{255, 0, 255} : std::vector<uint8_t>(3, grey[i]);
        ASSERT_EQ(std::vector<uint8_t>(rgb, rgb + 3), expected)
            << name << " at (" << i % plain.fields.width << ", " << i / plain.fields.width << ")";
    }
}

TEST(ExportExact, ErrorsOnTheViewersDiskCountFourteenTowardBrightAndThirtyTwoTowardDark) {
    // A 300x280 picture: --corner takes its top-left 256x256, the disk whole.
    const std::string dir = freshDirectory();
    // The same predicate is used at both sizes, so pixel (x, y) of the cropped corner has the
    // class it has in the 256x256 shape the expectations are built from.
    ASSERT_TRUE(writeShapePng(dir + "in.png", {"disk r60 in 300x280", 300, 280, insideDisk60},
                              PNG_COLOR_TYPE_RGB));
    // The last argument redirects the standard output to a file, from which the summary is read
    // below.
    ASSERT_EQ(runExport({"--corner", "--errors", dir + "map.png", dir + "in.png", dir + "out.png",
                         ">" + dir + "summary.txt"}),
              0);
    const auto [plain, exact] =
        oracleOf({"disk r60 in 256x256", kFieldSize, kFieldSize, insideDisk60});
    const Inexact inexact = inexactCells(plain, exact);
    // The field seeded at the disk (distances to the nearest bright pixel) and the one seeded
    // at its complement; no cell is inexact in both.
    EXPECT_EQ(countOf(inexact.bright), 14);
    EXPECT_EQ(countOf(inexact.dark), 32);
    // With no cell in both fields, the marked count must be 14 + 32 = 46, as the summary and the
    // magenta count below require.
    int64_t both = 0;
    for (size_t i = 0; i < inexact.dark.size(); ++i) {
        both += inexact.dark[i] && inexact.bright[i] ? 1 : 0;
    }
    EXPECT_EQ(both, 0);
    const std::string summary = fileText(dir + "summary.txt");
    EXPECT_EQ(summary, expectedSummary(plain, exact, kViewerGreyScale));
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
    // literal counts hold even if expectedSummary and the exporter were to agree on wrong ones.
    EXPECT_EQ(summary.rfind("sdf-export: inexact cells: 32 toward dark, 14 toward bright "
                            "(46 marked); largest excess ",
                            0),
              0U)
        << summary;
    const ReadBackPng map = readPngAs(dir + "map.png", PNG_FORMAT_RGB);
    expectMapMarks(map, plain, inexact, kViewerGreyScale, "disk");
    int64_t magenta = 0;
    // The bound keeps the reads inside the samples even if the map was not read, since a failure
    // in expectMapMarks does not stop this test.
    for (size_t i = 0; i + 2 < map.samples.size(); i += 3) {
        const bool isMagenta =
            map.samples[i] == 255 && map.samples[i + 1] == 0 && map.samples[i + 2] == 255;
        magenta += isMagenta ? 1 : 0;
    }
    EXPECT_EQ(magenta, 46);
    // The output itself is the default one.
    const ReadBackPng out = readGreyPng(dir + "out.png");
    ASSERT_TRUE(out.read);
    EXPECT_TRUE(out.samples == plainGrey(plain, kViewerGreyScale));
}

TEST(ExportExact, ExactOutputAndErrorMapMatchTheBruteForceSearch) {
    const std::string dir = freshDirectory();
    for (const ExactShape &c : kShapes) {
        const Shape &shape = c.shape;
        const auto [plain, exact] = oracleOf(shape);
        const Inexact inexact = inexactCells(plain, exact);
        // The table's flag is checked both ways: a shape listed as inexact must have at least one
        // inexact cell.
        EXPECT_EQ(countOf(inexact.dark) + countOf(inexact.bright) == 0, c.exactlyPropagated)
            << shape.name;
        ASSERT_TRUE(writeShapePng(dir + "in.png", shape, PNG_COLOR_TYPE_RGB));
        // Which cells are inexact does not depend on the scale, so they are found once per shape.
        // The grey levels, and with them the summary's last two numbers, do change with it.
        for (const int32_t scale : {3, 1, 255}) {
            const std::string s = std::to_string(scale);
            // Every pass overwrites the same files, so each exit status is asserted before
            // anything is read; otherwise an earlier pass's image could be compared.
            ASSERT_EQ(runExport({"--scale", s, dir + "in.png", dir + "default.png"}), 0);
            ASSERT_EQ(runExport({"--exact", "--scale", s, dir + "in.png", dir + "exact.png"}), 0);
            // With both options the output image holds the exact levels, while the map still shows
            // the propagation's.
            ASSERT_EQ(runExport({"--errors", dir + "map.png", "--scale", s, "--exact",
                                 dir + "in.png", dir + "both.png", ">" + dir + "summary.txt"}),
                      0);
            const ReadBackPng propagated = readGreyPng(dir + "default.png");
            const ReadBackPng exactOut = readGreyPng(dir + "exact.png");
            ASSERT_TRUE(propagated.read && exactOut.read) << shape.name;
            EXPECT_TRUE(propagated.samples == plainGrey(plain, scale)) << shape.name;
            EXPECT_TRUE(exactOut.samples == exactGrey(plain, exact, scale)) << shape.name;
            EXPECT_TRUE(readGreyPng(dir + "both.png").samples == exactOut.samples) << shape.name;
            // Only this direction is tested: an inexact shape may still give equal images, as the
            // disk of radius 60 does at the default scale.
            if (c.exactlyPropagated) {
                EXPECT_TRUE(exactOut.samples == propagated.samples) << shape.name;
            }
            EXPECT_EQ(fileText(dir + "summary.txt"), expectedSummary(plain, exact, scale))
                << shape.name << " at scale " << scale;
            expectMapMarks(readPngAs(dir + "map.png", PNG_FORMAT_RGB), plain, inexact, scale,
                           shape.name);
        }
    }
}

TEST(ExportExact, GreyLevelsOfTheRadius30DiskChangeWhereTheBruteForceSearchSays) {
    const Shape &disk = kShapes[2].shape;
    // The disk is picked by its index in the table, so the name check catches a reordering.
    ASSERT_STREQ(disk.name, "disk r30 in 100x100");
    const auto [plain, exact] = oracleOf(disk);
    const std::vector<uint8_t> propagated = plainGrey(plain, kViewerGreyScale);
    const std::vector<uint8_t> exactLevels = exactGrey(plain, exact, kViewerGreyScale);
    const std::string dir = freshDirectory();
    ASSERT_TRUE(writeShapePng(dir + "in.png", disk, PNG_COLOR_TYPE_RGB));
    // No scale is passed, so comparing with levels at kViewerGreyScale also pins the exporter's
    // default.
    ASSERT_EQ(runExport({dir + "in.png", dir + "default.png"}), 0);
    ASSERT_EQ(runExport({"--exact", dir + "in.png", dir + "exact.png"}), 0);
    EXPECT_TRUE(readGreyPng(dir + "default.png").samples == propagated);
    EXPECT_TRUE(readGreyPng(dir + "exact.png").samples == exactLevels);
    // The count is taken between the two computed images; the comparisons above tie it to the
    // files.
    int64_t changed = 0;
    for (size_t i = 0; i < propagated.size(); ++i) {
        changed += propagated[i] != exactLevels[i] ? 1 : 0;
    }
    EXPECT_EQ(changed, 7) << "grey levels that --exact changes at the default scale";
}

TEST(ExportExact, DistancesPfmHoldsTheSquareRootsOfTheBruteForceDistances) {
    const std::string dir = freshDirectory();
    for (const ExactShape &c : kShapes) {
        const Shape &shape = c.shape;
        const auto [plain, exact] = oracleOf(shape);
        ASSERT_TRUE(writeShapePng(dir + "in.png", shape, PNG_COLOR_TYPE_RGB));
        ASSERT_EQ(
            runExport({"--exact", "--distances", dir + "d.pfm", dir + "in.png", dir + "out.png"}),
            0);
        const Pfm pfm = readPfm(dir + "d.pfm");
        // One-class shapes also need a value for every pixel, and the size must be right before
        // the indexing below.
        ASSERT_EQ(pfm.values.size(), exact.dark.size()) << shape.name;
        const float infinity = std::numeric_limits<float>::infinity();
        for (int32_t y = 0; y < shape.height; ++y) {
            for (int32_t x = 0; x < shape.width; ++x) {
                const size_t cell = static_cast<size_t>(y) * shape.width + x;
                // The PFM stores its bottom row first. In the 6x5 shape, pixel (2, 0) is cell 2
                // but stored value 4 * 6 + 2 = 26.
                const size_t stored = static_cast<size_t>(shape.height - 1 - y) * shape.width + x;
                // The value is the distance to dark minus the distance to bright, positive on
                // bright pixels. In the half split, column 17 gives 1 - 0 = 1 and column 16 gives
                // 0 - 1 = -1. A one-class image has no other class to measure to, so its sign
                // alone tells which class it is.
                const float expected =
                    plain.oneClass ? (plain.allBright ? infinity : -infinity)
                                   : static_cast<float>(std::sqrt(double(exact.dark[cell])) -
                                                        std::sqrt(double(exact.bright[cell])));
                // Equality is exact, so the roots are subtracted as doubles and rounded to float
                // once; rounding each root first could change the last bit.
                ASSERT_EQ(pfm.values[stored], expected)
                    << shape.name << " at (" << x << ", " << y << ")";
            }
        }
    }
}

} // namespace

} // namespace sdf
