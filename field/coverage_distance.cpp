#include "coverage_distance.h"

#include "exact_distance.h"
#include "propagate_seeds.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace sdf {

namespace {

constexpr float kHalf = 0.5F;

inline std::size_t indexOf(int32_t width, int32_t x, int32_t y) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
}

// The distance from a pixel's centre to the line along its unit normal that leaves the fraction
// a of the pixel on the normal's side (the area of a unit square cut by a line). Symmetric in
// the signs and the order of the normal's components, so it is worked out for gx >= gy >= 0.
float lineOffset(float normalX, float normalY, float a) {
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

// Propagated vectors this short, squared, also try their eight neighbours' edge pixels: farther
// out the nearest piece by centres is the nearest piece (measured on glyphs at 64 and 256).
constexpr int64_t kRefineSquared = 8;
// No point of a piece lies farther than this from its pixel's centre.
constexpr float kPieceReach = 0.70711F;

// value in [low, low + span] as the nearest of steps + 1 evenly spaced levels, in bits from shift.
inline uint64_t packField(float value, float low, float levelsPerUnit, float steps, int shift) {
    const float level = std::clamp((value - low) * levelsPerUnit, 0.0F, steps);
    return static_cast<uint64_t>(level + kHalf) << shift;
}

// The segment of the line n.(p - centre) = offset inside the pixel: from the foot of the
// perpendicular, the span of the tangent (-ny, nx) within |x| <= 1/2 and |y| <= 1/2.
EdgePiece clippedPiece(float nx, float ny, float offset) {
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
    constexpr float kSteps13 = 8190.0F;
    constexpr float kSteps12 = 4095.0F;
    return {packField(footX + middle * tangentX, -kHalf, kSteps13, kSteps13, 0) |
            packField(footY + middle * tangentY, -kHalf, kSteps13, kSteps13, 13) |
            packField(tangentX, -1.0F, kHalf * kSteps13, kSteps13, 26) |
            packField(tangentY, -1.0F, kHalf * kSteps13, kSteps13, 39) |
            packField(kHalf * (high - low), 0.0F, kSteps12 / kPieceMaxHalf, kSteps12, 52)};
}

// The piece of an edge pixel from the 3x3 coverage around it, a(dx, dy) in 0..255, and its own
// coverage in 0..1.
template <typename At> EdgePiece pieceFrom(At at, float a) {
    constexpr float kRoot2 = 1.41421356F;
    const float gx = static_cast<float>(at(1, -1) + at(1, 1) - at(-1, -1) - at(-1, 1)) +
                     kRoot2 * static_cast<float>(at(1, 0) - at(-1, 0));
    const float gy = static_cast<float>(at(-1, 1) + at(1, 1) - at(-1, -1) - at(1, -1)) +
                     kRoot2 * static_cast<float>(at(0, 1) - at(0, -1));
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

// The exact distance to the nearest hard pixel's disc, or a length longer than any in the image.
inline float hardDistance(int32_t squared, float none) {
    return squared == kNoSeedSquaredDistance ? none
                                             : std::sqrt(static_cast<float>(squared)) - kHalf;
}

inline bool isEdge(uint8_t value) {
    return value != 0 && value != 255;
}

// Seeds row y of field with kSeedVector where the coverage is selected, far elsewhere.
template <typename Select>
void seedRow(const uint8_t *coverage, SeedVector *cells, int32_t width, SeedVector far,
             Select select) {
    for (int32_t x = 0; x < width; ++x) {
        cells[x] = select(coverage[x]) ? kSeedVector : far;
    }
}

// The piece of edge pixel (x, y) anywhere in the image: the line across it whose normal is the
// gradient of its 3x3 neighbourhood (sqrt(2) weights, positions outside reading as the nearest
// pixel inside) and that leaves its coverage on the bright side, clipped to the pixel.
EdgePiece edgePieceAt(const uint8_t *coverage, int32_t width, int32_t height, int32_t x,
                      int32_t y) {
    const auto at = [&](int32_t dx, int32_t dy) {
        const int32_t cx = std::clamp(x + dx, 0, width - 1);
        const int32_t cy = std::clamp(y + dy, 0, height - 1);
        return static_cast<int32_t>(coverage[indexOf(width, cx, cy)]);
    };
    return pieceFrom(at, static_cast<float>(at(0, 0)) * (1.0F / 255.0F));
}

// The pieces of the edge pixels of row y.
void piecesOfRow(const CoveragePlanes &planes, int32_t y) {
    const int32_t width = planes.width;
    const int32_t height = planes.height;
    const std::size_t rowStart = indexOf(width, 0, y);
    const uint8_t *row = planes.coverage + rowStart;
    const bool innerRow = y > 0 && y < height - 1;
    for (int32_t x = 0; x < width; ++x) {
        if (!isEdge(row[x])) {
            continue;
        }
        const float a = static_cast<float>(row[x]) * (1.0F / 255.0F);
        if (innerRow && x > 0 && x < width - 1) {
            const uint8_t *centre = row + x;
            const auto at = [centre, width](int32_t dx, int32_t dy) {
                return static_cast<int32_t>(centre[static_cast<std::ptrdiff_t>(dy) * width + dx]);
            };
            planes.pieces[rowStart + static_cast<std::size_t>(x)] = pieceFrom(at, a);
        } else {
            planes.pieces[rowStart + static_cast<std::size_t>(x)] =
                edgePieceAt(planes.coverage, width, height, x, y);
        }
    }
}

// What every pixel's distance needs, worked out once per image.
struct Context {
    const uint8_t *coverage;
    const EdgePiece *pieces;
    const SeedVector *towardsDark;
    const SeedVector *towardsBright;
    const int32_t *toEmpty;
    const int32_t *toFull;
    int32_t width;
    int32_t height;
    float none;
};

Context contextOf(const CoveragePlanes &planes) {
    const bool exact = planes.toEmpty != nullptr;
    return {planes.coverage,
            planes.pieces,
            planes.towardsDark,
            exact ? planes.towardsDark : planes.towardsBright,
            planes.toEmpty,
            planes.toFull,
            planes.width,
            planes.height,
            static_cast<float>(4 * std::max(planes.width, planes.height))};
}

// The squared distance from pixel (x, y) to the nearest piece of the edge pixels that its eight
// neighbours were propagated to, or best if none is nearer: propagation finds the nearest seed by
// centres, not by pieces. own is the seed of (x, y) itself, tried already. Once one cell has a
// seed every cell has one, so only the neighbours outside the image are left out.
float refineNearOutline(const Context &c, const SeedVector *field, int32_t x, int32_t y,
                        std::size_t ownIndex, float best) {
    const std::size_t cells =
        static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height);
    const bool inner = x > 0 && y > 0 && x < c.width - 1 && y < c.height - 1;
    std::size_t last = ownIndex;
    for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            if (!inner && (static_cast<uint32_t>(x + dx) >= static_cast<uint32_t>(c.width) ||
                           static_cast<uint32_t>(y + dy) >= static_cast<uint32_t>(c.height))) {
                continue;
            }
            const std::size_t at = indexOf(c.width, x + dx, y + dy);
            const SeedVector v = field[at];
            const std::size_t seed =
                at + static_cast<std::size_t>(static_cast<std::ptrdiff_t>(v.offsetY) * c.width +
                                              v.offsetX);
            if (seed == ownIndex || seed == last || seed >= cells) {
                continue; // (x, y) itself, and the neighbour before
            }
            last = seed;
            // The nearest point of the seed's pixel square bounds its piece from below.
            const auto rx = static_cast<float>(-dx - v.offsetX);
            const auto ry = static_cast<float>(-dy - v.offsetY);
            const float gapX = std::max(std::fabs(rx) - kHalf, 0.0F);
            const float gapY = std::max(std::fabs(ry) - kHalf, 0.0F);
            if (gapX * gapX + gapY * gapY < best && isEdge(c.coverage[seed])) {
                best = std::min(best, squaredDistanceToPiece(c.pieces[seed], rx, ry));
            }
        }
    }
    return best;
}

// The shortest distance from pixel (x, y), which is not an edge pixel, to best and to the
// outline at the seed it was propagated to in field: the disc of an empty or full seed, the
// piece of an edge pixel, with its neighbours' seeds near the outline.
__attribute__((always_inline)) inline float
nearestOutline(const Context &c, const SeedVector *field, int32_t x, int32_t y, float best) {
    const SeedVector own = field[indexOf(c.width, x, y)];
    const int32_t ownX = x + own.offsetX;
    const int32_t ownY = y + own.offsetY;
    if (static_cast<uint32_t>(ownX) >= static_cast<uint32_t>(c.width) ||
        static_cast<uint32_t>(ownY) >= static_cast<uint32_t>(c.height)) {
        return best; // no seed in the image
    }
    const int64_t ownSquared = squaredLength64(own);
    const std::size_t ownIndex = indexOf(c.width, ownX, ownY);
    if (!isEdge(c.coverage[ownIndex])) {
        return std::min(best, std::sqrt(static_cast<float>(ownSquared)) - kHalf);
    }
    // Every piece of an edge pixel at least |own| away lies beyond |own| - kPieceReach.
    const float reach = best + kPieceReach;
    if (reach * reach <= static_cast<float>(ownSquared)) {
        return best;
    }
    float squared = squaredDistanceToPiece(c.pieces[ownIndex], static_cast<float>(-own.offsetX),
                                           static_cast<float>(-own.offsetY));
    if (ownSquared <= kRefineSquared) {
        squared = refineNearOutline(c, field, x, y, ownIndex, squared);
    }
    return std::min(best, std::sqrt(squared));
}

// An edge pixel's own signed distance: from its centre to its piece's line, on the side its
// coverage says (more than half covered: the centre is bright).
inline float ownDistance(EdgePiece piece, uint8_t value) {
    const PieceLine line = unpackPiece(piece);
    const float unsignedDistance =
        std::fabs(line.middleX * line.directionY - line.middleY * line.directionX);
    return value >= 128 ? unsignedDistance : -unsignedDistance;
}

inline float distanceAt(const Context &c, int32_t x, int32_t y) {
    const std::size_t i = indexOf(c.width, x, y);
    const uint8_t value = c.coverage[i];
    if (value == 255) {
        const float hard = c.toEmpty != nullptr ? hardDistance(c.toEmpty[i], c.none) : c.none;
        return nearestOutline(c, c.towardsDark, x, y, hard);
    }
    if (value == 0) {
        const float hard = c.toFull != nullptr ? hardDistance(c.toFull[i], c.none) : c.none;
        return -nearestOutline(c, c.towardsBright, x, y, hard);
    }
    return ownDistance(c.pieces[i], value);
}

// A row is done in chunks in two steps: the lookups, one pixel at a time, leave every pixel's
// distance as sign x min(cap, sqrt(|w - t u|² + extra) - bias), t = clamp(w.u, -half, half);
// then one loop that the compiler vectorises takes all their square roots at once, instead of
// one square root's latency after another's.
constexpr int32_t kChunk = 64;

struct Pending {
    float wx[kChunk];
    float wy[kChunk];
    float ux[kChunk];
    float uy[kChunk];
    float half[kChunk];
    float extra[kChunk];
    float bias[kChunk];
    float cap[kChunk];
    float sign[kChunk];
};

// Pixel k of the chunk: a length whose square root is known (squared, minus bias), capped.
inline void setKnown(Pending &p, int32_t k, float squared, float bias, float cap, float sign) {
    p.wx[k] = 0.0F;
    p.wy[k] = 0.0F;
    p.ux[k] = 0.0F;
    p.uy[k] = 0.0F;
    p.half[k] = 0.0F;
    p.extra[k] = squared;
    p.bias[k] = bias;
    p.cap[k] = cap;
    p.sign[k] = sign;
}

// The lookups of pixel (x, y), the same choices as distanceAt.
inline void setPending(const Context &c, int32_t x, int32_t y, Pending &p, int32_t k) {
    const std::size_t i = indexOf(c.width, x, y);
    const uint8_t value = c.coverage[i];
    if (isEdge(value)) {
        setKnown(p, k, 0.0F, -ownDistance(c.pieces[i], value), c.none, 1.0F);
        return;
    }
    const bool full = value == 255;
    const SeedVector *field = full ? c.towardsDark : c.towardsBright;
    const int32_t *hard = full ? c.toEmpty : c.toFull;
    const float sign = full ? 1.0F : -1.0F;
    const float cap = hard != nullptr ? hardDistance(hard[i], c.none) : c.none;
    const SeedVector own = field[i];
    const int32_t ownX = x + own.offsetX;
    const int32_t ownY = y + own.offsetY;
    if (static_cast<uint32_t>(ownX) >= static_cast<uint32_t>(c.width) ||
        static_cast<uint32_t>(ownY) >= static_cast<uint32_t>(c.height)) {
        setKnown(p, k, 0.0F, -cap, cap, sign); // no seed in the image
        return;
    }
    const int64_t ownSquared = squaredLength64(own);
    const std::size_t ownIndex = indexOf(c.width, ownX, ownY);
    if (!isEdge(c.coverage[ownIndex])) {
        setKnown(p, k, static_cast<float>(ownSquared), kHalf, cap, sign);
        return;
    }
    const float reach = cap + kPieceReach;
    if (reach * reach <= static_cast<float>(ownSquared)) {
        setKnown(p, k, 0.0F, -cap, cap, sign);
        return;
    }
    const EdgePiece piece = c.pieces[ownIndex];
    if (ownSquared <= kRefineSquared) {
        const float squared = squaredDistanceToPiece(piece, static_cast<float>(-own.offsetX),
                                                     static_cast<float>(-own.offsetY));
        setKnown(p, k, refineNearOutline(c, field, x, y, ownIndex, squared), 0.0F, cap, sign);
        return;
    }
    const PieceLine line = unpackPiece(piece);
    p.wx[k] = static_cast<float>(-own.offsetX) - line.middleX;
    p.wy[k] = static_cast<float>(-own.offsetY) - line.middleY;
    p.ux[k] = line.directionX;
    p.uy[k] = line.directionY;
    p.half[k] = line.half;
    p.extra[k] = 0.0F;
    p.bias[k] = 0.0F;
    p.cap[k] = cap;
    p.sign[k] = sign;
}

void evaluatePending(const Pending &p, int32_t count, float *out) {
    for (int32_t k = 0; k < count; ++k) {
        const float t =
            std::min(std::max(p.wx[k] * p.ux[k] + p.wy[k] * p.uy[k], -p.half[k]), p.half[k]);
        const float dx = p.wx[k] - t * p.ux[k];
        const float dy = p.wy[k] - t * p.uy[k];
        const float d = std::sqrt(dx * dx + dy * dy + p.extra[k]) - p.bias[k];
        out[k] = p.sign[k] * std::min(p.cap[k], d);
    }
}

} // namespace

std::size_t coverageRowsSize(int32_t width, int32_t height) {
    return std::max(propagationRowsSize(width), exactRowsSize(width, height));
}

void prepareCoveragePlanes(CoveragePlanes planes, std::byte *rows) {
    const int32_t width = planes.width;
    const FieldView dark = {planes.towardsDark, width, planes.height};
    const SeedVector far = farVectorFor(width, planes.height);
    const auto eachRow = [&](auto perRow) {
        for (int32_t y = 0; y < planes.height; ++y) {
            const std::size_t start = indexOf(width, 0, y);
            perRow(planes.coverage + start, start, y);
        }
    };
    if (planes.toEmpty != nullptr) {
        // The seed field is the input of both exact transforms before it holds the propagation.
        eachRow([&](const uint8_t *row, std::size_t start, int32_t) {
            seedRow(row, dark.cells + start, width, far, [](uint8_t v) { return v == 0; });
        });
        exactSquaredDistances(dark, planes.toEmpty, rows);
        eachRow([&](const uint8_t *row, std::size_t start, int32_t y) {
            seedRow(row, dark.cells + start, width, far, [](uint8_t v) { return v == 255; });
            piecesOfRow(planes, y);
        });
        exactSquaredDistances(dark, planes.toFull, rows);
        eachRow([&](const uint8_t *row, std::size_t start, int32_t) {
            seedRow(row, dark.cells + start, width, far, isEdge);
        });
        propagateSeeds(dark, rows);
        return;
    }
    seedCoveragePlanes(planes);
    propagateSeeds(dark, rows);
    propagateSeeds({planes.towardsBright, width, planes.height}, rows);
}

void seedCoveragePlanes(CoveragePlanes planes) {
    const int32_t width = planes.width;
    const SeedVector far = farVectorFor(width, planes.height);
    // One pass over the coverage seeds both fields and places the pieces, a row at a time
    // while it is in the cache.
    for (int32_t y = 0; y < planes.height; ++y) {
        const std::size_t start = indexOf(width, 0, y);
        const uint8_t *row = planes.coverage + start;
        seedRow(row, planes.towardsDark + start, width, far, [](uint8_t v) { return v != 255; });
        seedRow(row, planes.towardsBright + start, width, far, [](uint8_t v) { return v != 0; });
        piecesOfRow(planes, y);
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

void coverageDistanceRow(const CoveragePlanes &planes, int32_t y, float *row) {
    const Context c = contextOf(planes);
    Pending pending;
    for (int32_t start = 0; start < c.width; start += kChunk) {
        const int32_t count = std::min(kChunk, c.width - start);
        for (int32_t k = 0; k < count; ++k) {
            setPending(c, start + k, y, pending, k);
        }
        evaluatePending(pending, count, row + start);
    }
}

} // namespace sdf
