// Sub-pixel signed distances of an anti-aliased image, on top of the core's transforms.
//
// Every pixel's coverage (0 empty, 255 full) places the outline. An edge pixel (coverage
// strictly between) holds a straight piece of it: the line whose normal is the local gradient
// of the coverage and that leaves the pixel's covered fraction on its bright side, clipped to
// the pixel. An empty or full pixel is taken as a disc of radius 1/2 around its centre, so that
// an image of only 0 and 255 gives exactly the two-level field shifted to the edge:
// D - 1/2 with D the exact distance between centres.
//
// The core finds the candidates: propagateSeeds the nearest edge pixel of every pixel (a vector,
// so that its piece can be read), exactSquaredDistances the nearest empty and the nearest full
// pixel. A full pixel's distance is then the shortest of: to the nearest empty pixel's disc, and
// to the pieces of the edge pixels that it and its eight neighbours were propagated to; an empty
// pixel's likewise, negated; an edge pixel's is its own piece's at its centre.
#pragma once

#include "field_view.h"

#include <cstddef>
#include <cstdint>

namespace sdf {

/// The piece of outline of an edge pixel, in 64 bits that unpack without a division: the middle
/// of the segment relative to the pixel's centre (x and y, 13 bits each, 8190 steps over
/// -1/2..1/2, so that 0 is one of them), its unit direction (x and y, 13 bits each, 8190 steps
/// over -1..1) and its half length (12 bits, 4095 steps over 0..kPieceMaxHalf), each field a whole
/// number of steps from the bottom of its range, from the lowest bits up.
struct EdgePiece {
    uint64_t packed;
};

/// The longest half length a piece can have, half the pixel's diagonal, rounded up.
constexpr float kPieceMaxHalf = 0.7072F;

/// A piece unpacked: middle (middleX, middleY) relative to its pixel's centre, unit direction
/// (directionX, directionY), and half its length; the segment is middle + t x direction for
/// -half <= t <= half.
struct PieceLine {
    float middleX;
    float middleY;
    float directionX;
    float directionY;
    float half;
};

/// The fields of a packed piece as floats.
inline PieceLine unpackPiece(EdgePiece piece) {
    constexpr uint64_t kMask13 = 0x1FFF;
    constexpr float kMiddleStep = 1.0F / 8190.0F;
    constexpr float kDirectionStep = 2.0F / 8190.0F;
    constexpr float kHalfStep = kPieceMaxHalf / 4095.0F;
    const auto field = [piece](int shift, uint64_t mask) {
        return static_cast<float>(static_cast<int32_t>((piece.packed >> shift) & mask));
    };
    return {field(0, kMask13) * kMiddleStep - 0.5F, field(13, kMask13) * kMiddleStep - 0.5F,
            field(26, kMask13) * kDirectionStep - 1.0F, field(39, kMask13) * kDirectionStep - 1.0F,
            field(52, 0xFFF) * kHalfStep};
}

/// The squared distance from the point (rx, ry), relative to an edge pixel's centre, to its piece.
inline float squaredDistanceToPiece(EdgePiece piece, float rx, float ry) {
    const PieceLine line = unpackPiece(piece);
    const float wx = rx - line.middleX;
    const float wy = ry - line.middleY;
    float t = wx * line.directionX + wy * line.directionY;
    t = t < -line.half ? -line.half : (t > line.half ? line.half : t);
    const float dx = wx - t * line.directionX;
    const float dy = wy - t * line.directionY;
    return dx * dx + dy * dy;
}

/// The planes of one coverage image, width x height each, row by row, kept by the caller. Two
/// forms: with toEmpty and toFull null, the propagated form (towardsDark: nearest pixel not full,
/// towardsBright: nearest pixel not empty, as the default mode's two fields); with them, the
/// exact form (towardsDark: nearest edge pixel; towardsBright unused, may be null).
struct CoveragePlanes {
    const uint8_t *coverage;
    int32_t width;
    int32_t height;
    SeedVector *towardsDark;
    SeedVector *towardsBright;
    /// The exact form's squared distance to the nearest empty pixel, from exactSquaredDistances.
    int32_t *toEmpty;
    /// The exact form's squared distance to the nearest full pixel.
    int32_t *toFull;
    /// Each edge pixel's piece; other pixels' entries are not used.
    EdgePiece *pieces;
};

/// Bytes of working rows that prepareCoveragePlanes needs, aligned to 8.
std::size_t coverageRowsSize(int32_t width, int32_t height);

/// Bytes per pixel of either form's planes: coverage, two vector fields or one and two squared
/// distances, pieces.
constexpr std::size_t kCoverageBytesPerPixel = 1 + 2 * sizeof(SeedVector) + sizeof(EdgePiece);

/// Fills the planes from the coverage: in the propagated form with propagateSeeds twice, in the
/// exact form with exactSquaredDistances twice and propagateSeeds once; both sides must lie in
/// 1..kExactMaxSide. rows is the caller's buffer of coverageRowsSize bytes.
void prepareCoveragePlanes(CoveragePlanes planes, std::byte *rows);

/// The first part of prepareCoveragePlanes in the propagated form: seeds both fields and places
/// the pieces. The two fields then need only propagateSeeds each, with rows of its own, so that
/// they can be completed at the same time.
void seedCoveragePlanes(CoveragePlanes planes);

/// The signed distance of pixel (x, y)'s centre to the outline, in pixels, positive on the
/// bright side, from prepared planes.
float coverageDistanceAt(const CoveragePlanes &planes, int32_t x, int32_t y);

/// The signed distance at the continuous position (px, py), pixel x spanning [x, x + 1):
/// bilinearly between the four nearest pixel centres (one, or two, where the position lies on
/// a centre's row or column), a position beyond the outermost centres read at them.
float coverageDistanceBetween(const CoveragePlanes &planes, double px, double py);

/// Writes the signed distances of row y (width values), as coverageDistanceAt gives them.
void coverageDistanceRow(const CoveragePlanes &planes, int32_t y, float *row);

} // namespace sdf
