// Loading and refusing bitmaps, in process on SDL's dummy video driver.
#include "bad_bitmaps.h"
#include "bmp_header.h"
#include "bmp_writer.h"
#include "dummy_window.h"
#include "load_bitmap.h"
#include "surface_greens.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace sdf {

namespace {

// The format belongs to the window's surface, so no caller frees it; it is null when there is no
// dummy window.
SDL_PixelFormat *windowFormat() {
    SDL_Surface *window = dummyWindow();
    return window != nullptr ? window->format : nullptr;
}

// On success the caller frees both surfaces in bitmap. The error text is a copy, so it outlives
// the Error that load() filled.
struct Result {
    bool loaded;
    std::string error;
    LoadedBitmap bitmap;
};

// SDL reads the bytes in place rather than copying them, so the vector has to stay alive until the
// load is done.
Result load(const std::vector<uint8_t> &bytes) {
    SDL_RWops *stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    // The surfaces start out null, which lets the refusal test tell that nothing was handed out.
    Result r = {false, "", {}};
    Error error = {};
    r.loaded = loadBitmapAtLeast(stream, windowFormat(), kFieldSize, r.bitmap, error);
    r.error = error.text;
    return r;
}

// Green of every pixel in the top-left 256x256, as the viewer reads it after conversion.
std::vector<uint8_t> convertedGreens(const LoadedBitmap &bitmap) {
    return surfaceGreens(bitmap.converted, 256, 256);
}

// Two colours and an asymmetric pattern, so that flipped or shifted rows show.
Image pattern(int32_t width, int32_t height, uint32_t dark, uint32_t bright) {
    Image image = solidImage(width, height, dark);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // The bright block in the top-left corner has no counterpart in the other corners, so
            // a flip in either direction moves it. Elsewhere the remainder varies from row to row:
            // at x = 100, row 0 gives 700 % 11 = 7, dark, and row 2 gives 704 % 11 = 0, bright.
            if ((x * 7 + y * y) % 11 < 4 || (y < 40 && x < 90)) {
                image.pixels[static_cast<size_t>(y) * width + x] = bright;
            }
        }
    }
    return image;
}

TEST(LoadBitmap, EveryLayoutKeepsEachPixelsGreen) {
    // Greens just either side of the threshold; 5-bit green keeps only the class.
    const uint32_t dark = 0x207B10;
    // The greens are 0x7B = 123 and 0x84 = 132, on either side of 128. Cut to five bits they would
    // be 15 and 16, which still differ in the top bit.
    const uint32_t bright = 0xE08408;
    // At 24 bits a 256-pixel row takes 768 bytes and needs no padding, while 261 pixels take 783
    // and are padded to 784. The height of 258 leaves two rows outside the compared square, so
    // taking the wrong end of the image shows.
    for (const int32_t width : {256, 261}) {
        const Image image = pattern(width, 258, dark, bright);
        for (const BmpLayout &layout : everyBmpLayout()) {
            const std::vector<uint8_t> bytes = encodeBmp(image, layout);
            ASSERT_FALSE(bytes.empty()) << layoutName(layout);
            const Result r = load(bytes);
            ASSERT_TRUE(r.loaded) << layoutName(layout) << ": " << r.error;
            const std::vector<uint8_t> greens = convertedGreens(r.bitmap);
            for (int y = 0; y < 256; ++y) {
                for (int x = 0; x < 256; ++x) {
                    const uint8_t source =
                        (image.pixels[static_cast<size_t>(y) * width + x] >> 8U) & 0xFFU;
                    const uint8_t green = greens[static_cast<size_t>(y) * 256 + x];
                    const bool same = layout.bitsPerPixel == 16 ? (green >= 128) == (source >= 128)
                                                                : green == source;
                    ASSERT_TRUE(same) << "green " << int{green} << " for " << int{source} << " at "
                                      << "(" << x << ", " << y << "), " << layoutName(layout);
                }
            }
            // The greens were copied into a vector, so both surfaces can go before the next layout
            // is loaded.
            SDL_FreeSurface(r.bitmap.converted);
            SDL_FreeSurface(r.bitmap.loaded);
        }
    }
}

TEST(LoadBitmap, RefusesWhatCannotBeShownWithOneLineSayingWhy) {
    for (const BadBitmap &c : badBitmaps()) {
        const Result r = load(c.bytes);
        EXPECT_FALSE(r.loaded) << c.name;
        EXPECT_EQ(r.bitmap.converted, nullptr) << c.name;
        EXPECT_FALSE(r.error.empty()) << c.name;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << c.name << ": " << r.error;
        // An empty reason leaves the wording open; otherwise the message must match exactly.
        if (*c.reason != '\0') {
            EXPECT_EQ(r.error, c.reason) << c.name;
        }
    }
}

// Each limit's last accepted value; what SDL then makes of the rest is not the check's concern.
TEST(CheckBitmapHeader, AcceptsTheLastSizeOfEveryLimit) {
    const std::vector<uint8_t> exact =
        encodeBmp(solidImage(256, 256, 0xFFFFFF), {24, 40, false, false});
    // 4096x4096 and 1x16777216 both come to 2^24 pixels, and 16383x1024 to 16776192, one column of
    // 1024 fewer.
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"exactly as long as its rows need", exact},
        {"last row without its padding (SDL reads it and refuses)", lastRowUnpadded()},
        {"data offset 0", withoutDataOffset()},
        {"16383x1", encodeBmp(solidImage(16383, 1, 0), {1, 40, false, false})},
        {"16383x1 core header", encodeBmp(solidImage(16383, 1, 0), {24, 12, false, false})},
        {"4096x4096 RLE8", headerClaiming(4096, 4096, 8, 1)},
        {"1x16777216 RLE8", headerClaiming(1, 16777216, 8, 1)},
        {"16383x1024 RLE4", headerClaiming(16383, 1024, 4, 2)},
    };
    for (const auto &c : cases) {
        SDL_RWops *stream = SDL_RWFromConstMem(c.bytes.data(), static_cast<int>(c.bytes.size()));
        Error error = {};
        EXPECT_TRUE(checkBitmapHeader(stream, error)) << c.name << ": " << error.text;
        // The header check leaves the stream open, so each case closes its own.
        SDL_RWclose(stream);
    }
}

TEST(LoadBitmap, MissingFileIsRefusedWithSdlsReason) {
    LoadedBitmap bitmap = {};
    Error error = {};
    // SDL_RWFromFile returns null for a missing file, so the loader itself has to cope with a null
    // stream.
    EXPECT_FALSE(loadBitmapAtLeast(SDL_RWFromFile("/nonexistent/test.bmp", "rb"), windowFormat(),
                                   kFieldSize, bitmap, error));
    EXPECT_NE(std::string(error.text), "");
}

TEST(CheckBitmapHeader, RewindsTheStreamToWhereItStarted) {
    // Seven filler bytes put the bitmap at an offset other than 0, so rewinding to the start of
    // the stream instead of to the starting position would fail.
    std::vector<uint8_t> bytes(7, 0xAA);
    const std::vector<uint8_t> bmp = encodeBmp(solidImage(256, 256, 0), {8, 40, false, false});
    bytes.insert(bytes.end(), bmp.begin(), bmp.end());
    SDL_RWops *stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_RWseek(stream, 7, RW_SEEK_SET);
    Error error = {};
    EXPECT_TRUE(checkBitmapHeader(stream, error)) << error.text;
    EXPECT_EQ(SDL_RWtell(stream), 7);
    SDL_RWclose(stream);
}

} // namespace

} // namespace sdf
