// Encoding produced rows as a non-interlaced 8-bit PNG, in strips deflated on several threads.
#pragma once

#include "error_text.h"
#include "image_rows.h"
#include "png_encoding.h"

#include <cstdio>

namespace sdf {

/// Writes rows (grey8 or rgb8) to file as an 8-bit grey or RGB PNG. The rows are produced,
/// filtered and deflated in strips of a fixed height on up to encoding.threads threads, and
/// written in order, so the bytes are the same for any number of threads. A failed write ends
/// it with the system's reason; a failed allocation is reported as such.
bool writePng(std::FILE *file, const ImageRows &rows, const PngEncoding &encoding, Error &error);

/// The compressors and buffers of one encoding, kept by a caller that writes many images one
/// after another (a batch's worker), so that each image after the first sets up nothing.
struct PngWorkspace;

/// A new, empty workspace, or null when out of memory; freePngWorkspace frees it (null: no-op).
PngWorkspace *newPngWorkspace();
void freePngWorkspace(PngWorkspace *workspace);

/// writePng with the compressors and buffers of workspace, used by one image at a time (null:
/// a workspace of its own for this image). The bytes are the same with any workspace.
bool writePng(std::FILE *file, const ImageRows &rows, const PngEncoding &encoding,
              PngWorkspace *workspace, Error &error);

} // namespace sdf
