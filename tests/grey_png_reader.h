// An 8-bit grey PNG read with libpng's simplified reader, which shares nothing with the
// exporter's own decoding.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

struct GreyPng {
    bool read; // false unless the file is a PNG whose own format is 8-bit grey
    int32_t width;
    int32_t height;
    std::vector<uint8_t> grey;
};

/// The grey levels of the PNG at path, row by row.
inline GreyPng readGreyPng(const std::string &path) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    GreyPng result = {false, 0, 0, {}};
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return result;
    }
    const bool grey = image.format == PNG_FORMAT_GRAY;
    image.format = PNG_FORMAT_GRAY;
    result.grey.resize(PNG_IMAGE_SIZE(image));
    result.read =
        png_image_finish_read(&image, nullptr, result.grey.data(), 0, nullptr) != 0 && grey;
    result.width = static_cast<int32_t>(image.width);
    result.height = static_cast<int32_t>(image.height);
    png_image_free(&image);
    return result;
}
