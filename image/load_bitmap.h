// Loading a BMP into a surface of a 32-bit pixel format with SDL 1.2, refusing what cannot
// work: the one BMP load for any program, whether it reads a fixed name or any input.
#pragma once

#include "error_text.h"

#include <SDL.h>

namespace sdf {

/// The bitmap as SDL loaded it and its copy in the requested pixel format.
struct LoadedBitmap {
    SDL_Surface *loaded;
    SDL_Surface *converted;
};

/// Checks the header (checkBitmapHeader), loads the bitmap with SDL_LoadBMP_RW (which closes
/// the stream), refuses one narrower or lower than minimumSide, and converts it to format. On
/// success both surfaces are the caller's; on refusal nothing is kept and error holds the
/// reason (SDL's text where SDL failed). A null stream, as SDL_RWFromFile gives for a file it
/// cannot open, is refused.
bool loadBitmapAtLeast(SDL_RWops *stream, SDL_PixelFormat *format, int minimumSide,
                       LoadedBitmap &bitmap, Error &error);

} // namespace sdf
