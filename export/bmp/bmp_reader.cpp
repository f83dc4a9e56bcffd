#include "bmp_reader.h"

#include "find_bmp_module.h"

#include <mutex>

namespace sdf {

bool readBmpWithModule(std::FILE *file, const uint8_t *bytes, std::size_t size, RowSink sink,
                       Error &error) {
    // Only now that a BMP has arrived is the module with SDL loaded.
    const ReadBmpEntry entry = findBmpModule(error);
    if (entry == nullptr) {
        return false;
    }
    static std::mutex sdlInUse;
    const std::lock_guard<std::mutex> held(sdlInUse);
    return entry(file, bytes, size, sink, &error) != 0;
}

} // namespace sdf
