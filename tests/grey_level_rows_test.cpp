// The grey rows' three forms (one pixel at a time from the table, SSE2, AVX2 where the processor
// has it) against integer arithmetic: every squared length up to the saturation point at every
// scale, from exact planes, and every vector of a square of offsets with the far ones, packed
// and in 64-bit cells, in rows whose lengths and starts put each pixel in every lane and in the
// tails, with the bytes after the row left alone.
#include "centre_rows.h"
#include "grey_level_rows.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

using namespace sdf;

namespace {

// The integer square root, by bisection on exact products.
int64_t integerRoot(int64_t n) {
    int64_t low = 0;
    int64_t high = 3037000499; // floor(sqrt(2^63 - 1))
    while (low < high) {
        const int64_t middle = low + (high - low + 1) / 2;
        if (middle * middle <= n) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return low;
}

// 128 + scale x (trunc(sqrt(toDark)) - trunc(sqrt(toBright))), limited to 0..255.
uint8_t expectedLevel(int64_t toDark, int64_t toBright, int32_t scale) {
    const int64_t level = 128 + scale * (integerRoot(toDark) - integerRoot(toBright));
    return static_cast<uint8_t>(level < 0 ? 0 : level > 255 ? 255 : level);
}

using PlaneRow = void (*)(const int32_t *, const int32_t *, int32_t, const GreyLevels &, uint8_t *);
using PackedRow = void (*)(const PackedVector *, const PackedVector *, int32_t, const GreyLevels &,
                           uint8_t *);
using WideRow = void (*)(const SeedVector *, const SeedVector *, int32_t, const GreyLevels &,
                         uint8_t *);

struct Form {
    const char *name;
    PlaneRow planes;
    PackedRow packed;
    WideRow wide;
    bool available;
};

std::vector<Form> forms() {
    std::vector<Form> all = {{"scalar", greyRowScalar<int32_t>, greyRowScalar<PackedVector>,
                              greyRowScalar<SeedVector>, true}};
#if defined(GREY_ROWS_X86)
    all.push_back(
        {"SSE2", greyRowSse2<int32_t>, greyRowSse2<PackedVector>, greyRowSse2<SeedVector>, true});
    all.push_back({"AVX2", greyRowAvx2<int32_t>, greyRowAvx2<PackedVector>, greyRowAvx2<SeedVector>,
                   static_cast<bool>(__builtin_cpu_supports("avx2"))});
#endif
    return all;
}

// The spans of a row each form is run on: the whole row, and from later starts to earlier
// ends, so that every pixel meets both the vector steps and the one-pixel tail.
struct Span {
    std::size_t start;
    std::size_t end; // from the row's end
};

constexpr Span kSpans[] = {{0, 0}, {1, 0}, {7, 3}, {17, 31}, {31, 1}};

constexpr uint8_t kUntouched = 0xA5;

// Runs row over every span of cells dark and bright, each into a fresh buffer with room after
// it, and compares with expected; reports at most a few pixels.
template <typename Cell, typename Row>
void checkRow(const char *what, const Form &form, Row row, const std::vector<Cell> &dark,
              const std::vector<Cell> &bright, const std::vector<uint8_t> &expected,
              const GreyLevels &levels, int32_t scale) {
    for (const Span &span : kSpans) {
        if (span.start + span.end >= dark.size()) {
            continue;
        }
        const std::size_t width = dark.size() - span.start - span.end;
        std::vector<uint8_t> produced(width + 64, kUntouched);
        row(dark.data() + span.start, bright.data() + span.start, static_cast<int32_t>(width),
            levels, produced.data());
        int wrong = 0;
        for (std::size_t x = 0; x < width && wrong < 3; ++x) {
            if (produced[x] != expected[span.start + x]) {
                ++wrong;
                ADD_FAILURE() << form.name << ", " << what << ", scale " << scale << ", span from "
                              << span.start << ", pixel " << span.start + x << ": "
                              << int{produced[x]} << " instead of "
                              << int{expected[span.start + x]};
            }
        }
        for (std::size_t x = width; x < produced.size() && wrong < 3; ++x) {
            if (produced[x] != kUntouched) {
                ++wrong;
                ADD_FAILURE() << form.name << ", " << what << ": wrote byte " << x
                              << " after a row of " << width;
            }
        }
    }
}

// Cells of two fields from a list of vectors: every third pixel dark, its vector in the bright
// field and the seed {0, 0} in its own, the others the other way round; with each pixel's squared
// distances to either side.
template <typename Cell> struct SidedCells {
    std::vector<Cell> dark;
    std::vector<Cell> bright;
    std::vector<int64_t> toDark;
    std::vector<int64_t> toBright;
};

template <typename Cell> SidedCells<Cell> sidedCells(const std::vector<Cell> &vectors) {
    SidedCells<Cell> cells;
    for (std::size_t i = 0; i < vectors.size(); ++i) {
        const Cell v = vectors[i];
        const int64_t squared = int64_t{v.offsetX} * v.offsetX + int64_t{v.offsetY} * v.offsetY;
        const bool darkPixel = i % 3 == 1;
        cells.dark.push_back(darkPixel ? Cell{0, 0} : v);
        cells.bright.push_back(darkPixel ? v : Cell{0, 0});
        cells.toDark.push_back(darkPixel ? 0 : squared);
        cells.toBright.push_back(darkPixel ? squared : 0);
    }
    return cells;
}

// Every available form's row of the given kind over cells, at each scale, against each pixel's
// integer level from its squared distances.
template <typename Cell, typename Row>
void checkEveryForm(const char *what, Row Form::*kind, const SidedCells<Cell> &cells,
                    std::initializer_list<int32_t> scales) {
    for (const int32_t scale : scales) {
        GreyLevels levels;
        fillGreyLevels(scale, levels);
        std::vector<uint8_t> expected;
        for (std::size_t i = 0; i < cells.dark.size(); ++i) {
            expected.push_back(expectedLevel(cells.toDark[i], cells.toBright[i], scale));
        }
        for (const Form &form : forms()) {
            if (form.available) {
                checkRow(what, form, form.*kind, cells.dark, cells.bright, expected, levels, scale);
            }
        }
    }
}

TEST(GreyLevelRows, EveryFormGivesTheIntegerLevelOfEverySquaredLengthUpToSaturation) {
    for (int32_t scale = 1; scale <= 255; ++scale) {
        GreyLevels levels;
        fillGreyLevels(scale, levels);
        const int64_t limited = (128 + scale - 1) / scale; // the first distance limited both ways
        const int64_t saturatedFrom = limited * limited;
        std::vector<int64_t> lengths;
        for (int64_t n = 0; n <= saturatedFrom + 2; ++n) {
            lengths.push_back(n);
        }
        lengths.insert(lengths.end(), {16384, 16385, 1 << 24, (1 << 24) + 1, int64_t{INT32_MAX}});
        // Bright and dark pixels alternate, one length a pair, so that each lane sees both.
        std::vector<int32_t> dark;
        std::vector<int32_t> bright;
        std::vector<uint8_t> expected;
        for (const int64_t n : lengths) {
            for (const bool darkPixel : {false, true}) {
                const int64_t toDark = darkPixel ? 0 : n;
                const int64_t toBright = darkPixel ? n : 0;
                dark.push_back(static_cast<int32_t>(toDark));
                bright.push_back(static_cast<int32_t>(toBright));
                expected.push_back(expectedLevel(toDark, toBright, scale));
            }
        }
        for (const Form &form : forms()) {
            if (form.available) {
                checkRow("exact planes", form, form.planes, dark, bright, expected, levels, scale);
            }
        }
        if (HasFailure()) {
            return;
        }
    }
}

TEST(GreyLevelRows, EveryFormGivesTheIntegerLevelOfPackedVectorsOfEitherSign) {
    std::vector<PackedVector> vectors;
    for (int32_t y = -131; y <= 131; ++y) {
        for (int32_t x = -131; x <= 131; ++x) {
            vectors.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y)});
        }
    }
    vectors.insert(vectors.end(), {{-32767, 1},
                                   {32767, -32767},
                                   {-32767, -32767},
                                   {-21845, 21844},
                                   {0, 32767},
                                   {181, 0},
                                   {0, -182}});
    // The seed vector {0, 0} on the pixel's own side, the vector on the other.
    checkEveryForm("packed cells", &Form::packed, sidedCells(vectors),
                   {1, 2, 3, 5, 7, 42, 43, 64, 127, 128, 129, 200, 255});
}

// The 64-bit cells of fields beyond 10922 a side: offsets past ±32767 (limited before they are
// squared in the vector forms) and up to the largest, with the exact ones below around them.
TEST(GreyLevelRows, EveryFormGivesTheIntegerLevelOf64BitCells) {
    std::vector<SeedVector> vectors;
    for (int32_t y = -40; y <= 40; ++y) {
        for (int32_t x = -131; x <= 131; ++x) {
            vectors.push_back({x, y});
        }
    }
    for (const int32_t big :
         {32766, 32767, 32768, 32769, 46340, 46341, 65535, 65536, 1000000, INT32_MAX / 2}) {
        for (const int32_t small : {0, 1, -1, 127}) {
            vectors.insert(vectors.end(),
                           {{big, small}, {-big, small}, {small, big}, {small, -big}});
        }
        vectors.push_back({big, -big});
        vectors.push_back({-big, -big});
    }
    vectors.push_back({-32768, 0});
    vectors.push_back({0, -32768});
    vectors.push_back({-32768, -32768});
    checkEveryForm("64-bit cells", &Form::wide, sidedCells(vectors), {1, 2, 3, 7, 64, 128, 255});
}

} // namespace
