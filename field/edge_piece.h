// The straight piece of outline that an edge pixel holds, packed in 64 bits that unpack without a
// division: one table of fields, read by the packing and the unpacking alike.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sdf {

/// Half the diagonal of a pixel, √2 / 2: no point of a pixel lies farther from its centre.
constexpr float kHalfDiagonal = 0.5F * 1.41421356F;

/// The longest half length a piece can have: a piece is clipped to its pixel.
constexpr float kPieceMaxHalf = kHalfDiagonal;

/// A packed piece: the middle of the segment relative to the pixel's centre (x and y), its unit
/// direction (x and y) and its half length, each field a whole number of steps from the bottom of
/// its range, from the lowest bits up (kPieceFields).
struct EdgePiece {
    uint64_t packed;
};

/// One field of a packed piece: its lowest bit, how many bits, and the range [low, high] that
/// its steps + 1 evenly spaced levels span.
struct PieceField {
    int shift;
    int bits;
    int steps;
    float low;
    float high;
};

/// The middle's coordinates and the direction's components take 8190 steps, so that 0 is one of
/// their levels; the half length 4095.
constexpr PieceField kPieceMiddleX = {0, 13, 8190, -0.5F, 0.5F};
constexpr PieceField kPieceMiddleY = {13, 13, 8190, -0.5F, 0.5F};
constexpr PieceField kPieceDirectionX = {26, 13, 8190, -1.0F, 1.0F};
constexpr PieceField kPieceDirectionY = {39, 13, 8190, -1.0F, 1.0F};
constexpr PieceField kPieceHalf = {52, 12, 4095, 0.0F, kPieceMaxHalf};

/// The distance between two neighbouring levels of a field.
constexpr float stepOf(PieceField field) {
    return (field.high - field.low) / static_cast<float>(field.steps);
}

/// No point of an unpacked piece lies farther than this from its pixel's centre: half the
/// diagonal, and what the rounding of its fields to their levels can add (half a step of each
/// middle coordinate, of the half length, and of each direction component times the half length),
/// doubled for the float arithmetic.
constexpr float kPieceReach = kHalfDiagonal + stepOf(kPieceMiddleX) + stepOf(kPieceMiddleY) +
                              stepOf(kPieceHalf) +
                              kPieceMaxHalf * (stepOf(kPieceDirectionX) + stepOf(kPieceDirectionY));

/// value as the nearest level of field (a tie to the even one), in its bits.
inline uint64_t packPieceField(PieceField field, float value) {
    const auto steps = static_cast<float>(field.steps);
    const float level =
        std::clamp((value - field.low) * (steps / (field.high - field.low)), 0.0F, steps);
    return static_cast<uint64_t>(std::lrint(level)) << static_cast<unsigned>(field.shift);
}

/// The value of field in piece.
inline float unpackPieceField(PieceField field, EdgePiece piece) {
    const uint64_t mask = (uint64_t{1} << static_cast<unsigned>(field.bits)) - 1;
    const auto level =
        static_cast<int32_t>((piece.packed >> static_cast<unsigned>(field.shift)) & mask);
    return static_cast<float>(level) * stepOf(field) + field.low;
}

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

/// The fields of line, each rounded to its nearest level.
inline EdgePiece packPiece(PieceLine line) {
    return {
        packPieceField(kPieceMiddleX, line.middleX) | packPieceField(kPieceMiddleY, line.middleY) |
        packPieceField(kPieceDirectionX, line.directionX) |
        packPieceField(kPieceDirectionY, line.directionY) | packPieceField(kPieceHalf, line.half)};
}

/// The fields of a packed piece as floats.
inline PieceLine unpackPiece(EdgePiece piece) {
    return {unpackPieceField(kPieceMiddleX, piece), unpackPieceField(kPieceMiddleY, piece),
            unpackPieceField(kPieceDirectionX, piece), unpackPieceField(kPieceDirectionY, piece),
            unpackPieceField(kPieceHalf, piece)};
}

/// The squared distance from the point (rx, ry), relative to an edge pixel's centre, to its
/// unpacked piece.
inline float squaredDistanceToLine(const PieceLine &line, float rx, float ry) {
    const float wx = rx - line.middleX;
    const float wy = ry - line.middleY;
    float t = wx * line.directionX + wy * line.directionY;
    // Held to [-half, half] (half >= 0) by a maximum and a minimum, which vector units take
    // in one step each.
    t = std::min(std::max(t, -line.half), line.half);
    const float dx = wx - t * line.directionX;
    const float dy = wy - t * line.directionY;
    return dx * dx + dy * dy;
}

/// The squared distance from the point (rx, ry), relative to an edge pixel's centre, to its piece.
inline float squaredDistanceToPiece(EdgePiece piece, float rx, float ry) {
    return squaredDistanceToLine(unpackPiece(piece), rx, ry);
}

} // namespace sdf
