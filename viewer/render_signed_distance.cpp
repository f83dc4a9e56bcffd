#include "render_signed_distance.h"

#include "surface_pixels.h"
#include "viewer_fields.h"

#include <cmath>

int32_t truncatedDistance(int32_t squaredLength) {
    return static_cast<int32_t>(std::sqrt(static_cast<double>(squaredLength)));
}

Uint8 signedDistanceGrey(int32_t darkDistance, int32_t brightDistance) {
    int32_t grey = 3 * (darkDistance - brightDistance) + 128;
    if (grey < 0) {
        grey = 0;
    } else if (grey > 255) {
        grey = 255;
    }
    return static_cast<Uint8>(grey);
}

void renderSignedDistance(SDL_Surface *window) {
    SDL_LockSurface(window);
    for (int32_t y = 0; y < kFieldSize; ++y) {
        Uint32 *row = surfaceRow(window, y);
        for (int32_t x = 0; x < kFieldSize; ++x) {
            const int32_t dark = truncatedDistance(squaredLength(cellAt(darkField, x, y)));
            const int32_t bright = truncatedDistance(squaredLength(cellAt(brightField, x, y)));
            const Uint8 grey = signedDistanceGrey(dark, bright);
            row[x] = SDL_MapRGB(window->format, grey, grey, grey);
        }
    }
    SDL_UnlockSurface(window);
    SDL_Flip(window);
}
