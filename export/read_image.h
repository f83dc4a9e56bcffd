// Reading the exporter's INPUT, BMP or PNG by its first bytes, from a file or standard input.
#pragma once

#include "export_fields.h"
#include "export_options.h"

/// Why the input was refused: one line without the file name.
struct ReadError {
    char text[256];
};

/// Reads input ("-" is standard input; it, a pipe or a device is read fully into memory
/// first), a PNG when it starts with the PNG signature and otherwise a BMP for the viewer's
/// loader to judge, and allocates and seeds fields from it by rule.
bool readImage(const char *input, PixelRule rule, bool corner, ExportFields &fields,
               ReadError &error);
