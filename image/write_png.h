// Encoding produced rows as a non-interlaced 8-bit PNG with libpng.
#pragma once

#include "error_text.h"
#include "image_rows.h"

#include <cstdio>

/// Writes rows (grey8 or rgb8) to file as an 8-bit grey or RGB PNG, one row at a time. A
/// failed write ends it with the system's reason; nothing of libpng reaches standard error.
bool writePng(std::FILE *file, const ImageRows &rows, Error &error);
