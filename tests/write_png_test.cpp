// The PNG writer against readers that share nothing with it: zlib's inflate over the joined
// IDAT chunks (the stream's header and Adler-32, each chunk's CRC) and libpng's simplified
// reader for the pixels, compared with the pattern the rows were filled from.
#include "test_hash.h"
#include "write_png.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace sdf {

namespace {

struct Pattern {
    int32_t width;
    int32_t height;
    PixelFormat format;
};

// Every column climbs by one per row: the Up filter makes such rows constant.
uint8_t rampSample(uint32_t column, int32_t y) {
    return static_cast<uint8_t>(mix(column) + static_cast<uint32_t>(y));
}

// Few-valued noise: Up only adds to its entropy.
uint8_t noiseSample(uint32_t column, int32_t y) {
    return static_cast<uint8_t>(100 + (mix(column * 65599U + static_cast<uint32_t>(y)) & 3U));
}

// Bands of 300 rows: ramps in the first and third, noise in the second, so that each filter is
// the smaller one somewhere.
uint8_t sample(int32_t x, int32_t y, int32_t channel) {
    const auto column = static_cast<uint32_t>(x * 3 + channel);
    return (y / 300) % 2 == 1 ? noiseSample(column, y) : rampSample(column, y);
}

// Strips of 128 rows (those the writer deflates together) whose first eight rows are of the
// other kind than the rest, in pairs: two strips of ramps then noise, two of noise then ramps,
// and so on, so that a strip follows one of its own kind and one of the other.
bool headIsNoise(int32_t y) {
    return (y / 128 / 2) % 2 == 1;
}

uint8_t stripHeadSample(int32_t x, int32_t y, int32_t channel) {
    const auto column = static_cast<uint32_t>(x * 3 + channel);
    const bool head = y % 128 < 8;
    return head == headIsNoise(y) ? noiseSample(column, y) : rampSample(column, y);
}

int32_t channelsOf(PixelFormat format) {
    return format == PixelFormat::rgb8 ? 3 : 1;
}

using Fill = void (*)(const void *context, int32_t y, void *row);

void fillWith(uint8_t (*sampleAt)(int32_t, int32_t, int32_t), const Pattern &pattern, int32_t y,
              void *row) {
    const int32_t channels = channelsOf(pattern.format);
    auto *bytes = static_cast<uint8_t *>(row);
    for (int32_t x = 0; x < pattern.width; ++x) {
        for (int32_t c = 0; c < channels; ++c) {
            bytes[x * channels + c] = sampleAt(x, y, c);
        }
    }
}

void fillPattern(const void *context, int32_t y, void *row) {
    fillWith(sample, *static_cast<const Pattern *>(context), y, row);
}

void fillStripHeads(const void *context, int32_t y, void *row) {
    fillWith(stripHeadSample, *static_cast<const Pattern *>(context), y, row);
}

ImageRows rowsOf(const Pattern &pattern, Fill fill = fillPattern) {
    return {pattern.width, pattern.height, pattern.format, fill, &pattern};
}

std::vector<uint8_t> expectedSamples(const Pattern &pattern, Fill fill = fillPattern) {
    const auto rowBytes = static_cast<std::size_t>(pattern.width) *
                          static_cast<std::size_t>(channelsOf(pattern.format));
    std::vector<uint8_t> samples(rowBytes * static_cast<std::size_t>(pattern.height));
    for (int32_t y = 0; y < pattern.height; ++y) {
        fill(&pattern, y, &samples[rowBytes * static_cast<std::size_t>(y)]);
    }
    return samples;
}

struct Written {
    bool written;
    std::string error;
    std::vector<uint8_t> bytes;
};

Written writeToMemory(const Pattern &pattern, PngCompression compression, int32_t threads,
                      PngWorkspace *workspace = nullptr, Fill fill = fillPattern) {
    Written result = {false, {}, {}};
    std::FILE *file = std::tmpfile();
    if (file == nullptr) {
        result.error = std::strerror(errno);
        return result;
    }
    Error error = {};
    result.written =
        writePng(file, rowsOf(pattern, fill), {compression, threads}, workspace, error);
    result.error = error.text;
    const long size = std::ftell(file);
    result.bytes.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    std::rewind(file);
    if (std::fread(result.bytes.data(), 1, result.bytes.size(), file) != result.bytes.size()) {
        result.written = false;
        result.error = "could not read the file back";
    }
    std::fclose(file);
    return result;
}

uint32_t bigEndian(const uint8_t *bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24U | static_cast<uint32_t>(bytes[1]) << 16U |
           static_cast<uint32_t>(bytes[2]) << 8U | bytes[3];
}

// The file's chunks taken apart by hand: every CRC checked, the IDAT data joined and inflated
// by zlib, which checks the stream's header and Adler-32. filterTypes gets each row's filter,
// bytesPerChunk how many filtered bytes zlib's inflate gives for each IDAT chunk as it comes.
struct Inflated {
    bool valid;
    std::string problem;
    std::vector<uint8_t> filterTypes;
    std::vector<std::size_t> bytesPerChunk;
};

Inflated inflateChunks(const std::vector<uint8_t> &png, const Pattern &pattern) {
    Inflated result = {false, {}, {}, {}};
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) {
        result.problem = "no PNG signature";
        return result;
    }
    std::vector<uint8_t> stream;
    std::vector<std::size_t> chunkEnds;
    std::size_t at = 8;
    std::string last;
    while (at + 12 <= png.size()) {
        const uint32_t length = bigEndian(&png[at]);
        if (at + 12 + length > png.size()) {
            result.problem = "a chunk runs past the end";
            return result;
        }
        const std::string type(reinterpret_cast<const char *>(&png[at + 4]), 4);
        const auto crc = static_cast<uint32_t>(crc32(0, &png[at + 4], length + 4));
        if (crc != bigEndian(&png[at + 8 + length])) {
            result.problem = "wrong CRC in " + type;
            return result;
        }
        if (type == "IDAT") {
            stream.insert(stream.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                          png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
            chunkEnds.push_back(stream.size());
        }
        last = type;
        at += 12 + length;
    }
    if (at != png.size() || last != "IEND") {
        result.problem = "the file does not end with IEND";
        return result;
    }
    const std::size_t rowBytes = 1 + static_cast<std::size_t>(pattern.width) *
                                         static_cast<std::size_t>(channelsOf(pattern.format));
    const std::size_t expected = rowBytes * static_cast<std::size_t>(pattern.height);
    std::vector<uint8_t> filtered(expected + 1);
    z_stream z = {};
    inflateInit(&z);
    z.next_out = filtered.data();
    z.avail_out = static_cast<uInt>(filtered.size());
    int inflated = Z_OK;
    std::size_t fed = 0;
    for (const std::size_t end : chunkEnds) {
        z.next_in = stream.data() + fed;
        z.avail_in = static_cast<uInt>(end - fed);
        fed = end;
        const uLong before = z.total_out;
        inflated = inflate(&z, Z_SYNC_FLUSH);
        result.bytesPerChunk.push_back(z.total_out - before);
        if (inflated != Z_OK && inflated != Z_STREAM_END && inflated != Z_BUF_ERROR) {
            break;
        }
    }
    const bool whole = inflated == Z_STREAM_END && z.avail_in == 0 && z.total_out == expected;
    inflateEnd(&z);
    if (!whole) {
        result.problem = "zlib does not inflate the IDAT data to the filtered rows";
        return result;
    }
    for (int32_t y = 0; y < pattern.height; ++y) {
        result.filterTypes.push_back(filtered[rowBytes * static_cast<std::size_t>(y)]);
    }
    result.valid = true;
    return result;
}

struct ReadBack {
    bool read;
    png_uint_32 width;
    png_uint_32 height;
    png_uint_32 storedFormat;
    std::vector<uint8_t> samples;
};

ReadBack readWithLibpng(const std::vector<uint8_t> &png, PixelFormat format) {
    ReadBack result = {false, 0, 0, 0, {}};
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
        return result;
    }
    result.width = image.width;
    result.height = image.height;
    result.storedFormat = image.format;
    image.format = format == PixelFormat::rgb8 ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
    result.samples.resize(PNG_IMAGE_SIZE(image));
    result.read = png_image_finish_read(&image, nullptr, result.samples.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return result;
}

const int32_t kSides[][2] = {{1, 1},      {1, 300},  {300, 1}, {257, 129},
                             {1000, 777}, {7, 4000}, {5, 128}, {130, 256}};
const PngCompression kCompressions[] = {PngCompression::fast, PngCompression::standard,
                                        PngCompression::small};
const char *const kCompressionNames[] = {"fast", "standard", "small"};
const int32_t kThreads[] = {1, 2, 7};

TEST(WritePng, LibpngReadsBackThePixelsAndTheBytesDoNotDependOnThreads) {
    for (const auto &side : kSides) {
        for (const PixelFormat format : {PixelFormat::grey8, PixelFormat::rgb8}) {
            const Pattern pattern = {side[0], side[1], format};
            const std::vector<uint8_t> expected = expectedSamples(pattern);
            for (int k = 0; k < 3; ++k) {
                const std::string name = std::to_string(side[0]) + "x" + std::to_string(side[1]) +
                                         (format == PixelFormat::rgb8 ? " RGB " : " grey ") +
                                         kCompressionNames[k];
                std::vector<uint8_t> oneThread;
                for (const int32_t threads : kThreads) {
                    const Written png = writeToMemory(pattern, kCompressions[k], threads);
                    ASSERT_TRUE(png.written) << name << ", " << threads << ": " << png.error;
                    const Inflated inflated = inflateChunks(png.bytes, pattern);
                    EXPECT_TRUE(inflated.valid)
                        << name << ", " << threads << ": " << inflated.problem;
                    const ReadBack back = readWithLibpng(png.bytes, format);
                    ASSERT_TRUE(back.read) << name << ", " << threads;
                    EXPECT_EQ(back.width, static_cast<png_uint_32>(pattern.width)) << name;
                    EXPECT_EQ(back.height, static_cast<png_uint_32>(pattern.height)) << name;
                    EXPECT_EQ(back.storedFormat,
                              format == PixelFormat::rgb8 ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY)
                        << name;
                    EXPECT_TRUE(back.samples == expected) << name << ", " << threads;
                    if (threads == 1) {
                        oneThread = png.bytes;
                    } else {
                        EXPECT_TRUE(png.bytes == oneThread)
                            << name << ": " << threads << " threads give other bytes";
                    }
                }
            }
        }
    }
}

// Every IDAT chunk holds image data, also where the height is a multiple of the rows that are
// deflated together: no chunk that inflates to nothing.
TEST(WritePng, EveryDataChunkHoldsRows) {
    for (const int32_t height : {1, 127, 128, 129, 256, 384, 777}) {
        const Pattern pattern = {3, height, PixelFormat::grey8};
        for (int k = 0; k < 3; ++k) {
            const Written png = writeToMemory(pattern, kCompressions[k], 1);
            ASSERT_TRUE(png.written) << png.error;
            const Inflated inflated = inflateChunks(png.bytes, pattern);
            ASSERT_TRUE(inflated.valid)
                << height << " " << kCompressionNames[k] << ": " << inflated.problem;
            for (std::size_t c = 0; c < inflated.bytesPerChunk.size(); ++c) {
                EXPECT_GT(inflated.bytesPerChunk[c], 0U)
                    << "height " << height << ", " << kCompressionNames[k] << ": IDAT chunk " << c
                    << " of " << inflated.bytesPerChunk.size() << " holds no rows";
            }
        }
    }
}

// A workspace kept from image to image gives each the bytes it has alone, whatever came before:
// other sizes, formats, compressions and thread counts.
TEST(WritePng, AReusedWorkspaceGivesTheSameBytes) {
    struct Step {
        Pattern pattern;
        PngCompression compression;
        int32_t threads;
    };
    const Step steps[] = {{{20, 10, PixelFormat::grey8}, PngCompression::fast, 1},
                          {{300, 400, PixelFormat::rgb8}, PngCompression::small, 3},
                          {{1000, 777, PixelFormat::grey8}, PngCompression::standard, 2},
                          {{7, 300, PixelFormat::grey8}, PngCompression::small, 1},
                          {{1000, 777, PixelFormat::rgb8}, PngCompression::fast, 7},
                          {{20, 10, PixelFormat::grey8}, PngCompression::standard, 1},
                          {{257, 129, PixelFormat::rgb8}, PngCompression::fast, 1}};
    PngWorkspace *workspace = newPngWorkspace();
    ASSERT_NE(workspace, nullptr);
    for (const Step &step : steps) {
        // Each image after one whose writing failed half way, strips still waiting.
        std::FILE *full = std::fopen("/dev/full", "wb");
        if (full != nullptr) {
            Error error = {};
            const Pattern narrow = {10, 3000, PixelFormat::grey8};
            EXPECT_FALSE(writePng(full, rowsOf(narrow), {step.compression, 3}, workspace, error));
            std::fclose(full);
        }
        const Written alone = writeToMemory(step.pattern, step.compression, step.threads);
        const Written reused =
            writeToMemory(step.pattern, step.compression, step.threads, workspace);
        ASSERT_TRUE(alone.written && reused.written) << alone.error << reused.error;
        EXPECT_TRUE(alone.bytes == reused.bytes)
            << step.pattern.width << "x" << step.pattern.height << " after the steps before";
    }
    freePngWorkspace(workspace);
}

// standard filters every row with Up; small keeps, strip by strip, whichever of None and Up
// deflates smaller, fast whichever leaves the fewer bits of entropy in its sampled rows; the
// pattern has strips where each wins by far: rows 0-255 and 640-767 lie in bands that Up makes
// constant, rows 384-511 in the few-valued noise.
TEST(WritePng, FiltersOfEachCompression) {
    const Pattern pattern = {1000, 777, PixelFormat::grey8};
    for (int k = 0; k < 3; ++k) {
        const Written png = writeToMemory(pattern, kCompressions[k], 2);
        ASSERT_TRUE(png.written) << png.error;
        const Inflated inflated = inflateChunks(png.bytes, pattern);
        ASSERT_TRUE(inflated.valid) << inflated.problem;
        std::vector<int> rowsPerType(5, 0);
        for (const uint8_t type : inflated.filterTypes) {
            ASSERT_LT(type, 5) << kCompressionNames[k];
            ++rowsPerType[type];
        }
        const int up = rowsPerType[2];
        const int none = rowsPerType[0];
        if (kCompressions[k] != PngCompression::standard) {
            EXPECT_EQ(up + none, pattern.height);
            const struct {
                int32_t first;
                int32_t end;
                uint8_t filter;
            } bands[] = {{0, 256, 2}, {384, 512, 0}, {640, 768, 2}};
            for (const auto &band : bands) {
                for (int32_t y = band.first; y < band.end; ++y) {
                    ASSERT_EQ(inflated.filterTypes[static_cast<std::size_t>(y)], band.filter)
                        << kCompressionNames[k] << ", row " << y;
                }
            }
        } else {
            EXPECT_EQ(up, pattern.height) << kCompressionNames[k];
        }
    }
}

// fast chooses each strip's way from its first eight rows alone and then takes the whole strip,
// those rows too, that way: every row of a strip whose head is noise has no filter, every row of
// one whose head is ramps has Up, though the rest of the strip would choose the other. The
// pixels read back and the bytes are the same whatever the threads, whichever way the strip
// before took, also when a workspace has just encoded strips the other way.
TEST(WritePng, FastTakesEachStripTheWayOfItsFirstRows) {
    PngWorkspace *workspace = newPngWorkspace();
    ASSERT_NE(workspace, nullptr);
    for (const Pattern &pattern :
         {Pattern{1000, 805, PixelFormat::grey8}, Pattern{300, 520, PixelFormat::rgb8}}) {
        const std::vector<uint8_t> expected = expectedSamples(pattern, fillStripHeads);
        std::vector<uint8_t> oneThread;
        for (const int32_t threads : kThreads) {
            const std::string name = std::to_string(pattern.width) + "x" +
                                     std::to_string(pattern.height) + ", " +
                                     std::to_string(threads) + " threads";
            const Written png =
                writeToMemory(pattern, PngCompression::fast, threads, workspace, fillStripHeads);
            ASSERT_TRUE(png.written) << name << ": " << png.error;
            const Inflated inflated = inflateChunks(png.bytes, pattern);
            ASSERT_TRUE(inflated.valid) << name << ": " << inflated.problem;
            for (int32_t y = 0; y < pattern.height; ++y) {
                const uint8_t filter = headIsNoise(y) ? 0 : 2;
                ASSERT_EQ(inflated.filterTypes[static_cast<std::size_t>(y)], filter)
                    << name << ", row " << y;
            }
            const ReadBack back = readWithLibpng(png.bytes, pattern.format);
            ASSERT_TRUE(back.read) << name;
            EXPECT_TRUE(back.samples == expected) << name;
            if (threads == 1) {
                oneThread = png.bytes;
            } else {
                EXPECT_TRUE(png.bytes == oneThread) << name << " gives other bytes";
            }
        }
    }
    freePngWorkspace(workspace);
}

TEST(WritePng, AFullDeviceFailsWithTheSystemsReason) {
    for (const Pattern &pattern :
         {Pattern{1, 1, PixelFormat::grey8}, Pattern{1000, 777, PixelFormat::rgb8}}) {
        for (const int32_t threads : kThreads) {
            std::FILE *file = std::fopen("/dev/full", "wb");
            if (file == nullptr) {
                GTEST_SKIP() << "no /dev/full";
            }
            Error error = {};
            EXPECT_FALSE(writePng(file, rowsOf(pattern), {PngCompression::fast, threads}, error))
                << pattern.width << "x" << pattern.height << ", " << threads;
            EXPECT_STREQ(error.text, std::strerror(ENOSPC));
            std::fclose(file);
        }
    }
}

TEST(WritePng, RefusesRowsThatAreNotBytes) {
    const Pattern pattern = {3, 3, PixelFormat::float32};
    std::FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    Error error = {};
    EXPECT_FALSE(writePng(file, rowsOf(pattern), {PngCompression::fast, 1}, error));
    EXPECT_NE(error.text[0], '\0');
    EXPECT_EQ(std::ftell(file), 0);
    std::fclose(file);
}

} // namespace

} // namespace sdf
