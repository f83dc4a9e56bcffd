// The bitmaps the viewer must refuse, each with its reason: one table for the in-process loader
// tests and the real-window tests of the built viewer.
#pragma once

#include "bmp_writer.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace sdf {

struct BadBitmap {
    const char *name;
    std::vector<uint8_t> bytes;
    const char *reason; // the exact text after "test.bmp: ", or "" where SDL's own text is expected
};

/// A 256x256 24-bit bitmap whose rows fill the file exactly, its data offset set to 0 (which
/// places the rows right after the headers).
inline std::vector<uint8_t> withoutDataOffset() {
    std::vector<uint8_t> bytes = encodeBmp(solidImage(256, 256, 0xFFFFFF), {24, 40, false, false});
    for (int i = 10; i < 14; ++i) {
        bytes[i] = 0;
    }
    return bytes;
}

/// A 261-pixel-wide 24-bit bitmap without the one byte of padding its last row ends with:
/// the header check accepts it, SDL refuses it.
inline std::vector<uint8_t> lastRowUnpadded() {
    std::vector<uint8_t> bytes = encodeBmp(solidImage(261, 256, 0xFFFFFF), {24, 40, false, false});
    bytes.pop_back();
    return bytes;
}

/// Every bitmap the viewer must refuse with its one line.
inline std::vector<BadBitmap> badBitmaps() {
    const std::vector<uint8_t> valid =
        encodeBmp(solidImage(256, 256, 0xFFFFFF), {24, 40, false, false});
    const std::vector<uint8_t> core = headerClaiming(300, 300, 24, 0, 12);
    const std::vector<uint8_t> noOffset = withoutDataOffset();
    const std::vector<uint8_t> unpadded = lastRowUnpadded();
    std::mt19937 random(3);
    std::vector<uint8_t> noise(4096);
    for (uint8_t &b : noise) {
        b = static_cast<uint8_t>(random());
    }
    return {
        {"empty", {}, ""},
        {"header only",
         {valid.begin(), valid.begin() + 54},
         "header declares 256x256 pixels of 24 bits, 196662 bytes, but the file holds 54"},
        {"truncated",
         {valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(valid.size() / 2)},
         "header declares 256x256 pixels of 24 bits, 196662 bytes, but the file holds 98331"},
        {"one byte short of its rows",
         {valid.begin(), valid.end() - 1},
         "header declares 256x256 pixels of 24 bits, 196662 bytes, but the file holds 196661"},
        {"one byte short of an unpadded last row",
         {unpadded.begin(), unpadded.end() - 1},
         "header declares 261x256 pixels of 24 bits, 200757 bytes, but the file holds 200756"},
        // Offset 0 puts the rows right after the headers, not at the start of the file.
        {"data offset 0, one byte short",
         {noOffset.begin(), noOffset.end() - 1},
         "header declares 256x256 pixels of 24 bits, 196662 bytes, but the file holds 196661"},
        {"PNG bytes",
         {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'},
         ""},
        {"random bytes", noise, ""},
        {"100x100", encodeBmp(solidImage(100, 100, 0), {24, 40, false, false}),
         "100x100 pixels, needs at least 256x256"},
        {"255x256", encodeBmp(solidImage(255, 256, 0), {8, 40, false, false}),
         "255x256 pixels, needs at least 256x256"},
        {"256x255", encodeBmp(solidImage(256, 255, 0), {32, 40, true, false}),
         "256x255 pixels, needs at least 256x256"},
        // The widest bitmap passes the header check and is refused only for its height.
        {"16383x1", encodeBmp(solidImage(16383, 1, 0), {24, 40, false, false}),
         "16383x1 pixels, needs at least 256x256"},
        {"16384x1", encodeBmp(solidImage(16384, 1, 0), {24, 40, false, false}),
         "bitmap of 16384x1 pixels, at most 16383 wide can be shown"},
        {"60000x60000 header", headerClaiming(60000, 60000, 24, 0),
         "bitmap of 60000x60000 pixels, at most 16383 wide can be shown"},
        {"10000x60000 header", headerClaiming(10000, 60000, 24, 0),
         "header declares 10000x60000 pixels of 24 bits, 1800000054 bytes, but the file holds "
         "200"},
        {"10000x60000 top-down", headerClaiming(10000, -60000, 32, 3),
         "header declares 10000x60000 pixels of 32 bits, 2400000054 bytes, but the file holds "
         "200"},
        {"300x300 with compression 6", headerClaiming(300, 300, 32, 6),
         "header declares 300x300 pixels of 32 bits, 360054 bytes, but the file holds 200"},
        {"65535x65535 core header", headerClaiming(65535, 65535, 24, 0, 12),
         "bitmap of 65535x65535 pixels, at most 16383 wide can be shown"},
        {"16383x65535 core header", headerClaiming(16383, 65535, 24, 0, 12),
         "header declares 16383x65535 pixels of 24 bits, 3221176343 bytes, but the file holds "
         "200"},
        {"20000x300 RLE8", headerClaiming(20000, 300, 8, 1),
         "bitmap of 20000x300 pixels, at most 16383 wide can be shown"},
        {"16384x16384 RLE8", headerClaiming(16384, 16384, 8, 1),
         "bitmap of 16384x16384 pixels, at most 16383 wide can be shown"},
        {"16383x1025 RLE8", headerClaiming(16383, 1025, 8, 1),
         "compressed bitmap of 16383x1025 pixels, at most 16777216 pixels are accepted"},
        {"300x60000 RLE4", headerClaiming(300, 60000, 4, 2),
         "compressed bitmap of 300x60000 pixels, at most 16777216 pixels are accepted"},
        {"1x16777217 RLE8", headerClaiming(1, 16777217, 8, 1),
         "compressed bitmap of 1x16777217 pixels, at most 16777216 pixels are accepted"},
        // Found by fuzzing: sizes whose pixel data passes 2^63 bytes once multiplied out.
        {"fuzz: 318767104x318767115 at 4096 bits",
         {0x42, 0x4d, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x76, 0x00, 0x00, 0x00, 0x28,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x13, 0x0b, 0x00, 0x00, 0x13, 0x0b, 0x00, 0x00, 0x10,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xd0, 0xf0, 0xe0, 0x00, 0x30, 0x20, 0x10, 0x00,
          0x00, 0x00, 0x02, 0x11, 0x01, 0x11, 0x00, 0x02, 0x11, 0x00, 0x00, 0x10, 0x00, 0x04, 0x11,
          0x00, 0x00, 0x10, 0x00, 0x04, 0x11, 0x00, 0x00, 0x10, 0xfd, 0xfb, 0x11, 0x00, 0x00, 0x10,
          0x00, 0x04, 0x00, 0x04, 0x11, 0x00, 0x00, 0x10, 0x00, 0x04, 0x11, 0x00, 0x00, 0x00, 0x01},
         "bitmap of 318767104x318767115 pixels, at most 16383 wide can be shown"},
        {"fuzz: 686555116x16908287 at 57584 bits, 5444-byte header",
         {0x42, 0x4d, 0x70, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00,
          0x44, 0x15, 0x00, 0x00, 0xec, 0xff, 0xeb, 0x28, 0xff, 0xff, 0x01, 0x01, 0x00, 0xd0,
          0xf0, 0xe0, 0x00, 0x00, 0x00, 0x00, 0xf0, 0x00, 0x00, 0xf0, 0x00, 0x00, 0x00, 0xf0,
          0x30, 0x00, 0x00, 0xe0, 0x00, 0x00, 0x00, 0xf0, 0x00, 0x01, 0x00, 0x00, 0x00, 0xf0,
          0x00, 0x00, 0x00, 0xf0, 0x00, 0x00, 0x00, 0xf0, 0x30, 0x00, 0x00, 0xe0, 0x00, 0x00,
          0x00, 0xf0, 0x00, 0x01, 0x00, 0xf0, 0x00, 0xf0, 0x00},
         "file of 79 bytes ends inside its header"},
        // Found by fuzzing: 42 bytes declaring a 65535-byte header and 65535x1946091521 pixels.
        {"fuzz: ends inside a 65535-byte header",
         {0x42, 0x4d, 0x02, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0xff, 0xff, 0x00, 0x00, 0xff, 0xff, 0x00, 0x00, 0xff, 0xff, 0x00, 0x8c, 0x00, 0x00,
          0x04, 0x00, 0x04, 0x11, 0x00, 0x00, 0x10, 0x00, 0x04, 0x11, 0x00, 0x00, 0x00, 0x01},
         "file of 42 bytes ends inside its header"},
        {"ends inside the header size",
         {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0},
         "file of 16 bytes ends inside its header"},
        {"ends inside a 40-byte header",
         {valid.begin(), valid.begin() + 40},
         "file of 40 bytes ends inside its header"},
        {"ends inside a 12-byte header",
         {core.begin(), core.begin() + 24},
         "file of 24 bytes ends inside its header"},
        {"ends right after a 12-byte header",
         {core.begin(), core.begin() + 26},
         "header declares 300x300 pixels of 24 bits, 270026 bytes, but the file holds 26"},
        {"2147483647x2147483647 at 65535 bits", headerClaiming(INT32_MAX, INT32_MAX, 65535, 0),
         "bitmap of 2147483647x2147483647 pixels, at most 16383 wide can be shown"},
        // The largest pixel data a header can declare once the width is limited.
        {"16383x2147483647 at 65535 bits", headerClaiming(16383, INT32_MAX, 65535, 0),
         "header declares 16383x2147483647 pixels of 65535 bits, 288208394374883375 bytes, but "
         "the file holds 200"},
        {"16383x2147483648 top-down at 65535 bits", headerClaiming(16383, INT32_MIN, 65535, 3),
         "header declares 16383x2147483648 pixels of 65535 bits, 288208394509090867 bytes, but "
         "the file holds 200"},
    };
}

} // namespace sdf
