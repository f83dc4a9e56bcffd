#include "coverage_distance.h"

#include "exact_distance.h"
#include "propagate_seeds.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr float kHalf = 0.5F;

inline std::size_t indexOf(int32_t width, int32_t x, int32_t y) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
}

// Coverage as a fraction, positions outside reading as the nearest pixel inside: an image
// border is no edge.
inline float coverageAt(const uint8_t *coverage, int32_t width, int32_t height, int32_t x,
                        int32_t y) {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return static_cast<float>(coverage[indexOf(width, x, y)]) * (1.0F / 255.0F);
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

constexpr float kPieceScale = 65534.0F;
// Propagated vectors this short, squared, also try their eight neighbours' edge pixels: farther
// out the nearest piece by centres is the nearest piece (measured on glyphs at 64 and 256).
constexpr int64_t kRefineSquared = 8;
// No point of a piece lies farther than this from its pixel's centre.
constexpr float kPieceReach = 0.70711F;

// The distance from the point r, relative to an edge pixel's centre, to its piece.
float distanceToPiece(EdgePiece piece, int32_t rx, int32_t ry) {
    const float sx = static_cast<float>(piece.startX) * (1.0F / kPieceScale);
    const float sy = static_cast<float>(piece.startY) * (1.0F / kPieceScale);
    const float ex = static_cast<float>(piece.endX - piece.startX) * (1.0F / kPieceScale);
    const float ey = static_cast<float>(piece.endY - piece.startY) * (1.0F / kPieceScale);
    const float wx = static_cast<float>(rx) - sx;
    const float wy = static_cast<float>(ry) - sy;
    const float along = ex * ex + ey * ey;
    const float t = along > 0.0F ? std::clamp((wx * ex + wy * ey) / along, 0.0F, 1.0F) : 0.0F;
    const float dx = wx - t * ex;
    const float dy = wy - t * ey;
    return std::sqrt(dx * dx + dy * dy);
}

// The parameter span [low, high] along the tangent for which the line stays in |x| <= 1/2:
// foot + t * tangent within the bounds; a component of the tangent that does not move bounds
// nothing.
void clipAxis(float foot, float tangent, float &low, float &high) {
    if (std::fabs(tangent) > 1e-6F) {
        const float a = (-kHalf - foot) / tangent;
        const float b = (kHalf - foot) / tangent;
        low = std::max(low, std::min(a, b));
        high = std::min(high, std::max(a, b));
    }
}

int16_t pieceUnits(float coordinate) {
    return static_cast<int16_t>(std::lround(std::clamp(coordinate, -kHalf, kHalf) * kPieceScale));
}

// The segment of the line n.(p - centre) = offset inside the pixel.
EdgePiece clippedPiece(float nx, float ny, float offset) {
    const float footX = offset * nx;
    const float footY = offset * ny;
    float low = -1.0F;
    float high = 1.0F;
    clipAxis(footX, -ny, low, high);
    clipAxis(footY, nx, low, high);
    high = std::max(low, high);
    return {pieceUnits(footX - low * ny), pieceUnits(footY + low * nx),
            pieceUnits(footX - high * ny), pieceUnits(footY + high * nx)};
}

// An edge pixel's own signed distance: from its centre to its piece's line, on the side its
// coverage says (more than half covered: the centre is bright).
float ownDistance(EdgePiece piece, uint8_t value) {
    const float sx = static_cast<float>(piece.startX) * (1.0F / kPieceScale);
    const float sy = static_cast<float>(piece.startY) * (1.0F / kPieceScale);
    const float ex = static_cast<float>(piece.endX - piece.startX) * (1.0F / kPieceScale);
    const float ey = static_cast<float>(piece.endY - piece.startY) * (1.0F / kPieceScale);
    const float length = std::sqrt(ex * ex + ey * ey);
    const float unsignedDistance =
        length > 1e-4F ? std::fabs(ex * sy - ey * sx) / length : std::sqrt(sx * sx + sy * sy);
    return value >= 128 ? unsignedDistance : -unsignedDistance;
}

// The exact distance to the nearest hard pixel's disc, or a length longer than any in the image.
inline float hardDistance(int32_t squared, float none) {
    return squared == kNoSeedSquaredDistance ? none
                                             : std::sqrt(static_cast<float>(squared)) - kHalf;
}

// Seeds field with kSeedVector where the coverage is selected, the far vector elsewhere.
template <typename Select> void seedWhere(const uint8_t *coverage, FieldView field, Select select) {
    const SeedVector far = farVectorFor(field.width, field.height);
    const std::size_t cells = cellCount(field);
    for (std::size_t i = 0; i < cells; ++i) {
        field.cells[i] = select(coverage[i]) ? kSeedVector : far;
    }
}

inline bool isEdge(uint8_t value) {
    return value != 0 && value != 255;
}

// The shortest distance from pixel (x, y), which is not an edge pixel, to best and to the
// outline at the seed it was propagated to in field: the disc of an empty or full seed, the
// piece of an edge pixel. Near the outline the edge pixels that its eight neighbours were
// propagated to are tried too: propagation finds the nearest seed by centres, not by pieces.
float nearestOutline(const CoveragePlanes &planes, FieldView field, int32_t x, int32_t y,
                     float best) {
    const int32_t width = planes.width;
    const int32_t height = planes.height;
    const SeedVector own = field.cells[indexOf(width, x, y)];
    const int32_t ownX = x + own.offsetX;
    const int32_t ownY = y + own.offsetY;
    if (ownX < 0 || ownX >= width || ownY < 0 || ownY >= height) {
        return best; // no seed in the image
    }
    const int64_t ownSquared = squaredLength64(own);
    const std::size_t ownIndex = indexOf(width, ownX, ownY);
    if (!isEdge(planes.coverage[ownIndex])) {
        return std::min(best, std::sqrt(static_cast<float>(ownSquared)) - kHalf);
    }
    // Every piece of an edge pixel at least |own| away lies beyond |own| - kPieceReach.
    const float reach = best + kPieceReach;
    if (reach * reach <= static_cast<float>(ownSquared)) {
        return best;
    }
    best = std::min(best, distanceToPiece(planes.pieces[ownIndex], -own.offsetX, -own.offsetY));
    if (ownSquared > kRefineSquared) {
        return best;
    }
    int32_t lastX = ownX;
    int32_t lastY = ownY;
    for (int32_t dy = -1; dy <= 1; ++dy) {
        const int32_t ny = y + dy;
        if (ny < 0 || ny >= height) {
            continue;
        }
        for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t nx = x + dx;
            if (nx < 0 || nx >= width || (dx == 0 && dy == 0)) {
                continue;
            }
            const SeedVector v = field.cells[indexOf(width, nx, ny)];
            const int32_t sx = nx + v.offsetX;
            const int32_t sy = ny + v.offsetY;
            if ((sx == ownX && sy == ownY) || (sx == lastX && sy == lastY) || sx < 0 ||
                sx >= width || sy < 0 || sy >= height) {
                continue;
            }
            lastX = sx;
            lastY = sy;
            const std::size_t seed = indexOf(width, sx, sy);
            if (isEdge(planes.coverage[seed])) {
                best = std::min(best, distanceToPiece(planes.pieces[seed], x - sx, y - sy));
            }
        }
    }
    return best;
}

} // namespace

std::size_t coverageRowsSize(int32_t width, int32_t height) {
    return std::max(propagationRowsSize(width), exactRowsSize(width, height));
}

EdgePiece edgePieceAt(const uint8_t *coverage, int32_t width, int32_t height, int32_t x,
                      int32_t y) {
    const auto at = [&](int32_t dx, int32_t dy) {
        return coverageAt(coverage, width, height, x + dx, y + dy);
    };
    const float root2 = std::sqrt(2.0F);
    const float gx =
        at(1, -1) + root2 * at(1, 0) + at(1, 1) - at(-1, -1) - root2 * at(-1, 0) - at(-1, 1);
    const float gy =
        at(-1, 1) + root2 * at(0, 1) + at(1, 1) - at(-1, -1) - root2 * at(0, -1) - at(1, -1);
    const float length = std::sqrt(gx * gx + gy * gy);
    const float a = at(0, 0);
    if (length <= 1e-6F) {
        // A lone edge pixel has no direction; its piece is taken straight across the pixel.
        return clippedPiece(1.0F, 0.0F, kHalf - a);
    }
    const float nx = gx / length;
    const float ny = gy / length;
    return clippedPiece(nx, ny, lineOffset(nx, ny, a));
}

void prepareCoveragePlanes(CoveragePlanes planes, std::byte *rows) {
    const FieldView dark = {planes.towardsDark, planes.width, planes.height};
    if (planes.toEmpty != nullptr) {
        // The seed field is the input of both exact transforms before it holds the propagation.
        seedWhere(planes.coverage, dark, [](uint8_t value) { return value == 0; });
        exactSquaredDistances(dark, planes.toEmpty, rows);
        seedWhere(planes.coverage, dark, [](uint8_t value) { return value == 255; });
        exactSquaredDistances(dark, planes.toFull, rows);
        seedWhere(planes.coverage, dark, isEdge);
        propagateSeeds(dark, rows);
    } else {
        const FieldView bright = {planes.towardsBright, planes.width, planes.height};
        seedWhere(planes.coverage, dark, [](uint8_t value) { return value != 255; });
        seedWhere(planes.coverage, bright, [](uint8_t value) { return value != 0; });
        propagateSeeds(dark, rows);
        propagateSeeds(bright, rows);
    }
    for (int32_t y = 0; y < planes.height; ++y) {
        for (int32_t x = 0; x < planes.width; ++x) {
            const std::size_t i = indexOf(planes.width, x, y);
            if (isEdge(planes.coverage[i])) {
                planes.pieces[i] = edgePieceAt(planes.coverage, planes.width, planes.height, x, y);
            }
        }
    }
}

float coverageDistanceAt(const CoveragePlanes &planes, int32_t x, int32_t y) {
    const auto none = static_cast<float>(4 * std::max(planes.width, planes.height));
    const bool exact = planes.toEmpty != nullptr;
    const FieldView dark = {planes.towardsDark, planes.width, planes.height};
    const FieldView bright =
        exact ? dark : FieldView{planes.towardsBright, planes.width, planes.height};
    const std::size_t i = indexOf(planes.width, x, y);
    const uint8_t value = planes.coverage[i];
    if (value == 255) {
        const float hard = exact ? hardDistance(planes.toEmpty[i], none) : none;
        return nearestOutline(planes, dark, x, y, hard);
    }
    if (value == 0) {
        const float hard = exact ? hardDistance(planes.toFull[i], none) : none;
        return -nearestOutline(planes, bright, x, y, hard);
    }
    return ownDistance(planes.pieces[i], value);
}

void coverageDistanceRow(const CoveragePlanes &planes, int32_t y, float *row) {
    for (int32_t x = 0; x < planes.width; ++x) {
        row[x] = coverageDistanceAt(planes, x, y);
    }
}
