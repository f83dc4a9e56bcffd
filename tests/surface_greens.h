// The green of a converted surface's pixels, read as the viewer reads them.
#pragma once

#include "surface_pixels.h"

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace sdf {

/// The green that SDL_GetRGB reports for each pixel of the top-left width x height, row by row.
inline std::vector<uint8_t> surfaceGreens(SDL_Surface *surface, int width, int height) {
    std::vector<uint8_t> greens;
    SDL_LockSurface(surface);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Uint8 r = 0;
            Uint8 g = 0;
            Uint8 b = 0;
            SDL_GetRGB(surfaceRow(surface, y)[x], surface->format, &r, &g, &b);
            greens.push_back(g);
        }
    }
    SDL_UnlockSurface(surface);
    return greens;
}

} // namespace sdf
