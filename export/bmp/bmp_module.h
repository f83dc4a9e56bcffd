// The BMP reading of sdf-export as a module of its own: the only code of sdf-export that needs
// SDL 1.2, loaded when a BMP arrives, so that a PNG run never starts SDL's display and audio
// stack.
#pragma once

#include "error_text.h"
#include "row_sink.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace sdf {

/// The module's file name, the same in the build tree and where it is installed.
constexpr const char *kBmpModuleName = "sdf-export-bmp.so";

/// The module's entry, by this name: reads the BMP from file (open at its first byte, left
/// open) when it is not null, else the size bytes at bytes (a stream already read into memory),
/// with the viewer's loader (readBmp), and hands it to sink. Returns 1 when it was handed, 0
/// with error set otherwise.
extern "C" int sdfReadBmp(std::FILE *file, const uint8_t *bytes, std::size_t size, RowSink sink,
                          Error *error);

/// The type of sdfReadBmp, as found in the loaded module.
using ReadBmpEntry = decltype(&sdfReadBmp);

} // namespace sdf
