// Writes a large PNG for measuring sdf-export: a disk and text-like strokes in RGB, plain or
// interlaced. Usage: make_large_png SIDE PATH [interlaced]
#include "png_writer.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace sdf;

int main(int argc, char *argv[]) {
    if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "interlaced") != 0)) {
        std::fprintf(stderr, "usage: make_large_png SIDE PATH [interlaced]\n");
        return 2;
    }
    // Text that is no number gives 0, which the range check below turns away.
    const long side = std::strtol(argv[1], nullptr, 10);
    if (side < 1 || side > 16384) {
        std::fprintf(stderr, "make_large_png: SIDE from 1 to 16384\n");
        return 2;
    }
    const auto s = static_cast<int32_t>(side);
    Image image = solidImage(s, s, 0x203040);
    const int64_t radius = s / 4;
    for (int32_t y = 0; y < s; ++y) {
        for (int32_t x = 0; x < s; ++x) {
            const int64_t dx = x - s / 2;
            const int64_t dy = y - s / 2;
            const bool disk = dx * dx + dy * dy <= radius * radius;
            // Upright strokes 5 pixels wide, one every 35, in bands of 40 rows with gaps of 40: x
            // 0 to 4 and 35 to 39, y 0 to 39 and 80 to 119.
            const bool stroke = (x / 5) % 7 == 0 && (y / 40) % 2 == 0;
            // Exclusive or: where a stroke crosses the disk it takes the ground colour and so
            // stays visible.
            if (disk != stroke) {
                image.pixels[static_cast<size_t>(y) * s + x] = 0xF0E0D0;
            }
        }
    }
    // The check at the top lets argc be 4 only with the word interlaced.
    const PngLayout layout = {PNG_COLOR_TYPE_RGB, 8, argc == 4, false, 0};
    if (!writeFile(argv[2], encodePng(image, {}, layout))) {
        std::fprintf(stderr, "make_large_png: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
