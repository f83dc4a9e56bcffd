// The exporter's grey rows from the table of levels against the tests' own square root at
// every squared length a scale can meet, the one fact the table rests on (a pixel has one
// distance 0), and the two fields worked on at once giving the very fields of one thread.
#include "centre_rows.h"
#include "export_fields.h"
#include "export_fixtures.h"
#include "resident_pages.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sdf {

namespace {

constexpr int32_t kScales[] = {1, 2, 3, 4, 5, 7, 42, 43, 64, 127, 128, 129, 200, 255};

// The rows of an ImageRows, one after the other.
std::vector<uint8_t> producedBytes(const ImageRows &rows, std::size_t bytesPerPixel) {
    const std::size_t rowBytes = static_cast<std::size_t>(rows.width) * bytesPerPixel;
    std::vector<uint8_t> bytes(rowBytes * static_cast<std::size_t>(rows.height));
    for (int32_t y = 0; y < rows.height; ++y) {
        rows.fill(rows.context, y, bytes.data() + static_cast<std::size_t>(y) * rowBytes);
    }
    return bytes;
}

// Every squared length from 0 to beyond the last one below the clamp at scale 1 (128²), then
// large ones up to the most an int32 plane holds.
std::vector<int64_t> squaredLengths() {
    std::vector<int64_t> lengths;
    for (int64_t s = 0; s <= 128 * 128 + 3000; ++s) {
        lengths.push_back(s);
    }
    for (const int64_t s : {int64_t{1} << 20, int64_t{46340} * 46340, int64_t{INT32_MAX} - 1}) {
        lengths.push_back(s);
    }
    return lengths;
}

// One row of exact planes: each squared length as the distance to the nearest dark pixel of a
// bright pixel (bright plane 0), then the same lengths toward bright at dark pixels.
struct PlaneRow {
    FieldPair pair;
    ExactPlanes planes;
    std::vector<int64_t> dark;
    std::vector<int64_t> bright;
};

PlaneRow planeRow(const std::vector<int64_t> &lengths) {
    PlaneRow row;
    const std::size_t cells = 2 * lengths.size();
    const auto width = static_cast<int32_t>(cells);
    if (!allocateFieldPair(width, 1, row.pair) || !allocateExactPlanes(cells, row.planes)) {
        std::abort();
    }
    for (const int64_t s : lengths) {
        row.dark.push_back(s);
        row.bright.push_back(0);
    }
    for (const int64_t s : lengths) {
        row.dark.push_back(0);
        row.bright.push_back(s);
    }
    for (std::size_t i = 0; i < cells; ++i) {
        row.planes.dark[i] = static_cast<int32_t>(row.dark[i]);
        row.planes.bright[i] = static_cast<int32_t>(row.bright[i]);
    }
    return row;
}

TEST(GreyRows, TableGivesTheTruncatedDistancesLevelAtEverySquaredLength) {
    const PlaneRow row = planeRow(squaredLengths());
    for (const int32_t scale : kScales) {
        GreyLevels levels;
        fillGreyLevels(scale, levels);
        const GreyOutput grey = {{&row.pair, &row.planes, ImageClasses::both}, &levels};
        const std::vector<uint8_t> produced = producedBytes(greyRows(grey), 1);
        ASSERT_EQ(produced.size(), row.dark.size());
        int wrong = 0;
        for (std::size_t i = 0; i < produced.size() && wrong < 5; ++i) {
            const uint8_t expected = greyOf(row.dark[i], row.bright[i], scale);
            if (produced[i] != expected) {
                ++wrong;
                ADD_FAILURE() << "scale " << scale << ", squared distances " << row.dark[i]
                              << " to dark, " << row.bright[i] << " to bright: " << int{produced[i]}
                              << " instead of " << int{expected};
            }
        }
    }
}

// Both forms of the fields: a row of a packed pair (up to 10922 cells), whose offsets reach
// ±32767, and of a SeedVector pair, whose squared lengths reach beyond 32 bits on the largest
// sides. The error map reads them through the same table and marks a cell whose vector is
// longer than the exact distance, here one plane value for all: for the SeedVector row those
// longer than any an int32 plane holds. Every vector of a triangle of offsets, with far ones.
struct VectorRow {
    const char *name;
    int32_t largestOffset;
    std::vector<SeedVector> farOnes;
    int32_t exactPlaneValue;
    bool packed;
};

const VectorRow kVectorRows[] = {
    {"packed",
     100,
     {SeedVector{-32767, 1}, SeedVector{32767, -32767}, SeedVector{-21845, 21844}},
     20000,
     true},
    {"SeedVector",
     140,
     {SeedVector{-46341, 1}, SeedVector{65535, -65535}, SeedVector{1000000, 999999}},
     INT32_MAX,
     false},
};

void checkVectorRow(const VectorRow &c, const std::vector<SeedVector> &vectors) {
    const std::size_t cells = 2 * vectors.size();
    FieldPair pair;
    ExactPlanes exact;
    ASSERT_TRUE(allocateFieldPair(static_cast<int32_t>(cells), 1, pair));
    ASSERT_EQ(isPacked(pair), c.packed) << c.name;
    ASSERT_TRUE(allocateExactPlanes(cells, exact));
    for (std::size_t i = 0; i < vectors.size(); ++i) {
        setPairCell(pair, i, vectors[i], kSeedVector);
        setPairCell(pair, vectors.size() + i, kSeedVector, vectors[i]);
    }
    for (std::size_t i = 0; i < cells; ++i) {
        exact.dark[i] = c.exactPlaneValue;
        exact.bright[i] = c.exactPlaneValue;
    }
    for (const int32_t scale : kScales) {
        GreyLevels levels;
        fillGreyLevels(scale, levels);
        const GreyOutput grey = {{&pair, nullptr, ImageClasses::both}, &levels};
        const ErrorMapOutput map = {&pair, &exact, ImageClasses::both, &levels};
        const std::vector<uint8_t> greyBytes = producedBytes(greyRows(grey), 1);
        const std::vector<uint8_t> mapBytes = producedBytes(errorMapRows(map), 3);
        int wrong = 0;
        for (std::size_t i = 0; i < cells && wrong < 5; ++i) {
            const bool darkSide = i < vectors.size();
            const SeedVector v = vectors[darkSide ? i : i - vectors.size()];
            const int64_t dark = darkSide ? squaredLengthOf(v) : 0;
            const int64_t bright = darkSide ? 0 : squaredLengthOf(v);
            const uint8_t expected = greyOf(dark, bright, scale);
            const bool marked = dark > c.exactPlaneValue || bright > c.exactPlaneValue;
            const uint8_t expectedMap[3] = {marked ? uint8_t{255} : expected,
                                            marked ? uint8_t{0} : expected,
                                            marked ? uint8_t{255} : expected};
            const bool same = greyBytes[i] == expected && mapBytes[3 * i] == expectedMap[0] &&
                              mapBytes[3 * i + 1] == expectedMap[1] &&
                              mapBytes[3 * i + 2] == expectedMap[2];
            if (!same) {
                ++wrong;
                ADD_FAILURE() << c.name << ", scale " << scale << ", cell " << i << ": grey "
                              << int{greyBytes[i]} << ", map " << int{mapBytes[3 * i]} << ","
                              << int{mapBytes[3 * i + 1]} << " instead of " << int{expected};
            }
        }
    }
}

TEST(GreyRows, PropagatedVectorsAndTheErrorMapMatchTheTruncatedDistances) {
    for (const VectorRow &c : kVectorRows) {
        std::vector<SeedVector> vectors;
        for (int32_t a = 0; a <= c.largestOffset; ++a) {
            for (int32_t b = 0; b <= a; ++b) {
                vectors.push_back({(a + b) % 2 == 0 ? a : -a, b});
            }
        }
        vectors.insert(vectors.end(), c.farOnes.begin(), c.farOnes.end());
        checkVectorRow(c, vectors);
    }
}

const Shape kPictures[] = {
    {"strokes 257x131", 257, 131,
     [](int32_t x, int32_t y) { return (x / 9) % 4 == 0 || (y * 3 + x) % 71 < 4; }},
    {"noise 199x61", 199, 61,
     [](int32_t x, int32_t y) { return ((x * 7919 + y * 104729) ^ (x * y)) % 5 < 2; }},
    {"noise 1031x517", 1031, 517,
     [](int32_t x, int32_t y) { return ((x * 2654435761U) ^ (y * 40503U)) % 7 < 3; }},
    {"1x999 column", 1, 999, [](int32_t /*x*/, int32_t y) { return y % 97 < 3; }},
    {"999x1 row", 999, 1, [](int32_t x, int32_t /*y*/) { return x == 998; }},
    {"one dark pixel of 64x65", 64, 65, [](int32_t x, int32_t y) { return x != 13 || y != 64; }},
    {"checkerboard 33x17", 33, 17, [](int32_t x, int32_t y) { return (x + y) % 2 == 0; }},
    {"strokes 10922x2, the longest packed side", 10922, 2,
     [](int32_t x, int32_t y) { return (x / 7) % 5 == 0 || (x + y) % 1009 == 0; }},
    {"strokes 10923x2, past the packed side", 10923, 2,
     [](int32_t x, int32_t y) { return (x / 7) % 5 == 0 || (x + y) % 1009 == 0; }},
};

// Seeded as the exporter seeds, with room for the exact planes as given.
ExportFields seededExportFields(const Shape &p, ExactPlaneRoom room) {
    ExportFields fields;
    Error error = {};
    if (!allocateExportFields(p.width, p.height, room, fields, error)) {
        std::abort();
    }
    const std::vector<bool> isBright = classesOf(p.bright, p.width, p.height);
    fields.brightPixels = 0;
    for (int32_t y = 0; y < p.height; ++y) {
        const std::size_t start = static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width);
        fields.brightPixels += seedPairRow(fields.pair, y, [&isBright, start](int32_t x) {
            return isBright[start + static_cast<std::size_t>(x)];
        });
    }
    return fields;
}

// Seeded, propagated and with the exact planes beside the fields, on the threads given.
ExportFields computedFields(const Shape &p, int32_t threads) {
    ExportFields fields = seededExportFields(p, ExactPlaneRoom::besideFields);
    propagateExportFields(fields, threads);
    computeExportExactPlanes(fields, threads);
    return fields;
}

// The table reads only the distance that is not 0: that one of the two is 0 at every pixel of
// an image with both classes must hold for the propagated vectors and for the exact planes.
TEST(GreyRows, EveryPixelOfAnImageWithBothClassesHasOneDistanceZero) {
    for (const Shape &p : kPictures) {
        const ExportFields fields = computedFields(p, 1);
        ASSERT_EQ(imageClasses(fields), ImageClasses::both) << p.name;
        const std::size_t cells = static_cast<std::size_t>(p.width) * p.height;
        std::size_t propagatedBoth = 0;
        std::size_t exactBoth = 0;
        for (std::size_t i = 0; i < cells; ++i) {
            propagatedBoth += squaredLengthOf(darkVectorAt(fields.pair, i)) != 0 &&
                                      squaredLengthOf(brightVectorAt(fields.pair, i)) != 0
                                  ? 1
                                  : 0;
            exactBoth += fields.exact.dark[i] != 0 && fields.exact.bright[i] != 0 ? 1 : 0;
        }
        EXPECT_EQ(propagatedBoth, 0U) << p.name << ": cells with both propagated distances";
        EXPECT_EQ(exactBoth, 0U) << p.name << ": cells with both exact distances";
    }
}

// Two threads give cell for cell the fields and the planes of one.
TEST(ExportFields, TwoThreadsGiveTheFieldsOfOne) {
    for (const Shape &p : kPictures) {
        const ExportFields one = computedFields(p, 1);
        const ExportFields two = computedFields(p, 2);
        const std::size_t cells = static_cast<std::size_t>(p.width) * p.height;
        std::size_t differing = 0;
        for (std::size_t i = 0; i < cells; ++i) {
            const bool same = darkVectorAt(one.pair, i) == darkVectorAt(two.pair, i) &&
                              brightVectorAt(one.pair, i) == brightVectorAt(two.pair, i) &&
                              one.exact.dark[i] == two.exact.dark[i] &&
                              one.exact.bright[i] == two.exact.bright[i];
            differing += same ? 0 : 1;
        }
        EXPECT_EQ(differing, 0U) << p.name;
    }
}

// --exact alone writes the planes over the packed fields' cells, and beside the fields past
// 10922 on a side: the planes must be those computed beside the fields, on one thread and two.
TEST(ExportFields, ExactPlanesOverTheFieldsAreThoseBesideThem) {
    for (const Shape &p : kPictures) {
        const ExportFields beside = computedFields(p, 1);
        const std::size_t cells = static_cast<std::size_t>(p.width) * p.height;
        for (const int32_t threads : {1, 2}) {
            ExportFields over = seededExportFields(p, ExactPlaneRoom::overFields);
            computeExportExactPlanes(over, threads);
            ASSERT_TRUE(over.exact.dark && over.exact.bright) << p.name;
            std::size_t differing = 0;
            for (std::size_t i = 0; i < cells; ++i) {
                differing += over.exact.dark[i] == beside.exact.dark[i] &&
                                     over.exact.bright[i] == beside.exact.bright[i]
                                 ? 0
                                 : 1;
            }
            EXPECT_EQ(differing, 0U) << p.name << ", " << threads << " threads";
        }
    }
}

std::size_t residentFieldPages(const ExportFields &fields) {
    return residentPages(fields.pair.packedDark) + residentPages(fields.pair.packedBright) +
           residentPages(fields.pair.wideDark) + residentPages(fields.pair.wideBright) +
           residentPages(fields.exact.dark) + residentPages(fields.exact.bright);
}

// Giving the pages back on several threads leaves none of any large block held, packed fields
// and 64-bit ones, with the planes beside them, each block 6 MiB (a step and a half); with one
// thread the pages stay until the free.
TEST(ExportFields, ReleasingThePagesOnThreadsLeavesNoneHeld) {
    const Shape shapes[] = {
        {"noise 1031x1100", 1031, 1100,
         [](int32_t x, int32_t y) { return ((x * 2654435761U) ^ (y * 40503U)) % 7 < 3; }},
        {"strokes 10923x70, past the packed side", 10923, 70,
         [](int32_t x, int32_t y) { return (x / 7) % 5 == 0 || (x + y) % 1009 == 0; }},
    };
    for (const Shape &p : shapes) {
        for (const int32_t threads : {1, 2, 3, 8, 64}) {
            const ExportFields fields = computedFields(p, 2);
            const std::size_t before = residentFieldPages(fields);
            ASSERT_GT(before, 0U) << p.name;
            releaseExportFieldPages(fields, threads);
            const std::size_t after = residentFieldPages(fields);
            if (threads == 1) {
                EXPECT_EQ(after, before) << p.name;
            } else {
                EXPECT_EQ(after, 0U) << p.name << ", " << threads << " threads, of " << before;
            }
        }
    }
}

// Fields too small for mappings of their own come from the heap, which keeps its pages: the
// release leaves them and their values alone, on any number of threads.
TEST(ExportFields, ReleasingLeavesFieldsFromTheHeapAsTheyAre) {
    const Shape &p = kPictures[0];
    const ExportFields expected = computedFields(p, 1);
    const std::size_t cells = static_cast<std::size_t>(p.width) * p.height;
    for (const int32_t threads : {1, 2, 8}) {
        ExportFields fields = computedFields(p, 1);
        releaseExportFieldPages(fields, threads);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < cells; ++i) {
            differing +=
                darkVectorAt(fields.pair, i) == darkVectorAt(expected.pair, i) &&
                        brightVectorAt(fields.pair, i) == brightVectorAt(expected.pair, i) &&
                        fields.exact.dark[i] == expected.exact.dark[i]
                    ? 0
                    : 1;
        }
        EXPECT_EQ(differing, 0U) << threads << " threads";
        freeExportFields(fields, threads);
        EXPECT_FALSE(fields.pair.packedDark || fields.pair.wideDark || fields.exact.dark);
    }
}

} // namespace

} // namespace sdf
