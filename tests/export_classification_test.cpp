// sdf-export's reading in process: every PNG colour type and depth must classify as the same
// picture in BMP does and as the rule says, for each channel and at the threshold's edges;
// sizes are refused in the exporter's words.
#include "bmp_reader.h"
#include "bmp_writer.h"
#include "dummy_window.h"
#include "error_text.h"
#include "export_fixtures.h"
#include "field_fixtures.h"
#include "field_pair.h"
#include "field_view.h"
#include "image_limits.h"
#include "load_bitmap.h"
#include "png_writer.h"
#include "read_image.h"
#include "seeding_sink.h"
#include "surface_greens.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sdf {

namespace {

// What one reading gave, with bright in row order. After a refusal error holds the message, the
// sides are 0 and bright is empty, so tests assert read before they index.
struct Classified {
    bool read;
    std::string error;
    int32_t width;
    int32_t height;
    std::vector<bool> bright;
};

// Reads the file through a seeding sink and turns the two fields it fills back into one bright
// flag per pixel, checking on the way that the fields complement each other. With corner set, the
// sizes and flags are those of the corner, not of the whole picture.
Classified classify(const std::string &path, PixelRule rule, bool corner = false) {
    Seeding seeding = {rule, corner, false, kMaximumPixels, 1, {}, {}};
    Error error = {};
    // Braced initialisers are evaluated from left to right, so readImage has already filled error
    // when error.text is copied in the next entry. Moving the text before the call would lose the
    // message.
    Classified c = {readImage(path.c_str(), seedingSink(seeding), readBmpWithModule, error),
                    error.text,
                    0,
                    0,
                    {}};
    if (!c.read) {
        return c;
    }
    const FieldPair &pair = seeding.fields.pair;
    c.width = pair.width;
    c.height = pair.height;
    int64_t bright = 0;
    // Taken from the size of the fields and not of the file, since the two differ when only the
    // corner is read.
    const SeedVector far = farVectorFor(pair.width, pair.height);
    for (int32_t y = 0; y < pair.height; ++y) {
        for (int32_t x = 0; x < pair.width; ++x) {
            const size_t i =
                static_cast<size_t>(y) * static_cast<size_t>(pair.width) + static_cast<size_t>(x);
            // Read through the accessors because the pair may hold its vectors packed or in full,
            // depending on the size.
            const SeedVector b = brightVectorAt(pair, i);
            const SeedVector d = darkVectorAt(pair, i);
            const bool isBright = b == kSeedVector;
            // Exactly one of the two fields holds the seed, the other the far vector.
            EXPECT_EQ(isBright ? d : b, far);
            EXPECT_EQ(isBright ? b : d, kSeedVector);
            c.bright.push_back(isBright);
            bright += isBright ? 1 : 0;
        }
    }
    // The count kept while seeding must agree with the one made here cell by cell.
    EXPECT_EQ(seeding.fields.brightPixels, bright);
    return c;
}

// The rule written out a second time, apart from the reader, as the reference for both formats. An
// empty alpha stands for a picture without transparency, where every pixel counts as 255.
std::vector<bool> expectedClasses(const Image &image, const std::vector<uint8_t> &alpha,
                                  PixelRule rule) {
    std::vector<bool> bright;
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const auto r = static_cast<int32_t>(image.pixels[i] >> 16U & 0xFFU);
        const auto g = static_cast<int32_t>(image.pixels[i] >> 8U & 0xFFU);
        const auto b = static_cast<int32_t>(image.pixels[i] & 0xFFU);
        const int32_t a = alpha.empty() ? 255 : alpha[i];
        // Whatever is neither green nor alpha is taken as luma. The colours split the channels at
        // threshold 128: 0xFF7F00 has green 127, dark, but luma (76245 + 74549 + 500) / 1000 =
        // 151, bright; 0x008000 has green 128, bright, but luma 75, dark.
        const int32_t value = rule.channel == Channel::green ? g
                              : rule.channel == Channel::alpha
                                  ? a
                                  : (299 * r + 587 * g + 114 * b + 500) / 1000;
        // The threshold itself counts as bright. At 0 every pixel is bright, at 255 only those
        // with the full value.
        bright.push_back(value >= rule.threshold);
    }
    return bright;
}

// Colours drawn in a pattern of runs and single pixels over an odd-sized picture.
Image patterned(const std::vector<uint32_t> &colours, int32_t width = 37, int32_t height = 29) {
    // With the default width of 37, rows of 1, 2 and 4 bits per pixel end inside a byte, and the
    // 111 bytes of a 24-bit BMP row need padding to 112, so mistakes at row ends show.
    return imageOf(width, height, [&](int32_t x, int32_t y) {
        // Row 0 gives runs of three: 0, 0, 0, 1, 1, 1. In row 1 the product term breaks them up: x
        // = 0 to 3 gives 7, 8, 9, 11. The result is taken modulo the number of colours, so any
        // non-empty list works.
        const auto pick = static_cast<size_t>((x / 3 + y * 7 + (x * y) % 5) % 97);
        return colours[pick % colours.size()];
    });
}

std::vector<uint8_t> alphaPattern(const Image &image, const std::vector<uint8_t> &levels) {
    std::vector<uint8_t> alpha;
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        // Steps through the levels by five and shifts by one more every seven pixels, so that
        // alpha does not follow the colour pattern. With six levels the first picks are 0, 5 and
        // 4. A list of one level gives that level everywhere.
        alpha.push_back(levels[(i * 5 + i / 7) % levels.size()]);
    }
    return alpha;
}

// Expects v from 0 to 255. As the luma weights add up to 1000, a grey's luma equals its green, and
// both channels must classify it alike.
uint32_t greyColour(uint32_t v) {
    return v << 16U | v << 8U | v;
}

// One PNG layout with colours that survive it unchanged. A colour the layout had to round would
// make PNG and BMP differ without any mistake in the reader.
struct LayoutCase {
    const char *name;
    PngLayout layout;
    std::vector<uint32_t> colours; // what the layout can hold exactly
};

std::vector<uint32_t> greys(std::initializer_list<uint32_t> levels) {
    std::vector<uint32_t> colours;
    for (const uint32_t v : levels) {
        colours.push_back(greyColour(v));
    }
    return colours;
}

// Green levels around 128 with red and blue that push luma the other way.
const std::vector<uint32_t> kColours = {0x00FF00, 0xFF7F00, 0x008000, 0xFF7FFF, 0x10FFE0, 0xE00010,
                                        0x7F7F7F, 0x808080, 0x000000, 0xFFFFFF, 0x30C040, 0xC04030};

std::vector<LayoutCase> layoutCases() {
    const int gray = PNG_COLOR_TYPE_GRAY;
    const int palette = PNG_COLOR_TYPE_PALETTE;
    // Two-bit grey holds multiples of 85 and four-bit grey multiples of 17, so 119 and 136 are its
    // closest levels on either side of 128. A palette of 1 or 2 bits has room for two or four
    // colours, while the twelve of kColours fit the 16 entries of a 4-bit one.
    std::vector<LayoutCase> cases = {
        {"grey 1", {gray, 1, false, false, 0}, greys({0, 255})},
        {"grey 2", {gray, 2, false, false, 0}, greys({0, 85, 170, 255})},
        {"grey 4", {gray, 4, false, false, 0}, greys({0, 119, 136, 255, 17, 238})},
        {"grey 8", {gray, 8, false, false, 0}, greys({0, 127, 128, 255, 1, 254})},
        {"grey 16", {gray, 16, false, false, 0}, greys({0, 127, 128, 255, 49, 50})},
        {"grey+alpha 8",
         {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false, 0},
         greys({0, 127, 128, 255})},
        {"grey+alpha 16",
         {PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false, 0},
         greys({0, 127, 128, 255})},
        {"RGB 8", {PNG_COLOR_TYPE_RGB, 8, false, false, 0}, kColours},
        {"RGB 16", {PNG_COLOR_TYPE_RGB, 16, false, false, 0}, kColours},
        {"RGBA 8", {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, 0}, kColours},
        {"RGBA 16", {PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false, 0}, kColours},
        {"palette 1", {palette, 1, false, false, 0}, {0xFF7F00, 0x008000}},
        {"palette 2", {palette, 2, false, false, 0}, {0xFF7F00, 0x008000, 0x7F7F7F, 0x30C040}},
        {"palette 4", {palette, 4, false, false, 0}, kColours},
        {"palette 8", {palette, 8, false, false, 0}, kColours},
    };
    // Taken before the loop, which appends to the same vector: testing against cases.size() would
    // never end, as each pass adds a case.
    const size_t plain = cases.size();
    for (size_t i = 0; i < plain; ++i) {
        // A copy and not a reference, because push_back may move the elements. Each layout thus
        // gets an interlaced twin, 30 cases in all.
        LayoutCase interlaced = cases[i];
        interlaced.layout.interlaced = true;
        interlaced.name = "interlaced";
        cases.push_back(interlaced);
    }
    return cases;
}

// The interlaced cases share one name, so colour type and bit depth are what tells them apart in a
// message.
std::string nameOf(const LayoutCase &c) {
    return std::string(c.name) + " (type " + std::to_string(c.layout.colorType) + ", depth " +
           std::to_string(c.layout.bitDepth) + ")";
}

TEST(ExportClassification, EveryPngLayoutClassifiesAsTheSameBmp) {
    const std::string dir = freshDirectory();
    // The pairs of close levels, 127 with 128 and 49 with 50, sit on either side of the thresholds
    // 128 and 50, so being off by one changes the result. 0 and 255 are the ends of the range.
    const std::vector<PixelRule> rules = {{Channel::green, 128}, {Channel::green, 50},
                                          {Channel::luma, 128},  {Channel::luma, 100},
                                          {Channel::green, 0},   {Channel::green, 255}};
    for (const LayoutCase &c : layoutCases()) {
        const Image picture = patterned(c.colours);
        const std::vector<uint8_t> png = encodePng(picture, {}, c.layout);
        ASSERT_FALSE(png.empty()) << nameOf(c);
        ASSERT_TRUE(writeFile((dir + "in.png").c_str(), png));
        // The reference is a 24-bit BMP whatever the PNG layout, as it holds each 8-bit colour
        // exactly. Both files are overwritten for every layout.
        ASSERT_TRUE(
            writeFile((dir + "in.bmp").c_str(), encodeBmp(picture, {24, 40, false, false})));
        for (const PixelRule rule : rules) {
            const Classified fromPng = classify(dir + "in.png", rule);
            const Classified fromBmp = classify(dir + "in.bmp", rule);
            ASSERT_TRUE(fromPng.read) << nameOf(c) << ": " << fromPng.error;
            ASSERT_TRUE(fromBmp.read) << fromBmp.error;
            EXPECT_EQ(fromPng.width, picture.width);
            EXPECT_EQ(fromPng.height, picture.height);
            const std::vector<bool> expected = expectedClasses(picture, {}, rule);
            // Comparing with the BMP first and the BMP with the rule second tells where a mistake
            // lies: if only this one fails, the PNG path is wrong; if only the next one fails,
            // both formats share the error.
            EXPECT_TRUE(fromPng.bright == fromBmp.bright)
                << nameOf(c) << ", threshold " << rule.threshold;
            EXPECT_TRUE(fromBmp.bright == expected) << "BMP, threshold " << rule.threshold;
        }
    }
}

// Luma is (299 R + 587 G + 114 B) / 1000 rounded half up: blue 250 gives 28.5, so 29.
TEST(ExportClassification, LumaRoundsHalfUp) {
    const std::string dir = freshDirectory();
    const struct {
        uint32_t colour;
        int32_t threshold;
        bool bright;
    } cases[] = {
        {0x0000FA, 29, true},  {0x0000FA, 30, false}, // 28.5
        {0x000100, 1, true},                          // 0.587
        {0x010000, 1, false},                         // 0.299
        {0x01017D, 15, true},                         // 0.299 + 0.587 + 14.25 = 15.136
        {0x00037F, 16, true},                         // 1.761 + 14.478 = 16.239, not 17
        {0x00037F, 17, false},
    };
    // A colour listed with two neighbouring thresholds has its luma pinned: 0x0000FA is bright at
    // 29 and dark at 30, so it must be 29.
    for (const auto &c : cases) {
        ASSERT_TRUE(writeFile(
            (dir + "in.png").c_str(),
            encodePng(solidImage(2, 1, c.colour), {}, {PNG_COLOR_TYPE_RGB, 8, false, false, 0})));
        const Classified read = classify(dir + "in.png", {Channel::luma, c.threshold});
        ASSERT_TRUE(read.read) << read.error;
        EXPECT_EQ(read.bright, std::vector<bool>(2, c.bright))
            << std::hex << c.colour << std::dec << " at threshold " << c.threshold;
    }
}

TEST(ExportClassification, AlphaComesFromTheAlphaChannelOrTrnsAndIsOpaqueWithout) {
    const std::string dir = freshDirectory();
    // The levels come in neighbouring pairs, 0 and 1, 127 and 128, 254 and 255, each split by one
    // of the thresholds 1, 128 and 255 used below.
    const std::vector<uint8_t> levels = {0, 127, 128, 255, 1, 254};
    const int gray = PNG_COLOR_TYPE_GRAY;
    const int rgb = PNG_COLOR_TYPE_RGB;
    const int palette = PNG_COLOR_TYPE_PALETTE;
    struct AlphaCase {
        const char *name;
        PngLayout layout;
        bool fullAlpha; // any level; else only 0 where the colour is transparentRgb
    };
    // In a palette image tRNS gives an alpha for each entry, so all levels can occur. In grey and
    // RGB images it names one colour as fully transparent and leaves the rest opaque. Two-bit grey
    // uses 170 for it, since 128 is not among its levels.
    const AlphaCase cases[] = {
        {"grey+alpha 8", {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false, 0}, true},
        {"grey+alpha 16", {PNG_COLOR_TYPE_GRAY_ALPHA, 16, true, false, 0}, true},
        {"RGBA 8", {PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false, 0}, true},
        {"RGBA 16", {PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false, 0}, true},
        {"palette 8 with tRNS", {palette, 8, false, true, 0}, true},
        {"palette 4 with tRNS, interlaced", {palette, 4, true, true, 0}, true},
        {"grey 8 with tRNS", {gray, 8, false, true, greyColour(128)}, false},
        {"grey 2 with tRNS", {gray, 2, false, true, greyColour(170)}, false},
        {"grey 16 with tRNS", {gray, 16, false, true, greyColour(128)}, false},
        {"RGB 8 with tRNS", {rgb, 8, false, true, greyColour(128)}, false},
        {"RGB 16 with tRNS", {rgb, 16, true, true, greyColour(128)}, false},
    };
    for (const AlphaCase &c : cases) {
        // The literal 4 is PNG's colour type for grey with alpha. Both grey types need grey
        // colours, as they could not hold the others.
        const bool greyLayout = c.layout.colorType == gray || c.layout.colorType == 4;
        // A 4-bit palette holds 16 pairs of colour and alpha: two colours at six levels.
        const Image picture =
            patterned(c.layout.bitDepth == 2   ? greys({0, 85, 170, 255})
                      : c.layout.bitDepth == 4 ? std::vector<uint32_t>{0xFF7F00, 0x008000}
                      : greyLayout             ? greys({0, 127, 128, 255})
                                   : std::vector<uint32_t>{0xFF7F00, 0x008000, greyColour(128)});
        // Without full alpha the picture starts out opaque, and the loop below sets the one
        // transparent colour to 0.
        std::vector<uint8_t> alpha =
            alphaPattern(picture, c.fullAlpha ? levels : std::vector<uint8_t>{255});
        if (!c.fullAlpha) {
            for (size_t i = 0; i < alpha.size(); ++i) {
                alpha[i] = picture.pixels[i] == c.layout.transparentRgb ? 0 : 255;
            }
        }
        const std::vector<uint8_t> png = encodePng(picture, alpha, c.layout);
        ASSERT_FALSE(png.empty()) << c.name;
        ASSERT_TRUE(writeFile((dir + "in.png").c_str(), png));
        // Threshold 1 separates fully transparent pixels from all others, 255 keeps only opaque
        // ones, and at 0 even transparent pixels are bright.
        for (const int32_t threshold : {128, 127, 1, 255, 0}) {
            const PixelRule rule = {Channel::alpha, threshold};
            const Classified read = classify(dir + "in.png", rule);
            ASSERT_TRUE(read.read) << c.name << ": " << read.error;
            EXPECT_TRUE(read.bright == expectedClasses(picture, alpha, rule))
                << c.name << ", threshold " << threshold;
        }
    }
    // Without any alpha, in PNG or in a BMP without an alpha mask, every pixel is opaque.
    const Image picture = patterned(kColours);
    ASSERT_TRUE(
        writeFile((dir + "rgb.png").c_str(), encodePng(picture, {}, {rgb, 8, false, false, 0})));
    ASSERT_TRUE(writeFile((dir + "rgb.bmp").c_str(), encodeBmp(picture, {32, 108, false, false})));
    for (const char *name : {"rgb.png", "rgb.bmp"}) {
        // At threshold 255 only a value of exactly 255 is bright, so a count of no dark pixels
        // shows that each one was read as opaque.
        const Classified read = classify(dir + name, {Channel::alpha, 255});
        ASSERT_TRUE(read.read) << read.error;
        EXPECT_EQ(std::count(read.bright.begin(), read.bright.end(), false), 0) << name;
    }
}

TEST(ExportClassification, CornerIsTheTopLeft256x256AndNeedsThatMuch) {
    const std::string dir = freshDirectory();
    // Both sides exceed 256, so columns and rows must be left out. The file is interlaced, so the
    // corner's pixels arrive spread over several passes.
    const Image picture = patterned(kColours, 300, 270);
    ASSERT_TRUE(writeFile((dir + "in.png").c_str(),
                          encodePng(picture, {}, {PNG_COLOR_TYPE_RGB, 8, true, false, 0})));
    const Classified corner = classify(dir + "in.png", {Channel::green, 128}, true);
    ASSERT_TRUE(corner.read) << corner.error;
    ASSERT_EQ(corner.width, 256);
    ASSERT_EQ(corner.height, 256);
    const std::vector<bool> whole = expectedClasses(picture, {}, {Channel::green, 128});
    for (int32_t y = 0; y < 256; ++y) {
        for (int32_t x = 0; x < 256; ++x) {
            // The same pixel has a different index in each: row 1 starts at 256 in the corner and
            // at 300 in the whole picture.
            ASSERT_EQ(corner.bright[static_cast<size_t>(y) * 256 + x],
                      whole[static_cast<size_t>(y) * 300 + x])
                << x << ", " << y;
        }
    }
    // One column short but tall enough, which shows that each side is checked and not just the
    // number of pixels.
    const Image narrow = patterned(kColours, 255, 300);
    ASSERT_TRUE(writeFile((dir + "narrow.png").c_str(),
                          encodePng(narrow, {}, {PNG_COLOR_TYPE_RGB, 8, false, false, 0})));
    ASSERT_TRUE(writeFile((dir + "narrow.bmp").c_str(), encodeBmp(narrow, {24, 40, false, false})));
    for (const char *name : {"narrow.png", "narrow.bmp"}) {
        const Classified refused = classify(dir + name, {Channel::green, 128}, true);
        EXPECT_FALSE(refused.read) << name;
        EXPECT_EQ(refused.error, "255x300 pixels, needs at least 256x256") << name;
        // The same file is accepted when the whole picture is wanted, so the refusal comes from
        // the corner's minimum and not from the file.
        EXPECT_TRUE(classify(dir + name, {Channel::green, 128}, false).read) << name;
    }
}

// The far vector grows with the size from side 5000 on, and the fields are packed up to side
// 10922: classify checks every unseeded cell against the far vector of the size, in both forms.
TEST(ExportClassification, UnseededCellsHoldTheFarVectorOfTheSizeInEitherForm) {
    const std::string dir = freshDirectory();
    struct SizeCase {
        int32_t width;
        int32_t height;
    };
    // Each change is tested from both sides, 4999 against 5000 and 10922 against 10923. The
    // 1x10922 picture shows that the longer side decides even when it is the height.
    for (const SizeCase s : {SizeCase{4999, 1}, SizeCase{5000, 1}, SizeCase{10922, 2},
                             SizeCase{1, 10922}, SizeCase{10923, 1}}) {
        // Puts bright and dark pixels into even a single row or column, so both fields have far
        // cells to check. In row 0 the pixels at x = 0, 7, 14 are bright.
        const Image picture = imageOf(s.width, s.height, [](int32_t x, int32_t y) {
            return (x + 2 * y) % 7 == 0 ? 0xFFFFFFU : 0U;
        });
        ASSERT_TRUE(writeFile((dir + "far.png").c_str(),
                              encodePng(picture, {}, {PNG_COLOR_TYPE_GRAY, 1, false, false, 0})));
        const Classified read = classify(dir + "far.png", {Channel::green, 128});
        ASSERT_TRUE(read.read) << read.error;
        EXPECT_TRUE(read.bright == expectedClasses(picture, {}, {Channel::green, 128}))
            << s.width << "x" << s.height;
    }
}

TEST(ExportClassification, SizesUpTo16384AreReadAndLargerAreRefusedFirst) {
    const std::string dir = freshDirectory();
    struct SizeCase {
        int32_t width;
        int32_t height;
    };
    // The largest accepted side, once as width and once as height. The other side is 1, which
    // keeps the fields small.
    for (const SizeCase s : {SizeCase{16384, 1}, SizeCase{1, 16384}}) {
        const Image picture = imageOf(s.width, s.height, [](int32_t x, int32_t y) {
            return (x + y) % 3 == 0 ? 0xFFFFFFU : 0U;
        });
        ASSERT_TRUE(writeFile((dir + "edge.png").c_str(),
                              encodePng(picture, {}, {PNG_COLOR_TYPE_GRAY, 1, false, false, 0})));
        const Classified read = classify(dir + "edge.png", {Channel::green, 128});
        ASSERT_TRUE(read.read) << read.error;
        EXPECT_TRUE(read.bright == expectedClasses(picture, {}, {Channel::green, 128}));
    }
    // Each side is put over the limit alone, by a single pixel in two cases. The last entry is the
    // largest size PNG allows, where a product of the sides in 32 bits would overflow.
    const struct {
        uint32_t width, height;
        const char *error;
    } refusals[] = {
        {20000, 10, "20000x10 pixels, at most 16384x16384 are accepted"},
        {16385, 16384, "16385x16384 pixels, at most 16384x16384 are accepted"},
        {1, 16385, "1x16385 pixels, at most 16384x16384 are accepted"},
        {2147483647, 2147483647, "2147483647x2147483647 pixels, at most 16384x16384 are accepted"},
    };
    for (const auto &r : refusals) {
        // The file only claims its size in the header. Getting the size message and not a
        // complaint about the pixel data shows that the limit is checked before any row is read.
        ASSERT_TRUE(writeFile((dir + "big.png").c_str(), pngClaiming(r.width, r.height)));
        const Classified read = classify(dir + "big.png", {Channel::green, 128});
        EXPECT_FALSE(read.read);
        EXPECT_EQ(read.error, r.error);
    }
    // The header check refuses a BMP 16384 wide: the pitch of its 32-bit copy would leave 16 bits.
    ASSERT_TRUE(writeFile((dir + "wide.bmp").c_str(),
                          encodeBmp(solidImage(16384, 1, 0xFFFFFF), {1, 40, false, false})));
    // A row of 16384 pixels at 4 bytes takes 65536 bytes, one more than an unsigned 16-bit pitch
    // can hold. The message is therefore about what can be shown, although the exporter's own
    // limit would allow this width.
    const Classified wide = classify(dir + "wide.bmp", {Channel::green, 128});
    EXPECT_FALSE(wide.read);
    EXPECT_EQ(wide.error, "bitmap of 16384x1 pixels, at most 16383 wide can be shown");
    ASSERT_TRUE(writeFile((dir + "wide.bmp").c_str(),
                          encodeBmp(solidImage(16383, 1, 0xFFFFFF), {1, 40, false, false})));
    // One pixel narrower, the row takes 65532 bytes and fits.
    EXPECT_TRUE(classify(dir + "wide.bmp", {Channel::green, 128}).read);
    // A BMP taller than the limit loads in SDL, and is refused by the exporter's limit.
    ASSERT_TRUE(writeFile((dir + "tall.bmp").c_str(),
                          encodeBmp(solidImage(1, 16385, 0xFFFFFF), {1, 40, false, false})));
    // The height has no part in the pitch, so this picture passes the header check and meets the
    // limit that PNG files meet, with the same wording.
    const Classified tall = classify(dir + "tall.bmp", {Channel::green, 128});
    EXPECT_FALSE(tall.read);
    EXPECT_EQ(tall.error, "1x16385 pixels, at most 16384x16384 are accepted");
}

TEST(ExportClassification, HostileAndTruncatedPngsAreRefusedWithLibpngsReason) {
    const std::string dir = freshDirectory();
    const Image picture = patterned(kColours);
    const std::vector<uint8_t> good =
        encodePng(picture, {}, {PNG_COLOR_TYPE_RGB, 8, false, false, 0});
    std::vector<uint8_t> badCrc = good;
    // The signature takes 8 bytes and IHDR's length, name and data another 21, so its CRC fills
    // bytes 29 to 32. One flipped bit there leaves the size intact and only the checksum wrong.
    badCrc[30] ^= 0x01U; // inside the IHDR CRC
    // The closing IEND chunk is 12 bytes long, so cutting 30 removes it and 18 bytes of the chunk
    // before: its 4-byte CRC and the last 14 bytes of its data.
    std::vector<uint8_t> truncated(good.begin(), good.end() - 30);
    std::vector<uint8_t> noEnd(good.begin(), good.end() - 12); // without IEND
    // The first 33 bytes are the signature and the complete IHDR, so the header is accepted and
    // reading fails only at what follows. The bytes come from a formula, which keeps the case the
    // same on every run.
    std::vector<uint8_t> garbage(good.begin(), good.begin() + 33);
    for (int i = 0; i < 200; ++i) {
        garbage.push_back(static_cast<uint8_t>(i * 73 + 11));
    }
    std::vector<uint8_t> zeroWidth = pngClaiming(0, 5);
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
    } cases[] = {{"bad IHDR CRC", badCrc},  {"truncated in IDAT", truncated},
                 {"no IEND", noEnd},        {"garbage after IHDR", garbage},
                 {"zero width", zeroWidth}, {"signature only", {good.begin(), good.begin() + 8}}};
    for (const auto &c : cases) {
        ASSERT_TRUE(writeFile((dir + "bad.png").c_str(), c.bytes));
        const Classified read = classify(dir + "bad.png", {Channel::green, 128});
        EXPECT_FALSE(read.read) << c.name;
        // rfind with start 0 matches only at the very beginning, so this checks the prefix and
        // leaves the reason after it to libpng. The next check keeps the message to one line.
        EXPECT_EQ(read.error.rfind("PNG: ", 0), 0U) << c.name << ": " << read.error;
        EXPECT_EQ(read.error.find('\n'), std::string::npos) << c.name;
    }
}

} // namespace

namespace {

// The green the viewer's window sees at every pixel: the bitmap converted to its format.
std::vector<int32_t> viewerGreens(const std::vector<uint8_t> &bmp) {
    // Only the pixel format of the window is needed here. The surface belongs to SDL and is shared
    // by the whole process, so it is not freed with the others below.
    SDL_Surface *window = dummyWindow();
    LoadedBitmap bitmap = {};
    Error error = {};
    std::vector<int32_t> greens;
    // If the video cannot start or the bitmap does not load, the result stays empty. It then
    // differs from the greens of any picture, so the calling test fails instead of passing
    // unnoticed.
    if (window == nullptr ||
        !loadBitmapAtLeast(SDL_RWFromConstMem(bmp.data(), static_cast<int>(bmp.size())),
                           window->format, 1, bitmap, error)) {
        return greens;
    }
    const std::vector<uint8_t> read =
        surfaceGreens(bitmap.converted, bitmap.converted->w, bitmap.converted->h);
    // Widened from bytes to int32_t so that the caller can compare the vector directly with its
    // counts. surfaceGreens returns a vector of its own, so the surfaces can be freed afterwards.
    greens.assign(read.begin(), read.end());
    // A successful load leaves two surfaces to the caller, the bitmap as loaded and its converted
    // copy, and both must be freed.
    SDL_FreeSurface(bitmap.converted);
    SDL_FreeSurface(bitmap.loaded);
    return greens;
}

TEST(ExportClassification, BmpGreenIsWhatTheViewerSeesInEveryLayout) {
    const std::string dir = freshDirectory();
    // Greens that 5-bit channels cannot hold exactly, around the default threshold.
    const std::vector<uint32_t> many = {0x00FF00, 0xFF7F00, 0x008000, 0xFF7FFF, 0x10FFE0, 0xE00010,
                                        0x7F7F7F, 0x808080, 0x000000, 0xFFFFFF, 0x30C040, 0xC04030,
                                        0x008400, 0x007B00, 0x208720, 0x017C01};
    for (const BmpLayout &layout : everyBmpLayout()) {
        // A 1-bit BMP has room for two colours. The sixteen of the longer list still fit a 4-bit
        // palette, so adding one more would break the layouts of that depth.
        const Image picture =
            patterned(layout.bitsPerPixel == 1 ? std::vector<uint32_t>{0xFF7F00, 0x008400} : many);
        const std::vector<uint8_t> bmp = encodeBmp(picture, layout);
        ASSERT_FALSE(bmp.empty()) << layoutName(layout);
        ASSERT_TRUE(writeFile((dir + "in.bmp").c_str(), bmp));
        // A pixel is bright for exactly the thresholds 1..green: their count is its green.
        std::vector<int32_t> greens(picture.pixels.size(), 0);
        // Starts at 1 because at threshold 0 every pixel is bright, which would raise each count
        // by one. Green 132 is bright at thresholds 1 to 132 and so counts to 132; green 0 is
        // never bright and stays 0.
        for (int32_t threshold = 1; threshold <= 255; ++threshold) {
            const Classified read = classify(dir + "in.bmp", {Channel::green, threshold});
            ASSERT_TRUE(read.read) << read.error;
            for (size_t i = 0; i < greens.size(); ++i) {
                greens[i] += read.bright[i] ? 1 : 0;
            }
        }
        // Compares the exact green of each pixel and not just its class, so a conversion that
        // differs by one level from the viewer's shows even far from the default threshold.
        EXPECT_TRUE(greens == viewerGreens(bmp)) << layoutName(layout);
    }
}

} // namespace

} // namespace sdf
