// Encodes images as BMP files in every layout SDL reads, for the sample, the tests and the
// fuzz corpus. The project makes all of its bitmaps with this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sdf {

/// Pixels as 0xRRGGBB, row by row from the top.
struct Image {
    int32_t width;
    int32_t height;
    std::vector<uint32_t> pixels;
};

struct BmpLayout {
    int bitsPerPixel; // 1, 4, 8 (paletted), 16 (5-5-5), 24 or 32
    int headerSize;   // 12 (16-bit sizes), 40, 108 or 124
    bool topDown;     // negative height; needs a header of 40 bytes or more
    bool runLength;   // RLE8 for 8 bits, RLE4 for 4 bits
};

/// Every layout the tests and the fuzz corpus encode: each depth, paletted, run-length and
/// bit-field, with each header size and in both row orders where SDL reads them.
std::vector<BmpLayout> everyBmpLayout();

/// The layout in a few characters, for file names and messages: "8bit-40-topdown-rle".
std::string layoutName(const BmpLayout &layout);

/// An image of the given size filled with one colour.
Image solidImage(int32_t width, int32_t height, uint32_t rgb);

/// The BMP file for the image; empty when a paletted layout has too few entries for its colours.
std::vector<uint8_t> encodeBmp(const Image &image, const BmpLayout &layout);

/// A 200-byte file whose header claims a size, depth and compression that its bytes do not
/// hold: a 40-byte header, or with headerSize 12 the 16-bit one (which has no compression).
std::vector<uint8_t> headerClaiming(int32_t width, int32_t height, int bitsPerPixel,
                                    uint32_t compression, int headerSize = 40);

/// Writes bytes to path; false when the file cannot be written.
bool writeFile(const char *path, const std::vector<uint8_t> &bytes);

} // namespace sdf
