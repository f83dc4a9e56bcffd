// What a writer takes: an image produced one row at a time.
#pragma once

#include <cstdint>

namespace sdf {

/// The samples of one pixel of a produced row.
enum class PixelFormat {
    grey8,  // one byte
    rgb8,   // three bytes, red first
    float32 // one float
};

/// An image of width x height pixels whose row y (0 is the top) fill writes into row, a buffer
/// of width pixels of the format. fill may be called for the rows in any order, and only reads
/// context, so that rows can be made on several threads at once.
struct ImageRows {
    int32_t width;
    int32_t height;
    PixelFormat format;
    void (*fill)(const void *context, int32_t y, void *row);
    const void *context;
};

} // namespace sdf
