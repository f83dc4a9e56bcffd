// libpng reports errors by longjmp: the function that calls into it after setjmp holds only
// trivially destructible locals, and its row buffer is owned by its caller.
#include "write_png.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>

namespace {

struct WriteState {
    std::FILE *file;
    Error *error;
};

void recordError(png_structp png, png_const_charp message) {
    auto *state = static_cast<WriteState *>(png_get_error_ptr(png));
    fail(*state->error, "%s", message);
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp /*png*/, png_const_charp /*message*/) {}

void writeBytes(png_structp png, png_bytep bytes, png_size_t length) {
    auto *state = static_cast<WriteState *>(png_get_io_ptr(png));
    if (std::fwrite(bytes, 1, length, state->file) != length) {
        png_error(png, std::strerror(errno));
    }
}

void flushBytes(png_structp png) {
    auto *state = static_cast<WriteState *>(png_get_io_ptr(png));
    if (std::fflush(state->file) != 0) {
        png_error(png, std::strerror(errno));
    }
}

bool writeRows(png_structp png, png_infop info, const ImageRows &rows, png_bytep row) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    const int colourType =
        rows.format == PixelFormat::rgb8 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
    png_set_IHDR(png, info, static_cast<png_uint_32>(rows.width),
                 static_cast<png_uint_32>(rows.height), 8, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < rows.height; ++y) {
        rows.fill(rows.context, y, row);
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return true;
}

} // namespace

bool writePng(std::FILE *file, const ImageRows &rows, Error &error) {
    if (rows.format != PixelFormat::grey8 && rows.format != PixelFormat::rgb8) {
        return fail(error, "a PNG holds 8-bit grey or RGB rows only");
    }
    const std::size_t rowBytes =
        (rows.format == PixelFormat::rgb8 ? 3 : 1) * static_cast<std::size_t>(rows.width);
    const std::unique_ptr<png_byte[]> row(new (std::nothrow) png_byte[rowBytes]);
    if (!row) {
        return fail(error, "not enough memory for a row of %zu bytes", rowBytes);
    }
    WriteState state = {file, &error};
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, recordError, ignoreWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return fail(error, "libpng could not start");
    }
    png_set_write_fn(png, &state, writeBytes, flushBytes);
    const bool written = writeRows(png, info, rows, row.get());
    png_destroy_write_struct(&png, &info);
    return written;
}
