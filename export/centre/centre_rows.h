// The exporter's outputs as produced rows, for the writers: the grey image and the signed
// distances of either source, and the error map of the propagation against the exact planes.
#pragma once

#include "distance_source.h"
#include "exact_planes.h"
#include "field_pair.h"
#include "image_rows.h"

#include <cstdint>

namespace sdf {

/// The largest table of grey levels any scale needs: at scale 1 every distance from 128 on is
/// limited to 0 (toward bright) or 255, so squared lengths from 128² on need one entry.
constexpr int64_t kMostGreyLevelEntries = 128 * 128 + 1;

/// The grey level of every squared length on each side of the border at one scale, so that the
/// rows need no square root. An image with both classes has, at every pixel, one distance 0: the
/// pixel is a seed of its own class. Its level is therefore 128 + scale x trunc(sqrt(d²)) at a
/// bright pixel (d² its squared distance to the nearest dark pixel) and 128 - scale x
/// trunc(sqrt(b²)) at a dark one, limited to 0..255. Both are fixed from saturatedFrom = k² on,
/// k = ceil(128 / scale) being the first distance at which both sides are limited.
struct GreyLevels {
    int32_t scale;
    int64_t saturatedFrom;
    uint8_t atBright[kMostGreyLevelEntries]; // indexed by min(d², saturatedFrom)
    uint8_t atDark[kMostGreyLevelEntries];   // indexed by min(b², saturatedFrom)
};

/// Fills the tables for scale (1..255), without a square root.
void fillGreyLevels(int32_t scale, GreyLevels &levels);

/// The grey level of a pixel with squared distances dark² and bright², one of them 0 (see
/// GreyLevels); the same as signedDistanceGrey of their truncated square roots.
inline uint8_t greyLevelOf(const GreyLevels &levels, int64_t dark, int64_t bright) {
    return dark == 0 ? levels.atDark[bright < levels.saturatedFrom ? bright : levels.saturatedFrom]
                     : levels.atBright[dark < levels.saturatedFrom ? dark : levels.saturatedFrom];
}

/// The grey image: 128 + scale x (distance to the nearest dark pixel - distance to the nearest
/// bright pixel), each distance truncated, limited to 0..255; white for an image without dark
/// pixels, black for one without bright pixels. levels are those of the scale.
struct GreyOutput {
    DistanceSource source;
    const GreyLevels *levels;
};

/// The grey image's rows (grey8); they read grey and its levels, which must outlive them.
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
    const GreyLevels *levels; // of the grey image's scale
};

/// The error map's rows (rgb8); they read map, which must outlive them.
ImageRows errorMapRows(const ErrorMapOutput &map);

} // namespace sdf
