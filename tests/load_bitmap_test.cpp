// Loading and refusing bitmaps, in process on SDL's dummy video driver.
#include "bmp_writer.h"
#include "dummy_window.h"
#include "load_bitmap.h"
#include "surface_pixels.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace {

SDL_PixelFormat *windowFormat() {
    SDL_Surface *window = dummyWindow();
    return window != nullptr ? window->format : nullptr;
}

struct Result {
    bool loaded;
    std::string error;
    LoadedBitmap bitmap;
};

Result load(const std::vector<uint8_t> &bytes) {
    SDL_RWops *stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    Result r = {false, "", {}};
    BitmapError error = {};
    r.loaded = loadConvertedBitmap(stream, windowFormat(), r.bitmap, error);
    r.error = error.text;
    return r;
}

// Green of every pixel in the top-left 256x256, as the viewer reads it after conversion.
std::vector<uint8_t> convertedGreens(const LoadedBitmap &bitmap) {
    std::vector<uint8_t> greens;
    SDL_LockSurface(bitmap.converted);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            Uint8 r = 0;
            Uint8 g = 0;
            Uint8 b = 0;
            SDL_GetRGB(surfaceRow(bitmap.converted, y)[x], bitmap.converted->format, &r, &g, &b);
            greens.push_back(g);
        }
    }
    SDL_UnlockSurface(bitmap.converted);
    return greens;
}

// Two colours and an asymmetric pattern, so that flipped or shifted rows show.
Image pattern(int32_t width, int32_t height, uint32_t dark, uint32_t bright) {
    Image image = solidImage(width, height, dark);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if ((x * 7 + y * y) % 11 < 4 || (y < 40 && x < 90)) {
                image.pixels[static_cast<size_t>(y) * width + x] = bright;
            }
        }
    }
    return image;
}

TEST(LoadBitmap, EveryLayoutKeepsEachPixelsGreen) {
    const BmpLayout layouts[] = {
        {1, 40, false, false},   {1, 12, false, false},  {4, 40, false, false},
        {4, 40, false, true},    {8, 40, false, false},  {8, 40, false, true},
        {8, 12, false, false},   {16, 40, false, false}, {24, 12, false, false},
        {24, 40, false, false},  {24, 40, true, false},  {24, 108, false, false},
        {24, 124, false, false}, {32, 40, false, false}, {32, 40, true, false},
        {32, 108, false, false}, {8, 124, true, false},  {1, 40, true, false}};
    // Greens just either side of the threshold; 5-bit green keeps only the class.
    const uint32_t dark = 0x207B10;
    const uint32_t bright = 0xE08408;
    for (const int32_t width : {256, 261}) {
        const Image image = pattern(width, 258, dark, bright);
        for (const BmpLayout &layout : layouts) {
            const Result r = load(encodeBmp(image, layout));
            ASSERT_TRUE(r.loaded) << layout.bitsPerPixel << " bits, header " << layout.headerSize
                                  << ": " << r.error;
            const std::vector<uint8_t> greens = convertedGreens(r.bitmap);
            for (int y = 0; y < 256; ++y) {
                for (int x = 0; x < 256; ++x) {
                    const uint8_t source =
                        (image.pixels[static_cast<size_t>(y) * width + x] >> 8U) & 0xFFU;
                    const uint8_t green = greens[static_cast<size_t>(y) * 256 + x];
                    const bool same = layout.bitsPerPixel == 16 ? (green >= 128) == (source >= 128)
                                                                : green == source;
                    ASSERT_TRUE(same)
                        << "green " << int{green} << " for " << int{source} << " at "
                        << "(" << x << ", " << y << "), " << layout.bitsPerPixel << " bits, header "
                        << layout.headerSize << (layout.topDown ? ", top-down" : "")
                        << (layout.runLength ? ", RLE" : "");
                }
            }
            SDL_FreeSurface(r.bitmap.converted);
            SDL_FreeSurface(r.bitmap.loaded);
        }
    }
}

TEST(LoadBitmap, RefusesWhatCannotBeShownWithOneLineSayingWhy) {
    const std::vector<uint8_t> valid =
        encodeBmp(solidImage(256, 256, 0xFFFFFF), {24, 40, false, false});
    const std::vector<uint8_t> core = headerClaiming(300, 300, 24, 0, 12);
    std::mt19937 random(3);
    std::vector<uint8_t> noise(4096);
    for (uint8_t &b : noise) {
        b = static_cast<uint8_t>(random());
    }
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *reason; // the exact text, or "" where SDL's own text is expected
    } cases[] = {
        {"empty", {}, ""},
        {"header only",
         {valid.begin(), valid.begin() + 54},
         "header declares 256x256 pixels of 24 bits, 196662 bytes, but the file holds 54"},
        {"truncated",
         {valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(valid.size() / 2)},
         "header declares 256x256 pixels of 24 bits, 196662 bytes, but the file holds 98331"},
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
        {"60000x60000 header", headerClaiming(60000, 60000, 24, 0),
         "header declares 60000x60000 pixels of 24 bits, 10800000054 bytes, but the file holds "
         "200"},
        {"60000x60000 top-down", headerClaiming(60000, -60000, 32, 3),
         "header declares 60000x60000 pixels of 32 bits, 14400000054 bytes, but the file holds "
         "200"},
        {"65535x65535 core header", headerClaiming(65535, 65535, 24, 0, 12),
         "header declares 65535x65535 pixels of 24 bits, 12884705303 bytes, but the file holds "
         "200"},
        {"20000x300 RLE8", headerClaiming(20000, 300, 8, 1),
         "compressed bitmap of 20000x300 pixels, at most 16384x16384 are accepted"},
        {"300x16385 RLE4", headerClaiming(300, 16385, 4, 2),
         "compressed bitmap of 300x16385 pixels, at most 16384x16384 are accepted"},
        // Found by fuzzing: sizes whose pixel data passes 2^63 bytes once multiplied out.
        {"fuzz: 318767104x318767115 at 4096 bits",
         {0x42, 0x4d, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x76, 0x00, 0x00, 0x00, 0x28,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x13, 0x0b, 0x00, 0x00, 0x13, 0x0b, 0x00, 0x00, 0x10,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xd0, 0xf0, 0xe0, 0x00, 0x30, 0x20, 0x10, 0x00,
          0x00, 0x00, 0x02, 0x11, 0x01, 0x11, 0x00, 0x02, 0x11, 0x00, 0x00, 0x10, 0x00, 0x04, 0x11,
          0x00, 0x00, 0x10, 0x00, 0x04, 0x11, 0x00, 0x00, 0x10, 0xfd, 0xfb, 0x11, 0x00, 0x00, 0x10,
          0x00, 0x04, 0x00, 0x04, 0x11, 0x00, 0x00, 0x10, 0x00, 0x04, 0x11, 0x00, 0x00, 0x00, 0x01},
         "header declares 318767104x318767115 pixels of 4096 bits, more than 2^63 bytes, but the "
         "file holds 90"},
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
        {"2147483647x2147483647 at 65535 bits", headerClaiming(INT32_MAX, INT32_MAX, 65535, 0),
         "header declares 2147483647x2147483647 pixels of 65535 bits, more than 2^63 bytes, but "
         "the file holds 200"},
        {"2147483647x2 at 65535 bits", headerClaiming(INT32_MAX, 2, 65535, 0),
         "header declares 2147483647x2 pixels of 65535 bits, 35183835201595 bytes, but the file "
         "holds 200"},
    };
    for (const auto &c : cases) {
        const Result r = load(c.bytes);
        EXPECT_FALSE(r.loaded) << c.name;
        EXPECT_EQ(r.bitmap.converted, nullptr) << c.name;
        EXPECT_FALSE(r.error.empty()) << c.name;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << c.name << ": " << r.error;
        if (*c.reason != '\0') {
            EXPECT_EQ(r.error, c.reason) << c.name;
        }
    }
}

TEST(LoadBitmap, MissingFileIsRefusedWithSdlsReason) {
    LoadedBitmap bitmap = {};
    BitmapError error = {};
    EXPECT_FALSE(loadConvertedBitmap(SDL_RWFromFile("/nonexistent/test.bmp", "rb"), windowFormat(),
                                     bitmap, error));
    EXPECT_NE(std::string(error.text), "");
}

TEST(CheckBitmapHeader, RewindsTheStreamToWhereItStarted) {
    std::vector<uint8_t> bytes(7, 0xAA);
    const std::vector<uint8_t> bmp = encodeBmp(solidImage(256, 256, 0), {8, 40, false, false});
    bytes.insert(bytes.end(), bmp.begin(), bmp.end());
    SDL_RWops *stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_RWseek(stream, 7, RW_SEEK_SET);
    BitmapError error = {};
    EXPECT_TRUE(checkBitmapHeader(stream, error)) << error.text;
    EXPECT_EQ(SDL_RWtell(stream), 7);
    SDL_RWclose(stream);
}

} // namespace
