// Writes the input files of the command-line tests of sdf-export into a directory: a picture
// as PNG and as BMP, the viewer's disk of radius 60, 50 % noise large enough to fill a small
// disk, and a PNG claiming a size beyond the limit.
#include "bmp_writer.h"
#include "png_writer.h"
#include "test_images.h"

#include <png.h>

#include <cstdio>
#include <string>

namespace {

Image picture() {
    Image image = solidImage(97, 61, 0x204010);
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            if ((x - 40) * (x - 40) + (y - 30) * (y - 30) < 400 || (x > 70 && y % 9 < 3)) {
                image.pixels[static_cast<size_t>(y) * image.width + x] = 0x30E0A0;
            }
        }
    }
    return image;
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_export_inputs DIRECTORY\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
    } files[] = {
        {"picture.png", encodePng(picture(), {}, {PNG_COLOR_TYPE_RGB, 8, false, false, 0})},
        {"picture.bmp", encodeBmp(picture(), {24, 40, false, false})},
        {"disk60.png", encodePng(whiteOnBlack(300, 280, disk60Pixels(300, 280)), {},
                                 {PNG_COLOR_TYPE_GRAY, 8, false, false, 0})},
        {"noise.png", encodePng(whiteOnBlack(1024, 1024, noisePixels(1024)), {},
                                {PNG_COLOR_TYPE_GRAY, 1, false, false, 0})},
        {"huge-ihdr.png", pngClaiming(20000, 10)},
    };
    for (const auto &f : files) {
        if (f.bytes.empty() || !writeFile((dir + f.name).c_str(), f.bytes)) {
            std::fprintf(stderr, "make_export_inputs: cannot write %s%s\n", dir.c_str(), f.name);
            return 1;
        }
    }
    return 0;
}
