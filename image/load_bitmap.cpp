/*
 * Takes a BMP stream through the header check, SDL's decoding, the minimum size and the
 * conversion, in that order; a failure at any step releases what the earlier ones obtained.
 */
#include "load_bitmap.h"

#include "bmp_header.h"

namespace sdf {

bool loadBitmapAtLeast(SDL_RWops *stream, SDL_PixelFormat *format, int minimumSide,
                       LoadedBitmap &bitmap, Error &error) {
    // Cleared first, so that after any refusal the caller finds null surfaces.
    bitmap = {nullptr, nullptr};
    if (stream == nullptr) {
        return fail(error, "%s", SDL_GetError());
    }
    if (!checkBitmapHeader(stream, error)) {
        SDL_RWclose(stream);
        return false;
    }
    // The 1 makes SDL close the stream even when loading fails, so no path below may close it
    // again.
    SDL_Surface *loaded = SDL_LoadBMP_RW(stream, 1);
    if (loaded == nullptr) {
        return fail(error, "%s", SDL_GetError());
    }
    if (loaded->w < minimumSide || loaded->h < minimumSide) {
        // The text needs the size, so the surface goes only after it.
        fail(error, "%dx%d pixels, needs at least %dx%d", loaded->w, loaded->h, minimumSide,
             minimumSide);
        SDL_FreeSurface(loaded);
        return false;
    }
    SDL_Surface *converted = SDL_ConvertSurface(loaded, format, 0);
    if (converted == nullptr) {
        fail(error, "%s", SDL_GetError());
        SDL_FreeSurface(loaded);
        return false;
    }
    bitmap = {loaded, converted};
    return true;
}

} // namespace sdf
