// The outputs of the sub-pixel modes as produced rows: the signed distance to the outline at
// the centre of every output pixel (an input pixel, or a block of N x N of them), in output
// pixels, as grey levels or as floats.
#pragma once

#include "coverage_fields.h"
#include "image_rows.h"
#include "signed_distance_grey.h"

#include <cmath>
#include <cstdint>

namespace sdf {

/// How a signed distance d in output pixels becomes a grey level: 127.5 + 127.5 x d / spread
/// when spread is above 0, else 128 + scale x d; rounded half up and limited to 0..255.
struct GreyMapping {
    double scale;
    double spread;
};

/// The grey level of d by the mapping; +inf is 255 and -inf 0.
inline uint8_t edgeGrey(float d, GreyMapping mapping) {
    if (mapping.spread > 0) {
        return spreadGrey(static_cast<double>(d), mapping.spread);
    }
    const double rounded = std::floor(128.0 + mapping.scale * static_cast<double>(d) + 0.5);
    return static_cast<uint8_t>(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
}

/// One sub-pixel output: the prepared fields (or an image of one class), the block side and
/// the grey mapping.
struct EdgeOutput {
    const CoverageFields *fields;
    CoveragePlanes planes;
    ImageClasses classes;
    int32_t downsample; // N >= 1
    GreyMapping grey;
};

/// The output's side for an input side: ceil(side / N).
inline int32_t downsampledSide(int32_t side, int32_t n) {
    return static_cast<int32_t>((static_cast<int64_t>(side) + n - 1) / n);
}

/// The signed distance of output pixel (i, j): at the centre of its block, (i N + N / 2,
/// j N + N / 2) with pixel x spanning [x, x + 1), bilinearly between the four nearest input
/// pixel centres, divided by N. A last block that the image covers only partly is still sampled
/// at the full block's centre, read at the last pixel centre where that lies beyond it, so that
/// the output pixels keep one spacing. +inf or -inf for an image of one class.
float edgeDistanceAt(const EdgeOutput &output, int32_t i, int32_t j);

/// The grey image's rows (grey8); they read output, which must outlive them.
ImageRows edgeGreyRows(const EdgeOutput &output);

/// The signed distances' rows (float32), in output pixels; they read output.
ImageRows edgeDistanceRows(const EdgeOutput &output);

} // namespace sdf
