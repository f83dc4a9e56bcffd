// Writing produced float rows as a greyscale PFM.
#pragma once

#include "error_text.h"
#include "image_rows.h"

#include <cstdio>

namespace sdf {

/// Writes "Pf", the size and scale -1.0 (little-endian), then rows (float32) as 32-bit
/// little-endian floats, from the bottom row to the top as PFM stores them, one row at a time.
bool writePfm(std::FILE *file, const ImageRows &rows, Error &error);

} // namespace sdf
