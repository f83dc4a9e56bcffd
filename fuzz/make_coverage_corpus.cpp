// Writes the coverage fuzz seed corpus: anti-aliased discs, rings and strokes, noise of several
// densities and a thresholded image, in both forms and with several block sides, each file three
// bytes of width, height and run (coverage_fuzzer.cpp) followed by the pixels.
#include "coverage_oracle.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

struct Seed {
    const char *name;
    int32_t width;
    int32_t height;
    uint8_t run; // bit 0 exact, bits 1..3 block side - 1, bit 4 thresholded, bit 5 inverted
    std::vector<uint8_t> pixels;
};

// The coverage of the ring inner <= r <= outer around (cx, cy) on 8 x 8 samples per pixel.
std::vector<uint8_t> ring(int32_t width, int32_t height, double cx, double cy, double inner,
                          double outer) {
    return sdf::ringCoverage(width, height, cx, cy, inner, outer, 8);
}

std::vector<uint8_t> noise(int32_t width, int32_t height, unsigned partial, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> pixels;
    for (int32_t i = 0; i < width * height; ++i) {
        const unsigned roll = random() % 100;
        pixels.push_back(roll < partial  ? static_cast<uint8_t>(1 + random() % 254)
                         : roll % 2 == 0 ? 255
                                         : 0);
    }
    return pixels;
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_coverage_corpus DIRECTORY\n");
        return 2;
    }
    const Seed seeds[] = {
        {"disc-propagated", 33, 17, 0x00, ring(33, 17, 16.3, 8.6, 0, 6)},
        {"disc-exact", 33, 17, 0x01, ring(33, 17, 16.3, 8.6, 0, 6)},
        {"ring-exact-down3", 30, 28, 0x05, ring(30, 28, 14.6, 13.8, 5, 9)},
        {"ring-propagated-down8", 90, 80, 0x0E, ring(90, 80, 44.1, 40.3, 20, 31)},
        {"noise-exact", 16, 23, 0x01, noise(16, 23, 30, 1)},
        {"noise-propagated-down2", 24, 20, 0x02, noise(24, 20, 10, 2)},
        {"noise-thresholded-inverted", 20, 20, 0x30, noise(20, 20, 50, 3)},
        {"one-row", 40, 1, 0x01, noise(40, 1, 40, 4)},
    };
    for (const Seed &seed : seeds) {
        const std::string path = std::string(argv[1]) + "/" + seed.name;
        std::FILE *file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            std::fprintf(stderr, "make_coverage_corpus: cannot write %s\n", path.c_str());
            return 1;
        }
        const uint8_t header[] = {static_cast<uint8_t>(seed.width - 1),
                                  static_cast<uint8_t>(seed.height - 1), seed.run};
        const bool written =
            std::fwrite(header, 1, sizeof header, file) == sizeof header &&
            std::fwrite(seed.pixels.data(), 1, seed.pixels.size(), file) == seed.pixels.size();
        if (std::fclose(file) != 0 || !written) {
            std::fprintf(stderr, "make_coverage_corpus: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    std::printf("make_coverage_corpus: %zu seeds in %s\n", std::size(seeds), argv[1]);
    return 0;
}
