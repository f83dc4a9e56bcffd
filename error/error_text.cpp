#include "error_text.h"

#include <cstdarg>
#include <cstdio>

bool fail(Error &error, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(error.text, sizeof error.text, format, arguments);
    va_end(arguments);
    return false;
}
