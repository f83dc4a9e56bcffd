// The signed distances' three forms (one pixel at a time, SSE2, AVX2 where the processor has it)
// against the tests' own double-precision roots, bit for bit: squared lengths from exact planes
// up to the most an int32 holds, and packed vectors of either sign with the far ones, in rows
// whose lengths and starts put each pixel in every lane and in the tails, with the floats after
// the row left alone.
#include "signed_distance_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace sdf;

namespace {

// What every form must give, bit for bit: each root in double precision, their difference
// rounded once to a float.
float expectedDistance(int64_t toDark, int64_t toBright) {
    const double difference =
        std::sqrt(static_cast<double>(toDark)) - std::sqrt(static_cast<double>(toBright));
    return static_cast<float>(difference);
}

using PlaneRow = void (*)(const int32_t *, const int32_t *, int32_t, float *);
using PackedRow = void (*)(const PackedVector *, const PackedVector *, int32_t, float *);

struct Form {
    const char *name;
    PlaneRow planes;
    PackedRow packed;
    bool available;
};

std::vector<Form> forms() {
    std::vector<Form> all = {
        {"scalar", distanceRowScalar<int32_t>, distanceRowScalar<PackedVector>, true}};
#if defined(GREY_ROWS_X86)
    all.push_back({"SSE2", distanceRowSse2<int32_t>, distanceRowSse2<PackedVector>, true});
    all.push_back({"AVX2", distanceRowAvx2<int32_t>, distanceRowAvx2<PackedVector>,
                   static_cast<bool>(__builtin_cpu_supports("avx2"))});
#endif
    return all;
}

struct Span {
    std::size_t start;
    std::size_t end; // from the row's end
};

constexpr Span kSpans[] = {{0, 0}, {1, 0}, {3, 5}, {5, 2}, {7, 1}};

constexpr float kUntouched = -12345.0F;

bool sameBits(float a, float b) {
    uint32_t bitsA = 0;
    uint32_t bitsB = 0;
    std::memcpy(&bitsA, &a, sizeof a);
    std::memcpy(&bitsB, &b, sizeof b);
    return bitsA == bitsB;
}

template <typename Cell, typename Row>
void checkRow(const char *what, const Form &form, Row row, const std::vector<Cell> &dark,
              const std::vector<Cell> &bright, const std::vector<float> &expected) {
    for (const Span &span : kSpans) {
        if (span.start + span.end >= dark.size()) {
            continue;
        }
        const std::size_t width = dark.size() - span.start - span.end;
        std::vector<float> produced(width + 16, kUntouched);
        row(dark.data() + span.start, bright.data() + span.start, static_cast<int32_t>(width),
            produced.data());
        int wrong = 0;
        for (std::size_t x = 0; x < width && wrong < 3; ++x) {
            if (!sameBits(produced[x], expected[span.start + x])) {
                ++wrong;
                ADD_FAILURE() << form.name << ", " << what << ", span from " << span.start
                              << ", pixel " << span.start + x << ": " << produced[x]
                              << " instead of " << expected[span.start + x];
            }
        }
        for (std::size_t x = width; x < produced.size() && wrong < 3; ++x) {
            if (!sameBits(produced[x], kUntouched)) {
                ++wrong;
                ADD_FAILURE() << form.name << ", " << what << ": wrote float " << x
                              << " after a row of " << width;
            }
        }
    }
}

TEST(SignedDistanceRows, EveryFormGivesTheDoubleRootsDifferenceOfExactPlanes) {
    // Every length to 20000 on either side, then lengths spread up to INT32_MAX, where a
    // float of the length would round; and pixels whose two lengths are both set.
    std::vector<int32_t> dark;
    std::vector<int32_t> bright;
    std::vector<float> expected;
    const auto add = [&](int64_t toDark, int64_t toBright) {
        dark.push_back(static_cast<int32_t>(toDark));
        bright.push_back(static_cast<int32_t>(toBright));
        expected.push_back(expectedDistance(toDark, toBright));
    };
    for (int64_t n = 0; n <= 20000; ++n) {
        add(n, 0);
        add(0, n);
    }
    for (int64_t n = 20001; n <= INT32_MAX - 9973; n += n / 7 + 9973) {
        add(n, 0);
        add(0, n + 1);
        add(n, n / 3);
    }
    add(INT32_MAX, 0);
    add(0, INT32_MAX);
    add(INT32_MAX, INT32_MAX - 1);
    for (const Form &form : forms()) {
        if (form.available) {
            checkRow("exact planes", form, form.planes, dark, bright, expected);
        }
    }
}

TEST(SignedDistanceRows, EveryFormGivesTheDoubleRootsDifferenceOfPackedVectors) {
    std::vector<PackedVector> vectors;
    for (int32_t y = -60; y <= 60; ++y) {
        for (int32_t x = -60; x <= 60; ++x) {
            vectors.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y)});
        }
    }
    vectors.insert(vectors.end(), {{-32767, 1},
                                   {32767, -32767},
                                   {-32767, -32767},
                                   {-21845, 21844},
                                   {0, 32767},
                                   {12345, -23456}});
    std::vector<PackedVector> dark;
    std::vector<PackedVector> bright;
    std::vector<float> expected;
    for (std::size_t i = 0; i < vectors.size(); ++i) {
        const PackedVector v = vectors[i];
        const PackedVector w = vectors[(i * 7919) % vectors.size()];
        const bool darkPixel = i % 3 == 1;
        dark.push_back(darkPixel ? PackedVector{0, 0} : v);
        bright.push_back(darkPixel ? v : i % 3 == 2 ? w : PackedVector{0, 0});
        const auto squared = [](PackedVector u) {
            return int64_t{u.offsetX} * u.offsetX + int64_t{u.offsetY} * u.offsetY;
        };
        expected.push_back(expectedDistance(squared(dark.back()), squared(bright.back())));
    }
    for (const Form &form : forms()) {
        if (form.available) {
            checkRow("packed cells", form, form.packed, dark, bright, expected);
        }
    }
}

} // namespace
