// Classification of the bitmap into bright and dark pixels.
#pragma once

#include "vector_field.h"

#include <SDL.h>

namespace sdf {

/// Seeds the viewer's two fields (brightField and darkField) from the top-left 256x256 pixels
/// of a locked 32-bit surface: green 128 or more is bright. Every cell of both is written once.
void seedFields(const SDL_Surface *converted, VectorField &brightField, VectorField &darkField);

} // namespace sdf
