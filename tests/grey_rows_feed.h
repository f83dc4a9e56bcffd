// Feeding a begun sink the rows of an opaque grey image, either as grey samples (the sink's
// greyRow) or as the RGBA pixels they stand for, so that a test can hold the two forms against
// each other.
#pragma once

#include "row_sink.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sdf {

inline void feedGreyRows(const RowSink &sink, const std::vector<uint8_t> &grey, int32_t width,
                         int32_t height, bool asGrey) {
    std::vector<uint8_t> rgba(4 * static_cast<std::size_t>(width));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *row = &grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)];
        if (asGrey) {
            sink.greyRow(sink.context, y, row);
            continue;
        }
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
            rgba[4 * x] = row[x];
            rgba[4 * x + 1] = row[x];
            rgba[4 * x + 2] = row[x];
            rgba[4 * x + 3] = 255;
        }
        sink.row(sink.context, y, rgba.data());
    }
}

} // namespace sdf
