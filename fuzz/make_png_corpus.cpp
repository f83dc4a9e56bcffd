// Writes the PNG fuzz seed corpus with the project's PNG writer: every colour type and bit
// depth, with and without tRNS, plain and interlaced, small enough to fuzz quickly.
#include "png_writer.h"

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace sdf;

namespace {

// Up to four colours with runs and single pixels, and an alpha pattern of four levels.
Image pattern(int32_t width, int32_t height, uint32_t colourCount) {
    // The checker of 4-pixel cells picks index 0 or 2, and a pixel where x * 13 + y * 7 divides by
    // 11 adds 1. With colourCount 2 the modulo folds 2 to 0 and 3 to 1, so the cells vanish and
    // only the single pixels stand out: (4, 0) gives 2, then 0.
    const uint32_t colours[] = {0x102030, 0xE0F0D0, 0x7F807F, 0xFFFFFF};
    Image image = solidImage(width, height, 0);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            image.pixels[static_cast<size_t>(y) * width + x] =
                colours[(((x / 4 + y / 4) % 2) * 2U + ((x * 13 + y * 7) % 11 == 0 ? 1U : 0U)) %
                        colourCount];
        }
    }
    return image;
}

// One alpha per pixel in the image's order, cycling through 0, 85, 170 and 255. The count runs on
// across rows, so at width 24 the levels form columns, while at width 13 they shift by one each
// row.
std::vector<uint8_t> alphaOf(const Image &image) {
    std::vector<uint8_t> alpha;
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        alpha.push_back(static_cast<uint8_t>((i % 4) * 85));
    }
    return alpha;
}

} // namespace

// Returns 2 for a wrong argument count and 1 at the first file that fails, leaving those already
// written in place.
int main(int argc, char *argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_png_corpus DIRECTORY\n");
        return 2;
    }
    // The depths PNG allows for each colour type: only grey and palette go below 8 bits, and a
    // palette index stops at 8.
    const struct {
        int colorType;
        std::vector<int> depths;
    } types[] = {{PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}},
                 {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
                 {PNG_COLOR_TYPE_RGB, {8, 16}},
                 {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}},
                 {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}}};
    int written = 0;
    for (const auto &type : types) {
        for (const int depth : type.depths) {
            for (const bool interlaced : {false, true}) {
                for (const bool transparency : {false, true}) {
                    const bool hasAlpha = (type.colorType & PNG_COLOR_MASK_ALPHA) != 0;
                    // PNG forbids tRNS in the colour types that carry a full alpha channel.
                    if (hasAlpha && transparency) {
                        continue;
                    }
                    // 13 is not a multiple of 8, so the interlacing passes end in a partial 8x8
                    // block.
                    const int32_t side = interlaced ? 13 : 24;
                    // A palette holds 2^depth pairs of colour and alpha.
                    const bool palette = type.colorType == PNG_COLOR_TYPE_PALETTE;
                    const Image image = pattern(side, side + 3, palette && depth < 2 ? 2 : 4);
                    // Four colours times four alphas make 16 pairs, which just fit a 4-bit
                    // palette; shallower palettes get no alpha.
                    const bool withAlpha = hasAlpha || (palette && depth >= 4);
                    const PngLayout layout = {type.colorType, depth, interlaced, transparency,
                                              0x102030};
                    // Each combination needs its own name, or a later file would overwrite an
                    // earlier one; a palette gives, say, type3-4bit-interlaced-trns.png.
                    const std::string path =
                        std::string(argv[1]) + "/type" + std::to_string(type.colorType) + "-" +
                        std::to_string(depth) + "bit" + (interlaced ? "-interlaced" : "") +
                        (transparency ? "-trns" : "") + ".png";
                    const std::vector<uint8_t> bytes = encodePng(
                        image, withAlpha ? alphaOf(image) : std::vector<uint8_t>(), layout);
                    // An empty encoding counts as a failure, so no empty seed is written.
                    if (bytes.empty() || !writeFile(path.c_str(), bytes)) {
                        std::fprintf(stderr, "make_png_corpus: cannot write %s\n", path.c_str());
                        return 1;
                    }
                    ++written;
                }
            }
        }
    }
    const std::string claiming = std::string(argv[1]) + "/claiming-20000x10.png";
    if (!writeFile(claiming.c_str(), pngClaiming(20000, 10))) {
        return 1;
    }
    // Metadata before the image data, one chunk of each kind that a reader might keep, so that
    // mutations reach their lengths.
    const std::vector<uint8_t> small =
        encodePng(pattern(9, 7, 4), {}, {PNG_COLOR_TYPE_RGB, 8, false, false, 0});
    const std::vector<uint8_t> text = {'k', 0, 'v', 'a', 'l', 'u', 'e'};
    const std::vector<std::vector<uint8_t>> chunks = {
        pngChunk("tEXt", text), pngChunk("zTXt", {'k', 0, 0, 0x78, 0x9C, 0x03, 0, 0, 0, 0, 1}),
        pngChunk("iTXt", {'k', 0, 0, 0, 0, 0, 'v'}),
        pngChunk("sPLT", {'p', 0, 8, 1, 2, 3, 4, 0, 1}),
        pngChunk("iCCP", {'p', 0, 0, 0x78, 0x9C, 0x03, 0, 0, 0, 0, 1})};
    const std::string metadata = std::string(argv[1]) + "/metadata-chunks.png";
    if (!writeFile(metadata.c_str(), withChunksAfterHeader(small, chunks))) {
        return 1;
    }
    // The loop counts 52 layouts; the 2 are the claiming and metadata files, written outside it.
    std::printf("make_png_corpus: %d PNGs in %s\n", written + 2, argv[1]);
    return 0;
}
