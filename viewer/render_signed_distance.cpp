/*
 * Turns the two propagated fields into pixels: each cell's offsets to the nearest dark and bright
 * seed become truncated lengths, which signedDistanceGrey combines into one grey.
 */
#include "render_signed_distance.h"

#include "surface_pixels.h"

namespace sdf {

void renderSignedDistance(SDL_Surface *window, const VectorField &brightField,
                          const VectorField &darkField) {
    SDL_LockSurface(window);
    for (int32_t y = 0; y < kFieldSize; ++y) {
        Uint32 *row = surfaceRow(window, y);
        for (int32_t x = 0; x < kFieldSize; ++x) {
            const int32_t dark = truncatedDistance(squaredLength(cellAt(darkField, x, y)));
            const int32_t bright = truncatedDistance(squaredLength(cellAt(brightField, x, y)));
            const Uint8 grey = signedDistanceGrey(dark, bright, kViewerGreyScale);
            row[x] = SDL_MapRGB(window->format, grey, grey, grey);
        }
    }
    // The lock covers the direct pixel writes and must be released before SDL_Flip presents the
    // surface.
    SDL_UnlockSurface(window);
    SDL_Flip(window);
}

} // namespace sdf
