// Process entry. SDL 1.2 supplies no entry shim on this platform, so this does what one does:
// start SDL, register the shutdown for process exit, and hand over to SDL_main.
#include "sdl_main.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace {

void closeStandardStreams() {
    std::fclose(stdout);
    std::fclose(stderr);
}

void quitSdl() {
    SDL_Quit();
}

} // namespace

int main(int argc, char *argv[]) {
    SDL_Init(SDL_INIT_NOPARACHUTE);
    // Exit handlers run in reverse order of registration: SDL_Quit first, then the streams.
    std::atexit(closeStandardStreams);
    std::atexit(quitSdl);
    return SDL_main(argc, argv);
}
