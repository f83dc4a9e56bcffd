// Direct access to the 32-bit pixels of a locked SDL surface.
#pragma once

#include <SDL.h>

#include <cstddef>

namespace sdf {

/// The first pixel of row y; rows are pitch bytes apart, which may exceed 4 x the width.
inline Uint32 *surfaceRow(const SDL_Surface *surface, int y) {
    return reinterpret_cast<Uint32 *>(static_cast<Uint8 *>(surface->pixels) +
                                      static_cast<std::ptrdiff_t>(y) * surface->pitch);
}

} // namespace sdf
