// Reading an image file, PNG or BMP by its first bytes, from a path or standard input.
#pragma once

#include "error_text.h"
#include "row_sink.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace sdf {

/// How the program reads a BMP, which this layer only recognises: file is the input, open and
/// at its first byte, when it is a regular file; otherwise file is null and bytes holds the
/// whole stream (size bytes), read into memory because a BMP loader seeks. Null: BMPs are
/// refused.
using ReadBmp = bool (*)(std::FILE *file, const uint8_t *bytes, std::size_t size, RowSink sink,
                         Error &error);

/// Reads input ("-" is standard input), opened once, and hands its image to sink: a PNG when it
/// starts with the PNG signature, decoded as it is read from any kind of file; a BMP when it
/// starts with "BM", by readBmp (from a stream that is not a regular file, such as standard
/// input or a pipe, read into memory first, at most kStreamedBmpLimit bytes). Anything else is
/// refused at its first bytes.
bool readImage(const char *input, RowSink sink, ReadBmp readBmp, Error &error);

} // namespace sdf
