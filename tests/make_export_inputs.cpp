// Writes the input files of the command-line tests of sdf-export into a directory: a picture
// as PNG and as BMP, the viewer's disk of radius 60, 50 % noise large enough to fill a small
// disk, pictures of odd sizes, a soft-edged one, and a PNG claiming a size beyond the limit.
#include "bmp_writer.h"
#include "png_writer.h"
#include "test_images.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <string>

using namespace sdf;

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

// A picture whose 24-bit BMP (192 KiB) is larger than any one block a stream is read in.
Image bigPicture() {
    Image image = solidImage(256, 256, 0x204010);
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            if ((x * 5 + y * 3) % 37 < 11 || y > 200) {
                image.pixels[static_cast<size_t>(y) * image.width + x] = 0x30E0A0;
            }
        }
    }
    return image;
}

// A PNG cut right after a metadata chunk that claims 2^31 - 1 bytes before the image data: 44
// bytes in all, as a hostile file would be.
std::vector<uint8_t> claimingChunk(const char *type) {
    const std::vector<uint8_t> png =
        encodePng(solidImage(1, 1, 0), {}, {PNG_COLOR_TYPE_GRAY, 8, false, false, 0});
    std::vector<uint8_t> cut =
        withChunksAfterHeader(png, {pngChunk(type, {'k', 0, 0}, 0x7FFFFFFFU)});
    cut.resize(44);
    return cut;
}

// The picture with 2000 zTXt chunks before its data, each a 7 MiB text (just below the 8 MiB a
// chunk may expand to) compressed to about 7 KiB: 14 MB of file that would cost 14 GB of
// inflating, tens of seconds, if the chunks were read.
std::vector<uint8_t> manyCompressedTexts(const std::vector<uint8_t> &png) {
    std::vector<uint8_t> text(7U << 20U, 'a');
    uLongf packedSize = compressBound(static_cast<uLong>(text.size()));
    std::vector<uint8_t> packed(packedSize);
    compress(packed.data(), &packedSize, text.data(), static_cast<uLong>(text.size()));
    std::vector<uint8_t> data = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    data.insert(data.end(), packed.begin(),
                packed.begin() + static_cast<std::ptrdiff_t>(packedSize));
    const std::vector<std::vector<uint8_t>> chunks(2000, pngChunk("zTXt", data));
    return withChunksAfterHeader(png, chunks);
}

// Strokes and crossing lines over a width x height image, the sizes odd so that no row or
// column count divides evenly among threads.
Image oddStrokes(int32_t width, int32_t height) {
    Image image = solidImage(width, height, 0x000000);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if ((x / 9) % 4 == 1 || (y * 3 + x) % 71 < 4 || (x + y) % 101 == 50) {
                image.pixels[static_cast<size_t>(y) * image.width + x] = 0xFFFFFF;
            }
        }
    }
    return image;
}

// A soft-edged disk and ramp: every level from 0 to 255 occurs, for the coverage modes.
Image antiAliased(int32_t width, int32_t height) {
    Image image = solidImage(width, height, 0x000000);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const int32_t d = (x - 100) * (x - 100) + (y - 60) * (y - 60);
            int32_t v = (2500 - d) / 8 + 128;
            v = x > 200 ? (y * 255) / (height - 1) : v;
            const auto level = static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            image.pixels[static_cast<size_t>(y) * image.width + x] =
                level << 16U | level << 8U | level;
        }
    }
    return image;
}

// A disk of radius 15 in 64x48 as an alpha of 255 inside and 0 outside, the colour everywhere
// the one given: the glyph a font rasteriser writes as ink on a transparent ground.
Image inkOnTransparent(uint32_t colour, std::vector<uint8_t> &alpha) {
    Image image = solidImage(64, 48, colour);
    alpha.assign(static_cast<size_t>(image.width) * image.height, 0);
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            const int32_t dx = x - 32;
            const int32_t dy = y - 24;
            alpha[static_cast<size_t>(y) * image.width + x] = dx * dx + dy * dy <= 225 ? 255 : 0;
        }
    }
    return image;
}

// A white disk of radius 15 centred at (x, y) in 64x48 black, grey: at the middle of a side it
// crosses that side of the image and no other.
std::vector<uint8_t> diskAt(int32_t centreX, int32_t centreY) {
    Image image = solidImage(64, 48, 0x000000);
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            const int32_t dx = x - centreX;
            const int32_t dy = y - centreY;
            if (dx * dx + dy * dy <= 225) {
                image.pixels[static_cast<size_t>(y) * image.width + x] = 0xFFFFFF;
            }
        }
    }
    return encodePng(image, {}, {PNG_COLOR_TYPE_GRAY, 8, false, false, 0});
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_export_inputs DIRECTORY\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    std::vector<uint8_t> inkAlpha;
    const Image whiteInk = inkOnTransparent(0xFFFFFF, inkAlpha);
    const Image blackInk = inkOnTransparent(0x000000, inkAlpha);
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
        {"largest-ihdr.png", pngClaiming(16384, 16384)},
        {"claims-tEXt.png", claimingChunk("tEXt")},
        {"claims-zTXt.png", claimingChunk("zTXt")},
        {"claims-iTXt.png", claimingChunk("iTXt")},
        {"claims-sPLT.png", claimingChunk("sPLT")},
        {"claims-iCCP.png", claimingChunk("iCCP")},
        {"many-zTXt.png",
         manyCompressedTexts(encodePng(picture(), {}, {PNG_COLOR_TYPE_RGB, 8, false, false, 0}))},
        {"picture-256.bmp", encodeBmp(bigPicture(), {24, 40, false, false})},
        {"corner-256x255.png",
         encodePng(solidImage(256, 255, 0xFFFFFF), {}, {PNG_COLOR_TYPE_GRAY, 8, false, false, 0})},
        {"odd-257x131.png",
         encodePng(oddStrokes(257, 131), {}, {PNG_COLOR_TYPE_GRAY, 8, false, false, 0})},
        {"odd-1x999.png",
         encodePng(oddStrokes(1, 999), {}, {PNG_COLOR_TYPE_GRAY, 8, false, false, 0})},
        {"odd-999x1.png",
         encodePng(oddStrokes(999, 1), {}, {PNG_COLOR_TYPE_GRAY, 8, false, false, 0})},
        {"aa-257x131.png",
         encodePng(antiAliased(257, 131), {}, {PNG_COLOR_TYPE_GRAY, 8, false, false, 0})},
        {"white-ink-la.png",
         encodePng(whiteInk, inkAlpha, {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false, 0})},
        {"black-ink-rgba.png",
         encodePng(blackInk, inkAlpha, {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, 0})},
        {"touch-left.png", diskAt(4, 24)},
        {"touch-right.png", diskAt(59, 24)},
        {"touch-top.png", diskAt(32, 4)},
        {"touch-bottom.png", diskAt(32, 43)},
        {"touch-none.png", diskAt(32, 24)},
        {"corner-255x256.png",
         encodePng(solidImage(255, 256, 0xFFFFFF), {}, {PNG_COLOR_TYPE_GRAY, 8, false, false, 0})},
    };
    for (const auto &f : files) {
        if (f.bytes.empty() || !writeFile((dir + f.name).c_str(), f.bytes)) {
            std::fprintf(stderr, "make_export_inputs: cannot write %s%s\n", dir.c_str(), f.name);
            return 1;
        }
    }
    return 0;
}
