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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// How rows reach the sink: expanded to RGBA by libpng's transforms (expanded), or in the
// file's colour type at 8 bits (libpng scaling other depths, and combining interlaced passes),
// grey, grey and alpha, RGB or RGBA, widened to RGBA here where they are not RGBA already.
// libpng's widening runs a byte at a time, backwards through the row, in a pass for each step
// (grey to RGB, then the alpha); the common inputs are worth a loop of their own.
enum class RowForm { expanded, grey, greyAlpha, rgb, rgba };

// The image's layout once the header is read.
struct PngLayout {
    int32_t width;
    int32_t height;
    bool interlaced;
    RowForm form;
};

// The form of the rows for the header's colour type: the file's own without tRNS (which adds
// alpha), libpng's expansion with it and for palettes.
RowForm rowFormOf(png_structp png, png_infop info) {
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
        return RowForm::expanded;
    }
    switch (png_get_color_type(png, info)) {
    case PNG_COLOR_TYPE_GRAY:
        return RowForm::grey;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return RowForm::greyAlpha;
    case PNG_COLOR_TYPE_RGB:
        return RowForm::rgb;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return RowForm::rgba;
    default:
        return RowForm::expanded;
    }
}

// The samples of a pixel in form's rows: 4 for libpng's expansion.
png_byte channelsOf(RowForm form) {
    switch (form) {
    case RowForm::grey:
        return 1;
    case RowForm::greyAlpha:
        return 2;
    case RowForm::rgb:
        return 3;
    default:
        return 4;
    }
}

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
              png_get_interlace_type(png, info) != PNG_INTERLACE_NONE, rowFormOf(png, info)};
    return true;
}

// Sets up the rows of form: libpng's expansion to 8-bit RGBA, or the file's colour type at 8
// bits (the high byte of 16-bit samples, grey below 8 bits scaled to 0..255). Allocates
// libpng's own rows.
bool setUpRows(png_structp png, png_infop info, RowForm form) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_strip_16(png);
    if (form == RowForm::expanded) {
        png_set_expand(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    } else if (form == RowForm::grey) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_channels(png, info) != channelsOf(form) || png_get_bit_depth(png, info) != 8) {
        png_error(png, "no 8-bit RGBA expansion for this colour type");
    }
    return true;
}

// width grey samples widened to RGBA: each sample three times, and opaque alpha.
void widenGrey(const uint8_t *__restrict grey, uint8_t *__restrict rgba, std::size_t width) {
    std::size_t x = 0;
#if defined(__SSE2__)
    const __m128i opaque = _mm_set1_epi8(-1);
    for (; x + 16 <= width; x += 16) {
        const __m128i g =
            _mm_loadu_si128(static_cast<const __m128i *>(static_cast<const void *>(grey + x)));
        // gg holds each sample twice, ga each sample and the alpha: a pixel is gg's pair and
        // ga's, interleaved as 16-bit lanes.
        const __m128i ggLow = _mm_unpacklo_epi8(g, g);
        const __m128i ggHigh = _mm_unpackhi_epi8(g, g);
        const __m128i gaLow = _mm_unpacklo_epi8(g, opaque);
        const __m128i gaHigh = _mm_unpackhi_epi8(g, opaque);
        auto *out = static_cast<__m128i *>(static_cast<void *>(rgba + 4 * x));
        _mm_storeu_si128(out, _mm_unpacklo_epi16(ggLow, gaLow));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(ggLow, gaLow));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(ggHigh, gaHigh));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(ggHigh, gaHigh));
    }
#endif
    for (; x < width; ++x) {
        uint8_t *pixel = rgba + 4 * x;
        pixel[0] = grey[x];
        pixel[1] = grey[x];
        pixel[2] = grey[x];
        pixel[3] = 0xFF;
    }
}

// width pixels of grey and alpha widened to RGBA: the grey sample three times, then the alpha.
void widenGreyAlpha(const uint8_t *__restrict greyAlpha, uint8_t *__restrict rgba,
                    std::size_t width) {
    std::size_t x = 0;
#if defined(__SSE2__)
    const __m128i greyMask = _mm_set1_epi16(0xFF);
    for (; x + 8 <= width; x += 8) {
        // Eight pixels as 16-bit lanes, grey low and alpha high; gg is the grey twice.
        const __m128i ga = _mm_loadu_si128(
            static_cast<const __m128i *>(static_cast<const void *>(greyAlpha + 2 * x)));
        const __m128i grey = _mm_and_si128(ga, greyMask);
        const __m128i gg = _mm_or_si128(grey, _mm_slli_epi16(grey, 8));
        auto *out = static_cast<__m128i *>(static_cast<void *>(rgba + 4 * x));
        _mm_storeu_si128(out, _mm_unpacklo_epi16(gg, ga));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(gg, ga));
    }
#endif
    for (; x < width; ++x) {
        uint8_t *pixel = rgba + 4 * x;
        pixel[0] = greyAlpha[2 * x];
        pixel[1] = greyAlpha[2 * x];
        pixel[2] = greyAlpha[2 * x];
        pixel[3] = greyAlpha[2 * x + 1];
    }
}

// width pixels of RGB widened to RGBA with opaque alpha: each pixel's three bytes and the next
// one loaded as a word, the fourth replaced, so that every pixel but the last is one load and
// one store.
void widenRgb(const uint8_t *__restrict rgb, uint8_t *__restrict rgba, std::size_t width) {
    std::size_t x = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (; x + 1 < width; ++x) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, rgb + 3 * x, sizeof pixel);
        pixel |= 0xFF000000U;
        std::memcpy(rgba + 4 * x, &pixel, sizeof pixel);
    }
#endif
    for (; x < width; ++x) {
        uint8_t *pixel = rgba + 4 * x;
        pixel[0] = rgb[3 * x];
        pixel[1] = rgb[3 * x + 1];
        pixel[2] = rgb[3 * x + 2];
        pixel[3] = 0xFF;
    }
}

// Hands row y, in the layout's form, to the sink: grey rows to its greyRow where it has one,
// the others widened into rgba (which the row is already in RGBA) and to its row.
void handRow(const PngLayout &layout, int32_t y, const uint8_t *row, uint8_t *rgba, RowSink sink) {
    const auto width = static_cast<std::size_t>(layout.width);
    if (layout.form == RowForm::grey && sink.greyRow != nullptr) {
        sink.greyRow(sink.context, y, row);
        return;
    }
    if (layout.form == RowForm::grey) {
        widenGrey(row, rgba, width);
    } else if (layout.form == RowForm::greyAlpha) {
        widenGreyAlpha(row, rgba, width);
    } else if (layout.form == RowForm::rgb) {
        widenRgb(row, rgba, width);
    }
    sink.row(sink.context, y, channelsOf(layout.form) == 4 ? row : rgba);
}

// The rows of one non-interlaced image: stored, as libpng hands them over, and widened to
// RGBA when the form is not RGBA already.
struct RowBuffers {
    png_bytep stored;
    uint8_t *rgba;
};

// Decodes one row at a time and hands each to the sink as it arrives.
bool readRowByRow(png_structp png, const PngLayout &layout, RowBuffers rows, RowSink sink) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    for (int32_t y = 0; y < layout.height; ++y) {
        png_read_row(png, rows.stored, nullptr);
        handRow(layout, y, rows.stored, rows.rgba, sink);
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

bool decodeRows(png_structp png, const PngLayout &layout, RowSink sink, Error &error) {
    const auto width = static_cast<std::size_t>(layout.width);
    const std::size_t rgbaBytes = 4 * width;
    const png_byte channels = channelsOf(layout.form);
    // Rows of four samples are read straight into the row handed to the sink.
    const std::size_t storedBytes = channels == 4 ? 0 : channels * width;
    const std::unique_ptr<png_byte[]> rgba(new (std::nothrow) png_byte[rgbaBytes]);
    const std::unique_ptr<png_byte[]> stored(
        storedBytes != 0 ? new (std::nothrow) png_byte[storedBytes] : nullptr);
    if (!rgba || (storedBytes != 0 && !stored)) {
        return fail(error, "not enough memory for a row of %zu bytes", rgbaBytes + storedBytes);
    }
    const RowBuffers rows = {storedBytes != 0 ? stored.get() : rgba.get(), rgba.get()};
    return readRowByRow(png, layout, rows, sink);
}

// The whole image in its form (a byte a pixel for grey), then its rows one by one, widened to
// RGBA in a row of their own where the form is not RGBA.
bool decodeInterlaced(png_structp png, const PngLayout &layout, RowSink sink, Error &error) {
    const auto width = static_cast<std::size_t>(layout.width);
    const std::size_t rowBytes = channelsOf(layout.form) * width;
    const auto height = static_cast<std::size_t>(layout.height);
    const std::unique_ptr<png_byte[]> image(new (std::nothrow) png_byte[rowBytes * height]);
    const std::unique_ptr<png_bytep[]> rows(new (std::nothrow) png_bytep[height]);
    const std::unique_ptr<png_byte[]> rgba(new (std::nothrow) png_byte[4 * width]);
    if (!image || !rows || !rgba) {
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
        handRow(layout, y, rows[static_cast<std::size_t>(y)], rgba.get(), sink);
    }
    return true;
}

bool decode(png_structp png, png_infop info, RowSink sink, Error &error) {
    PngLayout layout = {};
    if (!readHeader(png, info, layout) ||
        !sink.begin(sink.context, layout.width, layout.height, error) ||
        !setUpRows(png, info, layout.form)) {
        return false;
    }
    return layout.interlaced ? decodeInterlaced(png, layout, sink, error)
                             : decodeRows(png, layout, sink, error);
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
