// Draws the bundled sample: bright shapes on a dark ground that show what the transform does
// with a thick bar, a ring with a hole, one-pixel lines, a slanted line, a triangle and dots.
#include "bmp_writer.h"

#include <cstdio>
#include <cstdlib>

using namespace sdf;

namespace {

constexpr uint32_t kBright = 0xFFFFFF;

void plot(Image &image, int32_t x, int32_t y) {
    if (x >= 0 && x < image.width && y >= 0 && y < image.height) {
        image.pixels[static_cast<size_t>(y) * image.width + x] = kBright;
    }
}

void fillRect(Image &image, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            plot(image, x, y);
        }
    }
}

void fillRing(Image &image, int32_t cx, int32_t cy, int32_t inner, int32_t outer) {
    for (int32_t y = cy - outer; y <= cy + outer; ++y) {
        for (int32_t x = cx - outer; x <= cx + outer; ++x) {
            const int32_t d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            if (d <= outer * outer && d > inner * inner) {
                plot(image, x, y);
            }
        }
    }
}

// Bresenham: one pixel per step along the major axis.
void drawLine(Image &image, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int32_t dx = std::abs(x1 - x0);
    const int32_t dy = -std::abs(y1 - y0);
    const int32_t sx = x0 < x1 ? 1 : -1;
    const int32_t sy = y0 < y1 ? 1 : -1;
    int32_t error = dx + dy;
    for (;;) {
        plot(image, x0, y0);
        if (x0 == x1 && y0 == y1) {
            return;
        }
        const int32_t twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += sx;
        }
        if (twice <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

// An isosceles triangle standing on its base, apex at (cx, top).
void fillTriangle(Image &image, int32_t cx, int32_t top, int32_t bottom, int32_t halfBase) {
    for (int32_t y = top; y <= bottom; ++y) {
        const int32_t half = halfBase * (y - top) / (bottom - top);
        fillRect(image, cx - half, y, cx + half, y);
    }
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: make_sample OUTPUT.bmp [WIDTH HEIGHT]\n");
        return 2;
    }
    // Another canvas size crops or extends the same drawing, for tests that need other sizes.
    const int32_t width = argc == 4 ? std::atoi(argv[2]) : 256;
    const int32_t height = argc == 4 ? std::atoi(argv[3]) : 256;
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) {
        std::fprintf(stderr, "make_sample: size must be 1 to 4096 pixels each way\n");
        return 2;
    }
    Image image = solidImage(width, height, 0x000000);
    fillRect(image, 16, 16, 47, 111);
    fillRing(image, 176, 64, 22, 44);
    drawLine(image, 16, 140, 120, 140);
    drawLine(image, 140, 130, 140, 240);
    drawLine(image, 20, 240, 110, 160);
    fillTriangle(image, 200, 160, 240, 40);
    const int32_t dots[][2] = {{60, 200}, {90, 215}, {236, 130}, {100, 40}};
    for (const auto &dot : dots) {
        plot(image, dot[0], dot[1]);
    }
    if (!writeFile(argv[1], encodeBmp(image, {24, 40, false, false}))) {
        std::fprintf(stderr, "make_sample: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
