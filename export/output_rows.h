// The exporter's outputs as produced rows, for the writers: the grey image and the signed
// distances of either source, and the error map of the propagation against the exact planes.
#pragma once

#include "distance_source.h"
#include "exact_planes.h"
#include "field_pair.h"
#include "image_rows.h"

#include <cstdint>

/// The grey image: 128 + scale x (distance to the nearest dark pixel - distance to the nearest
/// bright pixel), each distance truncated, limited to 0..255; white for an image without dark
/// pixels, black for one without bright pixels.
struct GreyOutput {
    DistanceSource source;
    int32_t scale; // 1..255
};

/// The grey image's rows (grey8); they read grey, which must outlive them.
ImageRows greyRows(const GreyOutput &grey);

/// The signed distances' rows (float32), sqrt(dark) - sqrt(bright), positive on the bright
/// side; +inf for an image without dark pixels, -inf without bright. They read source.
ImageRows distanceRows(const DistanceSource &source);

/// The colour of a marked cell: pure magenta, which no grey level is.
constexpr uint8_t kInexactColour[3] = {255, 0, 255};

/// The error map: the grey image of the propagated vectors, with every cell whose vector in
/// either field is longer than the exact distance to its nearest seed in kInexactColour.
struct ErrorMapOutput {
    const FieldPair *propagated;
    const ExactPlanes *exact;
    ImageClasses classes;
    int32_t scale;
};

/// The error map's rows (rgb8); they read map, which must outlive them.
ImageRows errorMapRows(const ErrorMapOutput &map);
