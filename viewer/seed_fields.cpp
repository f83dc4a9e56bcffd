/*
 * Splits the pixels by their green value so that each cell is a seed in one field and far in the
 * other.
 */
#include "seed_fields.h"

#include "surface_pixels.h"

namespace sdf {

void seedFields(const SDL_Surface *converted, VectorField &brightField, VectorField &darkField) {
    for (int32_t y = 0; y < kFieldSize; ++y) {
        const Uint32 *row = surfaceRow(converted, y);
        for (int32_t x = 0; x < kFieldSize; ++x) {
            Uint8 red = 0;
            Uint8 green = 0;
            Uint8 blue = 0;
            SDL_GetRGB(row[x], converted->format, &red, &green, &blue);
            // Green 127 seeds darkField, 128 brightField; an image without bright pixels leaves
            // brightField with no seed.
            const bool bright = green >= 128;
            setCell(brightField, x, y, bright ? kSeedVector : kFarVector);
            setCell(darkField, x, y, bright ? kFarVector : kSeedVector);
        }
    }
}

} // namespace sdf
