#include "bmp_module.h"

#include "read_bmp.h"

#include <SDL.h>

namespace sdf {

extern "C" __attribute__((visibility("default"))) int
sdfReadBmp(std::FILE *file, const uint8_t *bytes, std::size_t size, RowSink sink, Error *error) {
    // The file stays the caller's: SDL closes only the stream around it.
    SDL_RWops *stream =
        file != nullptr ? SDL_RWFromFP(file, 0) : SDL_RWFromConstMem(bytes, static_cast<int>(size));
    return readBmp(stream, sink, *error) ? 1 : 0;
}

} // namespace sdf
