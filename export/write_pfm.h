// Writing the signed distances of either source as a greyscale float PFM.
#pragma once

#include "export_fields.h"
#include "signed_distance_rows.h"
#include "write_png.h"

#include <cstdio>

/// Writes "Pf", the size and scale -1.0 (little-endian), then the distances (see distanceRow)
/// of the source's squared distances as 32-bit floats, rows from the bottom to the top as PFM
/// stores them, one row at a time.
bool writeDistancesPfm(std::FILE *file, const DistanceSource &source, WriteError &error);
