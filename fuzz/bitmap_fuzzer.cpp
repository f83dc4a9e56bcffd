// libFuzzer target: the bytes of a "test.bmp" through the viewer's own path, from the header
// check to the presented window surface, on SDL's dummy video driver.
#include "load_bitmap.h"
#include "show_signed_distance.h"
#include "vector_field.h"
#include "viewer_fields.h"

#include <SDL.h>

#include <cstdint>
#include <cstdlib>

using namespace sdf;

namespace {

SDL_Surface *window = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int * /*argc*/, char *** /*argv*/) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) == -1) {
        std::abort();
    }
    window = SDL_SetVideoMode(kFieldSize, kFieldSize, 32, SDL_SWSURFACE);
    if (window == nullptr) {
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > static_cast<size_t>(INT32_MAX)) {
        return -1;
    }
    LoadedBitmap bitmap = {};
    Error error = {};
    if (!loadBitmapAtLeast(SDL_RWFromConstMem(data, static_cast<int>(size)), window->format,
                           kFieldSize, bitmap, error)) {
        return 0;
    }
    showSignedDistance(bitmap.converted, window, brightField, darkField);
    SDL_FreeSurface(bitmap.converted);
    SDL_FreeSurface(bitmap.loaded);
    return 0;
}
