// Reading an image file, PNG or BMP by its first bytes, from a path or standard input.
#pragma once

#include "error_text.h"
#include "row_sink.h"

/// Reads input ("-" is standard input) and hands its image to sink: a PNG when it starts with
/// the PNG signature, decoded as it is read from any kind of file; a BMP when it starts with
/// "BM", for the viewer's loader to judge in the BMP module, loaded only then (findBmpModule;
/// from a stream that is not a regular file, such as standard input or a pipe, it is first
/// read into memory, at most kStreamedBmpLimit bytes). Anything else is refused at its first
/// bytes.
bool readImage(const char *input, RowSink sink, Error &error);
