// PNGs read back with libpng's simplified reader, which shares nothing with the exporter's own
// decoding.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sdf {

/// A PNG as read back: whether it was read and stored in the asked format, and its samples.
struct ReadBackPng {
    bool read;
    int32_t width;
    int32_t height;
    std::vector<uint8_t> samples;
};

/// Reads a PNG with libpng's simplified reader, which shares nothing with the exporter's
/// decoding, into format (PNG_FORMAT_GRAY, PNG_FORMAT_RGB); read only when the file is stored
/// in that format too.
inline ReadBackPng readPngAs(const std::string &path, png_uint_32 format) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    ReadBackPng result = {false, 0, 0, {}};
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return result;
    }
    const bool stored = image.format == format;
    image.format = format;
    result.samples.resize(PNG_IMAGE_SIZE(image));
    result.read =
        png_image_finish_read(&image, nullptr, result.samples.data(), 0, nullptr) != 0 && stored;
    result.width = static_cast<int32_t>(image.width);
    result.height = static_cast<int32_t>(image.height);
    png_image_free(&image);
    return result;
}

/// An 8-bit grey PNG as read back.
inline ReadBackPng readGreyPng(const std::string &path) {
    return readPngAs(path, PNG_FORMAT_GRAY);
}

} // namespace sdf
