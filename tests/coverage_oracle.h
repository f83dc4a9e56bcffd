// The brute-force truth of the sub-pixel field, shared by its tests and its fuzzer: every full
// or empty pixel measured to every edge pixel's piece and to every disc of the other class, with
// no bounds and no pruning; it reads only the coverage and the placed pieces.
#pragma once

#include "edge_piece.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace sdf {

// The coverage of the ring inner <= r <= outer around (cx, cy), counted on samples x samples
// points per pixel and rounded to 0..255, row by row; inner 0 makes a disc.
inline std::vector<uint8_t> ringCoverage(int32_t width, int32_t height, double cx, double cy,
                                         double inner, double outer, int32_t samples) {
    std::vector<uint8_t> coverage(static_cast<std::size_t>(width) *
                                  static_cast<std::size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            int32_t count = 0;
            for (int32_t j = 0; j < samples; ++j) {
                for (int32_t i = 0; i < samples; ++i) {
                    const double r =
                        std::hypot(x + (i + 0.5) / samples - cx, y + (j + 0.5) / samples - cy);
                    count += r >= inner && r <= outer ? 1 : 0;
                }
            }
            coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)] =
                static_cast<uint8_t>(std::lround(255.0 * count / (samples * samples)));
        }
    }
    return coverage;
}

inline bool isEdgeValue(uint8_t value) {
    return value != 0 && value != 255;
}

struct Segment {
    double ax;
    double ay;
    double bx;
    double by;
};

// The piece of edge pixel (x, y) in image coordinates, pixel x spanning [x, x + 1).
inline Segment segmentOf(EdgePiece piece, int32_t x, int32_t y) {
    const PieceLine line = unpackPiece(piece);
    const double cx = x + 0.5 + line.middleX;
    const double cy = y + 0.5 + line.middleY;
    const double hx = double(line.half) * line.directionX;
    const double hy = double(line.half) * line.directionY;
    return {cx - hx, cy - hy, cx + hx, cy + hy};
}

inline double distanceToSegment(const Segment &s, double px, double py) {
    const double ux = s.bx - s.ax;
    const double uy = s.by - s.ay;
    const double length = ux * ux + uy * uy;
    double t = length > 0 ? ((px - s.ax) * ux + (py - s.ay) * uy) / length : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - s.ax - t * ux, py - s.ay - t * uy);
}

// An edge pixel's signed distance from its centre to its piece's line; a full pixel's the
// shortest to every piece and to every empty pixel's disc, an empty pixel's the same to the full
// pixels, negated. Infinite where there is no candidate. values and pieces: width x height.
inline std::vector<double> bruteForceDistances(int32_t width, int32_t height, const uint8_t *values,
                                               const EdgePiece *pieces) {
    std::vector<Segment> segments;
    std::vector<std::pair<int32_t, int32_t>> full;
    std::vector<std::pair<int32_t, int32_t>> empty;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            const uint8_t v = values[i];
            if (isEdgeValue(v)) {
                segments.push_back(segmentOf(pieces[i], x, y));
            } else {
                (v == 255 ? full : empty).emplace_back(x, y);
            }
        }
    }
    std::vector<double> distances(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            const uint8_t v = values[i];
            const double px = x + 0.5;
            const double py = y + 0.5;
            if (isEdgeValue(v)) {
                const Segment s = segmentOf(pieces[i], x, y);
                const double line =
                    std::fabs((s.ax - px) * (s.by - py) - (s.ay - py) * (s.bx - px)) /
                    std::hypot(s.bx - s.ax, s.by - s.ay);
                distances[i] = v >= 128 ? line : -line;
                continue;
            }
            double best = std::numeric_limits<double>::infinity();
            for (const auto &[ox, oy] : v == 255 ? empty : full) {
                best = std::min(best, std::hypot(double(ox - x), double(oy - y)) - 0.5);
            }
            for (const Segment &s : segments) {
                best = std::min(best, distanceToSegment(s, px, py));
            }
            distances[i] = v == 255 ? best : -best;
        }
    }
    return distances;
}

} // namespace sdf
