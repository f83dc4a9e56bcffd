// The grey image's levels for a row of cells, in the forms the processor may need: one pixel at a
// time from the table, SSE2 (16 pixels a step) and AVX2 (32 a step, built with a target attribute
// and called only where the processor reports AVX2). The vector forms need no table and no branch:
// each lane takes the squared length of its side (bright's where the squared distance to dark is
// 0, as greyLevelOf), limits it to saturatedFrom, takes the truncated square root in single
// precision and forms 128 ± scale x root, limited to 0..255 by saturating packs. The root is exact:
// a length n below saturatedFrom <= 128² is exact in a float, and with k² <= n < (k + 1)², sqrt(n)
// is at least 1/258 below k + 1, far more than a float's spacing there (2^-16), so the correctly
// rounded root truncates to k; at saturatedFrom = k² it is k itself, which saturates both sides.
#pragma once

#include "centre_rows.h"
#include "field_view.h"
#include "packed_field.h"

#include <algorithm>
#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64)
#define GREY_ROWS_X86 1
#include <immintrin.h>
#endif

namespace sdf {

/// The squared length a cell stands for: offsetX² + offsetY² of a vector, an exact plane's value.
inline int64_t squaredLengthOfCell(PackedVector v) {
    return squaredLength64(v);
}
inline int64_t squaredLengthOfCell(SeedVector v) {
    return squaredLength64(v);
}
inline int64_t squaredLengthOfCell(int32_t squared) {
    return squared;
}

/// row[x] = greyLevelOf(levels, dark, bright) of cells dark[x] and bright[x] for x < width, one
/// pixel at a time: both sides' levels from the table, the pixel's chosen by a mask rather than a
/// branch, which noise would mispredict half the time. Any cell type.
template <typename Cell>
void greyRowScalar(const Cell *dark, const Cell *bright, int32_t width, const GreyLevels &levels,
                   uint8_t *row) {
    for (int32_t x = 0; x < width; ++x) {
        const int64_t toDark = squaredLengthOfCell(dark[x]);
        const int64_t toBright = squaredLengthOfCell(bright[x]);
        const auto darkPixel = static_cast<uint8_t>(-static_cast<int32_t>(toDark == 0));
        const uint8_t atDark = levels.atDark[std::min(toBright, levels.saturatedFrom)];
        const uint8_t atBright = levels.atBright[std::min(toDark, levels.saturatedFrom)];
        row[x] = static_cast<uint8_t>((atDark & darkPixel) | (atBright & ~darkPixel));
    }
}

#if defined(GREY_ROWS_X86)

/// The squared lengths of four cells: one pmaddwd of a packed cell's two offsets with themselves
/// (at most 2 x 32767², within an int32), or four values of an exact plane.
inline __m128i squaredLengths4(const PackedVector *cells) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cells));
    return _mm_madd_epi16(v, v);
}
inline __m128i squaredLengths4(const int32_t *squares) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(squares));
}

/// The squared lengths of four 64-bit cells with each offset first limited to ±32767, so that
/// they fit a pmaddwd: an offset beyond makes the length at least 32767², far past any
/// saturatedFrom, as the true one is, and no length becomes 0 that was not.
inline __m128i squaredLengths4(const SeedVector *cells) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cells));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cells + 2));
    const __m128i v = _mm_max_epi16(_mm_packs_epi32(low, high), _mm_set1_epi16(-32767));
    return _mm_madd_epi16(v, v);
}

/// trunc(sqrt(min(n, saturatedFrom))) of each lane's side, and in darkPixel the lanes whose
/// squared distance to dark is 0 (all ones), whose n is then the distance to bright.
inline __m128i greyRoots4(__m128i toDark, __m128i toBright, __m128 saturated, __m128i &darkPixel) {
    darkPixel = _mm_cmpeq_epi32(toDark, _mm_setzero_si128());
    const __m128i length =
        _mm_or_si128(_mm_and_si128(darkPixel, toBright), _mm_andnot_si128(darkPixel, toDark));
    return _mm_cvttps_epi32(_mm_sqrt_ps(_mm_min_ps(_mm_cvtepi32_ps(length), saturated)));
}

/// 128 + scale x root at bright pixels, 128 - scale x root at dark ones, in 16-bit lanes: the
/// root at most ceil(128 / scale), so the step stays below 128 + scale.
inline __m128i greyLevels8(__m128i roots, __m128i darkPixel, __m128i scale) {
    const __m128i step = _mm_mullo_epi16(roots, scale);
    const __m128i signedStep = _mm_sub_epi16(_mm_xor_si128(step, darkPixel), darkPixel);
    return _mm_add_epi16(signedStep, _mm_set1_epi16(128));
}

/// greyRowScalar's levels 16 pixels a step in SSE2, the rest one at a time. Packed or 64-bit
/// cells, or exact planes' int32 values.
template <typename Cell>
void greyRowSse2(const Cell *dark, const Cell *bright, int32_t width, const GreyLevels &levels,
                 uint8_t *row) {
    const __m128 saturated = _mm_set1_ps(static_cast<float>(levels.saturatedFrom));
    const __m128i scale = _mm_set1_epi16(static_cast<int16_t>(levels.scale));
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i roots[4];
        __m128i darkPixel[4];
        for (int g = 0; g < 4; ++g) {
            roots[g] = greyRoots4(squaredLengths4(dark + x + 4 * g),
                                  squaredLengths4(bright + x + 4 * g), saturated, darkPixel[g]);
        }
        const __m128i low = greyLevels8(_mm_packs_epi32(roots[0], roots[1]),
                                        _mm_packs_epi32(darkPixel[0], darkPixel[1]), scale);
        const __m128i high = greyLevels8(_mm_packs_epi32(roots[2], roots[3]),
                                         _mm_packs_epi32(darkPixel[2], darkPixel[3]), scale);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(row + x), _mm_packus_epi16(low, high));
    }
    greyRowScalar(dark + x, bright + x, width - x, levels, row + x);
}

/// The AVX2 forms of squaredLengths4, greyRoots4 and greyLevels8, eight and sixteen lanes.
__attribute__((target("avx2"))) inline __m256i squaredLengths8(const PackedVector *cells) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(cells));
    return _mm256_madd_epi16(v, v);
}
__attribute__((target("avx2"))) inline __m256i squaredLengths8(const int32_t *squares) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(squares));
}
__attribute__((target("avx2"))) inline __m256i squaredLengths8(const SeedVector *cells) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(cells));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(cells + 4));
    // The pack works within each 128-bit half: cells 0 1 4 5 | 2 3 6 7, put back in order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(low, high), 0xD8);
    const __m256i v = _mm256_max_epi16(packed, _mm256_set1_epi16(-32767));
    return _mm256_madd_epi16(v, v);
}

__attribute__((target("avx2"))) inline __m256i greyRoots8(__m256i toDark, __m256i toBright,
                                                          __m256 saturated, __m256i &darkPixel) {
    darkPixel = _mm256_cmpeq_epi32(toDark, _mm256_setzero_si256());
    const __m256i length = _mm256_blendv_epi8(toDark, toBright, darkPixel);
    return _mm256_cvttps_epi32(
        _mm256_sqrt_ps(_mm256_min_ps(_mm256_cvtepi32_ps(length), saturated)));
}

__attribute__((target("avx2"))) inline __m256i greyLevels16(__m256i roots, __m256i darkPixel,
                                                            __m256i scale) {
    const __m256i step = _mm256_mullo_epi16(roots, scale);
    const __m256i signedStep = _mm256_sub_epi16(_mm256_xor_si256(step, darkPixel), darkPixel);
    return _mm256_add_epi16(signedStep, _mm256_set1_epi16(128));
}

/// greyRowScalar's levels 32 pixels a step in AVX2, then greyRowSse2 for the rest; only where
/// the processor reports AVX2. The packs work within each 128-bit half, so the 32 levels come
/// out as eight groups of four in the order 0 2 4 6 1 3 5 7, put back by one permute.
template <typename Cell>
__attribute__((target("avx2"))) void greyRowAvx2(const Cell *dark, const Cell *bright,
                                                 int32_t width, const GreyLevels &levels,
                                                 uint8_t *row) {
    const __m256 saturated = _mm256_set1_ps(static_cast<float>(levels.saturatedFrom));
    const __m256i scale = _mm256_set1_epi16(static_cast<int16_t>(levels.scale));
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int32_t x = 0;
    for (; x + 32 <= width; x += 32) {
        __m256i roots[4];
        __m256i darkPixel[4];
        for (int g = 0; g < 4; ++g) {
            roots[g] = greyRoots8(squaredLengths8(dark + x + 8 * g),
                                  squaredLengths8(bright + x + 8 * g), saturated, darkPixel[g]);
        }
        const __m256i low = greyLevels16(_mm256_packs_epi32(roots[0], roots[1]),
                                         _mm256_packs_epi32(darkPixel[0], darkPixel[1]), scale);
        const __m256i high = greyLevels16(_mm256_packs_epi32(roots[2], roots[3]),
                                          _mm256_packs_epi32(darkPixel[2], darkPixel[3]), scale);
        const __m256i levels32 = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(low, high), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(row + x), levels32);
    }
    greyRowSse2(dark + x, bright + x, width - x, levels, row + x);
}

#endif

} // namespace sdf
