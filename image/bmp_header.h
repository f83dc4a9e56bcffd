// The checks a BMP's header must pass before SDL 1.2 is given the file: sizes that cannot be
// real or cannot be shown are refused before SDL allocates for them.
#pragma once

#include "bmp_limits.h"
#include "error_text.h"

#include <SDL.h>

#include <cstdint>

namespace sdf {

/// Reads the BMP header at the stream's position and refuses a bitmap whose declared size
/// cannot be real or cannot be shown: a file that ends inside its header, a bitmap wider than
/// kBmpWidthLimit, uncompressed pixel data beyond the end of the stream, or a compressed bitmap
/// of more than 16777216 pixels. What is not a BMP file, or declares no positive size, is left
/// for SDL to judge. Rewinds the stream to where it started.
bool checkBitmapHeader(SDL_RWops *stream, Error &error);

/// The width and height a BMP header at the stream's position declares (a negative height
/// counted as its size), the size SDL then loads it at; false when the stream holds no BMP
/// header or it declares no positive size. Rewinds the stream to where it started.
bool declaredBitmapSize(SDL_RWops *stream, int64_t &width, int64_t &height);

} // namespace sdf
