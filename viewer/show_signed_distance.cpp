#include "show_signed_distance.h"

#include "propagate_seeds.h"
#include "render_signed_distance.h"
#include "seed_fields.h"
#include "viewer_fields.h"

void showSignedDistance(SDL_Surface *converted, SDL_Surface *window) {
    SDL_LockSurface(converted);
    seedFields(converted);
    SDL_UnlockSurface(converted);

    propagateSeeds(darkField);
    propagateSeeds(brightField);
    renderSignedDistance(window);
}
