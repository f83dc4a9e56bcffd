// libpng reports errors by longjmp: the function that calls into it after setjmp holds only
// trivially destructible locals; its buffers belong to the caller.
#include "png_writer.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>

namespace sdf {

namespace {

// One palette slot is a colour with its alpha, so the same colour at two alphas takes two slots.
struct PaletteEntry {
    uint32_t rgb;
    uint8_t alpha;
};

bool operator==(PaletteEntry a, PaletteEntry b) {
    return a.rgb == b.rgb && a.alpha == b.alpha;
}

// libpng's write callback: the pointer is the vector encodePng gave to png_set_write_fn, and each
// call adds the next bytes of the file.
void appendBytes(png_structp png, png_bytep bytes, png_size_t length) {
    auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    out->insert(out->end(), bytes, bytes + length);
}

// Nothing is buffered here, but with a null callback libpng would flush the vector as if it were a
// FILE.
void flushNothing(png_structp /*png*/) {}

// Appends one sample. Below 8 bits value8 must already be scaled to the depth, and bitPosition,
// which starts at 0 in each row, tells where in the last byte it goes; at 8 and 16 bits it is left
// alone.
void putSample(std::vector<uint8_t> &row, int depth, uint32_t value8, std::size_t &bitPosition) {
    if (depth == 16) {
        row.push_back(static_cast<uint8_t>(value8));
        row.push_back(0xFF);
        return;
    }
    if (depth == 8) {
        row.push_back(static_cast<uint8_t>(value8));
        return;
    }
    // The first sample takes the highest bits: at depth 2 the shifts run 6, 4, 2, 0.
    const auto shift = static_cast<unsigned>(8 - depth - bitPosition % 8);
    if (bitPosition % 8 == 0) {
        row.push_back(0);
    }
    row.back() = static_cast<uint8_t>(row.back() | value8 << shift);
    bitPosition += static_cast<std::size_t>(depth);
}

// A grey sample at a depth below 8 holds 0..2^depth-1, the 8-bit value scaled and rounded.
uint32_t scaledDown(uint32_t value8, int depth) {
    if (depth >= 8) {
        return value8;
    }
    const uint32_t top = (1U << static_cast<unsigned>(depth)) - 1;
    // Adding 127 rounds to the nearest: at depth 2, 128 gives (384 + 127) / 255 = 2.
    return (value8 * top + 127) / 255;
}

std::vector<uint8_t> encodeRow(const Image &image, const std::vector<uint8_t> &alpha,
                               const PngLayout &layout, const std::vector<PaletteEntry> &palette,
                               int32_t y) {
    std::vector<uint8_t> row;
    std::size_t bitPosition = 0;
    for (int32_t x = 0; x < image.width; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * image.width + x;
        const uint32_t rgb = image.pixels[i];
        const uint32_t a = alpha.empty() ? 255 : alpha[i];
        const uint32_t r = rgb >> 16U & 0xFFU;
        const uint32_t g = rgb >> 8U & 0xFFU;
        const uint32_t b = rgb & 0xFFU;
        const int depth = layout.bitDepth;
        switch (layout.colorType) {
        case PNG_COLOR_TYPE_GRAY:
            // Grey is the green channel alone; red and blue are not looked at.
            putSample(row, depth, scaledDown(g, depth), bitPosition);
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            putSample(row, depth, g, bitPosition);
            putSample(row, depth, a, bitPosition);
            break;
        case PNG_COLOR_TYPE_PALETTE: {
            const auto at = std::find(palette.begin(), palette.end(),
                                      PaletteEntry{rgb, static_cast<uint8_t>(a)});
            putSample(row, depth, static_cast<uint32_t>(at - palette.begin()), bitPosition);
            break;
        }
        default:
            putSample(row, depth, r, bitPosition);
            putSample(row, depth, g, bitPosition);
            putSample(row, depth, b, bitPosition);
            if (layout.colorType == PNG_COLOR_TYPE_RGB_ALPHA) {
                putSample(row, depth, a, bitPosition);
            }
        }
    }
    return row;
}

bool writeAll(png_structp png, png_infop info, const PngLayout &layout, const Image &image,
              const std::vector<PaletteEntry> &palette, png_bytepp rows) {
    // Gives 0 when first reached; an error in a libpng call below jumps back here with another
    // value. It must come before those calls, and encodePng frees the structs on both paths.
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), layout.bitDepth, layout.colorType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (layout.colorType == PNG_COLOR_TYPE_PALETTE) {
        // A palette image has at most 8 bits, so encodePng's limit keeps it within 256 entries.
        png_color colours[256] = {};
        png_byte alphas[256] = {};
        for (std::size_t i = 0; i < palette.size(); ++i) {
            colours[i] = {static_cast<png_byte>(palette[i].rgb >> 16U),
                          static_cast<png_byte>(palette[i].rgb >> 8U),
                          static_cast<png_byte>(palette[i].rgb)};
            alphas[i] = palette[i].alpha;
        }
        png_set_PLTE(png, info, colours, static_cast<int>(palette.size()));
        if (layout.transparency) {
            png_set_tRNS(png, info, alphas, static_cast<int>(palette.size()), nullptr);
        }
    } else if (layout.transparency) {
        const uint32_t rgb = layout.transparentRgb;
        // Puts the transparent colour in the form putSample gives the pixels, or they would not
        // match it: at 16 bits 0x40 becomes 0x40FF, below 8 it is scaled with the same rounding.
        const auto wide = [&](uint32_t v) {
            return static_cast<png_uint_16>(layout.bitDepth == 16 ? v << 8U | 0xFFU
                                                                  : scaledDown(v, layout.bitDepth));
        };
        png_color_16 colour = {};
        colour.red = wide(rgb >> 16U & 0xFFU);
        colour.green = wide(rgb >> 8U & 0xFFU);
        colour.blue = wide(rgb & 0xFFU);
        // libpng reads gray for grey images and the other three for RGB; green matches what
        // encodeRow stores.
        colour.gray = colour.green;
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    png_write_info(png, info);
    // Runs the interlace passes itself, so it needs all rows at once.
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

} // namespace

std::vector<uint8_t> encodePng(const Image &image, const std::vector<uint8_t> &alpha,
                               const PngLayout &layout) {
    std::vector<PaletteEntry> palette;
    if (layout.colorType == PNG_COLOR_TYPE_PALETTE) {
        for (std::size_t i = 0; i < image.pixels.size(); ++i) {
            const PaletteEntry entry = {image.pixels[i],
                                        static_cast<uint8_t>(alpha.empty() ? 255 : alpha[i])};
            if (std::find(palette.begin(), palette.end(), entry) == palette.end()) {
                palette.push_back(entry);
            }
        }
        if (palette.size() > (std::size_t{1} << static_cast<unsigned>(layout.bitDepth))) {
            return {};
        }
    }
    std::vector<std::vector<uint8_t>> rowBytes;
    std::vector<png_bytep> rows;
    rowBytes.reserve(static_cast<std::size_t>(image.height));
    rows.reserve(static_cast<std::size_t>(image.height));
    for (int32_t y = 0; y < image.height; ++y) {
        rowBytes.push_back(encodeRow(image, alpha, layout, palette, y));
    }
    // rows points into rowBytes, which must stay unchanged until libpng has written.
    for (std::vector<uint8_t> &row : rowBytes) {
        rows.push_back(row.data());
    }
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // Covers a failure of either call, since info is null as well when png is; the destroy call
    // accepts a null png.
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    png_set_write_fn(png, &out, appendBytes, flushNothing);
    const bool written = writeAll(png, info, layout, image, palette, rows.data());
    png_destroy_write_struct(&png, &info);
    // After an error out may hold the start of a file, which is dropped.
    return written ? out : std::vector<uint8_t>();
}

// Patches the width and height of a one-pixel file, high byte first, and renews the checksum, so
// the header reads as intact while the image data still holds one pixel.
std::vector<uint8_t> pngClaiming(uint32_t width, uint32_t height) {
    std::vector<uint8_t> png =
        encodePng(solidImage(1, 1, 0), {}, {PNG_COLOR_TYPE_GRAY, 8, false, false, 0});
    // Signature, then IHDR: length, type at 12, width at 16, height at 20, CRC at 29.
    for (unsigned i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<uint8_t>(width >> (24U - 8U * i));
        png[20 + i] = static_cast<uint8_t>(height >> (24U - 8U * i));
    }
    // The CRC covers the 4 type bytes and the 13 data bytes, 12 to 28, but not the length.
    const auto crc = static_cast<uint32_t>(crc32(0, &png[12], 17));
    for (unsigned i = 0; i < 4; ++i) {
        png[29 + i] = static_cast<uint8_t>(crc >> (24U - 8U * i));
    }
    return png;
}

// A declaredLength of 0 stands for the real size; another value goes into the length field as it
// is, while the CRC is still taken over the bytes present. type needs four characters.
std::vector<uint8_t> pngChunk(const char *type, const std::vector<uint8_t> &data,
                              uint32_t declaredLength) {
    const uint32_t length =
        declaredLength != 0 ? declaredLength : static_cast<uint32_t>(data.size());
    // Sized once and written in place: appending to it drew a false overflow warning from GCC 12
    // in optimised builds.
    std::vector<uint8_t> chunk(12 + data.size());
    const std::size_t end = 8 + data.size();
    std::copy(type, type + 4, chunk.begin() + 4);
    std::copy(data.begin(), data.end(), chunk.begin() + 8);
    const auto crc = static_cast<uint32_t>(crc32(0, &chunk[4], static_cast<uInt>(end - 4)));
    for (unsigned i = 0; i < 4; ++i) {
        chunk[i] = static_cast<uint8_t>(length >> (24U - 8U * i));
        chunk[end + i] = static_cast<uint8_t>(crc >> (24U - 8U * i));
    }
    return chunk;
}

std::vector<uint8_t> withChunksAfterHeader(const std::vector<uint8_t> &png,
                                           const std::vector<std::vector<uint8_t>> &chunks) {
    // 8 signature bytes and the 25 of IHDR (length 4, type 4, data 13, CRC 4); png must be at
    // least this long. The chunks go in unchanged and in the given order.
    constexpr std::ptrdiff_t kHeaderEnd = 33;
    std::vector<uint8_t> out(png.begin(), png.begin() + kHeaderEnd);
    for (const std::vector<uint8_t> &chunk : chunks) {
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    out.insert(out.end(), png.begin() + kHeaderEnd, png.end());
    return out;
}

} // namespace sdf
