// Writes the fuzz seed corpus: one small bitmap per BMP layout SDL reads, at the viewer's
// 256x256 (so that the whole path runs) and below it (so that the refusal runs).
#include "bmp_writer.h"

#include <cstdio>
#include <string>

using namespace sdf;

namespace {

// Two colours with runs and isolated pixels, so that every layout's encoding has work to do.
Image pattern(int32_t width, int32_t height) {
    Image image = solidImage(width, height, 0x102030);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if ((x / 16 + y / 16) % 2 == 0 || (x * 13 + y * 7) % 29 == 0) {
                image.pixels[static_cast<size_t>(y) * width + x] = 0xE0F0D0;
            }
        }
    }
    return image;
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus DIRECTORY\n");
        return 2;
    }
    int written = 0;
    for (const int32_t size : {256, 20}) {
        const Image image = pattern(size, size);
        for (const BmpLayout &l : everyBmpLayout()) {
            // The wide layouts at full size would be large inputs that fuzz slowly.
            if (size == 256 && l.bitsPerPixel > 8 && !l.runLength) {
                continue;
            }
            const std::string path =
                std::string(argv[1]) + "/" + std::to_string(size) + "-" + layoutName(l) + ".bmp";
            if (!writeFile(path.c_str(), encodeBmp(image, l))) {
                std::fprintf(stderr, "make_corpus: cannot write %s\n", path.c_str());
                return 1;
            }
            ++written;
        }
    }
    std::printf("make_corpus: %d bitmaps in %s\n", written, argv[1]);
    return 0;
}
