// sdf-export's way of reading a BMP: its module, loaded when the first BMP arrives, used by one
// thread at a time.
#pragma once

#include "error_text.h"
#include "row_sink.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace sdf {

/// Reads a BMP as readImage hands it (a regular file open at its first byte, or the bytes of a
/// stream) with the BMP module (findBmpModule). SDL keeps state of its own that two threads
/// must not use at once (ThreadSanitizer saw two workers' surface conversions free and clear
/// the same memory), so a batch's workers read their BMPs one at a time.
bool readBmpWithModule(std::FILE *file, const uint8_t *bytes, std::size_t size, RowSink sink,
                       Error &error);

} // namespace sdf
