/*
 * Draws deterministic test pictures as flat row-major byte arrays, one byte per pixel at index y *
 * width + x. The disks and the noise are set pixel by pixel. The strokes picture lays out lines of
 * random glyphs, and every segment or arc of them goes through strokeBox, which tests pixel
 * centres against a distance function. The coverage picture draws those strokes four times larger
 * and averages them down. Random pictures seed their own generator on entry, so one call does not
 * influence another.
 */
#include "test_images.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>

namespace sdf {

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<uint8_t> darkPixels(int32_t width, int32_t height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    return pixels;
}

// Bright pixels drawn with a pen of the given thickness, centred on a curve.
struct Pen {
    // A reference, so passing a Pen by value still draws into the caller's pixels, which must
    // outlive it and hold side * side entries.
    std::vector<uint8_t> &pixels;
    int32_t side;
    double thickness;
};

// Brightens every pixel whose centre is within half the thickness of what `distance` measures,
// inside the box [x0, x1] x [y0, y1].
template <typename Distance>
void strokeBox(Pen pen, double x0, double y0, double x1, double y1, Distance distance) {
    const double reach = pen.thickness / 2;
    // Both bounds are clamped to the image, so a mark that overruns an edge is cut there instead
    // of writing outside the buffer.
    const auto lo = [&pen](double v) { return std::clamp(static_cast<int32_t>(v), 0, pen.side); };
    const auto hi = [&pen](double v) {
        // The upper bound is exclusive and generous: for 7.3 it gives 9, so pixel 8 is still tried
        // and the distance test decides.
        return std::clamp(static_cast<int32_t>(v) + 2, 0, pen.side);
    };
    for (int32_t y = lo(y0 - reach); y < hi(y1 + reach); ++y) {
        for (int32_t x = lo(x0 - reach); x < hi(x1 + reach); ++x) {
            if (distance(x + 0.5, y + 0.5) <= reach) {
                pen.pixels[static_cast<size_t>(y) * static_cast<size_t>(pen.side) +
                           static_cast<size_t>(x)] = 255;
            }
        }
    }
}

// A straight stroke from (ax, ay) to (bx, by).
void strokeSegment(Pen pen, double ax, double ay, double bx, double by) {
    const double ux = bx - ax;
    const double uy = by - ay;
    // The floor avoids dividing by zero when both ends coincide; t is then 0 and the stroke is a
    // round dot.
    const double length2 = std::max(ux * ux + uy * uy, 1e-9);
    strokeBox(pen, std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by),
              [=](double px, double py) {
                  // The pixel centre is projected onto the segment and clamped to its ends, which
                  // rounds the caps.
                  const double t =
                      std::clamp(((px - ax) * ux + (py - ay) * uy) / length2, 0.0, 1.0);
                  return std::hypot(px - ax - t * ux, py - ay - t * uy);
              });
}

// A stroke along the circle of the given centre and radius, from angle a0 through a span.
void strokeArc(Pen pen, double cx, double cy, double radius, double a0, double span) {
    const double tau = 2 * kPi;
    strokeBox(pen, cx - radius, cy - radius, cx + radius, cy + radius, [=](double px, double py) {
        // Adding two turns keeps the dividend positive, since fmod keeps its sign. With a0 = 3π/2
        // and a pixel at angle 0, 5π/2 wraps to π/2 past the start.
        const double angle = std::fmod(std::atan2(py - cy, px - cx) - a0 + 2 * tau, tau);
        // Outside the span the huge distance fails any reach, so arcs end in a straight radial
        // cut.
        return angle <= span ? std::abs(std::hypot(px - cx, py - cy) - radius) : 1e9;
    });
}

// Two to four segments and arcs inside the box of one glyph.
void strokeGlyph(Pen pen, std::mt19937 &random, double left, double top, double w, double h) {
    const auto uniform = [&random](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(random);
    };
    const int marks = 2 + static_cast<int>(random() % 3);
    for (int m = 0; m < marks; ++m) {
        if (random() % 2 == 0) {
            strokeSegment(pen, left + uniform(0, w), top + uniform(0, h), left + uniform(0, w),
                          top + uniform(0, h));
        } else {
            const double radius = uniform(0.2, 0.5) * w;
            strokeArc(pen, left + w / 2 + uniform(-0.15, 0.15) * w,
                      top + h / 2 + uniform(-0.2, 0.2) * h, radius, uniform(0, 2 * kPi),
                      uniform(0.5, 2 * kPi));
        }
    }
}

} // namespace

bool insideDisk60(int32_t x, int32_t y) {
    // The rim counts as inside: (188, 128) gives exactly 3600, while (189, 128) gives 3721.
    return (x - 128) * (x - 128) + (y - 128) * (y - 128) <= 3600;
}

std::vector<uint8_t> disk60Pixels(int32_t width, int32_t height) {
    std::vector<uint8_t> pixels = darkPixels(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (insideDisk60(x, y)) {
                pixels[static_cast<size_t>(y) * static_cast<size_t>(width) +
                       static_cast<size_t>(x)] = 255;
            }
        }
    }
    return pixels;
}

std::vector<uint8_t> diskPixels(int32_t side) {
    // For side 256 this is 58.88 rounded to 59, about centre 128; 64-bit values keep the squares
    // below from overflowing on large sides.
    const int64_t radius = std::lround(0.23 * side);
    const int64_t centre = side / 2;
    std::vector<uint8_t> pixels = darkPixels(side, side);
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
            const int64_t dx = x - centre;
            const int64_t dy = y - centre;
            if (dx * dx + dy * dy <= radius * radius) {
                pixels[static_cast<size_t>(y) * static_cast<size_t>(side) +
                       static_cast<size_t>(x)] = 255;
            }
        }
    }
    return pixels;
}

std::vector<uint8_t> strokesPixels(int32_t side) {
    std::vector<uint8_t> pixels = darkPixels(side, side);
    std::mt19937 random(20261222);
    const auto uniform = [&random](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(random);
    };
    const double thickest = std::max(1.0, side / 100.0);
    double top = side / 100.0;
    // Each pass moves top down by at least 1.25 * side / 64, so the loop ends, provided side is
    // positive.
    while (true) {
        // The product of two uniform draws leans towards 0, which makes small lines common; the
        // exponent's range 0 to 1 spans side / 64 to side / 10.
        const double h = side / 64.0 * std::pow(6.4, uniform(0, 1) * uniform(0, 1));
        if (top + h > side) {
            break;
        }
        const Pen pen{pixels, side, std::clamp(std::round(h / 10), 1.0, thickest)};
        double left = side / 100.0;
        while (left + 0.6 * h < side) {
            strokeGlyph(pen, random, left, top, 0.6 * h, 0.8 * h);
            // A glyph is 0.6 h wide, leaving a gap of 0.15 h; about one time in six a further 0.5
            // h separates words.
            left += 0.75 * h + (random() % 6 == 0 ? 0.5 * h : 0.0);
        }
        top += 1.25 * h;
    }
    return pixels;
}

std::vector<uint8_t> strokesCoverage(int32_t side) {
    constexpr int32_t kFactor = 4;
    const int32_t big = kFactor * side;
    const std::vector<uint8_t> hard = strokesPixels(big);
    std::vector<uint8_t> coverage(static_cast<size_t>(side) * static_cast<size_t>(side));
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
            int32_t on = 0;
            for (int32_t j = 0; j < kFactor; ++j) {
                const size_t row = static_cast<size_t>(kFactor * y + j) * static_cast<size_t>(big);
                for (int32_t i = 0; i < kFactor; ++i) {
                    on += hard[row + static_cast<size_t>(kFactor * x + i)] != 0 ? 1 : 0;
                }
            }
            // Adding half the divisor rounds to nearest: 8 of 16 samples give 2048 / 16 = 128, and
            // all 16 give exactly 255.
            coverage[static_cast<size_t>(y) * static_cast<size_t>(side) + static_cast<size_t>(x)] =
                static_cast<uint8_t>((255 * on + kFactor * kFactor / 2) / (kFactor * kFactor));
        }
    }
    return coverage;
}

std::vector<uint8_t> noisePixels(int32_t side) {
    std::vector<uint8_t> pixels = darkPixels(side, side);
    std::mt19937 random(42);
    for (uint8_t &p : pixels) {
        p = (random() & 1U) != 0 ? 255 : 0;
    }
    return pixels;
}

Image whiteOnBlack(int32_t width, int32_t height, const std::vector<uint8_t> &pixels) {
    Image image = solidImage(width, height, 0);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Any nonzero value turns fully white, so partial coverages would lose their levels here.
        // The pixels must not outnumber those of the image.
        image.pixels[i] = pixels[i] != 0 ? 0xFFFFFFU : 0U;
    }
    return image;
}

} // namespace sdf
