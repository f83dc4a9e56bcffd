/*
 * Runs the viewer from video start to key press: it opens the window, loads the bitmap in the
 * window's pixel format, has the image drawn once, then polls events.
 */
#include "sdl_main.h"

#include "load_bitmap.h"
#include "show_signed_distance.h"
#include "vector_field.h"
#include "video_display.h"
#include "viewer_fields.h"

#include <SDL.h>

#include <cstdio>

using namespace sdf;

namespace {

constexpr const char *kBitmapName = "test.bmp";

} // namespace

int SDL_main(int /*argc*/, char * /*argv*/[]) {
    // The display check comes second because SDL names a video driver only after video is
    // initialised.
    if (SDL_Init(SDL_INIT_VIDEO) == -1 || !videoHasDisplay()) {
        return 1;
    }
    SDL_Surface *window = SDL_SetVideoMode(kFieldSize, kFieldSize, 32, SDL_SWSURFACE);
    if (window == nullptr) {
        return 1;
    }

    LoadedBitmap bitmap = {};
    Error error = {};
    // The window must exist by now, as its format is the conversion's target; the minimum side
    // keeps seeding's kFieldSize rows and columns inside the bitmap.
    if (!loadBitmapAtLeast(SDL_RWFromFile(kBitmapName, "rb"), window->format, kFieldSize, bitmap,
                           error)) {
        std::fprintf(stderr, "%s: %s\n", kBitmapName, error.text);
        return 1;
    }
    showSignedDistance(bitmap.converted, window, brightField, darkField);

    // Spins without sleeping until the end: the image is drawn once and never changes.
    SDL_Event event;
    for (;;) {
        if (SDL_PollEvent(&event) == 0) {
            continue;
        }
        if (event.type == SDL_KEYDOWN || event.type == SDL_QUIT) {
            return 1;
        }
    }
}
