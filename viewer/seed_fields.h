// Classification of the bitmap into bright and dark pixels.
#pragma once

#include <SDL.h>

/// Seeds brightField and darkField from the top-left 256x256 pixels of a locked 32-bit
/// surface: green 128 or more is bright. Every cell of both fields is written once.
void seedFields(const SDL_Surface *converted);
