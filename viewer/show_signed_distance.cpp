/*
 * Chains the stages on the caller's two fields: seeding overwrites every cell, propagation then
 * works in place, and drawing reads both results, so the order is fixed.
 */
#include "show_signed_distance.h"

#include "propagate_seeds.h"
#include "render_signed_distance.h"
#include "seed_fields.h"

namespace sdf {

void showSignedDistance(SDL_Surface *converted, SDL_Surface *window, VectorField &brightField,
                        VectorField &darkField) {
    SDL_LockSurface(converted);
    seedFields(converted, brightField, darkField);
    SDL_UnlockSurface(converted);

    propagateSeeds(darkField);
    propagateSeeds(brightField);
    renderSignedDistance(window, brightField, darkField);
}

} // namespace sdf
