// Writes one of the whole images of the benchmarks (a disk, text-like strokes, 50 % noise) or
// the radius-60 disk the propagation is known to miss in places, as a grey PNG, for measuring
// and showing sdf-export's --errors on them.
// Usage: make_whole_image_png disk|strokes|noise|disk60 SIDE PATH
#include "png_writer.h"
#include "whole_images.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Bright where (x - 128)² + (y - 128)² <= 3600, the disk of the viewer's field.
std::vector<uint8_t> disk60Pixels(int32_t side) {
    std::vector<uint8_t> pixels(static_cast<size_t>(side) * static_cast<size_t>(side), 0);
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
            const bool inside = (x - 128) * (x - 128) + (y - 128) * (y - 128) <= 3600;
            pixels[static_cast<size_t>(y) * static_cast<size_t>(side) + static_cast<size_t>(x)] =
                inside ? 255 : 0;
        }
    }
    return pixels;
}

} // namespace

int main(int argc, char *argv[]) {
    const long side = argc == 4 ? std::strtol(argv[2], nullptr, 10) : 0;
    if (argc != 4 || side < 1 || side > 16384) {
        std::fprintf(stderr, "usage: make_whole_image_png disk|strokes|noise|disk60 SIDE PATH "
                             "(SIDE from 1 to 16384)\n");
        return 2;
    }
    const auto s = static_cast<int32_t>(side);
    std::vector<uint8_t> pixels;
    if (std::strcmp(argv[1], "disk") == 0) {
        pixels = diskImage(s).pixels;
    } else if (std::strcmp(argv[1], "strokes") == 0) {
        pixels = strokesImage(s).pixels;
    } else if (std::strcmp(argv[1], "noise") == 0) {
        pixels = noiseImage(s).pixels;
    } else if (std::strcmp(argv[1], "disk60") == 0) {
        pixels = disk60Pixels(s);
    } else {
        std::fprintf(stderr, "make_whole_image_png: unknown image '%s'\n", argv[1]);
        return 2;
    }
    Image image = solidImage(s, s, 0);
    for (size_t i = 0; i < pixels.size(); ++i) {
        image.pixels[i] = pixels[i] != 0 ? 0xFFFFFFU : 0U;
    }
    if (!writeFile(argv[3], encodePng(image, {}, {PNG_COLOR_TYPE_GRAY, 8, false, false, 0}))) {
        std::fprintf(stderr, "make_whole_image_png: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
