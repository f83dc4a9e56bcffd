/*
 * Formats a failure's reason into the error's fixed buffer.
 */
#include "error_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace sdf {

bool fail(Error &error, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(error.text, sizeof error.text, format, arguments);
    va_end(arguments);
    // vsnprintf returns the untruncated length without the terminator, so equality already means a
    // cut.
    if (length >= static_cast<int>(sizeof error.text)) {
        std::memcpy(error.text + sizeof error.text - 4, "...", 4);
    }
    return false;
}

} // namespace sdf
