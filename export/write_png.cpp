// libpng reports errors by longjmp: the function that calls into it after setjmp holds only
// trivially destructible locals, and its row buffers are owned by its callers.
#include "write_png.h"

#include "error_map.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Handed to libpng twice, as the error pointer and as the output pointer, so that each callback
// can find it. It has to live until the write struct is destroyed.
struct WriteState {
    std::FILE *file;
    WriteError *error;
};

// The text is copied out before the jump, which lands in writeRows' setjmp and does not come back
// here; libpng requires that an error handler not return.
void recordError(png_structp png, png_const_charp message) {
    auto *state = static_cast<WriteState *>(png_get_error_ptr(png));
    std::snprintf(state->error->text, sizeof state->error->text, "%s", message);
    png_longjmp(png, 1);
}

// A null handler would leave libpng's default in place, which prints warnings on standard error.
void ignoreWarning(png_structp /*png*/, png_const_charp /*message*/) {}

void writeBytes(png_structp png, png_bytep bytes, png_size_t length) {
    auto *state = static_cast<WriteState *>(png_get_io_ptr(png));
    if (std::fwrite(bytes, 1, length, state->file) != length) {
        // png_error does not return: it passes the system's text to recordError, which ends the
        // image.
        png_error(png, std::strerror(errno));
    }
}

void flushBytes(png_structp png) {
    auto *state = static_cast<WriteState *>(png_get_io_ptr(png));
    if (std::fflush(state->file) != 0) {
        png_error(png, std::strerror(errno));
    }
}

// What one image writes: its size and colour type, and how its row y is filled.
struct PngRows {
    int32_t width;
    int32_t height;
    int colourType;
    // Must fill the whole row: width times the bytes per pixel of colourType.
    void (*fill)(const void *context, int32_t y, png_bytep row);
    // Passed to fill unchanged; borrowed, so it must outlive the writing.
    const void *context;
};

bool writeRows(png_structp png, png_infop info, const PngRows &rows, png_bytep row) {
    // The first return is 0. A libpng error returns here a second time with 1, when recordError
    // has already stored the reason. Cleanup is left to writePng, which destroys the structs on
    // either outcome.
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(rows.width),
                 static_cast<png_uint_32>(rows.height), 8, rows.colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < rows.height; ++y) {
        // One buffer serves every row, since png_write_row is done with it when it returns.
        rows.fill(rows.context, y, row);
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return true;
}

bool noRowMemory(WriteError &error) {
    std::snprintf(error.text, sizeof error.text, "not enough memory for a row");
    return false;
}

// bytesPerPixel has to agree with rows.colourType: 1 for grey, 3 for RGB, so an RGB image 100
// pixels wide needs a row of 300 bytes. The row is owned here, outside the function that setjmp
// returns into, so a jump cannot skip its release.
bool writePng(std::FILE *file, const PngRows &rows, std::size_t bytesPerPixel, WriteError &error) {
    const std::unique_ptr<png_byte[]> row(
        new (std::nothrow) png_byte[bytesPerPixel * static_cast<std::size_t>(rows.width)]);
    if (!row) {
        return noRowMemory(error);
    }
    WriteState state = {file, &error};
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, recordError, ignoreWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        // Also reached when png itself is null, which libpng's destroy function accepts.
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(error.text, sizeof error.text, "libpng could not start");
        return false;
    }
    png_set_write_fn(png, &state, writeBytes, flushBytes);
    const bool written = writeRows(png, info, rows, row.get());
    png_destroy_write_struct(&png, &info);
    return written;
}

// Borrows locals of writeGreyPng, which stay alive until writePng returns.
struct GreyContext {
    const DistanceSource *source;
    const SquaredRows *squared;
    int32_t scale;
};

void fillGreyRow(const void *context, int32_t y, png_bytep row) {
    const auto &c = *static_cast<const GreyContext *>(context);
    const int32_t width = c.source->fields->width;
    // The squared rows are scratch space, overwritten for each y. An image of one class leaves
    // them unset, because greyRow then fills the row with white or black without reading them.
    if (c.source->classes == ImageClasses::both) {
        squaredDistanceRow(*c.source, y, c.squared->dark.get(), c.squared->bright.get());
    }
    greyRow(c.source->classes, width, c.squared->dark.get(), c.squared->bright.get(), c.scale, row);
}

// Keeps the two sides of the comparison apart: the propagated distances are expanded into squared,
// while the exact planes go to errorMapRow as they are.
struct ErrorMapContext {
    const DistanceSource *propagated;
    const ExactPlanes *exact;
    const SquaredRows *squared;
    int32_t scale;
};

void fillErrorMapRow(const void *context, int32_t y, png_bytep row) {
    const auto &c = *static_cast<const ErrorMapContext *>(context);
    if (c.propagated->classes == ImageClasses::both) {
        squaredDistanceRow(*c.propagated, y, c.squared->dark.get(), c.squared->bright.get());
    }
    errorMapRow(*c.exact, c.propagated->classes, c.propagated->fields->width, y, *c.squared,
                c.scale, row);
}

} // namespace

bool writeGreyPng(std::FILE *file, const DistanceSource &source, int32_t scale, WriteError &error) {
    SquaredRows squared = {};
    if (!allocateSquaredRows(source.fields->width, squared)) {
        return noRowMemory(error);
    }
    const GreyContext context = {&source, &squared, scale};
    const PngRows rows = {source.fields->width, source.fields->height, PNG_COLOR_TYPE_GRAY,
                          fillGreyRow, &context};
    return writePng(file, rows, 1, error);
}

bool writeErrorMapPng(std::FILE *file, const ExportFields &fields, const ExactPlanes &exact,
                      ImageClasses classes, int32_t scale, WriteError &error) {
    SquaredRows squared = {};
    if (!allocateSquaredRows(fields.width, squared)) {
        return noRowMemory(error);
    }
    // The null exact makes squaredDistanceRow take the propagated vectors; with the planes set
    // there, the map would compare them with themselves.
    const DistanceSource propagated = {&fields, nullptr, classes};
    const ErrorMapContext context = {&propagated, &exact, &squared, scale};
    const PngRows rows = {fields.width, fields.height, PNG_COLOR_TYPE_RGB, fillErrorMapRow,
                          &context};
    return writePng(file, rows, 3, error);
}
