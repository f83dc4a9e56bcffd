// The grey signed-distance image of the two propagated fields.
#pragma once

#include <SDL.h>

#include <cstdint>

/// Distance of a vector: the truncated double-precision square root of its squared length.
int32_t truncatedDistance(int32_t squaredLength);

/// 3 x (darkDistance - brightDistance) + 128, limited to 0..255.
Uint8 signedDistanceGrey(int32_t darkDistance, int32_t brightDistance);

/// Draws the image of brightField and darkField into the 256x256 32-bit window surface,
/// one pixel per cell, and presents it with SDL_Flip.
void renderSignedDistance(SDL_Surface *window);
