// Encodes images as PNG files in every colour type and bit depth, with libpng, for the tests
// and the fuzz corpus of sdf-export. The project makes all of its PNGs with this.
#pragma once

#include "bmp_writer.h"

#include <cstdint>
#include <vector>

namespace sdf {

struct PngLayout {
    int colorType;     // PNG_COLOR_TYPE_GRAY (0), RGB (2), PALETTE (3), GRAY_ALPHA (4), RGBA (6)
    int bitDepth;      // 1, 2, 4, 8 or 16, as the colour type allows
    bool interlaced;   // Adam7
    bool transparency; // a tRNS chunk: per palette entry, or for grey and RGB one colour
    uint32_t transparentRgb; // grey and RGB with tRNS: the colour that is transparent
};

/// The PNG file for the image, with alpha (one byte per pixel, empty meaning opaque) where the
/// layout carries it. Grey takes each pixel's green; below 8 bits a sample is the value scaled
/// to the depth and rounded, so pictures meant to round-trip use levels the depth holds.
/// Every 16-bit sample is the 8-bit value in its high byte and 0xFF in its low byte, so that a
/// reader that rounds instead of taking the high byte reads different values. Palettes hold
/// the distinct (colour, alpha) pairs. Empty when the palette would need too many entries or
/// libpng refuses the layout.
std::vector<uint8_t> encodePng(const Image &image, const std::vector<uint8_t> &alpha,
                               const PngLayout &layout);

/// A valid 1x1 grey PNG whose IHDR declares width x height instead (its CRC matching).
std::vector<uint8_t> pngClaiming(uint32_t width, uint32_t height);

/// The chunk of the four-letter type with the data, its length field saying declaredLength
/// instead where that is not 0, and its CRC over the type and the data.
std::vector<uint8_t> pngChunk(const char *type, const std::vector<uint8_t> &data,
                              uint32_t declaredLength = 0);

/// The PNG with the chunks inserted right after its IHDR (which ends at byte 33).
std::vector<uint8_t> withChunksAfterHeader(const std::vector<uint8_t> &png,
                                           const std::vector<std::vector<uint8_t>> &chunks);

} // namespace sdf
