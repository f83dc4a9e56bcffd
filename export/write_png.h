// Encoding the grey image of the fields as an 8-bit greyscale PNG, one row at a time.
#pragma once

#include "export_fields.h"
#include "signed_distance_rows.h"

#include <cstdio>

/// Why an output could not be written: one line without the file name.
struct WriteError {
    char text[256];
};

/// Writes the grey image (see greyRow) to file as a non-interlaced 8-bit grey PNG. A failed
/// write ends it with the system's reason; nothing of libpng reaches standard error.
bool writeGreyPng(std::FILE *file, const ExportFields &fields, ImageClasses classes, int32_t scale,
                  WriteError &error);
