// The signed distances of a row of cells, sqrt(dark) - sqrt(bright) rounded to a float, in the
// forms the processor may need: one pixel at a time, SSE2 (4 a step) and AVX2 (8 a step, built
// with a target attribute and called only where the processor reports AVX2). Every form takes the
// same steps in double precision (the squared lengths converted exactly, each root correctly
// rounded, one subtraction, one rounding to float), so all give the same bits.
#pragma once

#include "field_view.h"
#include "grey_level_rows.h"
#include "packed_field.h"

#include <cmath>
#include <cstdint>

namespace sdf {

/// distances[x] = sqrt(dark²) - sqrt(bright²) of cells dark[x] and bright[x] for x < width, one
/// pixel at a time. Any cell type.
template <typename Cell>
void distanceRowScalar(const Cell *dark, const Cell *bright, int32_t width, float *distances) {
    for (int32_t x = 0; x < width; ++x) {
        distances[x] =
            static_cast<float>(std::sqrt(static_cast<double>(squaredLengthOfCell(dark[x]))) -
                               std::sqrt(static_cast<double>(squaredLengthOfCell(bright[x]))));
    }
}

#if defined(GREY_ROWS_X86)

/// The differences of the roots of two lanes of squared lengths, as two floats in the low half.
inline __m128 distances2(__m128i toDark, __m128i toBright) {
    const __m128d difference =
        _mm_sub_pd(_mm_sqrt_pd(_mm_cvtepi32_pd(toDark)), _mm_sqrt_pd(_mm_cvtepi32_pd(toBright)));
    return _mm_cvtpd_ps(difference);
}

/// distanceRowScalar's distances 4 pixels a step in SSE2, the rest one at a time. Packed cells
/// or exact planes' int32 values.
template <typename Cell>
void distanceRowSse2(const Cell *dark, const Cell *bright, int32_t width, float *distances) {
    int32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i toDark = squaredLengths4(dark + x);
        const __m128i toBright = squaredLengths4(bright + x);
        const __m128 low = distances2(toDark, toBright);
        const __m128 high =
            distances2(_mm_unpackhi_epi64(toDark, toDark), _mm_unpackhi_epi64(toBright, toBright));
        _mm_storeu_ps(distances + x, _mm_movelh_ps(low, high));
    }
    distanceRowScalar(dark + x, bright + x, width - x, distances + x);
}

/// The differences of the roots of four lanes of squared lengths, as four floats.
__attribute__((target("avx2"))) inline __m128 distances4(__m128i toDark, __m128i toBright) {
    const __m256d difference = _mm256_sub_pd(_mm256_sqrt_pd(_mm256_cvtepi32_pd(toDark)),
                                             _mm256_sqrt_pd(_mm256_cvtepi32_pd(toBright)));
    return _mm256_cvtpd_ps(difference);
}

/// distanceRowScalar's distances 8 pixels a step in AVX2, then distanceRowSse2 for the rest;
/// only where the processor reports AVX2.
template <typename Cell>
__attribute__((target("avx2"))) void distanceRowAvx2(const Cell *dark, const Cell *bright,
                                                     int32_t width, float *distances) {
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i toDark = squaredLengths8(dark + x);
        const __m256i toBright = squaredLengths8(bright + x);
        const __m128 low =
            distances4(_mm256_castsi256_si128(toDark), _mm256_castsi256_si128(toBright));
        const __m128 high =
            distances4(_mm256_extracti128_si256(toDark, 1), _mm256_extracti128_si256(toBright, 1));
        _mm256_storeu_ps(distances + x, _mm256_set_m128(high, low));
    }
    distanceRowSse2(dark + x, bright + x, width - x, distances + x);
}

#endif

} // namespace sdf
