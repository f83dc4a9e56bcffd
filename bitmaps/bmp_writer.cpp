/*
 * Builds BMP files in memory and writes byte buffers to disk. encodeBmp appends the headers, the
 * palette and the rows to one growing vector, then patches in the sizes and the data offset, which
 * are known only once everything is there. Images of 8 bits or less go through a palette collected
 * from their own pixels, and the row writers look up each pixel in it. headerClaiming overwrites
 * header fields of an encoded file at fixed offsets, so those must follow any change to the field
 * order in encodeBmp.
 */
#include "bmp_writer.h"

#include <algorithm>
#include <cstdio>

namespace sdf {

namespace {

// Low byte first, as BMP stores its numbers: 0x1234 becomes 34 12. Bits above the low 16 are
// dropped.
void put16(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8U));
}

void put32(std::vector<uint8_t> &out, uint32_t v) {
    put16(out, v & 0xFFFFU);
    put16(out, v >> 16U);
}

void patch32(std::vector<uint8_t> &out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<uint8_t>(v >> (8U * i));
    }
}

std::vector<uint32_t> paletteOf(const Image &image) {
    std::vector<uint32_t> palette;
    for (uint32_t p : image.pixels) {
        if (std::find(palette.begin(), palette.end(), p) == palette.end()) {
            palette.push_back(p);
        }
    }
    return palette;
}

// The colour must be in the palette. The search stops at the first match, so black padding after a
// real black entry is not reached.
uint8_t paletteIndex(const std::vector<uint32_t> &palette, uint32_t rgb) {
    return static_cast<uint8_t>(std::find(palette.begin(), palette.end(), rgb) - palette.begin());
}

void putRow(std::vector<uint8_t> &out, const Image &image, int32_t y, int bits,
            const std::vector<uint32_t> &palette) {
    // Padding counts from the row's own start, because the headers before it need not end on a
    // multiple of four: 14 + 40 is 54.
    const size_t start = out.size();
    const uint32_t *row = &image.pixels[static_cast<size_t>(y) * image.width];
    if (bits <= 8) {
        uint32_t acc = 0;
        int filled = 0;
        for (int32_t x = 0; x < image.width; ++x) {
            // The leftmost pixel ends in the highest bits: at 4 bits, indices 2 and 5 give 0x25.
            // Depths 1, 4 and 8 divide 8, so filled reaches it exactly.
            acc = (acc << static_cast<unsigned>(bits)) | paletteIndex(palette, row[x]);
            filled += bits;
            if (filled == 8) {
                out.push_back(static_cast<uint8_t>(acc));
                acc = 0;
                filled = 0;
            }
        }
        // A last partial byte is moved up to the high bits: three 1-bit pixels 1, 0, 1 give acc 5,
        // stored as 0xA0.
        if (filled > 0) {
            out.push_back(static_cast<uint8_t>(acc << static_cast<unsigned>(8 - filled)));
        }
    } else {
        for (int32_t x = 0; x < image.width; ++x) {
            const uint32_t r = row[x] >> 16U & 0xFFU;
            const uint32_t g = row[x] >> 8U & 0xFFU;
            const uint32_t b = row[x] & 0xFFU;
            if (bits == 16) {
                put16(out, (r >> 3U) << 10U | (g >> 3U) << 5U | (b >> 3U));
            } else {
                out.push_back(static_cast<uint8_t>(b));
                out.push_back(static_cast<uint8_t>(g));
                out.push_back(static_cast<uint8_t>(r));
                if (bits == 32) {
                    out.push_back(0xFF);
                }
            }
        }
    }
    while ((out.size() - start) % 4 != 0) {
        out.push_back(0);
    }
}

// Encoded runs of equal indices, at most 255 pixels each, then end of line.
void putRunLengthRow(std::vector<uint8_t> &out, const Image &image, int32_t y, int bits,
                     const std::vector<uint32_t> &palette) {
    const uint32_t *row = &image.pixels[static_cast<size_t>(y) * image.width];
    int32_t x = 0;
    while (x < image.width) {
        const uint8_t index = paletteIndex(palette, row[x]);
        int32_t run = 1;
        // The count is stored in one byte, so 300 equal pixels become runs of 255 and 45.
        while (x + run < image.width && run < 255 && paletteIndex(palette, row[x + run]) == index) {
            ++run;
        }
        out.push_back(static_cast<uint8_t>(run));
        // An RLE4 run alternates between the two halves of its byte; the same index in both keeps
        // it one colour, so index 3 gives 0x33.
        out.push_back(bits == 4 ? static_cast<uint8_t>(index << 4U | index) : index);
        x += run;
    }
    out.push_back(0);
    out.push_back(0);
}

} // namespace

// Entries with the 12-byte header are neither top-down nor run-length, as that header has no
// compression field and no negative height; the run-length ones are bottom-up.
std::vector<BmpLayout> everyBmpLayout() {
    return {
        {1, 40, false, false},   {1, 40, true, false},    {1, 12, false, false},
        {4, 40, false, false},   {4, 40, false, true},    {8, 40, false, false},
        {8, 40, true, false},    {8, 40, false, true},    {8, 12, false, false},
        {8, 124, true, false},   {16, 40, false, false},  {16, 124, false, false},
        {24, 12, false, false},  {24, 40, false, false},  {24, 40, true, false},
        {24, 108, false, false}, {24, 124, false, false}, {24, 124, true, false},
        {32, 40, false, false},  {32, 40, true, false},   {32, 108, false, false},
        {32, 108, true, false},
    };
}

std::string layoutName(const BmpLayout &layout) {
    return std::to_string(layout.bitsPerPixel) + "bit-" + std::to_string(layout.headerSize) +
           (layout.topDown ? "-topdown" : "") + (layout.runLength ? "-rle" : "");
}

Image solidImage(int32_t width, int32_t height, uint32_t rgb) {
    return {width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, rgb)};
}

std::vector<uint8_t> encodeBmp(const Image &image, const BmpLayout &layout) {
    const int bits = layout.bitsPerPixel;
    const bool core = layout.headerSize == 12;
    std::vector<uint32_t> palette;
    if (bits <= 8) {
        const size_t entries = size_t{1} << static_cast<unsigned>(bits);
        palette = paletteOf(image);
        if (palette.size() > entries) {
            return {};
        }
        // Fills the table to 2, 16 or 256 entries, since the 12-byte header has no colour count
        // and implies a full one. Appending leaves the indices as they were.
        palette.resize(entries, 0);
    }
    const uint32_t compression = !layout.runLength ? 0 : bits == 8 ? 1 : 2;

    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    put32(out, 0); // file size, patched below
    put32(out, 0);
    put32(out, 0); // pixel data offset, patched below
    put32(out, static_cast<uint32_t>(layout.headerSize));
    if (core) {
        put16(out, static_cast<uint32_t>(image.width));
        put16(out, static_cast<uint32_t>(image.height));
        put16(out, 1);
        put16(out, static_cast<uint32_t>(bits));
    } else {
        put32(out, static_cast<uint32_t>(image.width));
        // A negative height tells the reader that the first stored row is the top one; the row
        // loop below must agree with it.
        put32(out, static_cast<uint32_t>(layout.topDown ? -image.height : image.height));
        put16(out, 1);
        put16(out, static_cast<uint32_t>(bits));
        put32(out, compression);
        put32(out, 0); // image size: may be 0 for uncompressed data, patched for RLE
        put32(out, 2835);
        put32(out, 2835);
        put32(out, static_cast<uint32_t>(palette.size()));
        put32(out, 0);
        if (layout.headerSize >= 108) {
            // Masks as 5-5-5 or 8-8-8 would give them; colour space "sRGB"; no gamma.
            const bool wide = bits == 16;
            put32(out, wide ? 0x7C00U : 0xFF0000U);
            put32(out, wide ? 0x03E0U : 0x00FF00U);
            put32(out, wide ? 0x001FU : 0x0000FFU);
            put32(out, 0);
            put32(out, 0x73524742U);
            // 40 bytes, four masks, the colour space and these 48 bytes make 108; the 16 bytes
            // below make 124.
            for (int i = 0; i < 12; ++i) {
                put32(out, 0);
            }
            if (layout.headerSize >= 124) {
                for (int i = 0; i < 4; ++i) {
                    put32(out, 0);
                }
            }
        }
    }
    for (uint32_t p : palette) {
        out.push_back(static_cast<uint8_t>(p));
        out.push_back(static_cast<uint8_t>(p >> 8U));
        out.push_back(static_cast<uint8_t>(p >> 16U));
        if (!core) {
            out.push_back(0);
        }
    }
    const size_t dataOffset = out.size();
    for (int32_t i = 0; i < image.height; ++i) {
        const int32_t y = layout.topDown ? i : image.height - 1 - i;
        if (layout.runLength) {
            putRunLengthRow(out, image, y, bits, palette);
        } else {
            putRow(out, image, y, bits, palette);
        }
    }
    if (layout.runLength) {
        // 0 1 ends the bitmap and counts towards the image size at offset 34.
        out.push_back(0);
        out.push_back(1);
        patch32(out, 34, static_cast<uint32_t>(out.size() - dataOffset));
    }
    patch32(out, 2, static_cast<uint32_t>(out.size()));
    patch32(out, 10, static_cast<uint32_t>(dataOffset));
    return out;
}

std::vector<uint8_t> headerClaiming(int32_t width, int32_t height, int bitsPerPixel,
                                    uint32_t compression, int headerSize) {
    // The one-pixel file is 58 bytes with a 40-byte header; zeros fill it up to 200. Its file size
    // and data offset stay those of the small file.
    std::vector<uint8_t> out = encodeBmp(solidImage(1, 1, 0), {24, headerSize, false, false});
    out.resize(200, 0);
    if (headerSize == 12) {
        for (unsigned i = 0; i < 2; ++i) {
            out[18 + i] = static_cast<uint8_t>(static_cast<uint32_t>(width) >> (8U * i));
            out[20 + i] = static_cast<uint8_t>(static_cast<uint32_t>(height) >> (8U * i));
            out[24 + i] = static_cast<uint8_t>(static_cast<uint32_t>(bitsPerPixel) >> (8U * i));
        }
        return out;
    }
    patch32(out, 18, static_cast<uint32_t>(width));
    patch32(out, 22, static_cast<uint32_t>(height));
    out[28] = static_cast<uint8_t>(bitsPerPixel);
    out[29] = static_cast<uint8_t>(static_cast<uint32_t>(bitsPerPixel) >> 8U);
    patch32(out, 30, compression);
    return out;
}

bool writeFile(const char *path, const std::vector<uint8_t> &bytes) {
    std::FILE *file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write, and its result
    // counts because buffered bytes may go out only then. An empty vector gives an empty file and
    // true.
    return std::fclose(file) == 0 && written;
}

} // namespace sdf
