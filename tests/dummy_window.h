// The viewer's window surface on SDL's dummy video driver, for in-process tests.
#pragma once

#include "vector_field.h"

#include <SDL.h>

#include <cstdlib>

namespace sdf {

/// The 256x256 32-bit window, set up once per process: a second video mode would replace the
/// surface that earlier callers still hold. Null when SDL's video cannot start.
inline SDL_Surface *dummyWindow() {
    static SDL_Surface *window = [] {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (SDL_Init(SDL_INIT_VIDEO) == -1) {
            return static_cast<SDL_Surface *>(nullptr);
        }
        return SDL_SetVideoMode(kFieldSize, kFieldSize, 32, SDL_SWSURFACE);
    }();
    return window;
}

} // namespace sdf
