// Loading a bitmap ("test.bmp" for the viewer) into a surface of a 32-bit pixel format,
// refusing what cannot work.
#pragma once

#include <SDL.h>

/// Why a bitmap was refused: one line of text without the file name.
struct BitmapError {
    char text[256];
};

/// Reads the BMP header at the stream's position and refuses a bitmap whose declared size
/// cannot be real or cannot be shown: a file that ends inside its header, a bitmap wider than
/// 16383, uncompressed pixel data beyond the end of the stream, or a compressed bitmap of more
/// than 16777216 pixels. What is not a BMP file, or declares no positive size, is left for SDL
/// to judge. Rewinds the stream to where it started.
bool checkBitmapHeader(SDL_RWops *stream, BitmapError &error);

/// The bitmap as SDL loaded it and its copy in the window's pixel format.
struct LoadedBitmap {
    SDL_Surface *loaded;
    SDL_Surface *converted;
};

/// Checks the header, loads the bitmap with SDL_LoadBMP_RW (which closes the stream), refuses
/// one narrower or lower than minimumSide, and converts it to format. On success both surfaces
/// are the caller's; on refusal nothing is kept and error holds the reason (SDL's text where SDL
/// failed). A null stream, as SDL_RWFromFile gives for a file it cannot open, is refused.
bool loadBitmapAtLeast(SDL_RWops *stream, SDL_PixelFormat *format, int minimumSide,
                       LoadedBitmap &bitmap, BitmapError &error);

/// The viewer's load: loadBitmapAtLeast with the field's side, 256.
bool loadConvertedBitmap(SDL_RWops *stream, SDL_PixelFormat *format, LoadedBitmap &bitmap,
                         BitmapError &error);
