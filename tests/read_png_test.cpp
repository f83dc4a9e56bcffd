// readPng against the pixels its input was made from: small PNGs of every colour type and bit
// depth, with and without tRNS, interlaced and not, written by libpng's writer from samples
// the test draws, and the RGBA each sample stands for worked out here from the samples alone.
// Widths around 16 and 32 reach the tails of rows that are widened 8 or 16 pixels at a time.
#include "read_png.h"
#include "test_hash.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace sdf;

namespace {

struct Layout {
    int colorType;
    int bitDepth;
    bool transparency; // tRNS: a key colour for grey and RGB, alphas for a palette
    bool interlaced;
};

int channelsOf(int colorType) {
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    default:
        return 4;
    }
}

// A PNG and the RGBA pixels it holds.
struct TestImage {
    std::vector<uint8_t> png;
    int32_t width;
    int32_t height;
    std::vector<uint8_t> rgba;
};

constexpr int kPaletteSize = 200;
constexpr int kPaletteAlphas = 90; // palette entries with an alpha in tRNS; the rest opaque

// Palette entry i of an 8-bit palette, or of a smaller one's 2^depth entries.
png_color paletteColour(int i) {
    const uint32_t bits = mix(static_cast<uint32_t>(i) + 77U);
    return {static_cast<png_byte>(bits), static_cast<png_byte>(bits >> 8U),
            static_cast<png_byte>(bits >> 16U)};
}

png_byte paletteAlpha(int i) {
    return static_cast<png_byte>(mix(static_cast<uint32_t>(i) + 999U) >> 8U);
}

// A sample of depth bits as 8 bits, as readPng gives it: low depths scaled to 0..255, 16 bits
// by their high byte.
uint8_t eightBits(uint32_t sample, int depth) {
    if (depth == 16) {
        return static_cast<uint8_t>(sample >> 8U);
    }
    return static_cast<uint8_t>(sample * 255U / ((1U << static_cast<uint32_t>(depth)) - 1U));
}

void writeToVector(png_structp png, png_bytep data, png_size_t length) {
    auto *bytes = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}

void flushNothing(png_structp /*png*/) {}

// The chunks beside the image data: the palette and its alphas, or the key colour.
struct Chunks {
    const png_color *palette;
    int paletteSize;
    const png_byte *alphas;
    int alphaCount;
    const png_color_16 *key;
};

// Writes the rows with libpng's writer, every filter allowed where the depth has them, and a
// gAMA chunk.
bool writeImage(const Layout &layout, int32_t width, int32_t height, const Chunks &chunks,
                png_bytepp rows, std::vector<uint8_t> &png) {
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(writer);
    if (setjmp(png_jmpbuf(writer)) != 0) {
        png_destroy_write_struct(&writer, &info);
        return false;
    }
    png_set_write_fn(writer, &png, writeToVector, flushNothing);
    png_set_IHDR(writer, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 layout.bitDepth, layout.colorType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (chunks.paletteSize > 0) {
        png_set_PLTE(writer, info, chunks.palette, chunks.paletteSize);
    }
    if (chunks.alphas != nullptr || chunks.key != nullptr) {
        png_set_tRNS(writer, info, chunks.alphas, chunks.alphaCount, chunks.key);
    }
    png_set_gAMA(writer, info, 1.0 / 1.8);
    if (chunks.paletteSize == 0 && layout.bitDepth >= 8) {
        png_set_filter(writer, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    }
    png_write_info(writer, info);
    png_set_interlace_handling(writer);
    png_write_image(writer, rows);
    png_write_end(writer, nullptr);
    png_destroy_write_struct(&writer, &info);
    return true;
}

// Samples packed into a row of depth bits each, as a PNG stores them.
void packSample(std::vector<uint8_t> &row, std::size_t index, uint32_t sample, int depth) {
    if (depth == 16) {
        row[2 * index] = static_cast<uint8_t>(sample >> 8U);
        row[2 * index + 1] = static_cast<uint8_t>(sample);
        return;
    }
    const auto bits = static_cast<std::size_t>(depth);
    const std::size_t bit = index * bits;
    const auto shift = static_cast<uint32_t>(8 - bits - bit % 8);
    row[bit / 8] = static_cast<uint8_t>(row[bit / 8] | (sample << shift));
}

// The image of the layout at width x height: each sample drawn from seed, a grey or RGB key
// colour (tRNS) hit by about a quarter of the pixels and missed by one bit of the low byte by
// another quarter (so that a 16-bit key is compared in full), and a gAMA chunk that the reader
// leaves alone.
TestImage makeImage(const Layout &layout, int32_t width, int32_t height, uint32_t seed) {
    const int depth = layout.bitDepth;
    const int channels = channelsOf(layout.colorType);
    const uint32_t top = (depth == 16 ? 0x10000U : 1U << static_cast<uint32_t>(depth)) - 1U;
    const bool palette = layout.colorType == PNG_COLOR_TYPE_PALETTE;
    const int paletteSize = depth == 8 ? kPaletteSize : 1 << depth;
    const bool keyed = layout.transparency && !palette;
    png_color_16 key = {};
    key.gray = static_cast<png_uint_16>(mix(seed) & top);
    key.red = static_cast<png_uint_16>(mix(seed + 1) & top);
    key.green = static_cast<png_uint_16>(mix(seed + 2) & top);
    key.blue = static_cast<png_uint_16>(mix(seed + 3) & top);
    const uint32_t keySamples[3] = {layout.colorType == PNG_COLOR_TYPE_GRAY ? key.gray : key.red,
                                    key.green, key.blue};

    TestImage image = {{}, width, height, {}};
    const std::size_t rowBytes =
        (static_cast<std::size_t>(width) * channels * static_cast<std::size_t>(depth) + 7) / 8;
    std::vector<std::vector<uint8_t>> rows(static_cast<std::size_t>(height),
                                           std::vector<uint8_t>(rowBytes));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t draw = mix(seed * 7919U + static_cast<uint32_t>(y * width + x));
            uint32_t samples[4] = {};
            for (int c = 0; c < channels; ++c) {
                samples[c] = mix(draw + static_cast<uint32_t>(c)) & top;
            }
            if (palette) {
                samples[0] = draw % static_cast<uint32_t>(paletteSize);
            }
            const int colourChannels = channels == 1 || channels == 2 ? 1 : 3;
            if (keyed && draw % 4 == 0) {
                std::memcpy(samples, keySamples, sizeof(uint32_t) * colourChannels);
            } else if (keyed && draw % 4 == 1) {
                std::memcpy(samples, keySamples, sizeof(uint32_t) * colourChannels);
                samples[(draw >> 8U) % static_cast<uint32_t>(colourChannels)] ^= 1U;
            }
            for (int c = 0; c < channels; ++c) {
                packSample(rows[static_cast<std::size_t>(y)],
                           static_cast<std::size_t>(x) * channels + c, samples[c], depth);
            }
            uint8_t rgba[4] = {0, 0, 0, 255};
            if (palette) {
                const auto entry = static_cast<int>(samples[0]);
                const png_color colour = paletteColour(entry);
                rgba[0] = colour.red;
                rgba[1] = colour.green;
                rgba[2] = colour.blue;
                const int alphas = depth == 8 ? kPaletteAlphas : paletteSize / 2;
                rgba[3] = layout.transparency && entry < alphas ? paletteAlpha(entry) : 255;
            } else {
                for (int c = 0; c < 3; ++c) {
                    rgba[c] = eightBits(samples[colourChannels == 1 ? 0 : c], depth);
                }
                if (channels == 2 || channels == 4) {
                    rgba[3] = eightBits(samples[channels - 1], depth);
                }
                if (keyed &&
                    std::memcmp(samples, keySamples, sizeof(uint32_t) * colourChannels) == 0) {
                    rgba[3] = 0;
                }
            }
            image.rgba.insert(image.rgba.end(), rgba, rgba + 4);
        }
    }

    std::vector<png_color> colours;
    std::vector<png_byte> alphas;
    for (int i = 0; palette && i < paletteSize; ++i) {
        colours.push_back(paletteColour(i));
        alphas.push_back(paletteAlpha(i));
    }
    if (palette && layout.transparency) {
        alphas.resize(depth == 8 ? kPaletteAlphas : paletteSize / 2);
    }
    std::vector<png_bytep> pointers;
    pointers.reserve(rows.size());
    for (std::vector<uint8_t> &row : rows) {
        pointers.push_back(row.data());
    }
    const Chunks chunks = {colours.data(), static_cast<int>(colours.size()),
                           palette && layout.transparency ? alphas.data() : nullptr,
                           static_cast<int>(alphas.size()), keyed ? &key : nullptr};
    if (!writeImage(layout, width, height, chunks, pointers.data(), image.png)) {
        image.png.clear();
    }
    return image;
}

// What readPng handed over: the size it began with, the rows in the order they came, and how
// many came as grey samples (widened here to the RGBA they stand for).
struct Received {
    int begins = 0;
    int32_t width = -1;
    int32_t height = -1;
    std::vector<int32_t> order;
    std::vector<uint8_t> rgba;
    int greyRows = 0;
};

bool beginReceiving(void *context, int32_t width, int32_t height, Error & /*error*/) {
    auto *received = static_cast<Received *>(context);
    ++received->begins;
    received->width = width;
    received->height = height;
    return true;
}

void receiveRow(void *context, int32_t y, const uint8_t *rgba) {
    auto *received = static_cast<Received *>(context);
    received->order.push_back(y);
    received->rgba.insert(received->rgba.end(), rgba,
                          rgba + 4 * static_cast<std::size_t>(received->width));
}

void receiveGreyRow(void *context, int32_t y, const uint8_t *grey) {
    auto *received = static_cast<Received *>(context);
    ++received->greyRows;
    received->order.push_back(y);
    for (int32_t x = 0; x < received->width; ++x) {
        const uint8_t pixel[4] = {grey[x], grey[x], grey[x], 255};
        received->rgba.insert(received->rgba.end(), pixel, pixel + 4);
    }
}

struct ReadResult {
    bool read;
    std::string error;
    Received received;
};

// Reads the bytes from memory, or with split > 0 the first split bytes from memory and the
// rest from a file, as sdf-export reads a file after its sniffed head; with grey, into a sink
// that takes grey rows too.
ReadResult readBytes(const std::vector<uint8_t> &png, std::size_t split = 0, bool grey = false) {
    ReadResult result = {false, {}, {}};
    Error error = {};
    const RowSink sink = {beginReceiving, receiveRow, &result.received,
                          grey ? receiveGreyRow : nullptr};
    if (split == 0) {
        result.read = readPng({png.data(), png.size(), nullptr}, sink, error);
    } else {
        std::FILE *rest = std::tmpfile();
        if (rest == nullptr) {
            result.error = "no temporary file";
            return result;
        }
        std::fwrite(png.data() + split, 1, png.size() - split, rest);
        std::rewind(rest);
        result.read = readPng({png.data(), split, rest}, sink, error);
        std::fclose(rest);
    }
    if (!result.read) {
        result.error = error.text;
    }
    return result;
}

std::string nameOf(const Layout &layout, int32_t width) {
    return "type " + std::to_string(layout.colorType) + ", depth " +
           std::to_string(layout.bitDepth) + (layout.transparency ? ", tRNS" : "") +
           (layout.interlaced ? ", interlaced" : "") + ", width " + std::to_string(width);
}

// Every layout a PNG may have, with tRNS where the colour type allows it, each interlaced and
// not.
std::vector<Layout> everyLayout() {
    const struct {
        std::vector<int> depths;
        int colorType;
        bool transparency;
    } types[] = {
        {{1, 2, 4, 8, 16}, PNG_COLOR_TYPE_GRAY, true}, {{8, 16}, PNG_COLOR_TYPE_GRAY_ALPHA, false},
        {{8, 16}, PNG_COLOR_TYPE_RGB, true},           {{1, 2, 4, 8}, PNG_COLOR_TYPE_PALETTE, true},
        {{8, 16}, PNG_COLOR_TYPE_RGB_ALPHA, false},
    };
    std::vector<Layout> layouts;
    for (const auto &type : types) {
        for (const int depth : type.depths) {
            for (const bool interlaced : {false, true}) {
                layouts.push_back({type.colorType, depth, false, interlaced});
                if (type.transparency) {
                    layouts.push_back({type.colorType, depth, true, interlaced});
                }
            }
        }
    }
    return layouts;
}

void expectPixels(const Layout &layout, int32_t width, bool grey, uint32_t seed) {
    const int32_t height = 9; // every Adam7 pass has rows
    const TestImage image = makeImage(layout, width, height, seed);
    const std::string name = nameOf(layout, width) + (grey ? ", grey rows taken" : "");
    ASSERT_FALSE(image.png.empty()) << name;
    const ReadResult result = readBytes(image.png, 0, grey);
    ASSERT_TRUE(result.read) << name << ": " << result.error;
    const Received &received = result.received;
    EXPECT_EQ(received.begins, 1) << name;
    EXPECT_EQ(received.width, width) << name;
    EXPECT_EQ(received.height, height) << name;
    std::vector<int32_t> order(static_cast<std::size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        order[static_cast<std::size_t>(y)] = y;
    }
    EXPECT_EQ(received.order, order) << name;
    const bool greyStored = layout.colorType == PNG_COLOR_TYPE_GRAY && !layout.transparency;
    EXPECT_EQ(received.greyRows, grey && greyStored ? height : 0) << name;
    ASSERT_EQ(received.rgba.size(), image.rgba.size()) << name;
    for (std::size_t i = 0; i < image.rgba.size(); ++i) {
        ASSERT_EQ(received.rgba[i], image.rgba[i]) << name << ": pixel " << i / 4 % width << ", "
                                                   << i / 4 / width << ", channel " << i % 4;
    }
}

// Each layout read by a sink of RGBA rows alone and by one that takes grey rows too: the same
// pixels either way; grey without tRNS comes to the second as grey rows.
TEST(ReadPng, EveryLayoutGivesThePixelsItWasWrittenFrom) {
    const int32_t widths[] = {1, 15, 16, 17, 33};
    uint32_t seed = 1;
    for (const Layout &layout : everyLayout()) {
        for (const int32_t width : widths) {
            for (const bool grey : {false, true}) {
                expectPixels(layout, width, grey, seed++);
            }
        }
    }
}

// The same pixels whether the bytes come from memory or, past the sniffed head, from a file.
TEST(ReadPng, AFileAfterTheHeadGivesThePixelsOfMemory) {
    const Layout layouts[] = {{PNG_COLOR_TYPE_GRAY, 8, false, false},
                              {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
                              {PNG_COLOR_TYPE_PALETTE, 4, true, true}};
    for (const Layout &layout : layouts) {
        const TestImage image = makeImage(layout, 301, 203, 5);
        ASSERT_FALSE(image.png.empty());
        for (const std::size_t split : {std::size_t{8}, std::size_t{1}, image.png.size() - 1}) {
            const ReadResult result = readBytes(image.png, split);
            ASSERT_TRUE(result.read) << nameOf(layout, 301) << ": " << result.error;
            EXPECT_TRUE(result.received.rgba == image.rgba)
                << nameOf(layout, 301) << ", split at " << split;
        }
    }
}

uint32_t bigEndian(const uint8_t *bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24U | static_cast<uint32_t>(bytes[1]) << 16U |
           static_cast<uint32_t>(bytes[2]) << 8U | bytes[3];
}

// The offset of the first chunk of the type, at its length field; 0 when there is none.
std::size_t chunkAt(const std::vector<uint8_t> &png, const char *type) {
    for (std::size_t at = 8; at + 12 <= png.size(); at += 12 + bigEndian(&png[at])) {
        if (std::memcmp(&png[at + 4], type, 4) == 0) {
            return at;
        }
    }
    return 0;
}

// A truncated stream, a chunk's CRC and the image data's Adler-32 that do not match: each one
// error with libpng's reason, whichever way the rows are widened.
TEST(ReadPng, DamagedFilesAreRefusedWithOneReason) {
    const Layout layouts[] = {{PNG_COLOR_TYPE_GRAY, 8, false, false},
                              {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
                              {PNG_COLOR_TYPE_RGB, 8, false, false},
                              {PNG_COLOR_TYPE_GRAY, 8, true, false},
                              {PNG_COLOR_TYPE_GRAY, 8, false, true}};
    for (const Layout &layout : layouts) {
        const TestImage image = makeImage(layout, 64, 40, 11);
        ASSERT_FALSE(image.png.empty());
        const std::size_t idat = chunkAt(image.png, "IDAT");
        ASSERT_NE(idat, 0U);
        const std::size_t idatEnd = idat + 8 + bigEndian(&image.png[idat]);
        ASSERT_EQ(std::memcmp(&image.png[idatEnd + 8], "IEND", 4), 0) << "one IDAT";
        std::vector<uint8_t> badCrc = image.png;
        badCrc[idatEnd] ^= 0x40U;
        // The Adler-32 closes the zlib stream; the chunk's CRC is made to match the change.
        std::vector<uint8_t> badAdler = image.png;
        badAdler[idatEnd - 1] ^= 0x01U;
        const auto crc = static_cast<uint32_t>(
            crc32(0, &badAdler[idat + 4], static_cast<uInt>(idatEnd - idat - 4)));
        for (int i = 0; i < 4; ++i) {
            badAdler[idatEnd + i] = static_cast<uint8_t>(crc >> (24U - 8U * i));
        }
        const struct {
            const char *name;
            std::vector<uint8_t> bytes;
        } cases[] = {
            {"truncated in IDAT",
             {image.png.begin(),
              image.png.begin() + static_cast<std::ptrdiff_t>((idat + idatEnd) / 2)}},
            {"bad IDAT CRC", badCrc},
            {"bad Adler-32", badAdler},
        };
        for (const auto &c : cases) {
            for (const std::size_t split : {std::size_t{0}, std::size_t{8}}) {
                const ReadResult result = readBytes(c.bytes, split);
                EXPECT_FALSE(result.read) << nameOf(layout, 64) << ", " << c.name;
                EXPECT_EQ(result.error.rfind("PNG: ", 0), 0U)
                    << nameOf(layout, 64) << ", " << c.name << ": " << result.error;
                EXPECT_EQ(result.error.find('\n'), std::string::npos) << c.name;
            }
        }
    }
}

} // namespace
