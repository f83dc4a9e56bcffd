// The propagated form's rows (coverage_distance.h): a row's chunks, their near windows, the
// seeds' pieces and the square roots. Everything here has internal linkage, since the file that
// builds the AVX2 form includes it compiled for AVX2: no function built for AVX2 may be shared
// with the rest. Both forms do the same operations lane by lane, so their distances are the same
// bits.
#pragma once

#include "coverage_distance.h"
#include "coverage_row_work.h"
#include "edge_piece.h"
#include "field_view.h"
#include "packed_field.h"
#include "vector_field.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <type_traits>
#include <utility>

#if defined(__SSE2__) && !defined(FIELD_SCALAR)
#include <emmintrin.h>
#endif
// Only the file built for AVX2 sees __AVX2__.
#if defined(__AVX2__) && !defined(FIELD_SCALAR)
#define COVERAGE_AVX2 1
#include <immintrin.h>
#endif

namespace sdf {
namespace {

constexpr float kHalf = 0.5F;

inline std::size_t indexOf(int32_t width, int32_t x, int32_t y) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
}

inline bool isEdge(uint8_t value) {
    return value != 0 && value != 255;
}

// The bits 0..count - 1 set, count at most 64 (none for count <= 0).
inline uint64_t lowBits(int32_t count) {
    return count >= 64  ? ~uint64_t{0}
           : count <= 0 ? 0
                        : (uint64_t{1} << static_cast<uint32_t>(count)) - 1;
}

// The bits of span (at most 128) pixels from row: which are 0 and which are 255.
inline void classBitsOf(const uint8_t *row, int32_t span, uint64_t (&empty)[2],
                        uint64_t (&full)[2]) {
    empty[0] = empty[1] = 0;
    full[0] = full[1] = 0;
    int32_t j = 0;
#if defined(COVERAGE_AVX2)
    // Thirty-two pixels a step, within one word (j is 0, 32, 64 or 96).
    const __m256i zero32 = _mm256_setzero_si256();
    const __m256i ones32 = _mm256_set1_epi8(static_cast<char>(-1));
    for (; j + 32 <= span; j += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + j));
        const auto e = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, zero32)));
        const auto f = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, ones32)));
        empty[j >> 6] |= uint64_t{e} << static_cast<uint32_t>(j & 63);
        full[j >> 6] |= uint64_t{f} << static_cast<uint32_t>(j & 63);
    }
#endif
#if defined(__SSE2__) && !defined(FIELD_SCALAR)
    // Sixteen pixels a step: a comparison of bytes and its sign bits.
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi8(static_cast<char>(-1));
    for (; j + 16 <= span; j += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + j));
        const auto e = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
        const auto f = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, ones)));
        empty[j >> 6] |= uint64_t{e} << static_cast<uint32_t>(j & 63);
        full[j >> 6] |= uint64_t{f} << static_cast<uint32_t>(j & 63);
    }
    // The last pixels from the sixteen that end the span (within it, so nothing beyond is
    // read), the bits of those before them shifted out; j is a multiple of 16, so the bits stay
    // in one word.
    if (j < span && span >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + span - 16));
        const auto before = static_cast<uint32_t>(16 - (span - j));
        const auto e = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) >> before;
        const auto f = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, ones))) >> before;
        empty[j >> 6] |= uint64_t{e} << static_cast<uint32_t>(j & 63);
        full[j >> 6] |= uint64_t{f} << static_cast<uint32_t>(j & 63);
        j = span;
    }
#endif
    for (; j < span; ++j) {
        empty[j >> 6] |= uint64_t{row[j] == 0 ? 1U : 0U} << static_cast<uint32_t>(j & 63);
        full[j >> 6] |= uint64_t{row[j] == 255 ? 1U : 0U} << static_cast<uint32_t>(j & 63);
    }
}
// What every pixel's distance needs, worked out once per image.
struct Context {
    const uint8_t *coverage;
    const EdgePiece *pieces;
    const SeedVector *towardsDark;
    const SeedVector *towardsBright;
    const PackedVector *packedDark; // the propagated form's fields when packed, else null
    const PackedVector *packedBright;
    const int32_t *toHard;
    const int32_t *toEdge;
    const int32_t *blockStarts;
    int32_t width;
    int32_t height;
    float none;
};

Context contextOf(const CoveragePlanes &planes) {
    return {planes.coverage,
            planes.pieces,
            planes.towardsDark,
            planes.towardsBright,
            planes.packedDark,
            planes.packedBright,
            planes.form == CoverageForm::exact ? planes.toHard : nullptr,
            planes.toEdge,
            planes.blockStarts,
            planes.width,
            planes.height,
            static_cast<float>(4 * std::max(planes.width, planes.height))};
}

// An edge pixel's own signed distance: from its centre to its piece's line, on the side its
// coverage says (more than half covered: the centre is bright).
inline float ownDistanceOf(const PieceLine &line, uint8_t value) {
    const float unsignedDistance =
        std::fabs(line.middleX * line.directionY - line.middleY * line.directionX);
    return value >= 128 ? unsignedDistance : -unsignedDistance;
}

inline float ownDistance(EdgePiece piece, uint8_t value) {
    return ownDistanceOf(unpackPiece(piece), value);
}

// The propagated form near the outline: every edge pixel at most kNearReach pixels away in both
// directions is tried, the pixels of a row all at once from the edge pixels of the rows around
// it. A piece of an edge pixel farther away lies at least kNearReach + 1/2 from the centre, so up
// to that distance the nearest piece is exact; farther out only the piece of the edge pixel that
// the propagation reached is taken, the nearest by centres.
constexpr int32_t kNearReach = 2;

// The propagated form's row is done in chunks in two steps: the lookups, one pixel at a time,
// leave every pixel's distance as sign x min(sqrt(min(|w - t u|², near)), disc),
// t = clamp(w.u, -half, half); then one loop that the compiler vectorises takes all their square
// roots at once, instead of one square root's latency after another's.
constexpr int32_t kChunk = 64;

// A chunk's window: the rows within kNearReach of its row and the columns within kNearReach of
// its pixels, as bits by column from the window's first column (bit j of a row: column
// first + j, in word j / 64), for the empty, the full and the edge pixels. Rows outside the
// image have none.
constexpr int32_t kWindowRows = 2 * kNearReach + 1;

struct WindowBits {
    int32_t first; // the window's first column in the image
    int32_t span;  // its columns in the image, at most 128
    uint64_t empty[kWindowRows][2];
    uint64_t full[kWindowRows][2];
    uint64_t edge[kWindowRows][2];
    bool rowInImage[kWindowRows];
};

// The window of pixels start..start + count - 1 of row y, its rows' class bits from classes
// where they hold them (start a multiple of 64: the window's words are the row's words moved by
// kNearReach columns, or the first two).
WindowBits windowBitsOf(const Context &c, int32_t y, int32_t start, int32_t count,
                        const WindowClassWords &classes) {
    WindowBits bits;
    bits.first = std::max(0, start - kNearReach);
    bits.span = std::min(c.width, start + count + kNearReach) - bits.first;
    const uint64_t all[2] = {lowBits(bits.span), lowBits(bits.span - 64)};
    for (int32_t w = 0; w < kWindowRows; ++w) {
        const int32_t r = y + w - kNearReach;
        bits.rowInImage[w] = static_cast<uint32_t>(r) < static_cast<uint32_t>(c.height);
        if (!bits.rowInImage[w]) {
            for (int32_t h = 0; h < 2; ++h) {
                bits.empty[w][h] = bits.full[w][h] = bits.edge[w][h] = 0;
            }
            continue;
        }
        if (const uint64_t *held = classes.rows[w]; held != nullptr) {
            static_assert(kChunk % 64 == 0 && kNearReach > 0 && kNearReach < 64);
            const auto word = static_cast<std::size_t>(start) / 64;
            const auto from = [word, start, &all](const uint64_t *words, uint64_t(&to)[2]) {
                constexpr auto kBack = static_cast<uint32_t>(64 - kNearReach);
                if (start == 0) {
                    to[0] = words[0] & all[0];
                    to[1] = words[1] & all[1];
                } else {
                    to[0] = (words[word - 1] >> kBack | words[word] << kNearReach) & all[0];
                    to[1] = (words[word] >> kBack | words[word + 1] << kNearReach) & all[1];
                }
            };
            from(held, bits.empty[w]);
            from(held + classes.wordsPerRow, bits.full[w]);
        } else {
            classBitsOf(c.coverage + indexOf(c.width, bits.first, r), bits.span, bits.empty[w],
                        bits.full[w]);
        }
        for (int32_t h = 0; h < 2; ++h) {
            bits.edge[w][h] = all[h] & ~(bits.empty[w][h] | bits.full[w][h]);
        }
    }
    return bits;
}

// Whether every pixel of the window is the chunk's first pixel's value, full or empty: none of
// its pixels is then near an edge pixel or a pixel of the other class.
bool uniformWindow(const Context &c, const WindowBits &bits, int32_t y, int32_t start) {
    const uint8_t value = c.coverage[indexOf(c.width, start, y)];
    if (isEdge(value)) {
        return false;
    }
    const uint64_t all[2] = {lowBits(bits.span), lowBits(bits.span - 64)};
    for (int32_t w = 0; w < kWindowRows; ++w) {
        const uint64_t *same = value == 0 ? bits.empty[w] : bits.full[w];
        if (bits.rowInImage[w] && (same[0] != all[0] || same[1] != all[1])) {
            return false;
        }
    }
    return true;
}

#if defined(COVERAGE_AVX2)
// targets[t] = min(targets[t], squaredDistanceToLine(line, t - kNearReach, ry)) for t = 0..4,
// in five lanes of one vector: the same operations in the same order, lane by lane. The targets
// are loaded and stored as four and one, since masked stores are slow on some processors and
// the three beyond may lie past the row.
inline void fiveNearTargets(const PieceLine &line, float ry, float *targets) {
    static_assert(kNearReach == 2);
    const __m256 rx = _mm256_setr_ps(-2.0F, -1.0F, 0.0F, 1.0F, 2.0F, 0.0F, 0.0F, 0.0F);
    const __m256 wx = _mm256_sub_ps(rx, _mm256_set1_ps(line.middleX));
    const __m256 wy = _mm256_set1_ps(ry - line.middleY);
    const __m256 ux = _mm256_set1_ps(line.directionX);
    const __m256 uy = _mm256_set1_ps(line.directionY);
    const __m256 half = _mm256_set1_ps(line.half);
    const __m256 lowest = _mm256_set1_ps(-line.half);
    __m256 t = _mm256_add_ps(_mm256_mul_ps(wx, ux), _mm256_mul_ps(wy, uy));
    t = _mm256_min_ps(half, _mm256_max_ps(lowest, t));
    const __m256 dx = _mm256_sub_ps(wx, _mm256_mul_ps(t, ux));
    const __m256 dy = _mm256_sub_ps(wy, _mm256_mul_ps(t, uy));
    const __m256 squared = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy));
    const __m256 old = _mm256_set_m128(_mm_load_ss(targets + 4), _mm_loadu_ps(targets));
    const __m256 best = _mm256_min_ps(squared, old);
    _mm_storeu_ps(targets, _mm256_castps256_ps128(best));
    _mm_store_ss(targets + 4, _mm256_extractf128_ps(best, 1));
}
#elif defined(__SSE2__) && !defined(FIELD_SCALAR)
// targets[t] = min(targets[t], squaredDistanceToLine(line, t - kNearReach, ry)) for t = 0..3,
// in one vector: the same operations in the same order, lane by lane.
inline void fourNearTargets(const PieceLine &line, float ry, float *targets) {
    const __m128 rx = _mm_setr_ps(-2.0F, -1.0F, 0.0F, 1.0F);
    static_assert(kNearReach == 2);
    const __m128 wx = _mm_sub_ps(rx, _mm_set1_ps(line.middleX));
    const __m128 wy = _mm_set1_ps(ry - line.middleY);
    const __m128 ux = _mm_set1_ps(line.directionX);
    const __m128 uy = _mm_set1_ps(line.directionY);
    const __m128 half = _mm_set1_ps(line.half);
    const __m128 lowest = _mm_set1_ps(-line.half);
    __m128 t = _mm_add_ps(_mm_mul_ps(wx, ux), _mm_mul_ps(wy, uy));
    // std::max(t, -half) is t < -half ? -half : t, which maxps(-half, t) gives; then the min.
    t = _mm_min_ps(half, _mm_max_ps(lowest, t));
    const __m128 dx = _mm_sub_ps(wx, _mm_mul_ps(t, ux));
    const __m128 dy = _mm_sub_ps(wy, _mm_mul_ps(t, uy));
    const __m128 squared = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
    const __m128 old = _mm_loadu_ps(targets);
    // std::min(old, squared) is squared < old ? squared : old: minps(squared, old) gives old
    // where they are equal, the same value.
    _mm_storeu_ps(targets, _mm_min_ps(squared, old));
}
#endif

// The unpacked pieces of the rows of a row's window, where the row work holds them (the pieces
// of row y + w - kNearReach by column, edge pixels only), or null where they are unpacked from
// the planes.
struct WindowLines {
    const PieceLine *rows[kWindowRows];
    WindowClassWords classes; // their class bits, where the work holds them
};

// nearPiecesSquared for pixels start..start + count - 1 of row y: each edge pixel of the rows
// around them gives its piece's squared distance to the pixels within kNearReach.
void nearPiecesOfChunk(const Context &c, const WindowBits &bits, const WindowLines &lines,
                       int32_t y, int32_t start, int32_t count, float *nearSquared) {
    std::fill(nearSquared, nearSquared + count, std::numeric_limits<float>::infinity());
    for (int32_t w = 0; w < kWindowRows; ++w) {
        const int32_t r = y + w - kNearReach;
        const std::size_t rowStart = bits.rowInImage[w] ? indexOf(c.width, 0, r) : 0;
        const auto ry = static_cast<float>(y - r);
        const PieceLine *unpacked = lines.rows[w];
        // The edge pixels in order, from the lowest set bit of each word of the row's bits.
        for (int32_t half = 0; half < 2; ++half) {
            for (uint64_t word = bits.edge[w][half]; word != 0; word &= word - 1) {
                const int32_t cx = bits.first + 64 * half + __builtin_ctzll(word);
                const PieceLine line =
                    unpacked != nullptr
                        ? unpacked[cx]
                        : unpackPiece(c.pieces[rowStart + static_cast<std::size_t>(cx)]);
                if (cx - kNearReach >= start && cx + kNearReach < start + count) {
                    // All five pixels in the chunk: in one vector with AVX2, else four and the
                    // fifth alone.
                    [[maybe_unused]] constexpr int32_t kAcross = 2 * kNearReach + 1;
                    float *targets = nearSquared + (cx - kNearReach - start);
#if defined(COVERAGE_AVX2)
                    fiveNearTargets(line, ry, targets);
#elif defined(__SSE2__) && !defined(FIELD_SCALAR)
                    fourNearTargets(line, ry, targets);
                    targets[kAcross - 1] =
                        std::min(targets[kAcross - 1],
                                 squaredDistanceToLine(line, static_cast<float>(kNearReach), ry));
#else
                    for (int32_t t = 0; t < kAcross; ++t) {
                        targets[t] = std::min(
                            targets[t],
                            squaredDistanceToLine(line, static_cast<float>(t - kNearReach), ry));
                    }
#endif
                    continue;
                }
                const int32_t to = std::min(start + count - 1, cx + kNearReach);
                for (int32_t tx = std::max(start, cx - kNearReach); tx <= to; ++tx) {
                    nearSquared[tx - start] =
                        std::min(nearSquared[tx - start],
                                 squaredDistanceToLine(line, static_cast<float>(tx - cx), ry));
                }
            }
        }
    }
}

// With a row work the near pieces are measured the other way round: each edge pixel of a row
// once gives its piece's squared distances to the pixels within kNearReach of it in the five
// rows around, each target row keeping the minimum so far, so that a piece is fetched and its
// direction broadcast once rather than once for each of the rows around it. The same operations
// on the same offsets, so the same bits as nearPiecesOfChunk.
static_assert(kNearMargin >= kNearReach);

#if defined(COVERAGE_AVX2)
// nearTargets for the five rows at once: the columns' lanes and their products with the
// direction taken once. The three lanes beyond the five lie so far across that their squared
// distances are infinite, so all eight are loaded and stored, those three unchanged.
// With every target wanted (all), no row is checked.
template <bool all>
inline void nearTargetsOfPiece(const PieceLine &line, float *const (&targets)[kWindowRows],
                               int32_t cx) {
    static_assert(kNearReach == 2 && kNearMargin >= 8 - kNearReach - 1);
    constexpr float kAcross = 1e30F;
    const __m256 rx = _mm256_setr_ps(-2.0F, -1.0F, 0.0F, 1.0F, 2.0F, kAcross, kAcross, kAcross);
    const __m256 wx = _mm256_sub_ps(rx, _mm256_set1_ps(line.middleX));
    const __m256 ux = _mm256_set1_ps(line.directionX);
    const __m256 uy = _mm256_set1_ps(line.directionY);
    const __m256 half = _mm256_set1_ps(line.half);
    const __m256 lowest = _mm256_set1_ps(-line.half);
    const __m256 along = _mm256_mul_ps(wx, ux);
#pragma GCC unroll 5
    for (int32_t w = 0; w < kWindowRows; ++w) {
        if (!all && targets[w] == nullptr) {
            continue;
        }
        const auto ry = static_cast<float>(w - kNearReach);
        const __m256 wy = _mm256_set1_ps(ry - line.middleY);
        __m256 t = _mm256_add_ps(along, _mm256_mul_ps(wy, uy));
        t = _mm256_min_ps(half, _mm256_max_ps(lowest, t));
        const __m256 dx = _mm256_sub_ps(wx, _mm256_mul_ps(t, ux));
        const __m256 dy = _mm256_sub_ps(wy, _mm256_mul_ps(t, uy));
        const __m256 squared = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy));
        float *to = targets[w] + (cx - kNearReach);
        _mm256_storeu_ps(to, _mm256_min_ps(squared, _mm256_loadu_ps(to)));
    }
}
#else
// targets[w][cx + dx] = min(targets[w][cx + dx], squaredDistanceToLine(line, dx, w - kNearReach))
// for |dx| <= kNearReach and each target row w that is wanted (not null; every one if all).
template <bool all>
inline void nearTargetsOfPiece(const PieceLine &line, float *const (&targets)[kWindowRows],
                               int32_t cx) {
    for (int32_t w = 0; w < kWindowRows; ++w) {
        if (!all && targets[w] == nullptr) {
            continue;
        }
        const auto ry = static_cast<float>(w - kNearReach);
        float *to = targets[w] + (cx - kNearReach);
#if defined(__SSE2__) && !defined(FIELD_SCALAR)
        constexpr auto kLast = std::ptrdiff_t{2} * kNearReach;
        fourNearTargets(line, ry, to);
        to[kLast] =
            std::min(to[kLast], squaredDistanceToLine(line, static_cast<float>(kNearReach), ry));
#else
        for (int32_t t = 0; t <= 2 * kNearReach; ++t) {
            to[t] = std::min(to[t],
                             squaredDistanceToLine(line, static_cast<float>(t - kNearReach), ry));
        }
#endif
    }
}
#endif

// Every edge pixel of row s into the target rows around it: targets[w] is row s + w -
// kNearReach by column (kNearMargin columns before the first and after the last written but
// not read), null where not wanted. lines: the row's unpacked pieces by column, or null.
void scatterNearPieces(const Context &c, int32_t s, const PieceLine *lines,
                       float *const (&targets)[kWindowRows]) {
    const std::size_t rowStart = indexOf(c.width, 0, s);
    const auto scatterAll = [&](auto all) {
        for (int32_t x0 = 0; x0 < c.width; x0 += 64) {
            const int32_t span = std::min(64, c.width - x0);
            uint64_t empty[2];
            uint64_t full[2];
            classBitsOf(c.coverage + rowStart + static_cast<std::size_t>(x0), span, empty, full);
            for (uint64_t word = lowBits(span) & ~(empty[0] | full[0]); word != 0;
                 word &= word - 1) {
                const int32_t cx = x0 + __builtin_ctzll(word);
                nearTargetsOfPiece<decltype(all)::value>(
                    lines != nullptr
                        ? lines[cx]
                        : unpackPiece(c.pieces[rowStart + static_cast<std::size_t>(cx)]),
                    targets, cx);
            }
        }
    };
    // Rows in turn want every target row but near the image's last rows: no row checked.
    if (std::find(targets, targets + kWindowRows, nullptr) == targets + kWindowRows) {
        scatterAll(std::true_type{});
    } else {
        scatterAll(std::false_type{});
    }
}

// A pixel of the other class within kNearReach in both directions is a disc at one of five
// distances from the centre, by the squared offset 1, 2, 4, 5 or 8: its rank.
constexpr int32_t kDiscRanks = 5;
constexpr uint8_t kNoDisc = 255;

// The rank of the disc at each offset (dy, dx) + kNearReach, kNoDisc for none.
struct DiscRanks {
    uint8_t rank[2 * kNearReach + 1][2 * kNearReach + 1];
};

constexpr int32_t kDiscSquared[kDiscRanks] = {1, 2, 4, 5, 8};

constexpr DiscRanks discRanksOf() {
    DiscRanks ranks = {};
    for (int32_t dy = -kNearReach; dy <= kNearReach; ++dy) {
        for (int32_t dx = -kNearReach; dx <= kNearReach; ++dx) {
            const int32_t squared = dx * dx + dy * dy;
            uint8_t rank = kNoDisc;
            for (int32_t r = 0; r < kDiscRanks; ++r) {
                rank = kDiscSquared[r] == squared ? static_cast<uint8_t>(r) : rank;
            }
            ranks.rank[dy + kNearReach][dx + kNearReach] = rank;
        }
    }
    return ranks;
}

constexpr DiscRanks kDiscRank = discRanksOf();

struct NearDiscs {
    uint8_t rank[2 * kNearReach + 1][2 * kNearReach + 1]; // by (dy, dx) + kNearReach
    float distance[kDiscRanks + 1];                       // by rank; kDiscRanks: none
};

NearDiscs nearDiscs() {
    NearDiscs discs = {};
    std::copy(&kDiscRank.rank[0][0], &kDiscRank.rank[0][0] + sizeof kDiscRank.rank,
              &discs.rank[0][0]);
    for (int32_t r = 0; r < kDiscRanks; ++r) {
        discs.distance[r] = std::sqrt(static_cast<float>(kDiscSquared[r])) - kHalf;
    }
    discs.distance[kDiscRanks] = std::numeric_limits<float>::infinity();
    return discs;
}

// The disc's distance for a rank, kNoDisc for none.
inline float discOfRank(const NearDiscs &discs, uint8_t rank) {
    return discs.distance[std::min<int32_t>(rank, kDiscRanks)];
}

// The ranks of nearDiscAt for the full and empty pixels start..start + count - 1 of row y, a
// byte per pixel (an edge pixel's is not used; in AVX2 all kChunk bytes are written, kNoDisc
// beyond count): for each offset, the pixels whose pixel at that offset is of the other class,
// as bits, gathered by rank; then each pixel the lowest rank.
void nearDiscsOfChunk(const WindowBits &bits, int32_t start, int32_t count, uint8_t *ranks) {
    // The window's bits as if it began kNearReach columns before the chunk, as it does but in a
    // row's first chunk, where it begins at the chunk (start is a multiple of kChunk): then the
    // pixel at offset dx of pixel start + k is bit k + kNearReach + dx of every row, a shift
    // known when the loops below are unrolled. Beyond the image's columns the bits are 0.
    static_assert(kChunk % 64 == 0 && kChunk > kNearReach);
    const auto pad = static_cast<uint32_t>(kNearReach - (start - bits.first));
    const auto padded = [pad](const uint64_t(&words)[2]) {
        return std::pair<uint64_t, uint64_t>{words[0] << pad,
                                             words[1] << pad | (words[0] >> 1U) >> (63U - pad)};
    };
    // Bits shift..shift + 63 of the padded words, shift in 0..63.
    const auto from = [](std::pair<uint64_t, uint64_t> words, uint32_t shift) {
        return words.first >> shift | (words.second << 1U) << (63U - shift);
    };
    // Bit k: pixel start + k, from the window's bits of the chunk's own row.
    const uint64_t ownFull = from(padded(bits.full[kNearReach]), kNearReach);
    const uint64_t ownEmpty = from(padded(bits.empty[kNearReach]), kNearReach);
    if ((ownFull | ownEmpty) == 0) {
        std::fill(ranks, ranks + count, kNoDisc);
        return;
    }
    uint64_t byRank[kDiscRanks] = {};
#pragma GCC unroll 5
    for (int32_t w = 0; w < kWindowRows; ++w) {
        const std::pair<uint64_t, uint64_t> empties = padded(bits.empty[w]);
        const std::pair<uint64_t, uint64_t> fulls = padded(bits.full[w]);
#pragma GCC unroll 5
        for (int32_t dx = -kNearReach; dx <= kNearReach; ++dx) {
            const uint8_t rank = kDiscRank.rank[w][dx + kNearReach];
            if (rank != kNoDisc) {
                const auto shift = static_cast<uint32_t>(kNearReach + dx);
                byRank[rank] |= (ownFull & from(empties, shift)) | (ownEmpty & from(fulls, shift));
            }
        }
    }
    const uint64_t inChunk = lowBits(count);
#if defined(COVERAGE_AVX2)
    // Thirty-two pixels' bytes at a time: each byte picks its pixel's bit of a rank's bits (byte
    // j / 8 of the 32, then bit j % 8), from the highest rank down, so that the lowest is kept.
    static_assert(kChunk == 64);
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2,
                                            2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
    const __m256i bit = _mm256_set1_epi64x(static_cast<int64_t>(uint64_t{0x8040201008040201}));
    __m256i byByte[2] = {_mm256_set1_epi8(static_cast<char>(kNoDisc)),
                         _mm256_set1_epi8(static_cast<char>(kNoDisc))};
    for (int32_t rank = kDiscRanks - 1; rank >= 0; --rank) {
        const uint64_t word = byRank[rank] & inChunk;
        for (int32_t h = 0; h < 2; ++h) {
            const auto bits32 = static_cast<int32_t>(static_cast<uint32_t>(word >> (32U * h)));
            const __m256i picked =
                _mm256_and_si256(_mm256_shuffle_epi8(_mm256_set1_epi32(bits32), spread), bit);
            byByte[h] = _mm256_blendv_epi8(byByte[h], _mm256_set1_epi8(static_cast<char>(rank)),
                                           _mm256_cmpeq_epi8(picked, bit));
        }
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(ranks), byByte[0]);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(ranks + 32), byByte[1]);
#else
    std::fill(ranks, ranks + count, kNoDisc);
    for (int32_t rank = kDiscRanks - 1; rank >= 0; --rank) {
        for (uint64_t word = byRank[rank] & inChunk; word != 0; word &= word - 1) {
            ranks[__builtin_ctzll(word)] = static_cast<uint8_t>(rank);
        }
    }
#endif
}

constexpr int32_t kAround = kSeedAround;
constexpr std::size_t kNoSeed = kNoSeedPieces;

// Places pieces k..end - 1 far away, where no piece's distance can be the nearest.
void placeFar(const Context &c, SeedPieces &pieces, int32_t k, int32_t end) {
    const float far = 2.0F * c.none;
    for (; k < end; ++k) {
        pieces.dx[k] = 0.0F;
        pieces.dy[k] = 0.0F;
        pieces.middleX[k] = far;
        pieces.middleY[k] = far;
        pieces.directionX[k] = 1.0F;
        pieces.directionY[k] = 0.0F;
        pieces.half[k] = 0.0F;
    }
}

// Moves pieces k..end - 1, which a seed before used, far away along x: their offsets, directions
// and half lengths are at most 1 in size, so their distances stay farther than any piece's in
// the image can be, as placeFar's.
void moveFar(const Context &c, SeedPieces &pieces, int32_t k, int32_t end) {
    std::fill(pieces.middleX + k, pieces.middleX + std::max(k, end), 2.0F * c.none);
}

// No seed yet, every piece far away.
void clearSeedPieces(const Context &c, SeedPieces &pieces) {
    pieces.seed = kNoSeed;
    pieces.count = 0;
    placeFar(c, pieces, 0, kAround);
}

#if defined(COVERAGE_AVX2)
// For each set of eight lanes (bit j: lane j), the lanes of its members in order, then lane 0
// for the rest: a permutation that moves the members to the front.
struct SetLanes {
    uint8_t lane[256][8];
};

constexpr SetLanes setLanesOf() {
    SetLanes order = {};
    for (int32_t set = 0; set < 256; ++set) {
        int32_t k = 0;
        for (int32_t j = 0; j < 8; ++j) {
            if (((set >> j) & 1) != 0) {
                order.lane[set][k++] = static_cast<uint8_t>(j);
            }
        }
    }
    return order;
}

constexpr SetLanes kSetLanes = setLanesOf();

// One field of eight packed pieces, their low 32 bits in lo and high 32 bits in hi, as floats:
// unpackPieceField's operations lane by lane.
template <int shift, int bits>
inline __m256 fieldLanes(__m256i lo, __m256i hi, float step, float low) {
    const __m256i mask = _mm256_set1_epi32(static_cast<int32_t>((1U << bits) - 1));
    __m256i level;
    if constexpr (shift + bits <= 32) {
        level = _mm256_srli_epi32(lo, shift);
    } else if constexpr (shift >= 32) {
        level = _mm256_srli_epi32(hi, shift - 32);
    } else {
        level = _mm256_or_si256(_mm256_srli_epi32(lo, shift), _mm256_slli_epi32(hi, 32 - shift));
    }
    level = _mm256_and_si256(level, mask);
    return _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(level), _mm256_set1_ps(step)),
                         _mm256_set1_ps(low));
}

template <const PieceField &field> inline __m256 fieldLanes(__m256i lo, __m256i hi) {
    return fieldLanes<field.shift, field.bits>(lo, hi, stepOf(field), field.low);
}

// The coverage of the eight pixels at the indices in lanes (each at least 0), gathered from
// the 32-bit word that ends at each pixel's byte, or starts at the first, so that no lane reads
// before the coverage.
inline __m256i coverageAt(const uint8_t *coverage, __m256i at) {
    const __m256i from =
        _mm256_max_epi32(_mm256_sub_epi32(at, _mm256_set1_epi32(3)), _mm256_setzero_si256());
    const __m256i word = _mm256_i32gather_epi32(reinterpret_cast<const int *>(coverage), from, 1);
    return _mm256_and_si256(
        _mm256_srlv_epi32(word, _mm256_slli_epi32(_mm256_sub_epi32(at, from), 3)),
        _mm256_set1_epi32(255));
}

// The coverage of the eight neighbours of the pixel at index at, inside the image (neither in
// the first or last row nor column), in the order of gatherSeedPieces: from three loads of four
// bytes, one from each row, that stay within the image (the bottom row's ends at the neighbour
// after the last).
inline __m256i neighbourCoverage(const uint8_t *coverage, std::size_t at, std::size_t width) {
    int32_t rows[3];
    std::memcpy(&rows[0], coverage + at - width - 1, sizeof rows[0]);
    std::memcpy(&rows[1], coverage + at - 1, sizeof rows[1]);
    std::memcpy(&rows[2], coverage + at + width - 2, sizeof rows[2]);
    const __m128i bytes = _mm_setr_epi32(rows[0], rows[1], rows[2], 0);
    // Above: bytes 0..2; beside: 0 and 2; below: 1..3 (of the words at 4 and 8).
    const __m128i order = _mm_setr_epi8(0, 1, 2, 4, 6, 9, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1);
    return _mm256_cvtepu8_epi32(_mm_shuffle_epi8(bytes, order));
}

// The packed pieces of the eight neighbours of the pixel at index at, inside the image, as
// neighbourCoverage takes them: from three loads of four pieces, one from each row, their low
// 32 bits in lo and their high 32 bits in hi, each in lane order.
inline void neighbourPieces(const EdgePiece *pieces, std::size_t at, std::size_t width, __m256i &lo,
                            __m256i &hi) {
    static_assert(sizeof(EdgePiece) == 8);
    const __m256i above =
        _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pieces + at - width - 1));
    const __m256i beside = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pieces + at - 1));
    const __m256i below =
        _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pieces + at + width - 2));
    // Above: pieces 0..2; beside: 0 and 2; below: 1..3; as words of 32 bits, the low half of piece
    // j is word 2 j.
    const auto halves = [&](int32_t high) {
        const __m256i from = _mm256_set1_epi32(high);
        const __m256i a = _mm256_permutevar8x32_epi32(
            above, _mm256_add_epi32(from, _mm256_setr_epi32(0, 2, 4, 0, 0, 0, 0, 0)));
        const __m256i m = _mm256_permutevar8x32_epi32(
            beside, _mm256_add_epi32(from, _mm256_setr_epi32(0, 0, 0, 0, 4, 0, 0, 0)));
        const __m256i b = _mm256_permutevar8x32_epi32(
            below, _mm256_add_epi32(from, _mm256_setr_epi32(0, 0, 0, 0, 0, 2, 4, 6)));
        return _mm256_blend_epi32(_mm256_blend_epi32(a, m, 0x18), b, 0xE0);
    };
    lo = halves(0);
    hi = halves(1);
}

// The pieces of the edge pixels among the eight neighbours of the seed (sx, sy), inside the
// image with packed fields (every index fits 32 bits), into lanes 1..8 of pieces in the order
// of gatherSeedPieces: each neighbour's coverage and piece loaded row by row (the edge pixels'
// pieces kept, the others' lanes 0) and unpacked as unpackPiece does, then moved to the front.
// The lanes from the count on keep fields of at most 1 in size, moved far along x as moveFar
// does. Returns the count with the seed's own piece.
inline int32_t gatherNeighbours(const Context &c, int32_t sx, int32_t sy, SeedPieces &pieces) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i bytes = _mm256_set1_epi32(255);
    const std::size_t at = indexOf(c.width, sx, sy);
    const auto width = static_cast<std::size_t>(c.width);
    const __m256i value = neighbourCoverage(c.coverage, at, width);
    const __m256i hard =
        _mm256_or_si256(_mm256_cmpeq_epi32(value, zero), _mm256_cmpeq_epi32(value, bytes));
    const __m256i edge = _mm256_xor_si256(hard, _mm256_set1_epi32(-1));
    const auto set = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(edge)));
    // Every neighbour's piece, loaded at the same time as the coverage (not waiting for it,
    // where both miss the caches), then kept for the edge pixels only: the others' lanes 0, so
    // that nothing the planes hold for a pixel without a piece enters an entry.
    __m256i lo;
    __m256i hi;
    neighbourPieces(c.pieces, at, width, lo, hi);
    lo = _mm256_and_si256(lo, edge);
    hi = _mm256_and_si256(hi, edge);
    const __m256i order = _mm256_cvtepu8_epi32(
        _mm_loadl_epi64(reinterpret_cast<const __m128i *>(kSetLanes.lane[set])));
    const auto count = static_cast<int32_t>(__builtin_popcount(set));
    const __m256i inside =
        _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const auto place = [&order](float *to, __m256 lanes) {
        _mm256_storeu_ps(to, _mm256_permutevar8x32_ps(lanes, order));
    };
    place(pieces.dx + 1, _mm256_setr_ps(-1.0F, 0.0F, 1.0F, -1.0F, 1.0F, -1.0F, 0.0F, 1.0F));
    place(pieces.dy + 1, _mm256_setr_ps(-1.0F, -1.0F, -1.0F, 0.0F, 0.0F, 1.0F, 1.0F, 1.0F));
    _mm256_storeu_ps(
        pieces.middleX + 1,
        _mm256_blendv_ps(_mm256_set1_ps(2.0F * c.none),
                         _mm256_permutevar8x32_ps(fieldLanes<kPieceMiddleX>(lo, hi), order),
                         _mm256_castsi256_ps(inside)));
    place(pieces.middleY + 1, fieldLanes<kPieceMiddleY>(lo, hi));
    place(pieces.directionX + 1, fieldLanes<kPieceDirectionX>(lo, hi));
    place(pieces.directionY + 1, fieldLanes<kPieceDirectionY>(lo, hi));
    place(pieces.half + 1, fieldLanes<kPieceHalf>(lo, hi));
    return 1 + count;
}
#endif

// Fills pieces for the edge pixel (sx, sy): its own piece first, then its edge neighbours',
// the rest far away (only those that the previous seed used need to be placed again).
void gatherSeedPieces(const Context &c, const WindowLines &lines, int32_t y, int32_t sx, int32_t sy,
                      SeedPieces &pieces) {
    pieces.seed = indexOf(c.width, sx, sy);
    int32_t k = 0;
    const auto add = [&](int32_t dx, int32_t dy, const PieceLine &line) {
        pieces.dx[k] = static_cast<float>(dx);
        pieces.dy[k] = static_cast<float>(dy);
        pieces.middleX[k] = line.middleX;
        pieces.middleY[k] = line.middleY;
        pieces.directionX[k] = line.directionX;
        pieces.directionY[k] = line.directionY;
        pieces.half[k] = line.half;
        ++k;
    };
    // The piece of (px, py) from the window's rows of row y where they hold it.
    const auto lineAt = [&c, &lines, y](int32_t px, int32_t py, std::size_t at) {
        const int32_t w = py - y + kNearReach;
        const PieceLine *held =
            static_cast<uint32_t>(w) < static_cast<uint32_t>(kWindowRows) ? lines.rows[w] : nullptr;
        return held != nullptr ? held[px] : unpackPiece(c.pieces[at]);
    };
    add(0, 0, lineAt(sx, sy, pieces.seed));
    if (sx > 0 && sy > 0 && sx < c.width - 1 && sy < c.height - 1) {
#if defined(COVERAGE_AVX2)
        if (c.packedDark != nullptr) {
            pieces.count = gatherNeighbours(c, sx, sy, pieces);
            return;
        }
#endif
        // Inside the image every neighbour exists: no position to check.
        for (int32_t dy = -1; dy <= 1; ++dy) {
            const std::size_t row = indexOf(c.width, sx, sy + dy);
            for (int32_t dx = -1; dx <= 1; ++dx) {
                const std::size_t at =
                    row + static_cast<std::size_t>(static_cast<std::ptrdiff_t>(dx));
                if ((dx | dy) != 0 && isEdge(c.coverage[at])) {
                    add(dx, dy, lineAt(sx + dx, sy + dy, at));
                }
            }
        }
        moveFar(c, pieces, k, pieces.count);
        pieces.count = k;
        return;
    }
    for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t x = sx + dx;
            const int32_t py = sy + dy;
            if ((dx | dy) == 0 || static_cast<uint32_t>(x) >= static_cast<uint32_t>(c.width) ||
                static_cast<uint32_t>(py) >= static_cast<uint32_t>(c.height)) {
                continue;
            }
            const std::size_t at = indexOf(c.width, x, py);
            if (isEdge(c.coverage[at])) {
                add(dx, dy, lineAt(x, py, at));
            }
        }
    }
    moveFar(c, pieces, k, pieces.count);
    pieces.count = k;
}

// The squared distances from the point (ox, oy), relative to the seed, to the first lanes
// pieces: every piece's at once (a loop the compiler vectorises), then their minimum.
template <int32_t lanes>
inline float nearestOfPieces(const SeedPieces &pieces, float ox, float oy) {
    float squared[lanes];
    for (int32_t k = 0; k < lanes; ++k) {
        const float wx = ox - pieces.dx[k] - pieces.middleX[k];
        const float wy = oy - pieces.dy[k] - pieces.middleY[k];
        float t = wx * pieces.directionX[k] + wy * pieces.directionY[k];
        t = std::min(std::max(t, -pieces.half[k]), pieces.half[k]);
        const float ex = wx - t * pieces.directionX[k];
        const float ey = wy - t * pieces.directionY[k];
        squared[k] = ex * ex + ey * ey;
    }
    // The smallest by halves, in vectors where there are: no squared distance is NaN or -0, so
    // any order of the minima gives the same value.
    int32_t k = 0;
    float best = std::numeric_limits<float>::infinity();
#if defined(COVERAGE_AVX2)
    if constexpr (lanes >= 8) {
        const __m256 all = _mm256_loadu_ps(squared);
        __m128 half = _mm_min_ps(_mm256_castps256_ps128(all), _mm256_extractf128_ps(all, 1));
        half = _mm_min_ps(half, _mm_movehl_ps(half, half));
        best = _mm_cvtss_f32(_mm_min_ss(half, _mm_shuffle_ps(half, half, 1)));
        k = 8;
    }
#endif
#if defined(__SSE2__) && !defined(FIELD_SCALAR)
    while (lanes - k >= 4) {
        __m128 quarter = _mm_loadu_ps(squared + k);
        quarter = _mm_min_ps(quarter, _mm_movehl_ps(quarter, quarter));
        best =
            std::min(best, _mm_cvtss_f32(_mm_min_ss(quarter, _mm_shuffle_ps(quarter, quarter, 1))));
        k += 4;
    }
#endif
    for (; k < lanes; ++k) {
        best = std::min(best, squared[k]);
    }
    return best;
}

// A seed with at most this many pieces (its own and three edge neighbours', as most have) has
// only far pieces beyond them.
constexpr int32_t kFewPieces = 4;

// The squared distance from (ox, oy) to the nearest of the pieces. A seed with at most three
// (or seven) edge neighbours has only far pieces beyond the first four (or eight), which cannot
// be the nearest: one vector of four lanes, or two.
inline float nearestSeedPiece(const SeedPieces &pieces, float ox, float oy) {
    constexpr int32_t kMost = 8;
    if (pieces.count <= kFewPieces) {
        return nearestOfPieces<kFewPieces>(pieces, ox, oy);
    }
    return pieces.count <= kMost ? nearestOfPieces<kMost>(pieces, ox, oy)
                                 : nearestOfPieces<kAround>(pieces, ox, oy);
}

// The entries that a row's seeds' pieces are kept in: the one of the seed before, and 1 << shift
// entries by seed index.
struct SeedCache {
    SeedPieces *current;
    SeedPieces *entries;
    int32_t shift;
};

// The entry of the seed at index seed, (sx, sy), gathered there unless it holds it already.
inline const SeedPieces &seedPiecesOf(const Context &c, SeedCache &cache, const WindowLines &lines,
                                      int32_t y, std::size_t seed, int32_t sx, int32_t sy) {
    if (cache.current->seed == seed) {
        return *cache.current;
    }
    // Fibonacci hashing: the top bits of the index times 2^32 / golden ratio.
    const uint32_t slot = cache.shift == 0 ? 0U
                                           : (static_cast<uint32_t>(seed) * 0x9E3779B1U) >>
                                                 static_cast<uint32_t>(32 - cache.shift);
    SeedPieces &entry = cache.entries[slot];
    if (entry.seed != seed) {
        gatherSeedPieces(c, lines, y, sx, sy, entry);
    }
    cache.current = &entry;
    return entry;
}

// A chunk's pixels between the lookups and their evaluation: the distance if no piece is nearer
// (disc), the squared distance to the centre of the seed's disc where the seed is a full or
// empty pixel (its square root taken with the others', infinity otherwise), and the sign.
struct Pending {
    float disc[kChunk];
    float discSquared[kChunk];
    float sign[kChunk];
};

// Pixel k of the chunk: the distance disc unless a piece is nearer.
inline void setWithoutPiece(Pending &p, int32_t k, float disc, float sign) {
    p.disc[k] = disc;
    p.discSquared[k] = std::numeric_limits<float>::infinity();
    p.sign[k] = sign;
}

// The propagated form's field towards the other class of a full (towards the dark side) or
// empty pixel, in the cells it is kept in: PackedVector or SeedVector.
template <typename Cell> inline const Cell *fieldTowards(const Context &c, bool full) {
    if constexpr (std::is_same_v<Cell, PackedVector>) {
        return full ? c.packedDark : c.packedBright;
    } else {
        return full ? c.towardsDark : c.towardsBright;
    }
}

// An edge pixel's lookups: its own distance, no near piece or disc.
inline void setEdgePending(const Context &c, int32_t x, std::size_t i, uint8_t value, Pending &p,
                           int32_t k, float &nearSquared, float &nearDisc,
                           const WindowLines &lines) {
    setWithoutPiece(p, k,
                    lines.rows[kNearReach] != nullptr
                        ? ownDistanceOf(lines.rows[kNearReach][x], value)
                        : ownDistance(c.pieces[i], value),
                    1.0F);
    nearSquared = std::numeric_limits<float>::infinity();
    nearDisc = std::numeric_limits<float>::infinity();
}

// Farther out, the seed's piece and those of the edge pixels around the seed: the nearest
// centre's piece is not always the nearest piece, but one of its neighbours' mostly is. For
// pixel (x, y) whose seed is the edge pixel (ownX, ownY) beyond kNearReach - 1 in either
// direction (a seed within it lies in the near window, which measured its piece already, as
// this would: the same arithmetic on the same offsets).
inline void farPieces(const Context &c, int32_t x, int32_t y, int32_t ownX, int32_t ownY,
                      float &nearSquared, SeedCache &cache, const WindowLines &lines) {
    const SeedPieces &pieces =
        seedPiecesOf(c, cache, lines, y, indexOf(c.width, ownX, ownY), ownX, ownY);
    nearSquared = std::min(nearSquared, nearestSeedPiece(pieces, static_cast<float>(x - ownX),
                                                         static_cast<float>(y - ownY)));
}

// The lookups of pixel (x, y) in the propagated form: an edge pixel's own distance, or the
// candidate of the seed that the propagation reached, a disc or a piece. Cell: the fields' cells.
template <typename Cell>
__attribute__((always_inline)) inline void
setPending(const Context &c, int32_t x, int32_t y, Pending &p, int32_t k, float &nearSquared,
           float &nearDisc, SeedCache &cache, const WindowLines &lines) {
    const std::size_t i = indexOf(c.width, x, y);
    const uint8_t value = c.coverage[i];
    if (isEdge(value)) {
        setEdgePending(c, x, i, value, p, k, nearSquared, nearDisc, lines);
        return;
    }
    const bool full = value == 255;
    const Cell *field = fieldTowards<Cell>(c, full);
    const float sign = full ? 1.0F : -1.0F;
    const SeedVector own = vectorOf(field[i]);
    const int32_t ownX = x + own.offsetX;
    const int32_t ownY = y + own.offsetY;
    if (static_cast<uint32_t>(ownX) >= static_cast<uint32_t>(c.width) ||
        static_cast<uint32_t>(ownY) >= static_cast<uint32_t>(c.height)) {
        setWithoutPiece(p, k, c.none, sign); // no seed in the image
        return;
    }
    const std::size_t ownIndex = indexOf(c.width, ownX, ownY);
    if (!isEdge(c.coverage[ownIndex])) {
        // Its disc, nearer than c.none: the square root is taken in evaluateOne.
        p.disc[k] = c.none;
        p.discSquared[k] = static_cast<float>(squaredLength64(own));
        p.sign[k] = sign;
        return;
    }
    // Beyond kNearReach - 1 in either direction: |ox| > 1 as an unsigned ox + 1 > 2.
    constexpr auto kWithin = static_cast<uint32_t>(2 * (kNearReach - 1));
    if (static_cast<uint32_t>(x - ownX + kNearReach - 1) > kWithin ||
        static_cast<uint32_t>(y - ownY + kNearReach - 1) > kWithin) {
        farPieces(c, x, y, ownX, ownY, nearSquared, cache, lines);
    }
    setWithoutPiece(p, k, c.none, sign);
}

#if defined(COVERAGE_AVX2)
// What the lookups of eight pixels leave to be done one at a time: the edge pixels' and the far
// seeds' lanes as bits, and the far seeds' positions.
struct EightLookups {
    uint32_t edge;
    uint32_t far;
    alignas(32) int32_t ownX[8];
    alignas(32) int32_t ownY[8];
};

// setPending for pixels x..x + 7 of row y with packed fields, in eight lanes: every pixel's disc,
// its seed's squared distance and sign as setPending leaves them for a full or empty pixel, the
// near discs' distances from their ranks; the edge pixels and the pieces of far seeds are left
// to setEdgePending and farPieces. The seed's coverage is gathered from the 32-bit word that
// ends at it (or starts the image), so that nothing beyond the image is read.
inline EightLookups lookupsOfEight(const Context &c, int32_t x, int32_t y, Pending &p, int32_t k,
                                   const uint8_t *ranks, const NearDiscs &discs, float *nearDisc) {
    const std::size_t i = indexOf(c.width, x, y);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i bytes = _mm256_set1_epi32(255);
    const __m256i value =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(c.coverage + i)));
    const __m256i full = _mm256_cmpeq_epi32(value, bytes);
    const __m256i hard = _mm256_or_si256(full, _mm256_cmpeq_epi32(value, zero));
    const __m256i dark = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c.packedDark + i));
    const __m256i bright =
        _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c.packedBright + i));
    const __m256i cell = _mm256_blendv_epi8(bright, dark, full);
    static_assert(offsetof(PackedVector, offsetX) == 0 && offsetof(PackedVector, offsetY) == 2);
    const __m256i offsetX = _mm256_srai_epi32(_mm256_slli_epi32(cell, 16), 16);
    const __m256i offsetY = _mm256_srai_epi32(cell, 16);
    const __m256i ownX = _mm256_add_epi32(_mm256_add_epi32(_mm256_set1_epi32(x), offsetX),
                                          _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i ownY = _mm256_add_epi32(_mm256_set1_epi32(y), offsetY);
    const __m256i minusOne = _mm256_set1_epi32(-1);
    const __m256i inImage =
        _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(ownX, minusOne),
                                          _mm256_cmpgt_epi32(_mm256_set1_epi32(c.width), ownX)),
                         _mm256_and_si256(_mm256_cmpgt_epi32(ownY, minusOne),
                                          _mm256_cmpgt_epi32(_mm256_set1_epi32(c.height), ownY)));
    // Both sides within kPackedSideLimit: the index fits 32 bits.
    const __m256i ownIndex = _mm256_and_si256(
        inImage, _mm256_add_epi32(_mm256_mullo_epi32(ownY, _mm256_set1_epi32(c.width)), ownX));
    const __m256i seedValue = coverageAt(c.coverage, ownIndex);
    const __m256i seedHard =
        _mm256_or_si256(_mm256_cmpeq_epi32(seedValue, zero), _mm256_cmpeq_epi32(seedValue, bytes));
    // A disc where the seed is in the image and not an edge pixel.
    const __m256i disc = _mm256_and_si256(inImage, seedHard);
    const __m256i squared = _mm256_add_epi32(_mm256_mullo_epi32(offsetX, offsetX),
                                             _mm256_mullo_epi32(offsetY, offsetY));
    const __m256 infinity = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    _mm256_storeu_ps(p.disc + k, _mm256_set1_ps(c.none));
    _mm256_storeu_ps(p.discSquared + k, _mm256_blendv_ps(infinity, _mm256_cvtepi32_ps(squared),
                                                         _mm256_castsi256_ps(disc)));
    _mm256_storeu_ps(p.sign + k, _mm256_blendv_ps(_mm256_set1_ps(-1.0F), _mm256_set1_ps(1.0F),
                                                  _mm256_castsi256_ps(full)));
    // Beyond kNearReach - 1 in either direction.
    static_assert(kNearReach == 2);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i beyond = _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_abs_epi32(offsetX), one),
                                           _mm256_cmpgt_epi32(_mm256_abs_epi32(offsetY), one));
    const __m256i far =
        _mm256_andnot_si256(seedHard, _mm256_and_si256(_mm256_and_si256(inImage, hard), beyond));
    // The discs' distances by rank, kNoDisc and beyond as kDiscRanks.
    static_assert(kDiscRanks + 1 <= 8);
    alignas(32) float byRank[8] = {};
    std::copy(discs.distance, discs.distance + kDiscRanks + 1, byRank);
    const __m256i rank = _mm256_min_epu32(
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(ranks + k))),
        _mm256_set1_epi32(kDiscRanks));
    _mm256_storeu_ps(nearDisc + k, _mm256_permutevar8x32_ps(_mm256_load_ps(byRank), rank));
    EightLookups left;
    left.edge = static_cast<uint32_t>(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_xor_si256(hard, minusOne))));
    left.far = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(far)));
    _mm256_store_si256(reinterpret_cast<__m256i *>(left.ownX), ownX);
    _mm256_store_si256(reinterpret_cast<__m256i *>(left.ownY), ownY);
    return left;
}

// Asks for the rows of packed pieces and coverage around each far seed of a group's lookups (each
// seed once where the lanes before it share it), which its search reads if its entry is not held.
inline void prefetchFarSeeds(const Context &c, const EightLookups &left) {
    int32_t lastX = -1;
    int32_t lastY = -1;
    for (uint32_t bits = left.far; bits != 0; bits &= bits - 1) {
        const int32_t j = __builtin_ctz(bits);
        if (left.ownX[j] == lastX && left.ownY[j] == lastY) {
            continue;
        }
        lastX = left.ownX[j];
        lastY = left.ownY[j];
        // The rows above and below and the column before, kept within the image for a seed on
        // its border, so that every address asked for is one of the planes'.
        const int32_t fromX = lastX > 0 ? lastX - 1 : 0;
        const int32_t aboveY = lastY > 0 ? lastY - 1 : 0;
        const int32_t belowY = lastY + 1 < c.height ? lastY + 1 : lastY;
        for (const int32_t rowY : {aboveY, lastY, belowY}) {
            _mm_prefetch(reinterpret_cast<const char *>(c.pieces + indexOf(c.width, fromX, rowY)),
                         _MM_HINT_T0);
        }
        _mm_prefetch(reinterpret_cast<const char *>(c.coverage + indexOf(c.width, fromX, aboveY)),
                     _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char *>(c.coverage + indexOf(c.width, fromX, belowY)),
                     _MM_HINT_T0);
    }
}

// The squared distances from the eight points (ox, oy), relative to the seed, to the first
// lanes pieces, the smallest of them in each lane: nearestOfPieces with the points in the lanes
// and the pieces one after the other, the same operations on each point and piece.
template <int32_t lanes>
inline __m256 nearestOfPiecesForEight(const SeedPieces &pieces, __m256 ox, __m256 oy) {
    __m256 best = _mm256_set1_ps(std::numeric_limits<float>::infinity());
#pragma GCC unroll 9
    for (int32_t k = 0; k < lanes; ++k) {
        const __m256 ux = _mm256_set1_ps(pieces.directionX[k]);
        const __m256 uy = _mm256_set1_ps(pieces.directionY[k]);
        const __m256 half = _mm256_set1_ps(pieces.half[k]);
        const __m256 wx = _mm256_sub_ps(_mm256_sub_ps(ox, _mm256_set1_ps(pieces.dx[k])),
                                        _mm256_set1_ps(pieces.middleX[k]));
        const __m256 wy = _mm256_sub_ps(_mm256_sub_ps(oy, _mm256_set1_ps(pieces.dy[k])),
                                        _mm256_set1_ps(pieces.middleY[k]));
        __m256 t = _mm256_add_ps(_mm256_mul_ps(wx, ux), _mm256_mul_ps(wy, uy));
        // std::max(t, -half) is maxps(-half, t) and std::min(that, half) is minps(half, that):
        // where the two are equal either is the same value.
        const __m256 lowest = _mm256_xor_ps(half, _mm256_set1_ps(-0.0F));
        t = _mm256_min_ps(half, _mm256_max_ps(lowest, t));
        const __m256 ex = _mm256_sub_ps(wx, _mm256_mul_ps(t, ux));
        const __m256 ey = _mm256_sub_ps(wy, _mm256_mul_ps(t, uy));
        best = _mm256_min_ps(best, _mm256_add_ps(_mm256_mul_ps(ex, ex), _mm256_mul_ps(ey, ey)));
    }
    return best;
}

// The runs of far lanes of a group's lookups that share a seed, lane after lane: at most the
// number of different far seeds.
inline int32_t farSeedRuns(const EightLookups &left) {
    const __m256i back = _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6);
    const __m256i ownX = _mm256_load_si256(reinterpret_cast<const __m256i *>(left.ownX));
    const __m256i ownY = _mm256_load_si256(reinterpret_cast<const __m256i *>(left.ownY));
    const __m256i asBefore =
        _mm256_and_si256(_mm256_cmpeq_epi32(ownX, _mm256_permutevar8x32_epi32(ownX, back)),
                         _mm256_cmpeq_epi32(ownY, _mm256_permutevar8x32_epi32(ownY, back)));
    // Lane j goes on a run where lane j - 1 is far too and has its seed.
    const uint32_t goesOn =
        static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(asBefore))) & left.far << 1U;
    return __builtin_popcount(left.far & ~goesOn);
}

// Up to this many runs of far seeds in a group the seeds' pieces are measured for all eight
// lanes at once (farPiecesOfEight); beyond, lane by lane, which measured faster on text, where
// neighbouring pixels' seeds differ more often.
constexpr int32_t kFewFarRuns = 3;

// farPieces for the far lanes of a group's lookups, pixels x..x + 7 of row y, into their near
// squared distances: each seed's entry found once for the lanes that share it, and its pieces'
// distances taken for all eight points at once. No squared distance is NaN or -0, so minima in
// any order give the same values as one lane after another.
inline void farPiecesOfEight(const Context &c, int32_t x, int32_t y, const EightLookups &left,
                             float *nearSquared, SeedCache &cache, const WindowLines &lines) {
    const __m256i ownX = _mm256_load_si256(reinterpret_cast<const __m256i *>(left.ownX));
    const __m256i ownY = _mm256_load_si256(reinterpret_cast<const __m256i *>(left.ownY));
    const __m256 ox = _mm256_cvtepi32_ps(_mm256_sub_epi32(
        _mm256_add_epi32(_mm256_set1_epi32(x), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)), ownX));
    const __m256 oy = _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_set1_epi32(y), ownY));
    const __m256i lane = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    const __m256i far = _mm256_cmpeq_epi32(
        _mm256_and_si256(_mm256_set1_epi32(static_cast<int32_t>(left.far)), lane), lane);
    __m256 best = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    for (uint32_t remaining = left.far; remaining != 0;) {
        const int32_t j = __builtin_ctz(remaining);
        const int32_t sx = left.ownX[j];
        const int32_t sy = left.ownY[j];
        // The far lanes with this seed.
        const __m256i same = _mm256_and_si256(
            far, _mm256_and_si256(_mm256_cmpeq_epi32(ownX, _mm256_set1_epi32(sx)),
                                  _mm256_cmpeq_epi32(ownY, _mm256_set1_epi32(sy))));
        remaining &= ~static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(same)));
        const SeedPieces &pieces =
            seedPiecesOf(c, cache, lines, y, indexOf(c.width, sx, sy), sx, sy);
        // As nearestSeedPiece: the lanes from the count on are far away.
        const __m256 nearest = pieces.count <= kFewPieces
                                   ? nearestOfPiecesForEight<kFewPieces>(pieces, ox, oy)
                                   : nearestOfPiecesForEight<kAround>(pieces, ox, oy);
        best = _mm256_blendv_ps(best, nearest, _mm256_castsi256_ps(same));
    }
    // Lanes that are not far keep their value: the minimum with infinity.
    _mm256_storeu_ps(nearSquared, _mm256_min_ps(_mm256_loadu_ps(nearSquared), best));
}
#endif

inline float evaluateOne(const Pending &p, int32_t k, float nearSquared, float nearDisc) {
    const float disc = std::min(p.disc[k], std::sqrt(p.discSquared[k]) - kHalf);
    return p.sign[k] * std::min(std::sqrt(nearSquared), std::min(nearDisc, disc));
}

void evaluatePending(const Pending &p, int32_t count, const float *nearSquared,
                     const float *nearDisc, float *out) {
    for (int32_t k = 0; k < count; ++k) {
        out[k] = evaluateOne(p, k, nearSquared[k], nearDisc[k]);
    }
}
// The propagated form's row y into row, the seeds' pieces kept in cache, its fields' cells Cell.
// near: the row's near pieces' squared distances where a row work measured them (null: measured
// here).
template <typename Cell>
void propagatedRowOf(const Context &c, int32_t y, float *row, SeedCache &cache,
                     const WindowLines &lines, const float *near) {
    const NearDiscs discs = nearDiscs();
    Pending pending;
    uint8_t ranks[kChunk];
    float nearDisc[kChunk];
    for (int32_t start = 0; start < c.width; start += kChunk) {
        const int32_t count = std::min(kChunk, c.width - start);
        // The near pieces' squared distances go to the row itself before the distances replace
        // them; a chunk far from the outline and from the other class has none.
        const WindowBits bits = windowBitsOf(c, y, start, count, lines.classes);
        if (uniformWindow(c, bits, y, start)) {
            std::fill(row + start, row + start + count, std::numeric_limits<float>::infinity());
            std::fill(ranks, ranks + count, kNoDisc);
        } else {
            if (near != nullptr) {
                std::copy(near + start, near + start + count, row + start);
            } else {
                nearPiecesOfChunk(c, bits, lines, y, start, count, row + start);
            }
            nearDiscsOfChunk(bits, start, count, ranks);
        }
        int32_t k = 0;
#if defined(COVERAGE_AVX2)
        if constexpr (std::is_same_v<Cell, PackedVector>) {
            // Every group's lookups first, each far seed's rows of pieces asked for from
            // memory as soon as its position is known, so that they arrive while the groups
            // before it are searched.
            EightLookups lefts[kChunk / 8];
            const int32_t groups = count / 8;
            for (int32_t g = 0; g < groups; ++g) {
                lefts[g] =
                    lookupsOfEight(c, start + 8 * g, y, pending, 8 * g, ranks, discs, nearDisc);
                prefetchFarSeeds(c, lefts[g]);
            }
            for (; k + 8 <= count; k += 8) {
                const int32_t x = start + k;
                const EightLookups &left = lefts[k / 8];
                for (uint32_t bits = left.edge; bits != 0; bits &= bits - 1) {
                    const int32_t j = __builtin_ctz(bits);
                    const std::size_t i = indexOf(c.width, x + j, y);
                    setEdgePending(c, x + j, i, c.coverage[i], pending, k + j, row[x + j],
                                   nearDisc[k + j], lines);
                }
                if (left.far == 0) {
                    continue;
                }
                if (farSeedRuns(left) <= kFewFarRuns) {
                    farPiecesOfEight(c, x, y, left, row + x, cache, lines);
                    continue;
                }
                for (uint32_t bits = left.far; bits != 0; bits &= bits - 1) {
                    const int32_t j = __builtin_ctz(bits);
                    farPieces(c, x + j, y, left.ownX[j], left.ownY[j], row[x + j], cache, lines);
                }
            }
        }
#endif
        for (; k < count; ++k) {
            nearDisc[k] = discOfRank(discs, ranks[k]);
            setPending<Cell>(c, start + k, y, pending, k, row[start + k], nearDisc[k], cache,
                             lines);
        }
        evaluatePending(pending, count, row + start, nearDisc, row + start);
    }
}

// The propagated form's row y into row in the form of its fields, decided once for the row.
void propagatedRow(const Context &c, int32_t y, float *row, SeedCache &cache,
                   const WindowLines &lines, const float *near) {
    if (c.packedDark != nullptr) {
        propagatedRowOf<PackedVector>(c, y, row, cache, lines, near);
    } else {
        propagatedRowOf<SeedVector>(c, y, row, cache, lines, near);
    }
}

} // namespace
} // namespace sdf
