// The pieces of the edge pixels (edge_piece.h) from the coverage, a row at a time, as both forms
// place them. Everything here has internal linkage, since the file that builds the AVX2 form
// includes it compiled for AVX2 (where the pieces are placed eight at a time rather than four):
// no function built for AVX2 may be shared with the rest. Both forms do the same operations lane
// by lane, so their pieces are the same bits.
#pragma once

#include "coverage_distance.h"
#include "coverage_rows.h"
#include "edge_piece.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) && !defined(FIELD_SCALAR)
#include <emmintrin.h>
#endif

namespace sdf {
namespace {

// The distance from a pixel's centre to the line along its unit normal that leaves the fraction
// a of the pixel on the normal's side (the area of a unit square cut by a line). Symmetric in
// the signs and the order of the normal's components, so it is worked out for gx >= gy >= 0.
inline float lineOffset(float normalX, float normalY, float a) {
    float gx = std::fabs(normalX);
    float gy = std::fabs(normalY);
    if (gx < gy) {
        std::swap(gx, gy);
    }
    if (gy <= 1e-6F) {
        return kHalf - a;
    }
    const float corner = kHalf * gy / gx;
    if (a < corner) {
        return kHalf * (gx + gy) - std::sqrt(2.0F * gx * gy * a);
    }
    if (a <= 1.0F - corner) {
        return (kHalf - a) * gx;
    }
    return -kHalf * (gx + gy) + std::sqrt(2.0F * gx * gy * (1.0F - a));
}

// The segment of the line n.(p - centre) = offset inside the pixel: from the foot of the
// perpendicular, the span of the tangent (-ny, nx) within |x| <= 1/2 and |y| <= 1/2.
inline EdgePiece clippedPiece(float nx, float ny, float offset) {
    const float footX = offset * nx;
    const float footY = offset * ny;
    const float tangentX = -ny;
    const float tangentY = nx;
    float low = -1.0F;
    float high = 1.0F;
    const auto clip = [&low, &high](float foot, float tangent) {
        if (std::fabs(tangent) > 1e-6F) {
            const float inverse = 1.0F / tangent;
            const float a = (-kHalf - foot) * inverse;
            const float b = (kHalf - foot) * inverse;
            low = std::max(low, std::min(a, b));
            high = std::min(high, std::max(a, b));
        }
    };
    clip(footX, tangentX);
    clip(footY, tangentY);
    high = std::max(low, high);
    const float middle = kHalf * (low + high);
    return packPiece({footX + middle * tangentX, footY + middle * tangentY, tangentX, tangentY,
                      kHalf * (high - low)});
}

// The gradient (gx, gy) of the 3x3 coverage around an edge pixel, at(dx, dy) in 0..255.
struct Gradient {
    float gx;
    float gy;
};

template <typename At> Gradient gradientOf(At at) {
    constexpr float kRoot2 = 1.41421356F;
    return {static_cast<float>(at(1, -1) + at(1, 1) - at(-1, -1) - at(-1, 1)) +
                kRoot2 * static_cast<float>(at(1, 0) - at(-1, 0)),
            static_cast<float>(at(-1, 1) + at(1, 1) - at(-1, -1) - at(1, -1)) +
                kRoot2 * static_cast<float>(at(0, 1) - at(0, -1))};
}

// The piece of an edge pixel from the gradient of the coverage around it and its own coverage
// in 0..1.
inline EdgePiece pieceOfGradient(Gradient g, float a) {
    const float gx = g.gx;
    const float gy = g.gy;
    const float squared = gx * gx + gy * gy;
    if (squared <= 1e-6F) {
        // A lone edge pixel has no direction; its piece is taken straight across the pixel.
        return clippedPiece(1.0F, 0.0F, kHalf - a);
    }
    const float inverse = 1.0F / std::sqrt(squared);
    const float nx = gx * inverse;
    const float ny = gy * inverse;
    return clippedPiece(nx, ny, lineOffset(nx, ny, a));
}

#if defined(__SSE2__) && !defined(FIELD_SCALAR)
// The vector operations of piecesOfLanes, by the vector's width: four lanes in SSE2, eight in
// AVX2 (in the file built for it), each the same operation lane by lane.
template <typename V> V splat(float value);
template <> inline __m128 splat<__m128>(float value) {
    return _mm_set1_ps(value);
}
inline __m128 add(__m128 a, __m128 b) {
    return _mm_add_ps(a, b);
}
inline __m128 sub(__m128 a, __m128 b) {
    return _mm_sub_ps(a, b);
}
inline __m128 mul(__m128 a, __m128 b) {
    return _mm_mul_ps(a, b);
}
inline __m128 divide(__m128 a, __m128 b) {
    return _mm_div_ps(a, b);
}
inline __m128 root(__m128 a) {
    return _mm_sqrt_ps(a);
}
inline __m128 lower(__m128 a, __m128 b) {
    return _mm_min_ps(a, b);
}
inline __m128 higher(__m128 a, __m128 b) {
    return _mm_max_ps(a, b);
}
inline __m128 maskAnd(__m128 a, __m128 b) {
    return _mm_and_ps(a, b);
}
inline __m128 maskAndNot(__m128 a, __m128 b) {
    return _mm_andnot_ps(a, b);
}
inline __m128 maskOr(__m128 a, __m128 b) {
    return _mm_or_ps(a, b);
}
inline __m128 maskXor(__m128 a, __m128 b) {
    return _mm_xor_ps(a, b);
}
inline __m128 lessOrEqual(__m128 a, __m128 b) {
    return _mm_cmple_ps(a, b);
}
inline __m128 less(__m128 a, __m128 b) {
    return _mm_cmplt_ps(a, b);
}
inline __m128 greater(__m128 a, __m128 b) {
    return _mm_cmpgt_ps(a, b);
}
template <typename V> V loadLanes(const float *from);
template <> inline __m128 loadLanes<__m128>(const float *from) {
    return _mm_loadu_ps(from);
}
// Each lane's level, rounded to the nearest (a tie to the even one), widened to 64 bits and
// shifted into the lanes' packed pieces (lanes 0 and 1 in packed[0], 2 and 3 in packed[1]).
inline void packLevels(__m128 level, int shift, __m128i (&packed)[2]) {
    const __m128i levels = _mm_cvtps_epi32(level);
    const __m128i count = _mm_cvtsi32_si128(shift);
    const __m128i zero = _mm_setzero_si128();
    packed[0] = _mm_or_si128(packed[0], _mm_sll_epi64(_mm_unpacklo_epi32(levels, zero), count));
    packed[1] = _mm_or_si128(packed[1], _mm_sll_epi64(_mm_unpackhi_epi32(levels, zero), count));
}
inline void storePacked(const __m128i (&packed)[2], uint64_t *to) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to), packed[0]);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 2), packed[1]);
}
inline __m128i noPacked(__m128 /*lanes*/) {
    return _mm_setzero_si128();
}

#if defined(COVERAGE_AVX2)
template <> inline __m256 splat<__m256>(float value) {
    return _mm256_set1_ps(value);
}
inline __m256 add(__m256 a, __m256 b) {
    return _mm256_add_ps(a, b);
}
inline __m256 sub(__m256 a, __m256 b) {
    return _mm256_sub_ps(a, b);
}
inline __m256 mul(__m256 a, __m256 b) {
    return _mm256_mul_ps(a, b);
}
inline __m256 divide(__m256 a, __m256 b) {
    return _mm256_div_ps(a, b);
}
inline __m256 root(__m256 a) {
    return _mm256_sqrt_ps(a);
}
inline __m256 lower(__m256 a, __m256 b) {
    return _mm256_min_ps(a, b);
}
inline __m256 higher(__m256 a, __m256 b) {
    return _mm256_max_ps(a, b);
}
inline __m256 maskAnd(__m256 a, __m256 b) {
    return _mm256_and_ps(a, b);
}
inline __m256 maskAndNot(__m256 a, __m256 b) {
    return _mm256_andnot_ps(a, b);
}
inline __m256 maskOr(__m256 a, __m256 b) {
    return _mm256_or_ps(a, b);
}
inline __m256 maskXor(__m256 a, __m256 b) {
    return _mm256_xor_ps(a, b);
}
// The ordered, signalling comparisons that cmpleps, cmpltps and cmpgtps are.
inline __m256 lessOrEqual(__m256 a, __m256 b) {
    return _mm256_cmp_ps(a, b, _CMP_LE_OS);
}
inline __m256 less(__m256 a, __m256 b) {
    return _mm256_cmp_ps(a, b, _CMP_LT_OS);
}
inline __m256 greater(__m256 a, __m256 b) {
    return _mm256_cmp_ps(a, b, _CMP_GT_OS);
}
template <> inline __m256 loadLanes<__m256>(const float *from) {
    return _mm256_loadu_ps(from);
}
// Lanes 0 to 3 in packed[0], 4 to 7 in packed[1].
inline void packLevels(__m256 level, int shift, __m256i (&packed)[2]) {
    const __m256i levels = _mm256_cvtps_epi32(level);
    const __m128i count = _mm_cvtsi32_si128(shift);
    packed[0] = _mm256_or_si256(
        packed[0], _mm256_sll_epi64(_mm256_cvtepu32_epi64(_mm256_castsi256_si128(levels)), count));
    packed[1] = _mm256_or_si256(
        packed[1],
        _mm256_sll_epi64(_mm256_cvtepu32_epi64(_mm256_extracti128_si256(levels, 1)), count));
}
inline void storePacked(const __m256i (&packed)[2], uint64_t *to) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(to), packed[0]);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + 4), packed[1]);
}
inline __m256i noPacked(__m256 /*lanes*/) {
    return _mm256_setzero_si256();
}
#endif

// The pieces of a vector's lanes of edge pixels from their gradients and coverages:
// pieceOfGradient's operations in the same order lane by lane, each branch taken in every lane
// and the lane's own chosen, so the pieces are the same bits. min and max keep their operands'
// order as std::min and std::max take them: minps(b, a) is b < a ? b : a, maxps(b, a) is
// a < b ? b : a.
template <typename V>
void piecesOfLanes(const float *gx, const float *gy, const float *a, EdgePiece *pieces) {
    const V half = splat<V>(kHalf);
    const V one = splat<V>(1.0F);
    const V zero = splat<V>(0.0F);
    const V tiny = splat<V>(1e-6F);
    const V sign = splat<V>(-0.0F);
    const auto select = [](V mask, V yes, V no) {
        return maskOr(maskAnd(mask, yes), maskAndNot(mask, no));
    };
    const V coverage = loadLanes<V>(a);
    const V x = loadLanes<V>(gx);
    const V y = loadLanes<V>(gy);
    // The normal, or (1, 0) for a lone pixel, whose offset below is then kHalf - a as well.
    const V squared = add(mul(x, x), mul(y, y));
    const V lone = lessOrEqual(squared, tiny);
    const V inverse = divide(one, root(squared));
    const V nx = select(lone, one, mul(x, inverse));
    const V ny = select(lone, zero, mul(y, inverse));
    // lineOffset.
    const V ax = maskAndNot(sign, nx);
    const V ay = maskAndNot(sign, ny);
    const V swap = less(ax, ay);
    const V big = select(swap, ay, ax);
    const V small = select(swap, ax, ay);
    const V corner = divide(mul(half, small), big);
    const V both = add(big, small);
    const V twice = mul(mul(splat<V>(2.0F), big), small);
    const V low = sub(mul(half, both), root(mul(twice, coverage)));
    const V middle = mul(sub(half, coverage), big);
    const V high = add(mul(splat<V>(-kHalf), both), root(mul(twice, sub(one, coverage))));
    V offset = select(lessOrEqual(coverage, sub(one, corner)), middle, high);
    offset = select(less(coverage, corner), low, offset);
    offset = select(lessOrEqual(small, tiny), sub(half, coverage), offset);
    // clippedPiece.
    const V footX = mul(offset, nx);
    const V footY = mul(offset, ny);
    const V tangentX = maskXor(ny, sign);
    const V tangentY = nx;
    V from = splat<V>(-1.0F);
    V to = one;
    const auto clip = [&](V foot, V tangent) {
        const V active = greater(maskAndNot(sign, tangent), tiny);
        const V inverseTangent = divide(one, tangent);
        const V first = mul(sub(splat<V>(-kHalf), foot), inverseTangent);
        const V second = mul(sub(half, foot), inverseTangent);
        from = select(active, higher(lower(second, first), from), from);
        to = select(active, lower(higher(second, first), to), to);
    };
    clip(footX, tangentX);
    clip(footY, tangentY);
    to = higher(to, from);
    const V along = mul(half, add(from, to));
    const V values[5] = {add(footX, mul(along, tangentX)), add(footY, mul(along, tangentY)),
                         tangentX, tangentY, mul(half, sub(to, from))};
    // packPieceField: the level clamped to 0..steps, rounded to the nearest (a tie to the even
    // one, as lrint in the default rounding).
    constexpr PieceField kFields[5] = {kPieceMiddleX, kPieceMiddleY, kPieceDirectionX,
                                       kPieceDirectionY, kPieceHalf};
    decltype(noPacked(V{})) packed[2] = {noPacked(V{}), noPacked(V{})};
    for (int32_t f = 0; f < 5; ++f) {
        const PieceField field = kFields[f];
        const auto steps = static_cast<float>(field.steps);
        const V scaled =
            mul(sub(values[f], splat<V>(field.low)), splat<V>(steps / (field.high - field.low)));
        packLevels(lower(higher(scaled, zero), splat<V>(steps)), field.shift, packed);
    }
    static_assert(sizeof(EdgePiece) == sizeof(uint64_t));
    storePacked(packed, reinterpret_cast<uint64_t *>(pieces));
}
#endif

// The edge pixels placed at a time: a vector's lanes.
#if defined(COVERAGE_AVX2)
constexpr int32_t kPieceLanes = 8;
using PieceVector = __m256;
#else
constexpr int32_t kPieceLanes = 4;
#if defined(__SSE2__) && !defined(FIELD_SCALAR)
using PieceVector = __m128;
#endif
#endif

// The edge pixels of a row waiting for their pieces: gradient, coverage and column, with room
// for a vector's lanes beyond the lanes placed at a time.
struct PendingPieces {
    float gx[2 * kPieceLanes];
    float gy[2 * kPieceLanes];
    float a[2 * kPieceLanes];
    int32_t column[2 * kPieceLanes];
    int32_t count;
};

// The pieces of the first pending edge pixels of the row at rowStart, at most a vector's lanes,
// into pieces, a vector's lanes at a time; the rest move to the front.
void placePending(PendingPieces &pending, EdgePiece *pieces, std::size_t rowStart) {
    const int32_t count = std::min(pending.count, kPieceLanes);
    EdgePiece placed[kPieceLanes];
#if defined(__SSE2__) && !defined(FIELD_SCALAR)
    // A lone pixel's gradient in the lanes not used.
    for (int32_t k = count; k < kPieceLanes; ++k) {
        pending.gx[k] = 0.0F;
        pending.gy[k] = 0.0F;
        pending.a[k] = kHalf;
    }
    piecesOfLanes<PieceVector>(pending.gx, pending.gy, pending.a, placed);
#else
    for (int32_t k = 0; k < count; ++k) {
        placed[k] = pieceOfGradient({pending.gx[k], pending.gy[k]}, pending.a[k]);
    }
#endif
    for (int32_t k = 0; k < count; ++k) {
        pieces[rowStart + static_cast<std::size_t>(pending.column[k])] = placed[k];
    }
    pending.count -= count;
    if (pending.count > 0) {
        // count is kPieceLanes here: the next lanes, whatever they hold, move as a whole.
        for (int32_t k = 0; k < kPieceLanes; ++k) {
            pending.gx[k] = pending.gx[kPieceLanes + k];
            pending.gy[k] = pending.gy[kPieceLanes + k];
            pending.a[k] = pending.a[kPieceLanes + k];
            pending.column[k] = pending.column[kPieceLanes + k];
        }
    }
}

// The coverage of (x + dx, y + dy) around edge pixel (x, y), clamped to the image.
struct ClampedAt {
    const uint8_t *coverage;
    int32_t width;
    int32_t height;
    int32_t x;
    int32_t y;
    int32_t operator()(int32_t dx, int32_t dy) const {
        const int32_t cx = std::clamp(x + dx, 0, width - 1);
        const int32_t cy = std::clamp(y + dy, 0, height - 1);
        return static_cast<int32_t>(coverage[indexOf(width, cx, cy)]);
    }
};

// Edge pixel x of row (coverage from row, the image's rows width apart) as the next pending one.
void addPending(const CoveragePlanes &planes, const uint8_t *row, int32_t x, int32_t y,
                PendingPieces &pending) {
    const int32_t width = planes.width;
    Gradient g = {};
    if (y > 0 && y < planes.height - 1 && x > 0 && x < width - 1) {
        const uint8_t *centre = row + x;
        g = gradientOf([centre, width](int32_t dx, int32_t dy) {
            return static_cast<int32_t>(centre[static_cast<std::ptrdiff_t>(dy) * width + dx]);
        });
    } else {
        g = gradientOf(ClampedAt{planes.coverage, width, planes.height, x, y});
    }
    pending.gx[pending.count] = g.gx;
    pending.gy[pending.count] = g.gy;
    pending.a[pending.count] = static_cast<float>(row[x]) * (1.0F / 255.0F);
    pending.column[pending.count] = x;
    ++pending.count;
}

#if defined(COVERAGE_AVX2)
// The edge pixels among pixels x..x + 7 of an inner row (set: bit j for pixel x + j), all of
// whose neighbours lie in the image, as the next pending ones: the gradients of all eight in
// lanes, gradientOf's operations lane by lane, then the edge pixels' moved to the front in order.
void addPendingEight(const uint8_t *row, int32_t width, int32_t x, uint32_t set,
                     PendingPieces &pending) {
    const auto at = [row, width, x](int32_t dx, int32_t dy) {
        return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(
            row + static_cast<std::ptrdiff_t>(dy) * width + x + dx)));
    };
    const __m256i upLeft = at(-1, -1);
    const __m256i up = at(0, -1);
    const __m256i upRight = at(1, -1);
    const __m256i left = at(-1, 0);
    const __m256i centre = at(0, 0);
    const __m256i right = at(1, 0);
    const __m256i downLeft = at(-1, 1);
    const __m256i down = at(0, 1);
    const __m256i downRight = at(1, 1);
    const __m256 root2 = _mm256_set1_ps(1.41421356F);
    const __m256i acrossX =
        _mm256_sub_epi32(_mm256_sub_epi32(_mm256_add_epi32(upRight, downRight), upLeft), downLeft);
    const __m256i acrossY =
        _mm256_sub_epi32(_mm256_sub_epi32(_mm256_add_epi32(downLeft, downRight), upLeft), upRight);
    const __m256 gx =
        _mm256_add_ps(_mm256_cvtepi32_ps(acrossX),
                      _mm256_mul_ps(root2, _mm256_cvtepi32_ps(_mm256_sub_epi32(right, left))));
    const __m256 gy =
        _mm256_add_ps(_mm256_cvtepi32_ps(acrossY),
                      _mm256_mul_ps(root2, _mm256_cvtepi32_ps(_mm256_sub_epi32(down, up))));
    const __m256 a = _mm256_mul_ps(_mm256_cvtepi32_ps(centre), _mm256_set1_ps(1.0F / 255.0F));
    const __m256i columns =
        _mm256_add_epi32(_mm256_set1_epi32(x), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i order = _mm256_cvtepu8_epi32(
        _mm_loadl_epi64(reinterpret_cast<const __m128i *>(kSetLanes.lane[set])));
    const int32_t k = pending.count;
    _mm256_storeu_ps(pending.gx + k, _mm256_permutevar8x32_ps(gx, order));
    _mm256_storeu_ps(pending.gy + k, _mm256_permutevar8x32_ps(gy, order));
    _mm256_storeu_ps(pending.a + k, _mm256_permutevar8x32_ps(a, order));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(pending.column + k),
                        _mm256_permutevar8x32_epi32(columns, order));
    pending.count = k + __builtin_popcount(set);
}
#endif

// The pieces of the edge pixels of row y.
void piecesOfRow(const CoveragePlanes &planes, int32_t y) {
    const int32_t width = planes.width;
    const std::size_t rowStart = indexOf(width, 0, y);
    const uint8_t *row = planes.coverage + rowStart;
    [[maybe_unused]] const bool innerRow = y > 0 && y < planes.height - 1;
    PendingPieces pending = {};
    // The edge pixels of 64 columns at a time, from their bits.
    for (int32_t x0 = 0; x0 < width; x0 += 64) {
        const int32_t span = std::min(64, width - x0);
        uint64_t empty[2];
        uint64_t full[2];
        classBitsOf(row + x0, span, empty, full);
        uint64_t word = lowBits(span) & ~(empty[0] | full[0]);
#if defined(COVERAGE_AVX2)
        // Eight columns at a time where they and their neighbours lie in the image; the first
        // eight of the row, the last and those of the first and the last rows one at a time.
        if (innerRow) {
            const int32_t end = std::min(span, width - 1 - x0); // pixel x0 + end has none after it
            for (int32_t j = x0 == 0 ? 8 : 0; j + 8 <= end; j += 8) {
                const auto set = static_cast<uint32_t>(word >> static_cast<uint32_t>(j)) & 0xFFU;
                if (set == 0) {
                    continue;
                }
                addPendingEight(row, width, x0 + j, set, pending);
                word &= ~(uint64_t{0xFF} << static_cast<uint32_t>(j));
                if (pending.count >= kPieceLanes) {
                    placePending(pending, planes.pieces, rowStart);
                }
            }
        }
#endif
        for (; word != 0; word &= word - 1) {
            addPending(planes, row, x0 + __builtin_ctzll(word), y, pending);
            if (pending.count == kPieceLanes) {
                placePending(pending, planes.pieces, rowStart);
            }
        }
    }
    while (pending.count > 0) {
        placePending(pending, planes.pieces, rowStart);
    }
}

} // namespace
} // namespace sdf
