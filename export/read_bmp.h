// Decoding a BMP through the viewer's own loader into the exporter's fields.
#pragma once

#include "export_fields.h"
#include "export_options.h"
#include "load_bitmap.h"

#include <SDL.h>

/// Loads the bitmap from stream (closed in every case) with the viewer's header check and
/// loader, which refuse what the viewer refuses in its words; only with corner is 256x256 the
/// minimum. Converts it to 8-8-8-8 RGBA without video: the same green as the viewer's window
/// format gives, alpha from the bitmap only where it has an alpha mask, else 255. Then
/// allocates the fields and seeds them by rule. error says why, as for the viewer: one line
/// without the file name.
bool readBmp(SDL_RWops *stream, PixelRule rule, bool corner, ExportFields &fields,
             BitmapError &error);
