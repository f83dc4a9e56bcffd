// The optimised propagation against the straightforward one on many generated fields: every
// cell of every field must end with the same vector.
#include "field_fixtures.h"
#include "field_pair.h"
#include "packed_field.h"
#include "propagate_seeds.h"
#include "propagate_seeds_reference.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace sdf {

namespace {

VectorField seeded;
VectorField optimised;
VectorField reference;

std::vector<PackedVector> packedOptimised(seeded.size());
std::vector<std::byte> packedRows(propagationRowsSize(kFieldSize));

// Compares the propagations of the seeded field, the viewer's and the packed one with the
// procedure as written; names the first cell that differs.
::testing::AssertionResult propagationsAgree() {
    optimised = seeded;
    reference = seeded;
    for (size_t i = 0; i < seeded.size(); ++i) {
        packedOptimised[i] = {static_cast<int16_t>(seeded[i].offsetX),
                              static_cast<int16_t>(seeded[i].offsetY)};
    }
    propagateSeeds(optimised);
    propagateSeedsReference(reference);
    propagateSeeds(PackedView{packedOptimised.data(), kFieldSize, kFieldSize}, packedRows.data());
    for (int32_t y = 0; y < kFieldSize; ++y) {
        for (int32_t x = 0; x < kFieldSize; ++x) {
            const SeedVector a = cellAt(optimised, x, y);
            const SeedVector b = cellAt(reference, x, y);
            const PackedVector p = packedOptimised[cellIndex(x, y)];
            if (!(a == b) || p.offsetX != b.offsetX || p.offsetY != b.offsetY) {
                return ::testing::AssertionFailure()
                       << "cell (" << x << ", " << y << "): {" << a.offsetX << ", " << a.offsetY
                       << "}, packed {" << p.offsetX << ", " << p.offsetY << "} instead of {"
                       << b.offsetX << ", " << b.offsetY << "}";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

void seedAt(int32_t x, int32_t y) {
    if (x >= 0 && x < kFieldSize && y >= 0 && y < kFieldSize) {
        setCell(seeded, x, y, kSeedVector);
    }
}

// Fills the field by one of several kinds of content, chosen by kind.
std::string generate(int kind, std::mt19937 &random) {
    const auto uniform = [&random](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(random);
    };
    seeded.fill(kFarVector);
    switch (kind % 6) {
    case 0: { // uniform noise, from no seed to all seeds
        const double densities[] = {0.0, 0.0005, 0.01, 0.1, 0.3, 0.5, 0.7, 0.9, 0.99, 1.0};
        const double density = densities[uniform(0, 9)];
        std::bernoulli_distribution seed(density);
        for (SeedVector &v : seeded) {
            v = seed(random) ? kSeedVector : kFarVector;
        }
        return "noise " + std::to_string(density);
    }
    case 1: { // clusters: filled disks of various radii
        const int32_t count = uniform(1, 12);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t cx = uniform(-20, 275);
            const int32_t cy = uniform(-20, 275);
            const int32_t r = uniform(0, 40);
            for (int32_t y = cy - r; y <= cy + r; ++y) {
                for (int32_t x = cx - r; x <= cx + r; ++x) {
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) {
                        seedAt(x, y);
                    }
                }
            }
        }
        return "clusters";
    }
    case 2: { // one-pixel lines of any slope
        const int32_t count = uniform(1, 8);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t x0 = uniform(0, 255);
            const int32_t y0 = uniform(0, 255);
            const int32_t x1 = uniform(0, 255);
            const int32_t y1 = uniform(0, 255);
            const int32_t steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
            for (int32_t s = 0; s <= steps; ++s) {
                seedAt(x0 + (steps == 0 ? 0 : (x1 - x0) * s / steps),
                       y0 + (steps == 0 ? 0 : (y1 - y0) * s / steps));
            }
        }
        return "lines";
    }
    case 3: { // a few seeds on the border and in the corners
        const int32_t count = uniform(1, 4);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t along = uniform(0, 255);
            const int32_t edge = uniform(0, 255) < 64 ? 255 : 0;
            switch (uniform(0, 2)) {
            case 0:
                seedAt(along, edge);
                break;
            case 1:
                seedAt(edge, along);
                break;
            default:
                seedAt(uniform(0, 1) * 255, uniform(0, 1) * 255);
            }
        }
        return "border seeds";
    }
    case 4: { // scattered single seeds, often at equal distances
        const int32_t count = uniform(1, 6);
        for (int32_t i = 0; i < count; ++i) {
            seedAt(uniform(0, 63) * 4, uniform(0, 63) * 4);
        }
        return "scattered seeds";
    }
    default: { // the complement of clusters: seeds everywhere but in holes
        for (SeedVector &v : seeded) {
            v = kSeedVector;
        }
        const int32_t count = uniform(1, 6);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t cx = uniform(0, 255);
            const int32_t cy = uniform(0, 255);
            const int32_t r = uniform(1, 90);
            for (int32_t y = std::max(0, cy - r); y <= std::min(255, cy + r); ++y) {
                for (int32_t x = std::max(0, cx - r); x <= std::min(255, cx + r); ++x) {
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) {
                        setCell(seeded, x, y, kFarVector);
                    }
                }
            }
        }
        return "holes";
    }
    }
}

TEST(PropagateSeedsDifferential, AgreesWithTheStraightforwardFormOnGeneratedFields) {
    std::mt19937 random(20261222);
    for (int i = 0; i < 1200; ++i) {
        const std::string kind = generate(i, random);
        ASSERT_TRUE(propagationsAgree()) << "field " << i << " (" << kind << ")";
    }
}

TEST(PropagateSeedsDifferential, AgreesOnTheEdgeCaseFields) {
    const struct {
        const char *name;
        bool (*isSeed)(int32_t, int32_t);
    } fields[] = {
        {"no seed", [](int32_t, int32_t) { return false; }},
        {"all seeds", [](int32_t, int32_t) { return true; }},
        {"disk of radius 60", insideDisk60},
        {"complement of the disk", [](int32_t x, int32_t y) { return !insideDisk60(x, y); }},
        {"horizontal pair", [](int32_t x, int32_t y) { return y == 50 && (x == 100 || x == 104); }},
        {"vertical pair", [](int32_t x, int32_t y) { return x == 50 && (y == 100 || y == 104); }},
        {"four seeds",
         [](int32_t x, int32_t y) { return (x == 60 || x == 64) && (y == 60 || y == 64); }},
        {"sweep 1a tie",
         [](int32_t x, int32_t y) { return (x == 10 && y == 11) || (x == 11 && y == 10); }},
        {"sweep 2a tie",
         [](int32_t x, int32_t y) { return (x == 32 && y == 41) || (x == 29 && y == 42); }},
        {"half split", [](int32_t x, int32_t) { return x >= 128; }},
        {"checkerboard", [](int32_t x, int32_t y) { return (x + y) % 2 == 0; }},
        {"one corner", [](int32_t x, int32_t y) { return x == 255 && y == 255; }},
        {"bottom row", [](int32_t, int32_t y) { return y == 255; }},
        {"right column", [](int32_t x, int32_t) { return x == 255; }},
    };
    for (const auto &f : fields) {
        seedFieldWhere(seeded, f.isSeed);
        EXPECT_TRUE(propagationsAgree()) << f.name;
    }
}

// Fields of any size: a seeded field held in a vector, with the view the propagations take.
struct SizedField {
    std::vector<SeedVector> cells;
    int32_t width;
    int32_t height;
};

FieldView viewOf(SizedField &field) {
    return {field.cells.data(), field.width, field.height};
}

// Seeds a field of the given size with one of several kinds of content, scaled to its size.
std::string generateSized(int kind, int32_t width, int32_t height, std::mt19937 &random,
                          SizedField &field) {
    const auto uniform = [&random](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(random);
    };
    const SeedVector far = farVectorFor(width, height);
    field = {std::vector<SeedVector>(static_cast<size_t>(width) * height, far), width, height};
    const auto seedAtSized = [&field](int32_t x, int32_t y) {
        if (x >= 0 && x < field.width && y >= 0 && y < field.height) {
            field.cells[static_cast<size_t>(y) * field.width + x] = kSeedVector;
        }
    };
    const int32_t side = std::max(width, height);
    switch (kind % 4) {
    case 0: { // uniform noise, from no seed to all seeds
        const double densities[] = {0.0, 0.0001, 0.01, 0.3, 0.5, 0.9, 1.0};
        const double density = densities[uniform(0, 6)];
        std::bernoulli_distribution seed(density);
        for (SeedVector &v : field.cells) {
            v = seed(random) ? kSeedVector : far;
        }
        return "noise " + std::to_string(density);
    }
    case 1: { // disks of various radii, some reaching over the border
        const int32_t count = uniform(1, 6);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t cx = uniform(-side / 8, width + side / 8);
            const int32_t cy = uniform(-side / 8, height + side / 8);
            const int32_t r = uniform(0, std::max(1, side / 6));
            for (int32_t y = std::max(0, cy - r); y <= std::min(height - 1, cy + r); ++y) {
                for (int32_t x = std::max(0, cx - r); x <= std::min(width - 1, cx + r); ++x) {
                    if (int64_t{x - cx} * (x - cx) + int64_t{y - cy} * (y - cy) <= int64_t{r} * r) {
                        seedAtSized(x, y);
                    }
                }
            }
        }
        return "disks";
    }
    case 2: { // one-pixel lines of any slope
        const int32_t count = uniform(1, 5);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t x0 = uniform(0, width - 1);
            const int32_t y0 = uniform(0, height - 1);
            const int32_t x1 = uniform(0, width - 1);
            const int32_t y1 = uniform(0, height - 1);
            const int32_t steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
            for (int32_t s = 0; s <= steps; ++s) {
                seedAtSized(x0 + (steps == 0 ? 0 : (x1 - x0) * s / steps),
                            y0 + (steps == 0 ? 0 : (y1 - y0) * s / steps));
            }
        }
        return "lines";
    }
    default: { // a few single seeds, on the border, in corners, or on a coarse grid for ties
        const int32_t count = uniform(1, 4);
        for (int32_t i = 0; i < count; ++i) {
            switch (uniform(0, 2)) {
            case 0:
                seedAtSized(uniform(0, 1) * (width - 1), uniform(0, 1) * (height - 1));
                break;
            case 1:
                seedAtSized(uniform(0, width - 1), uniform(0, 1) * (height - 1));
                break;
            default:
                seedAtSized(uniform(0, (width - 1) / 4) * 4, uniform(0, (height - 1) / 4) * 4);
            }
        }
        return "single seeds";
    }
    }
}

// The same field stored packed, for the sizes that fit: its cells converted one by one here.
struct PackedField {
    std::vector<PackedVector> cells;
    int32_t width;
    int32_t height;
};

PackedField packedCopy(const SizedField &field) {
    PackedField packed = {{}, field.width, field.height};
    for (const SeedVector v : field.cells) {
        packed.cells.push_back({static_cast<int16_t>(v.offsetX), static_cast<int16_t>(v.offsetY)});
    }
    return packed;
}

PackedView viewOf(PackedField &field) {
    return {field.cells.data(), field.width, field.height};
}

SeedVector vectorAt(const SizedField &field, size_t i) {
    return field.cells[i];
}

SeedVector vectorAt(const PackedField &field, size_t i) {
    return {field.cells[i].offsetX, field.cells[i].offsetY};
}

// The first cell of a propagated field, in either storage, that differs from the reference.
template <typename Field>
::testing::AssertionResult sameCells(const char *storage, const Field &optimised,
                                     const SizedField &reference) {
    for (size_t i = 0; i < reference.cells.size(); ++i) {
        const SeedVector a = vectorAt(optimised, i);
        const SeedVector b = reference.cells[i];
        if (!(a == b)) {
            return ::testing::AssertionFailure()
                   << storage << " cell (" << i % reference.width << ", " << i / reference.width
                   << "): {" << a.offsetX << ", " << a.offsetY << "} instead of {" << b.offsetX
                   << ", " << b.offsetY << "}";
        }
    }
    return ::testing::AssertionSuccess();
}

// Propagates copies of the seeded field both ways, stored as SeedVector and, where the size
// fits, packed; names the first cell that differs. The lent rows start as garbage.
::testing::AssertionResult sizedPropagationsAgree(const SizedField &seededField) {
    SizedField optimisedField = seededField;
    SizedField referenceField = seededField;
    std::vector<std::byte> rows(propagationRowsSize(seededField.width), std::byte{0x96});
    propagateSeeds(viewOf(optimisedField), rows.data());
    propagateSeedsReference(viewOf(referenceField));
    ::testing::AssertionResult same = sameCells("SeedVector", optimisedField, referenceField);
    if (!same || !fitsPacked(seededField.width, seededField.height)) {
        return same;
    }
    PackedField packed = packedCopy(seededField);
    propagateSeeds(viewOf(packed), rows.data());
    return sameCells("packed", packed, referenceField);
}

TEST(PropagateSeedsDifferential, AgreesOnFieldsOfManyShapes) {
    // Thin, odd, non-square and square sizes in the 32-bit packing, stored both ways, and sides
    // past 10922, where vectors and squared lengths take 64 bits, up to the longest side the
    // exporter accepts.
    const struct {
        int32_t width, height, fields;
    } shapes[] = {
        {1, 1, 8},      {1, 37, 12},     {37, 1, 12},   {2, 2, 8},      {3, 5, 12},
        {7, 7, 12},     {9, 4, 12},      {17, 33, 16},  {255, 257, 8},  {256, 256, 8},
        {300, 200, 8},  {256, 19, 8},    {1, 3000, 8},  {3000, 1, 8},   {1023, 3, 8},
        {3, 1025, 8},   {2500, 1700, 4}, {10922, 3, 4}, {10923, 3, 8},  {3, 10923, 8},
        {11001, 17, 4}, {16384, 2, 8},   {2, 16384, 8}, {16384, 16, 2}, {3, 10922, 4},
        {10921, 5, 4},
    };
    std::mt19937 random(20261223);
    SizedField field;
    for (const auto &shape : shapes) {
        for (int32_t i = 0; i < shape.fields; ++i) {
            const std::string kind = generateSized(i, shape.width, shape.height, random, field);
            ASSERT_TRUE(sizedPropagationsAgree(field))
                << shape.width << "x" << shape.height << " field " << i << " (" << kind << ")";
        }
    }
}

// The two fields of an image of the given size: dark seeded where bright is not. Every kind of
// content above gives the bright field; noise of one density, lines and single seeds make rows
// that are all seeds in one field and have none in the other.
void complementaryPair(const SizedField &bright, SizedField &dark) {
    const SeedVector far = farVectorFor(bright.width, bright.height);
    dark = bright;
    for (SeedVector &v : dark.cells) {
        v = v == kSeedVector ? far : kSeedVector;
    }
}

// Propagates both fields together with propagateSeedPair, stored as SeedVector and, where the
// size fits, packed, and each with the procedure as written; names the storage, the field and
// the first cell that differs. The lent rows start as garbage.
::testing::AssertionResult pairAgrees(const SizedField &seededDark,
                                      const SizedField &seededBright) {
    SizedField referenceDark = seededDark;
    SizedField referenceBright = seededBright;
    propagateSeedsReference(viewOf(referenceDark));
    propagateSeedsReference(viewOf(referenceBright));
    std::vector<std::byte> darkRows(propagationRowsSize(seededDark.width), std::byte{0x5A});
    std::vector<std::byte> brightRows(propagationRowsSize(seededDark.width), std::byte{0xC3});
    SizedField dark = seededDark;
    SizedField bright = seededBright;
    propagateSeedPair(viewOf(dark), viewOf(bright), darkRows.data(), brightRows.data());
    for (const auto &[name, optimised, reference] :
         {std::tuple{"SeedVector dark", &dark, &referenceDark},
          std::tuple{"SeedVector bright", &bright, &referenceBright}}) {
        ::testing::AssertionResult same = sameCells(name, *optimised, *reference);
        if (!same) {
            return same;
        }
    }
    if (!fitsPacked(seededDark.width, seededDark.height)) {
        return ::testing::AssertionSuccess();
    }
    PackedField packedDark = packedCopy(seededDark);
    PackedField packedBright = packedCopy(seededBright);
    propagateSeedPair(viewOf(packedDark), viewOf(packedBright), darkRows.data(), brightRows.data());
    for (const auto &[name, optimised, reference] :
         {std::tuple{"packed dark", &packedDark, &referenceDark},
          std::tuple{"packed bright", &packedBright, &referenceBright}}) {
        ::testing::AssertionResult same = sameCells(name, *optimised, *reference);
        if (!same) {
            return same;
        }
    }
    return ::testing::AssertionSuccess();
}

// A packed field's sweeps read the finished neighbouring row from the field itself, the first
// and the last cell taking the far vector beyond the row's ends, the groups the columns between,
// and the far row before each pass's first row. Every width up to 17 and widths on either side
// of multiples of the groups, each with seeds at the row's ends (where a neighbour read beyond
// the row would be a seed or a far vector of another row), rows of seeds beside far rows and
// the first and last rows of seeds, besides the generated kinds.
TEST(PropagateSeedsDifferential, AgreesWhereTheNeighbouringRowComesFromThePackedField) {
    std::vector<int32_t> widths;
    for (int32_t w = 1; w <= 17; ++w) {
        widths.push_back(w);
    }
    for (const int32_t w : {23, 24, 25, 31, 32, 33, 63, 64, 65, 255, 256, 257}) {
        widths.push_back(w);
    }
    std::mt19937 random(20261225);
    SizedField field;
    for (const int32_t width : widths) {
        for (const int32_t height : {1, 2, 3, 7}) {
            const SeedVector far = farVectorFor(width, height);
            const auto fill = [&](auto seedAt) {
                field = {std::vector<SeedVector>(static_cast<size_t>(width) * height, far), width,
                         height};
                for (int32_t y = 0; y < height; ++y) {
                    for (int32_t x = 0; x < width; ++x) {
                        if (seedAt(x, y)) {
                            field.cells[static_cast<size_t>(y) * width + x] = kSeedVector;
                        }
                    }
                }
            };
            const auto check = [&](const char *what) {
                ASSERT_TRUE(sizedPropagationsAgree(field))
                    << width << "x" << height << " (" << what << ")";
            };
            fill([&](int32_t x, int32_t y) { return y == 0 && x == 0; });
            check("seed at the first row's first cell");
            fill([&](int32_t x, int32_t y) { return y == 0 && x == width - 1; });
            check("seed at the first row's last cell");
            fill([&](int32_t x, int32_t y) { return y == height - 1 && x == 0; });
            check("seed at the last row's first cell");
            fill([&](int32_t x, int32_t y) { return y == height - 1 && x == width - 1; });
            check("seed at the last row's last cell");
            fill([&](int32_t x, int32_t y) { return (x == 0 || x == width - 1) && y % 2 == 0; });
            check("seeds at both ends of every other row");
            fill([&](int32_t, int32_t y) { return y % 2 == 1; });
            check("rows of seeds between far rows");
            fill([&](int32_t, int32_t y) { return y == 0 || y == height - 1; });
            check("the first and the last row seeds");
            fill([&](int32_t x, int32_t y) { return y == height / 2 && x != width / 2; });
            check("a row of seeds but one");
            for (int32_t i = 0; i < 8; ++i) {
                const std::string kind = generateSized(i, width, height, random, field);
                check(kind.c_str());
            }
        }
    }
}

// Widths on either side of the vector forms' groups of four and eight cells, and of a cache
// line of cells, between which the serial sweeps ask for the next row; the viewer's width, which
// runs with its length known ahead; and sides past 10922, in the 64-bit form.
constexpr struct {
    int32_t width, height, fields;
} kPairShapes[] = {
    {1, 1, 4},     {1, 9, 8},     {3, 3, 8},     {4, 6, 8},     {5, 6, 8},     {7, 9, 8},
    {8, 8, 8},     {9, 7, 8},     {15, 4, 8},    {16, 16, 8},   {17, 12, 8},   {31, 5, 8},
    {63, 21, 8},   {64, 9, 8},    {65, 33, 8},   {255, 40, 4},  {256, 256, 8}, {257, 31, 4},
    {256, 7, 4},   {300, 200, 4}, {1023, 3, 4},  {10923, 3, 4}, {3, 10923, 4}, {11001, 9, 2},
    {16384, 2, 2}, {10922, 3, 4}, {3, 10922, 4}, {10921, 4, 2},
};

TEST(PropagateSeedsDifferential, PairAgreesOnBothFieldsOfAnImage) {
    std::mt19937 random(20261225);
    SizedField bright;
    SizedField dark;
    for (const auto &shape : kPairShapes) {
        // An image of one class first: every vector of the field without seeds comes from the
        // far value, the longest a field of its size holds.
        const SeedVector far = farVectorFor(shape.width, shape.height);
        bright = {std::vector<SeedVector>(size_t(shape.width) * shape.height, far), shape.width,
                  shape.height};
        complementaryPair(bright, dark);
        ASSERT_TRUE(pairAgrees(dark, bright)) << shape.width << "x" << shape.height << " blank";
        for (int32_t i = 0; i < shape.fields; ++i) {
            const std::string kind = generateSized(i, shape.width, shape.height, random, bright);
            complementaryPair(bright, dark);
            ASSERT_TRUE(pairAgrees(dark, bright))
                << shape.width << "x" << shape.height << " field " << i << " (" << kind << ")";
        }
    }
}

// Two fields of one size whose contents are unrelated: either may have rows of seeds where the
// other has none, or both, or neither.
TEST(PropagateSeedsDifferential, PairAgreesOnUnrelatedFields) {
    std::mt19937 random(1225);
    SizedField first;
    SizedField second;
    for (const auto &shape : kPairShapes) {
        for (int32_t i = 0; i < shape.fields; ++i) {
            const std::string kindFirst =
                generateSized(i, shape.width, shape.height, random, first);
            const std::string kindSecond =
                generateSized(i + 1 + i % 3, shape.width, shape.height, random, second);
            for (int32_t y = 0; y < shape.height; y += 3) { // some rows all seeds in the first
                std::fill_n(first.cells.begin() + static_cast<std::ptrdiff_t>(y) * shape.width,
                            shape.width, kSeedVector);
            }
            ASSERT_TRUE(pairAgrees(first, second))
                << shape.width << "x" << shape.height << " field " << i << " (" << kindFirst << ", "
                << kindSecond << ")";
            ASSERT_TRUE(pairAgrees(second, first))
                << shape.width << "x" << shape.height << " field " << i << " (" << kindSecond
                << ", " << kindFirst << ")";
        }
    }
}

// The path of the programs that seed a FieldPair from an image's rows: each row of an 8-bit mask
// classified by seedPairRow into the pair's fields, packed or, past 10922 on a side, SeedVector,
// then both propagated together. The oracle seeds its fields cell by cell from the mask and
// propagates each with the procedure as written. Widths on either side of the sixteen pixels that
// the seeding classifies at a time, with rows that end in either class.
TEST(PropagateSeedsDifferential, PairSeededFromAMaskRowByRowAgrees) {
    const struct {
        int32_t width, height;
    } shapes[] = {{1, 3},  {15, 4},   {16, 5},  {17, 6},   {31, 3},    {32, 2},   {33, 7},
                  {47, 9}, {256, 40}, {257, 9}, {300, 17}, {10923, 2}, {2, 10923}};
    std::mt19937 random(20261226);
    for (const auto &shape : shapes) {
        for (int32_t i = 0; i < 4; ++i) {
            const std::size_t cells = static_cast<std::size_t>(shape.width) * shape.height;
            std::vector<uint8_t> mask(cells);
            std::bernoulli_distribution bright(i == 0 ? 0.5 : i == 1 ? 0.05 : i == 2 ? 0.95 : 0.0);
            for (uint8_t &m : mask) {
                m = bright(random) ? 255 : 0;
            }
            if (i == 3) { // the last column bright, the rest dark
                for (int32_t y = 0; y < shape.height; ++y) {
                    mask[static_cast<std::size_t>(y) * shape.width + shape.width - 1] = 1;
                }
            }
            FieldPair pair;
            ASSERT_TRUE(allocateFieldPair(shape.width, shape.height, pair));
            int64_t brightPixels = 0;
            for (int32_t y = 0; y < shape.height; ++y) {
                const uint8_t *row = mask.data() + static_cast<std::size_t>(y) * shape.width;
                brightPixels += seedPairRow(pair, y, [row](int32_t x) { return row[x] != 0; });
            }
            std::vector<std::byte> darkRows(propagationRowsSize(shape.width), std::byte{0x3C});
            std::vector<std::byte> brightRows(propagationRowsSize(shape.width), std::byte{0xE1});
            visitFields(pair, [&](auto dark, auto bright) {
                propagateSeedPair(dark, bright, darkRows.data(), brightRows.data());
            });

            const SeedVector far = farVectorFor(shape.width, shape.height);
            SizedField referenceDark = {std::vector<SeedVector>(cells), shape.width, shape.height};
            SizedField referenceBright = referenceDark;
            int64_t expectedBright = 0;
            for (std::size_t c = 0; c < cells; ++c) {
                const bool isBright = mask[c] != 0;
                referenceBright.cells[c] = isBright ? kSeedVector : far;
                referenceDark.cells[c] = isBright ? far : kSeedVector;
                expectedBright += isBright ? 1 : 0;
            }
            EXPECT_EQ(brightPixels, expectedBright) << shape.width << "x" << shape.height;
            propagateSeedsReference(viewOf(referenceDark));
            propagateSeedsReference(viewOf(referenceBright));
            for (std::size_t c = 0; c < cells; ++c) {
                const SeedVector dark = darkVectorAt(pair, c);
                const SeedVector brightVector = brightVectorAt(pair, c);
                ASSERT_TRUE(dark == referenceDark.cells[c] &&
                            brightVector == referenceBright.cells[c])
                    << shape.width << "x" << shape.height << " mask " << i << ", cell ("
                    << c % shape.width << ", " << c / shape.width << "): dark {" << dark.offsetX
                    << ", " << dark.offsetY << "}, bright {" << brightVector.offsetX << ", "
                    << brightVector.offsetY << "} instead of {" << referenceDark.cells[c].offsetX
                    << ", " << referenceDark.cells[c].offsetY << "}, {"
                    << referenceBright.cells[c].offsetX << ", " << referenceBright.cells[c].offsetY
                    << "}";
            }
        }
    }
}

// The caller lends the working rows and may reuse them: what they held before, garbage at
// first and then the previous field's rows, must not show in the result; the viewer's width,
// which runs with its length known ahead, stored both ways.
TEST(PropagateSeedsDifferential, ViewOfTheViewerFieldIgnoresWhatTheLentRowsHeld) {
    std::mt19937 random(7);
    std::vector<std::byte> rows(propagationRowsSize(kFieldSize), std::byte{0xA5});
    for (int i = 0; i < 24; ++i) {
        generate(i, random);
        SizedField reference = {std::vector<SeedVector>(seeded.begin(), seeded.end()), kFieldSize,
                                kFieldSize};
        PackedField packed = packedCopy(reference);
        SizedField cells = reference;
        propagateSeedsReference(viewOf(reference));
        propagateSeeds(viewOf(cells), rows.data());
        ASSERT_TRUE(sameCells("SeedVector", cells, reference)) << "field " << i;
        propagateSeeds(viewOf(packed), rows.data());
        ASSERT_TRUE(sameCells("packed", packed, reference)) << "field " << i;
    }
}

// How the first pass of a packed field is cut into ranges of rows, as a reader that seeds it
// from the top hands them on: the ends of the ranges after 0, the last being the height.
std::vector<int32_t> rangeEnds(const char *cut, int32_t height, std::mt19937 &random) {
    std::vector<int32_t> ends;
    const std::string how = cut;
    if (how == "every row") {
        for (int32_t end = 1; end <= height; ++end) {
            ends.push_back(end);
        }
    } else if (how == "first row, then the rest") {
        ends = {1, height};
    } else if (how == "all but the last row, then the last") {
        ends = {height - 1, height};
    } else if (how == "uneven strips") {
        for (int32_t end = 0; end < height;) {
            end = std::min(height, end + std::uniform_int_distribution<int32_t>(1, 40)(random));
            ends.push_back(end);
        }
    } else {
        ends = {height};
    }
    // An empty range (no new row since the last) is handed on too.
    ends.insert(ends.begin() + static_cast<std::ptrdiff_t>(ends.size() / 2), ends[ends.size() / 2]);
    return ends;
}

// Propagates a packed copy of the seeded field with its first pass cut into ranges, each
// range's rows seeded just before it and the rows below it still holding seeds where the field
// has none (a pass that read a row below its range would find them), then the second pass;
// names the first cell that differs from the procedure as written.
::testing::AssertionResult splitPassesAgree(const SizedField &seededField,
                                            const std::vector<int32_t> &ends) {
    SizedField referenceField = seededField;
    propagateSeedsReference(viewOf(referenceField));
    const PackedField seeded = packedCopy(seededField);
    PackedField packed = {std::vector<PackedVector>(seeded.cells.size(), PackedVector{0, 0}),
                          seeded.width, seeded.height};
    std::vector<std::byte> rows(propagationRowsSize(seeded.width), std::byte{0x3C});
    const auto width = static_cast<std::ptrdiff_t>(seeded.width);
    int32_t begin = 0;
    for (const int32_t end : ends) {
        std::copy(seeded.cells.begin() + begin * width, seeded.cells.begin() + end * width,
                  packed.cells.begin() + begin * width);
        propagateFirstPass(viewOf(packed), rows.data(), begin, end);
        begin = end;
    }
    propagateSecondPass(viewOf(packed), rows.data());
    return sameCells("split", packed, referenceField);
}

// Sizes on either side of the groups and blocks of cells, the viewer's width (its length known
// ahead), tall and wide, single rows and columns.
TEST(PropagateSeedsDifferential, FirstPassCutIntoRangesOfRowsAgrees) {
    const struct {
        int32_t width, height, fields;
    } shapes[] = {
        {1, 1, 4},    {1, 37, 8},    {37, 1, 8},     {3, 5, 8},     {9, 17, 8},
        {64, 65, 8},  {256, 256, 8}, {256, 31, 4},   {255, 257, 4}, {300, 200, 4},
        {1023, 3, 4}, {3, 1025, 4},  {2500, 170, 2},
    };
    const char *cuts[] = {"one range", "every row", "first row, then the rest",
                          "all but the last row, then the last", "uneven strips"};
    std::mt19937 random(20261226);
    SizedField field;
    for (const auto &shape : shapes) {
        for (int32_t i = 0; i < shape.fields; ++i) {
            const std::string kind = generateSized(i, shape.width, shape.height, random, field);
            for (const char *cut : cuts) {
                ASSERT_TRUE(splitPassesAgree(field, rangeEnds(cut, shape.height, random)))
                    << shape.width << "x" << shape.height << " field " << i << " (" << kind << "), "
                    << cut;
            }
        }
    }
}

} // namespace

} // namespace sdf
