#include "coverage_distance.h"

#include "coverage_pieces.h"
#include "coverage_rows.h"
#include "exact_distance.h"
#include "propagate_seeds.h"

// FIELD_AVX2_ROWS: the library is built with the rows' AVX2 form beside this file.
#if defined(FIELD_AVX2_ROWS)
#include "coverage_rows_avx2.h"
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(__SSE2__) && !defined(FIELD_SCALAR)
#include <emmintrin.h>
#endif

namespace sdf {

namespace {

// The exact distance to the nearest hard pixel's disc, or a length longer than any in the image.
inline float hardDistance(int32_t squared, float none) {
    return squared == kNoSeedSquaredDistance ? none
                                             : std::sqrt(static_cast<float>(squared)) - kHalf;
}

// Seeds row y of field with kSeedVector where the coverage is selected, far elsewhere.
template <typename Select>
void seedRow(const uint8_t *coverage, SeedVector *cells, int32_t width, SeedVector far,
             Select select) {
    for (int32_t x = 0; x < width; ++x) {
        cells[x] = select(coverage[x]) ? kSeedVector : far;
    }
}

// Seeds a row of both propagated fields from the coverage: towardsDark with kSeedVector where
// the pixel is not full, towardsBright where it is not empty, far elsewhere.
void seedBothRows(const uint8_t *coverage, SeedVector *dark, SeedVector *bright, int32_t width,
                  SeedVector far) {
    static_assert(kSeedVector.offsetX == 0 && kSeedVector.offsetY == 0);
    int32_t x = 0;
#if defined(__SSE2__) && !defined(FIELD_SCALAR)
    // Sixteen pixels a step: the far vector under each pixel's mask (full for dark, empty for
    // bright), the masks' bytes widened to the cells' eight.
    const __m128i farCell = _mm_set_epi32(far.offsetY, far.offsetX, far.offsetY, far.offsetX);
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi8(static_cast<char>(-1));
    const auto storeUnder = [farCell](__m128i mask, SeedVector *cells) {
        const __m128i words[2] = {_mm_unpacklo_epi8(mask, mask), _mm_unpackhi_epi8(mask, mask)};
        for (int32_t w = 0; w < 2; ++w) {
            const __m128i doubles[2] = {_mm_unpacklo_epi16(words[w], words[w]),
                                        _mm_unpackhi_epi16(words[w], words[w])};
            for (int32_t d = 0; d < 2; ++d) {
                const __m128i low = _mm_unpacklo_epi32(doubles[d], doubles[d]);
                const __m128i high = _mm_unpackhi_epi32(doubles[d], doubles[d]);
                const std::ptrdiff_t first = std::ptrdiff_t{8} * w + std::ptrdiff_t{4} * d;
                auto *to = reinterpret_cast<__m128i *>(cells + first);
                _mm_storeu_si128(to, _mm_and_si128(low, farCell));
                _mm_storeu_si128(to + 1, _mm_and_si128(high, farCell));
            }
        }
    };
    for (; x + 16 <= width; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(coverage + x));
        storeUnder(_mm_cmpeq_epi8(v, ones), dark + x);
        storeUnder(_mm_cmpeq_epi8(v, zero), bright + x);
    }
#endif
    for (; x < width; ++x) {
        dark[x] = coverage[x] != 255 ? kSeedVector : far;
        bright[x] = coverage[x] != 0 ? kSeedVector : far;
    }
}

// The same for packed fields, a cell of 4 bytes.
void seedBothRows(const uint8_t *coverage, PackedVector *dark, PackedVector *bright, int32_t width,
                  SeedVector far) {
    const PackedVector farCell = packedOf(far);
    const PackedVector seed = packedOf(kSeedVector);
    int32_t x = 0;
#if defined(__SSE2__) && !defined(FIELD_SCALAR)
    // Sixteen pixels a step: the far cell, as one 32-bit word, under each pixel's mask, the
    // masks' bytes widened to the cells' four.
    static_assert(sizeof(PackedVector) == sizeof(uint32_t));
    const auto farWord = static_cast<int32_t>(static_cast<uint32_t>(
        static_cast<uint16_t>(farCell.offsetX) |
        static_cast<uint32_t>(static_cast<uint16_t>(farCell.offsetY)) << 16U));
    const __m128i farCells = _mm_set1_epi32(farWord);
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi8(static_cast<char>(-1));
    const auto storeUnder = [farCells](__m128i mask, PackedVector *cells) {
        const __m128i words[2] = {_mm_unpacklo_epi8(mask, mask), _mm_unpackhi_epi8(mask, mask)};
        for (int32_t w = 0; w < 2; ++w) {
            const __m128i low = _mm_unpacklo_epi16(words[w], words[w]);
            const __m128i high = _mm_unpackhi_epi16(words[w], words[w]);
            auto *to = reinterpret_cast<__m128i *>(cells + std::ptrdiff_t{8} * w);
            _mm_storeu_si128(to, _mm_and_si128(low, farCells));
            _mm_storeu_si128(to + 1, _mm_and_si128(high, farCells));
        }
    };
    for (; x + 16 <= width; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(coverage + x));
        storeUnder(_mm_cmpeq_epi8(v, ones), dark + x);
        storeUnder(_mm_cmpeq_epi8(v, zero), bright + x);
    }
#endif
    for (; x < width; ++x) {
        dark[x] = coverage[x] != 255 ? seed : farCell;
        bright[x] = coverage[x] != 0 ? seed : farCell;
    }
}

#if defined(FIELD_AVX2_ROWS)
bool hasAvx2() {
    static const bool avx2 = static_cast<bool>(__builtin_cpu_supports("avx2"));
    return avx2;
}
#endif

// The pieces of row y's edge pixels, eight at a time in AVX2 where the processor has it.
void placeRowPieces(const CoveragePlanes &planes, int32_t y) {
#if defined(FIELD_AVX2_ROWS)
    if (hasAvx2()) {
        placeRowPiecesAvx2(planes, y);
        return;
    }
#endif
    piecesOfRow(planes, y);
}

// The squared distance from pixel (x, y), which is not an edge pixel, to the nearest piece of the
// edge pixels, or bestSquared if none is nearer; edgeSquared is the squared distance to the
// nearest edge pixel's centre. Every piece lies beyond its centre's distance - kPieceReach, so
// only the centres closer than the best distance + kPieceReach are tried, and none is closer
// than edgeSquared: of the blocks of the edge list, those that a ring holds.
float nearestPieceExactly(const Context &c, int32_t x, int32_t y, int32_t edgeSquared,
                          float bestSquared) {
    if (edgeSquared == kNoSeedSquaredDistance) {
        return bestSquared;
    }
    const float nearest = std::sqrt(static_cast<float>(edgeSquared));
    float limit = std::min(std::sqrt(bestSquared), nearest + kPieceReach) + kPieceReach;
    if (nearest >= limit) {
        return bestSquared;
    }
    float limitSquared = limit * limit;
    constexpr int32_t kSide = 1 << kEdgeBlockShift;
    const int32_t blocksX = (c.width + kSide - 1) >> kEdgeBlockShift;
    const auto reach = static_cast<int32_t>(limit) + 1;
    const int32_t firstRow = std::max(0, y - reach) >> kEdgeBlockShift;
    const int32_t lastRow = std::min(c.height - 1, y + reach) >> kEdgeBlockShift;
    const auto *positions = c.towardsDark;
    // Tries the edge pixels listed in blocks first..last of a block row: the blocks' lists lie one
    // after another in towardsDark.
    const auto tryBlocks = [&](std::size_t rowStart, int32_t first, int32_t last) {
        const int32_t end = c.blockStarts[rowStart + static_cast<std::size_t>(last) + 1];
        for (int32_t k = c.blockStarts[rowStart + static_cast<std::size_t>(first)]; k < end; ++k) {
            const SeedVector at = positions[k];
            const int32_t dx = x - at.offsetX;
            const int32_t dy = y - at.offsetY;
            const auto centreSquared = static_cast<float>(int64_t{dx} * dx + int64_t{dy} * dy);
            if (centreSquared >= limitSquared) {
                continue;
            }
            const float squared =
                squaredDistanceToPiece(c.pieces[indexOf(c.width, at.offsetX, at.offsetY)],
                                       static_cast<float>(dx), static_cast<float>(dy));
            if (squared < bestSquared) {
                bestSquared = squared;
                limit = std::sqrt(squared) + kPieceReach;
                limitSquared = limit * limit;
            }
        }
    };
    for (int32_t by = firstRow; by <= lastRow; ++by) {
        const std::size_t rowStart =
            static_cast<std::size_t>(by) * static_cast<std::size_t>(blocksX);
        if (c.blockStarts[rowStart] ==
            c.blockStarts[rowStart + static_cast<std::size_t>(blocksX)]) {
            continue; // no edge pixel in the whole block row
        }
        const int32_t top = (by << kEdgeBlockShift) - y;
        const int32_t bottom = std::min((by << kEdgeBlockShift) + kSide, c.height) - 1 - y;
        const int32_t nearDy = top > 0 ? top : (bottom < 0 ? -bottom : 0);
        const int32_t farDy = std::max(-top, bottom);
        const float across = limitSquared - static_cast<float>(nearDy) * static_cast<float>(nearDy);
        if (across < 0.0F) {
            continue;
        }
        const auto halfWidth = static_cast<int32_t>(std::sqrt(across)) + 1;
        const int32_t firstBlock = std::max(0, x - halfWidth) >> kEdgeBlockShift;
        const int32_t lastBlock = std::min(c.width - 1, x + halfWidth) >> kEdgeBlockShift;
        // Columns x - hole..x + hole of these rows lie closer than the nearest edge centre, so the
        // blocks wholly within them hold no candidate and are passed over as one range: far from
        // the outline the hole spans most of the row.
        const int64_t holeSquared = static_cast<int64_t>(edgeSquared) - int64_t{farDy} * farDy;
        int32_t hole = -1;
        if (holeSquared > 0) {
            hole = static_cast<int32_t>(std::sqrt(static_cast<double>(holeSquared)));
            while (int64_t{hole} * hole >= holeSquared) {
                --hole;
            }
        }
        const int32_t holeFirst =
            std::max(firstBlock, (std::max(0, x - hole) + kSide - 1) >> kEdgeBlockShift);
        const int32_t holeEnd = x + hole - (kSide - 1); // the last column a whole block may start
        const int32_t holeLast = std::min(lastBlock, holeEnd < 0 ? -1 : holeEnd >> kEdgeBlockShift);
        if (holeFirst > holeLast) {
            tryBlocks(rowStart, firstBlock, lastBlock);
            continue;
        }
        if (firstBlock < holeFirst) {
            tryBlocks(rowStart, firstBlock, holeFirst - 1);
        }
        if (holeLast < lastBlock) {
            tryBlocks(rowStart, holeLast + 1, lastBlock);
        }
    }
    return bestSquared;
}

// The exact form's distance of pixel (x, y).
float exactDistanceAt(const Context &c, int32_t x, int32_t y) {
    const std::size_t i = indexOf(c.width, x, y);
    const uint8_t value = c.coverage[i];
    if (isEdge(value)) {
        return ownDistance(c.pieces[i], value);
    }
    const float hard = hardDistance(c.toHard[i], c.none);
    const float squared = nearestPieceExactly(c, x, y, c.toEdge[i], hard * hard);
    const float distance = squared < hard * hard ? std::sqrt(squared) : hard;
    return value == 255 ? distance : -distance;
}

// The squared distance from pixel (x, y) to the nearest piece within kNearReach, or infinity.
float nearPiecesSquared(const Context &c, int32_t x, int32_t y) {
    float best = std::numeric_limits<float>::infinity();
    const int32_t left = std::max(0, x - kNearReach);
    const int32_t right = std::min(c.width - 1, x + kNearReach);
    for (int32_t r = std::max(0, y - kNearReach); r <= std::min(c.height - 1, y + kNearReach);
         ++r) {
        const std::size_t start = indexOf(c.width, 0, r);
        for (int32_t cx = left; cx <= right; ++cx) {
            if (isEdge(c.coverage[start + static_cast<std::size_t>(cx)])) {
                best =
                    std::min(best, squaredDistanceToLine(
                                       unpackPiece(c.pieces[start + static_cast<std::size_t>(cx)]),
                                       static_cast<float>(x - cx), static_cast<float>(y - r)));
            }
        }
    }
    return best;
}
// Whether a and b are one full and one empty pixel (with a not an edge pixel: b is then the
// other class).
inline bool opposite(uint8_t a, uint8_t b) {
    return (a ^ b) == 255;
}

// The distance from full or empty pixel (x, y) to the nearest disc of the other class within
// kNearReach, or infinity.
float nearDiscAt(const Context &c, const NearDiscs &discs, int32_t x, int32_t y) {
    uint8_t best = kNoDisc;
    const uint8_t own = c.coverage[indexOf(c.width, x, y)];
    for (int32_t dy = -kNearReach; dy <= kNearReach; ++dy) {
        for (int32_t dx = -kNearReach; dx <= kNearReach; ++dx) {
            if (static_cast<uint32_t>(x + dx) < static_cast<uint32_t>(c.width) &&
                static_cast<uint32_t>(y + dy) < static_cast<uint32_t>(c.height) &&
                opposite(own, c.coverage[indexOf(c.width, x + dx, y + dy)])) {
                best = std::min(best, discs.rank[dy + kNearReach][dx + kNearReach]);
            }
        }
    }
    return discOfRank(discs, best);
}

// The propagated form's distance of pixel (x, y), as coverageDistanceRow gives it.
float propagatedDistanceAt(const Context &c, int32_t x, int32_t y) {
    Pending pending;
    float nearSquared = nearPiecesSquared(c, x, y);
    float nearDisc = nearDiscAt(c, nearDiscs(), x, y);
    SeedPieces seedPieces;
    clearSeedPieces(c, seedPieces);
    SeedCache cache = {&seedPieces, &seedPieces, 0};
    if (c.packedDark != nullptr) {
        setPending<PackedVector>(c, x, y, pending, 0, nearSquared, nearDisc, cache, {});
    } else {
        setPending<SeedVector>(c, x, y, pending, 0, nearSquared, nearDisc, cache, {});
    }
    return evaluateOne(pending, 0, nearSquared, nearDisc);
}

inline float distanceAt(const Context &c, int32_t x, int32_t y) {
    return c.toHard != nullptr ? exactDistanceAt(c, x, y) : propagatedDistanceAt(c, x, y);
}

// Lists the edge pixels' positions block by block in the exact form's towardsDark, which the
// transforms no longer need: a count per block, the starts, then the positions.
void listEdgePixels(const CoveragePlanes &planes) {
    const int32_t blocksX = (planes.width + (1 << kEdgeBlockShift) - 1) >> kEdgeBlockShift;
    const std::size_t blocks = edgeBlockCount(planes.width, planes.height);
    int32_t *starts = planes.blockStarts;
    std::fill(starts, starts + blocks + 1, 0);
    const auto blockOf = [blocksX](int32_t x, int32_t y) {
        return static_cast<std::size_t>(y >> kEdgeBlockShift) * static_cast<std::size_t>(blocksX) +
               static_cast<std::size_t>(x >> kEdgeBlockShift);
    };
    for (int32_t y = 0; y < planes.height; ++y) {
        const uint8_t *row = planes.coverage + indexOf(planes.width, 0, y);
        for (int32_t x = 0; x < planes.width; ++x) {
            starts[blockOf(x, y) + 1] += isEdge(row[x]) ? 1 : 0;
        }
    }
    for (std::size_t b = 0; b < blocks; ++b) {
        starts[b + 1] += starts[b];
    }
    // Each block's next free place, kept in the starts shifted by one and restored by the fill.
    for (int32_t y = 0; y < planes.height; ++y) {
        const uint8_t *row = planes.coverage + indexOf(planes.width, 0, y);
        for (int32_t x = 0; x < planes.width; ++x) {
            if (isEdge(row[x])) {
                planes.towardsDark[starts[blockOf(x, y)]++] = {x, y};
            }
        }
    }
    for (std::size_t b = blocks; b > 0; --b) {
        starts[b] = starts[b - 1];
    }
    starts[0] = 0;
}

} // namespace

EdgePiece edgePieceAt(const uint8_t *coverage, int32_t width, int32_t height, int32_t x,
                      int32_t y) {
    const ClampedAt at = {coverage, width, height, x, y};
    return pieceOfGradient(gradientOf(at), static_cast<float>(at(0, 0)) * (1.0F / 255.0F));
}

std::size_t edgeBlockCount(int32_t width, int32_t height) {
    const auto side = [](int32_t length) {
        return static_cast<std::size_t>((length + (1 << kEdgeBlockShift) - 1) >> kEdgeBlockShift);
    };
    return side(width) * side(height);
}

std::size_t coverageRowsSize(int32_t width, int32_t height) {
    return std::max(propagationRowsSize(width), exactRowsSize(width, height));
}

void prepareCoveragePlanes(CoveragePlanes planes, std::byte *rows) {
    if (planes.form == CoverageForm::propagated) {
        seedCoveragePlanes(planes);
        if (planes.packedDark != nullptr) {
            propagateSeeds(PackedView{planes.packedDark, planes.width, planes.height}, rows);
            propagateSeeds(PackedView{planes.packedBright, planes.width, planes.height}, rows);
        } else {
            propagateSeeds(FieldView{planes.towardsDark, planes.width, planes.height}, rows);
            propagateSeeds(FieldView{planes.towardsBright, planes.width, planes.height}, rows);
        }
        return;
    }
    const int32_t width = planes.width;
    const FieldView seeds = {planes.towardsDark, width, planes.height};
    const SeedVector far = farVectorFor(width, planes.height);
    const auto seedAll = [&](auto select) {
        for (int32_t y = 0; y < planes.height; ++y) {
            const std::size_t start = indexOf(width, 0, y);
            seedRow(planes.coverage + start, seeds.cells + start, width, far, select);
        }
    };
    // A full pixel keeps the distance to the nearest empty one, an empty pixel to the nearest
    // full one; toEdge holds the latter until the edge pixels' transform.
    seedAll([](uint8_t v) { return v == 0; });
    exactSquaredDistances(seeds, planes.toHard, rows);
    seedAll([](uint8_t v) { return v == 255; });
    exactSquaredDistances(seeds, planes.toEdge, rows);
    const std::size_t cells = cellCount(seeds);
    for (std::size_t i = 0; i < cells; ++i) {
        planes.toHard[i] = planes.coverage[i] == 0 ? planes.toEdge[i] : planes.toHard[i];
    }
    seedAll(isEdge);
    exactSquaredDistances(seeds, planes.toEdge, rows);
    for (int32_t y = 0; y < planes.height; ++y) {
        placeRowPieces(planes, y);
    }
    listEdgePixels(planes);
}

void seedCoveragePlanes(CoveragePlanes planes) {
    const int32_t width = planes.width;
    const SeedVector far = farVectorFor(width, planes.height);
    // One pass over the coverage seeds both fields and places the pieces, a row at a time
    // while it is in the cache.
    for (int32_t y = 0; y < planes.height; ++y) {
        const std::size_t start = indexOf(width, 0, y);
        const uint8_t *row = planes.coverage + start;
        if (planes.packedDark != nullptr) {
            seedBothRows(row, planes.packedDark + start, planes.packedBright + start, width, far);
        } else {
            seedBothRows(row, planes.towardsDark + start, planes.towardsBright + start, width, far);
        }
        placeRowPieces(planes, y);
    }
}

float coverageDistanceAt(const CoveragePlanes &planes, int32_t x, int32_t y) {
    return distanceAt(contextOf(planes), x, y);
}

float coverageDistanceBetween(const CoveragePlanes &planes, double px, double py) {
    const Context c = contextOf(planes);
    const double u = std::clamp(px - 0.5, 0.0, static_cast<double>(planes.width - 1));
    const double v = std::clamp(py - 0.5, 0.0, static_cast<double>(planes.height - 1));
    const auto x0 = static_cast<int32_t>(u);
    const auto y0 = static_cast<int32_t>(v);
    const double fx = u - x0;
    const double fy = v - y0;
    const auto at = [&c](int32_t x, int32_t y) { return static_cast<double>(distanceAt(c, x, y)); };
    // On a centre's column or row the neighbours beyond it carry no weight: not evaluated.
    const auto across = [&](int32_t y) {
        return fx == 0.0 ? at(x0, y) : at(x0, y) * (1 - fx) + at(x0 + 1, y) * fx;
    };
    const double top = across(y0);
    return static_cast<float>(fy == 0.0 ? top : top * (1 - fy) + across(y0 + 1) * fy);
}

namespace {

// The entries a work uses for an image of this width: about two per column, at most all.
int32_t seedShiftFor(int32_t width) {
    int32_t shift = 0;
    while (shift < kSeedEntriesShift && (int32_t{1} << shift) < 2 * width) {
        ++shift;
    }
    return shift;
}

// Unpacks the pieces of row r's edge pixels into lines, by column, keeping its class bits in
// words as WindowClassWords holds them (wordsPerRow words of each class).
void unpackRow(const Context &c, int32_t r, PieceLine *lines, uint64_t *words,
               std::size_t wordsPerRow) {
    const std::size_t rowStart = indexOf(c.width, 0, r);
    std::fill(words, words + 2 * wordsPerRow, 0);
    for (int32_t x0 = 0; x0 < c.width; x0 += 64) {
        const int32_t span = std::min(64, c.width - x0);
        uint64_t empty[2];
        uint64_t full[2];
        classBitsOf(c.coverage + rowStart + static_cast<std::size_t>(x0), span, empty, full);
        words[x0 / 64] = empty[0];
        words[wordsPerRow + static_cast<std::size_t>(x0 / 64)] = full[0];
        for (uint64_t word = lowBits(span) & ~(empty[0] | full[0]); word != 0; word &= word - 1) {
            const int32_t x = x0 + __builtin_ctzll(word);
            lines[x] = unpackPiece(c.pieces[rowStart + static_cast<std::size_t>(x)]);
        }
    }
}

// The window's rows of unpacked pieces for row y, from work, each row unpacked once while the
// rows come in turn (a row is kept in slot row % kLineRows); none without the memory.
WindowLines windowLinesOf(const Context &c, int32_t y, CoverageRowWork &work) {
    WindowLines lines = {};
    const auto width = static_cast<std::size_t>(c.width);
    // The words of the columns and two more, so that a window's words past the last column
    // read 0.
    const std::size_t wordsPerRow = width / 64 + 2;
    if (work.lineWidth < width) {
        work.lines = allocateLarge<PieceLine>(width * kLineRows);
        work.classWords = allocateLarge<uint64_t>(2 * wordsPerRow * kLineRows);
        const bool held = work.lines && work.classWords;
        work.lineWidth = held ? width : 0;
        work.wordsPerRow = held ? wordsPerRow : 0;
        std::fill(work.lineRow, work.lineRow + kLineRows, -1);
        if (!held) {
            return lines;
        }
    }
    for (int32_t w = 0; w < kWindowRows; ++w) {
        const int32_t r = y + w - kNearReach;
        if (static_cast<uint32_t>(r) >= static_cast<uint32_t>(c.height)) {
            continue;
        }
        const int32_t slot = r % kLineRows;
        PieceLine *held = work.lines.get() + static_cast<std::size_t>(slot) * work.lineWidth;
        uint64_t *words =
            work.classWords.get() + static_cast<std::size_t>(slot) * 2 * work.wordsPerRow;
        if (work.lineRow[slot] != r) {
            unpackRow(c, r, held, words, work.wordsPerRow);
            work.lineRow[slot] = r;
        }
        lines.rows[w] = held;
        lines.classes.rows[w] = words;
    }
    lines.classes.wordsPerRow = work.wordsPerRow;
    return lines;
}

// Row s's edge pixels into the target rows, in AVX2 where the processor has it.
void scatterEither([[maybe_unused]] const CoveragePlanes &planes, const Context &c, int32_t s,
                   const PieceLine *line, float *const (&targets)[kWindowRows]) {
#if defined(FIELD_AVX2_ROWS)
    if (hasAvx2()) {
        scatterNearPiecesAvx2(planes, s, line, targets);
        return;
    }
#endif
    scatterNearPieces(c, s, line, targets);
}

// The near pieces' squared distances of row y from work (by column), every edge pixel of rows
// y - kNearReach..y + kNearReach scattered into it: while the rows come in turn only row
// y + kNearReach is new, into the rows y..y + 2 kNearReach that the slots hold; otherwise the
// slots are cleared and those rows scattered again. Null without the memory.
const float *nearRowOf(const CoveragePlanes &planes, const Context &c, int32_t y,
                       const WindowLines &lines, CoverageRowWork &work) {
    static_assert(kLineRows == kWindowRows);
    const auto width = static_cast<std::size_t>(c.width) + std::size_t{2} * kNearMargin;
    if (work.nearWidth < width) {
        work.near = allocateLarge<float>(width * kLineRows);
        work.nearWidth = work.near ? width : 0;
        work.nearRow = -1;
        if (!work.near) {
            return nullptr;
        }
    }
    const auto slotOf = [&work](int32_t r) {
        return work.near.get() + static_cast<std::size_t>(r % kLineRows) * work.nearWidth +
               kNearMargin;
    };
    const auto clear = [&work, &slotOf](int32_t r) {
        float *slot = slotOf(r) - kNearMargin;
        std::fill(slot, slot + work.nearWidth, std::numeric_limits<float>::infinity());
    };
    // Source row s into the target rows from..to that it reaches.
    const auto scatter = [&](int32_t s, int32_t from, int32_t to) {
        if (static_cast<uint32_t>(s) >= static_cast<uint32_t>(c.height)) {
            return;
        }
        float *targets[kWindowRows] = {};
        for (int32_t w = 0; w < kWindowRows; ++w) {
            const int32_t r = s + w - kNearReach;
            targets[w] = r >= from && r <= to ? slotOf(r) : nullptr;
        }
        const int32_t w = s - y + kNearReach;
        const PieceLine *line =
            static_cast<uint32_t>(w) < static_cast<uint32_t>(kWindowRows) ? lines.rows[w] : nullptr;
        scatterEither(planes, c, s, line, targets);
    };
    const int32_t last = std::min(c.height - 1, y + 2 * kNearReach);
    if (work.nearRow >= 0 && work.nearRow == y - 1) {
        clear(y + 2 * kNearReach);
        scatter(y + kNearReach, y, last);
    } else {
        for (int32_t r = y; r < y + kLineRows; ++r) {
            clear(r);
        }
        for (int32_t s = y - kNearReach; s <= y + kNearReach; ++s) {
            scatter(s, y, last);
        }
    }
    work.nearRow = y;
    return slotOf(y);
}

// The propagated form's row y into row, in AVX2 where the processor has it: the seeds' pieces
// kept in entries (1 << shift of them; null: only the current seed's), the near pieces'
// squared distances from near where not null.
void rowOfEither([[maybe_unused]] const CoveragePlanes &planes, const Context &c, int32_t y,
                 float *row, SeedPieces *entries, int32_t shift, const WindowLines &lines,
                 const float *near) {
#if defined(FIELD_AVX2_ROWS)
    if (hasAvx2()) {
        propagatedCoverageRowAvx2(planes, y, row, entries, shift, lines.rows, lines.classes, near);
        return;
    }
#endif
    SeedPieces single;
    clearSeedPieces(c, single);
    SeedCache cache = {&single, entries != nullptr ? entries : &single,
                       entries != nullptr ? shift : 0};
    propagatedRow(c, y, row, cache, lines, near);
}

std::atomic<uint64_t> lastGeneration{0};

} // namespace

uint64_t nextCoverageGeneration() {
    return lastGeneration.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool allocateCoverageRowWork(CoverageRowWork &work) {
    work = {};
    work.entries = allocateLarge<SeedPieces>(std::size_t{1} << kSeedEntriesShift);
    return work.entries != nullptr;
}

void coverageDistanceRow(const CoveragePlanes &planes, int32_t y, float *row) {
    CoverageRowWork none = {};
    coverageDistanceRow(planes, y, row, none);
}

void coverageDistanceRow(const CoveragePlanes &planes, int32_t y, float *row,
                         CoverageRowWork &work) {
    const Context c = contextOf(planes);
    if (planes.form == CoverageForm::exact) {
        for (int32_t x = 0; x < c.width; ++x) {
            row[x] = exactDistanceAt(c, x, y);
        }
        return;
    }
    const uint64_t generation = planes.generation != nullptr ? *planes.generation : 0;
    if (!work.entries || generation == 0) {
        rowOfEither(planes, c, y, row, nullptr, 0, {}, nullptr);
        return;
    }
    // Entries of other planes are cleared first: their far lanes hold another image's far.
    if (work.generation != generation || work.pieces != planes.pieces) {
        work.generation = generation;
        work.pieces = planes.pieces;
        work.shift = seedShiftFor(c.width);
        for (int32_t k = 0; k < (int32_t{1} << work.shift); ++k) {
            clearSeedPieces(c, work.entries[k]);
        }
        std::fill(work.lineRow, work.lineRow + kLineRows, -1);
        work.nearRow = -1;
    }
    const WindowLines lines = windowLinesOf(c, y, work);
    rowOfEither(planes, c, y, row, work.entries.get(), work.shift, lines,
                nearRowOf(planes, c, y, lines, work));
}

} // namespace sdf
