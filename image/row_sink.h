// What a reader hands a decoded image to: its size once, then its rows from the top.
#pragma once

#include "error_text.h"

#include <cstdint>

namespace sdf {

/// The receiver of one image. begin comes first with the image's size and may refuse it (too
/// large, no memory) before anything else is decoded; then row comes once for every row y from
/// 0 to height - 1, in order, with width pixels of 8-bit RGBA. context is the receiver's own.
/// greyRow, where the receiver has one, takes the place of row for a whole image that is opaque
/// grey as read (each pixel's red, green and blue one sample, its alpha 255): its rows come as
/// width 8-bit samples, so that neither side reads or writes four bytes a pixel. Null: every
/// image comes to row.
struct RowSink {
    bool (*begin)(void *context, int32_t width, int32_t height, Error &error);
    void (*row)(void *context, int32_t y, const uint8_t *rgba);
    void *context;
    void (*greyRow)(void *context, int32_t y, const uint8_t *grey);
};

} // namespace sdf
