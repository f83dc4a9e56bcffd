/*
 * Hands a BMP's rows to sink through one exported C function.
 */
#include "bmp_module.h"

#include "read_bmp.h"

#include <SDL.h>

extern "C" __attribute__((visibility("default"))) int
sdfReadBmp(const char *path, const uint8_t *bytes, std::size_t size, RowSink sink, Error *error) {
    SDL_RWops *stream = bytes == nullptr ? SDL_RWFromFile(path, "rb")
                                         : SDL_RWFromConstMem(bytes, static_cast<int>(size));
    // A null stream needs no check here: readBmp refuses it and closes any other.
    return readBmp(stream, sink, *error) ? 1 : 0;
}
