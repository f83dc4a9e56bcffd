// Decoding a BMP into 8-bit RGBA rows through the viewer's loader, with SDL 1.2 and no video.
#pragma once

#include "error_text.h"
#include "row_sink.h"

#include <SDL.h>

namespace sdf {

/// Loads the bitmap from stream (closed in every case) with the viewer's header check and
/// loader (loadBitmapAtLeast), which refuse what the viewer refuses in its words, converts it
/// to 8-8-8-8 RGBA without video (the same green as the viewer's window format gives, alpha
/// from the bitmap only where it has an alpha mask, else 255) and hands it to sink.
bool readBmp(SDL_RWops *stream, RowSink sink, Error &error);

} // namespace sdf
