// libpng reports errors by longjmp. The functions that call into it after setjmp hold only
// trivially destructible locals, and every buffer they use is owned by a caller above the
// setjmp, so that a jump skips no destructor.
#include "read_png.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>

namespace sdf {

namespace {

constexpr std::size_t kSignatureSize = 8;
constexpr png_alloc_size_t kChunkMemoryLimit = 8U << 20U;
// The largest side a PNG may declare; the sink, not libpng, decides what it accepts.
constexpr png_uint_32 kPngSideLimit = 0x7FFFFFFFU;

struct ReadState {
    PngSource source;
    std::size_t position; // within source.head
    Error *error;
};

void recordError(png_structp png, png_const_charp message) {
    auto *state = static_cast<ReadState *>(png_get_error_ptr(png));
    fail(*state->error, "PNG: %s", message);
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp /*png*/, png_const_charp /*message*/) {}

void readBytes(png_structp png, png_bytep into, png_size_t length) {
    auto *state = static_cast<ReadState *>(png_get_io_ptr(png));
    const std::size_t fromHead = std::min(length, state->source.headSize - state->position);
    std::memcpy(into, state->source.head + state->position, fromHead);
    state->position += fromHead;
    std::size_t got = fromHead;
    if (got < length && state->source.rest != nullptr) {
        got += std::fread(into + got, 1, length - got, state->source.rest);
        if (got < length && std::ferror(state->source.rest) != 0) {
            png_error(png, std::strerror(errno));
        }
    }
    if (got < length) {
        png_error(png, "the file ends before the image does");
    }
}

// The image's layout once the header is read.
struct PngLayout {
    int32_t width;
    int32_t height;
    bool interlaced;
};

// Reads the chunks up to the image data and the header's size; false when libpng refused.
bool readHeader(png_structp png, png_infop info, PngLayout &layout) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_user_limits(png, kPngSideLimit, kPngSideLimit);
    png_set_chunk_malloc_max(png, kChunkMemoryLimit);
    // Only IHDR, PLTE, tRNS, IDAT and IEND matter for the expansion to RGBA; every other chunk
    // is skipped without being kept, however long it claims to be, so that text, profiles and
    // suggested palettes cost no memory and no decompression.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);
    layout = {static_cast<int32_t>(png_get_image_width(png, info)),
              static_cast<int32_t>(png_get_image_height(png, info)),
              png_get_interlace_type(png, info) != PNG_INTERLACE_NONE};
    return true;
}

// Sets up the expansion to 8-bit RGBA, which allocates libpng's own rows.
bool expandToRgba(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_channels(png, info) != 4 || png_get_bit_depth(png, info) != 8) {
        png_error(png, "no 8-bit RGBA expansion for this colour type");
    }
    return true;
}

// Decodes one row at a time into row and hands each to the sink as it arrives.
bool readRowByRow(png_structp png, png_bytep row, int32_t height, RowSink sink) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    for (int32_t y = 0; y < height; ++y) {
        png_read_row(png, row, nullptr);
        sink.row(sink.context, y, row);
    }
    png_read_end(png, nullptr);
    return true;
}

// Interlaced rows are complete only after the last pass, so the whole image is decoded first.
bool readWholeImage(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

bool decode(png_structp png, png_infop info, RowSink sink, Error &error) {
    PngLayout layout = {};
    if (!readHeader(png, info, layout) ||
        !sink.begin(sink.context, layout.width, layout.height, error) || !expandToRgba(png, info)) {
        return false;
    }
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(layout.width);
    if (!layout.interlaced) {
        const std::unique_ptr<png_byte[]> row(new (std::nothrow) png_byte[rowBytes]);
        if (!row) {
            return fail(error, "not enough memory for a row of %zu bytes", rowBytes);
        }
        return readRowByRow(png, row.get(), layout.height, sink);
    }
    const auto height = static_cast<std::size_t>(layout.height);
    const std::unique_ptr<png_byte[]> image(new (std::nothrow) png_byte[rowBytes * height]);
    const std::unique_ptr<png_bytep[]> rows(new (std::nothrow) png_bytep[height]);
    if (!image || !rows) {
        return fail(error, "not enough memory for the interlaced image of %zu bytes",
                    rowBytes * height);
    }
    for (std::size_t y = 0; y < height; ++y) {
        rows[y] = &image[y * rowBytes];
    }
    if (!readWholeImage(png, rows.get())) {
        return false;
    }
    for (int32_t y = 0; y < layout.height; ++y) {
        sink.row(sink.context, y, rows[static_cast<std::size_t>(y)]);
    }
    return true;
}

} // namespace

bool hasPngSignature(const uint8_t *bytes, std::size_t size) {
    return size >= kSignatureSize && png_sig_cmp(bytes, 0, kSignatureSize) == 0;
}

bool readPng(PngSource source, RowSink sink, Error &error) {
    ReadState state = {source, 0, &error};
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, recordError, ignoreWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return fail(error, "libpng could not start");
    }
    png_set_read_fn(png, &state, readBytes);
#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
    // A mutated chunk almost never keeps a valid CRC or Adler-32; the fuzz build decodes it
    // anyway, so that mutated pixels and sizes reach the checks and the fields after decoding.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    const bool decoded = decode(png, info, sink, error);
    png_destroy_read_struct(&png, &info, nullptr);
    return decoded;
}

} // namespace sdf
