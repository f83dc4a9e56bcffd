/*
 * Judges by driver name whether a window can be seen; SDL video must already be initialised, since
 * a null name counts as no display.
 */
#include "video_display.h"

#include <SDL.h>

#include <cstring>

namespace sdf {

bool videoHasDisplay() {
    char driver[32] = {};
    if (SDL_VideoDriverName(driver, sizeof driver) == nullptr) {
        return false;
    }
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) {
        return true;
    }
    const char *requested = SDL_getenv("SDL_VIDEODRIVER");
    return requested != nullptr && std::strcmp(requested, driver) == 0;
}

} // namespace sdf
