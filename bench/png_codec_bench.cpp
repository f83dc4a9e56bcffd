// The PNG codec of sdf-export on files: each file decoded to 8-bit RGBA rows by readPng (libpng)
// and by libspng, in process, and each 8-bit grey file encoded again by writePng on one thread
// at every compression: median seconds of several runs, and the bytes. A benchmark, not a test.
// Usage: png_codec_bench [--runs N] FILE...   (scripts/bench-png makes the files)
#include "read_png.h"
#include "write_png.h"

#include <png.h>
#include <spng.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace sdf;

namespace {

using Clock = std::chrono::steady_clock;

// Reads in pieces of 64 KiB until fread returns nothing. A file that cannot be opened gives an
// empty vector, just as an empty file does, and main reports both as unreadable.
std::vector<uint8_t> readFile(const char *path) {
    std::vector<uint8_t> bytes;
    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr) {
        return bytes;
    }
    uint8_t buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    std::fclose(file);
    return bytes;
}

// Needs at least one run, which main ensures. The middle of the sorted times is taken without
// averaging: of 5 runs index 2, the true median; of 4 runs also index 2, the slower of the two
// middle ones.
template <typename Run> double medianSeconds(int runs, Run run) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        const Clock::time_point start = Clock::now();
        run();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A sink that keeps a checksum of the rows, so that decoding cannot be left out.
struct Checksum {
    // Has to be set before the first addRow, which takes the row's length from it.
    int32_t width;
    uint64_t sum;
};

bool beginSum(void *context, int32_t width, int32_t /*height*/, Error & /*error*/) {
    static_cast<Checksum *>(context)->width = width;
    return true;
}

// Adds the second byte of every 61st pixel, so the sum costs little beside the decoding: a row 256
// wide gives five samples, at x = 0, 61, 122, 183 and 244. Both decoders feed their rows through
// here, which makes their sums comparable.
void addRow(void *context, int32_t /*y*/, const uint8_t *rgba) {
    auto *checksum = static_cast<Checksum *>(context);
    for (int32_t x = 0; x < checksum->width; x += 61) {
        checksum->sum += rgba[4 * x + 1];
    }
}

// Any failure ends the whole program, so a sum that is returned comes from a file readPng
// accepted.
uint64_t decodeWithLibpng(const std::vector<uint8_t> &png) {
    Checksum checksum = {0, 0};
    Error error = {};
    if (!readPng({png.data(), png.size(), nullptr}, {beginSum, addRow, &checksum, nullptr},
                 error)) {
        std::fprintf(stderr, "readPng: %s\n", error.text);
        std::exit(1);
    }
    return checksum.sum;
}

// Row by row, as readPng hands rows to its sink; the whole image where it is interlaced.
uint64_t decodeWithSpng(const std::vector<uint8_t> &png) {
    Checksum checksum = {0, 0};
    spng_ctx *context = spng_ctx_new(0);
    // The context reads from this buffer without copying it, so png must stay unchanged until the
    // context is freed.
    spng_set_png_buffer(context, png.data(), png.size());
    spng_ihdr header = {};
    std::size_t size = 0;
    if (spng_get_ihdr(context, &header) != 0 ||
        spng_decoded_image_size(context, SPNG_FMT_RGBA8, &size) != 0) {
        std::fprintf(stderr, "libspng refused the file\n");
        std::exit(1);
    }
    checksum.width = static_cast<int32_t>(header.width);
    // Four bytes per RGBA pixel, widened before multiplying so that a large width does not
    // overflow 32 bits.
    const std::size_t rowBytes = 4 * std::size_t{header.width};
    // Interlaced rows are completed over several passes, so whole rows can be summed only once the
    // entire image is decoded.
    if (header.interlace_method != 0) {
        std::vector<uint8_t> image(size);
        spng_decode_image(context, image.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
        for (uint32_t y = 0; y < header.height; ++y) {
            addRow(&checksum, static_cast<int32_t>(y), &image[y * rowBytes]);
        }
    } else {
        std::vector<uint8_t> row(rowBytes);
        // With the progressive flag this call only prepares the decoding, hence the null buffer of
        // size 0; spng_decode_row then delivers the rows one at a time.
        spng_decode_image(context, nullptr, 0, SPNG_FMT_RGBA8,
                          SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE);
        for (uint32_t y = 0; y < header.height; ++y) {
            if (spng_decode_row(context, row.data(), rowBytes) > SPNG_EOI) {
                std::fprintf(stderr, "libspng failed on row %u\n", y);
                std::exit(1);
            }
            addRow(&checksum, static_cast<int32_t>(y), row.data());
        }
    }
    spng_ctx_free(context);
    return checksum.sum;
}

struct GreyImage {
    int32_t width;
    int32_t height;
    std::vector<uint8_t> samples;
};

// Returns true only if the file was grey to begin with and was read completely. On false, main
// leaves the three encoding columns empty.
bool readGrey(const std::vector<uint8_t> &png, GreyImage &grey) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
        return false;
    }
    // Must be taken before the next line overwrites the format with the one wanted, or every file
    // would pass as grey.
    const bool isGrey = image.format == PNG_FORMAT_GRAY;
    image.format = PNG_FORMAT_GRAY;
    grey = {static_cast<int32_t>(image.width), static_cast<int32_t>(image.height),
            std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
    // A row stride of 0 asks for rows without gaps, which is the layout fillGreyRow relies on.
    const bool read = png_image_finish_read(&image, nullptr, grey.samples.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return read && isGrey;
}

// Hands writePng one row at a time: with a width of 640, row 2 starts at sample 1280.
void fillGreyRow(const void *context, int32_t y, void *row) {
    const auto *grey = static_cast<const GreyImage *>(context);
    std::memcpy(row, &grey->samples[static_cast<std::size_t>(y) * grey->width],
                static_cast<std::size_t>(grey->width));
}

// Writes to a temporary file that disappears when closed. The position after writing is the
// encoded size. Creating and closing the file fall within the time main measures.
long encodedBytes(const GreyImage &grey, PngCompression compression, PngWorkspace *workspace) {
    std::FILE *file = std::tmpfile();
    Error error = {};
    const ImageRows rows = {grey.width, grey.height, PixelFormat::grey8, fillGreyRow, &grey};
    if (file == nullptr || !writePng(file, rows, {compression, 1}, workspace, error)) {
        std::fprintf(stderr, "writePng: %s\n", error.text);
        std::exit(1);
    }
    const long size = std::ftell(file);
    std::fclose(file);
    return size;
}

} // namespace

int main(int argc, char *argv[]) {
    int runs = 5;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--runs") == 0) {
        // Text that is not a number gives 0, which is raised to 1 so that medianSeconds has a time
        // to return.
        runs = std::max(1, std::atoi(argv[2]));
        first = 3;
    }
    std::printf("| file | libpng decode | libspng decode | ratio | fast | standard | small |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    // One workspace serves every encoding of every file and is freed after the last.
    PngWorkspace *workspace = newPngWorkspace();
    for (int a = first; a < argc; ++a) {
        const std::vector<uint8_t> png = readFile(argv[a]);
        if (png.empty()) {
            std::fprintf(stderr, "png_codec_bench: cannot read %s\n", argv[a]);
            return 1;
        }
        uint64_t sums[2] = {};
        const double libpng = medianSeconds(runs, [&] { sums[0] = decodeWithLibpng(png); });
        const double spng = medianSeconds(runs, [&] { sums[1] = decodeWithSpng(png); });
        // Different sums mean the decoders produced different pixels, so their times would not be
        // comparable and the program stops.
        if (sums[0] != sums[1]) {
            std::fprintf(stderr, "png_codec_bench: the decoders disagree on %s\n", argv[a]);
            return 1;
        }
        const char *name =
            std::strrchr(argv[a], '/') != nullptr ? std::strrchr(argv[a], '/') + 1 : argv[a];
        // The ratio is libspng's time over libpng's: 0.50 means libspng took half as long.
        std::printf("| %s | %.4f s | %.4f s | %.2f |", name, libpng, spng, spng / libpng);
        GreyImage grey = {};
        if (!readGrey(png, grey)) {
            std::printf(" | | |\n");
            continue;
        }
        for (const PngCompression compression :
             {PngCompression::fast, PngCompression::standard, PngCompression::small}) {
            long bytes = 0;
            // The small compression runs only once, so its figure is a single time and not a
            // median.
            const int encodeRuns = compression == PngCompression::small ? 1 : runs;
            const double seconds = medianSeconds(
                encodeRuns, [&] { bytes = encodedBytes(grey, compression, workspace); });
            std::printf(" %.4f s, %ld B |", seconds, bytes);
        }
        std::printf("\n");
        // Shows each file's row as soon as it is done, even when the output goes to a pipe or a
        // file.
        std::fflush(stdout);
    }
    freePngWorkspace(workspace);
    return 0;
}
