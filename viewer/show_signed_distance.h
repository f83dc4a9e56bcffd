// From the converted bitmap to the image in the window: the middle of the viewer's run.
#pragma once

#include "vector_field.h"

#include <SDL.h>

namespace sdf {

/// Seeds the viewer's two fields from the converted bitmap (locked meanwhile), propagates
/// darkField and then brightField, and draws and presents the image in the window surface.
void showSignedDistance(SDL_Surface *converted, SDL_Surface *window, VectorField &brightField,
                        VectorField &darkField);

} // namespace sdf
