// Writes one of the whole images of the benchmarks (a disk, text-like strokes, 50 % noise) or
// the radius-60 disk the propagation is known to miss in places, as a grey PNG, for measuring
// and showing sdf-export's --errors on them.
// Usage: make_whole_image_png disk|strokes|noise|disk60 SIDE PATH
#include "png_writer.h"
#include "test_images.h"

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace sdf;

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
        pixels = diskPixels(s);
    } else if (std::strcmp(argv[1], "strokes") == 0) {
        pixels = strokesPixels(s);
    } else if (std::strcmp(argv[1], "noise") == 0) {
        pixels = noisePixels(s);
    } else if (std::strcmp(argv[1], "disk60") == 0) {
        pixels = disk60Pixels(s, s);
    } else {
        std::fprintf(stderr, "make_whole_image_png: unknown image '%s'\n", argv[1]);
        return 2;
    }
    const Image image = whiteOnBlack(s, s, pixels);
    if (!writeFile(argv[3], encodePng(image, {}, {PNG_COLOR_TYPE_GRAY, 8, false, false, 0}))) {
        std::fprintf(stderr, "make_whole_image_png: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
