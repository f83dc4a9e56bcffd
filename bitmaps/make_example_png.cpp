// Writes the README's example input for sdf-export: an icon-like RGBA picture, opaque shapes
// (a ring, a bar, a slanted stroke and a dot) on a transparent ground.
// Usage: make_example_png PATH
#include "png_writer.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>

using namespace sdf;

namespace {

constexpr int32_t kSide = 256;

bool opaqueAt(int32_t x, int32_t y) {
    const int32_t ring = (x - 96) * (x - 96) + (y - 104) * (y - 104);
    const bool inRing = ring >= 36 * 36 && ring <= 56 * 56;
    const bool bar = x >= 168 && x < 184 && y >= 40 && y < 216;
    const int32_t slant = 2 * x + y - 520; // the line y = 520 - 2x, about 14 pixels wide
    const bool stroke = std::abs(slant) <= 16 && y >= 150 && y < 230;
    const bool dot = (x - 216) * (x - 216) + (y - 200) * (y - 200) <= 12 * 12;
    return inRing || bar || stroke || dot;
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_example_png PATH\n");
        return 2;
    }
    Image image = solidImage(kSide, kSide, 0x2060C0);
    std::vector<uint8_t> alpha(image.pixels.size(), 0);
    for (int32_t y = 0; y < kSide; ++y) {
        for (int32_t x = 0; x < kSide; ++x) {
            alpha[static_cast<size_t>(y) * kSide + x] = opaqueAt(x, y) ? 255 : 0;
        }
    }
    if (!writeFile(argv[1],
                   encodePng(image, alpha, {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, 0}))) {
        std::fprintf(stderr, "make_example_png: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
