// Encoding the exporter's images as 8-bit PNGs, one row at a time: the grey image of either
// source of distances, and the RGB error map.
#pragma once

#include "exact_planes.h"
#include "export_fields.h"
#include "signed_distance_rows.h"

#include <cstdio>

/// Why an output could not be written: one line without the file name.
struct WriteError {
    char text[256];
};

/// Writes the grey image (see greyRow) of the source's squared distances to file as a
/// non-interlaced 8-bit grey PNG. A failed write ends it with the system's reason; nothing of
/// libpng reaches standard error.
bool writeGreyPng(std::FILE *file, const DistanceSource &source, int32_t scale, WriteError &error);

/// Writes the error map (see errorMapRow) of the propagated fields against the exact planes
/// as a non-interlaced 8-bit RGB PNG, failing as writeGreyPng does.
bool writeErrorMapPng(std::FILE *file, const ExportFields &fields, const ExactPlanes &exact,
                      ImageClasses classes, int32_t scale, WriteError &error);
