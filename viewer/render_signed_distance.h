// The grey signed-distance image of the two propagated fields.
#pragma once

#include "signed_distance_grey.h"
#include "vector_field.h"

#include <SDL.h>

namespace sdf {

/// Draws the image of the viewer's two propagated fields (brightField and darkField) into the
/// 256x256 32-bit window surface, one pixel per cell at kViewerGreyScale, and presents it with
/// SDL_Flip.
void renderSignedDistance(SDL_Surface *window, const VectorField &brightField,
                          const VectorField &darkField);

} // namespace sdf
