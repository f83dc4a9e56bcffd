// The project's test images as pixels only, row by row, 255 bright and 0 dark, for the tests,
// the benchmarks and the generators alike: the whole images of the benchmarks (a disk,
// text-like strokes, 50 % noise), drawn from fixed seeds so that every run and every build
// sees the same pixels, and the viewer's disk of radius 60.
#pragma once

#include "bmp_writer.h"

#include <cstdint>
#include <vector>

namespace sdf {

/// Whether (x, y) lies in the disk of radius 60 about (128, 128), in the viewer's field: the
/// shape whose propagation is known to miss the nearest seed at some cells.
bool insideDisk60(int32_t x, int32_t y);

/// width x height pixels, bright inside the disk of radius 60 about (128, 128).
std::vector<uint8_t> disk60Pixels(int32_t width, int32_t height);

/// side x side pixels: a bright disk of radius 0.23 x side, centred, on a dark ground.
std::vector<uint8_t> diskPixels(int32_t side);

/// side x side pixels: lines of glyph-like marks, bright on a dark ground, like text of mixed
/// sizes: line heights from side / 64 to side / 10, most of them small, words of glyphs made of
/// segments and arcs, the pen a tenth of the line height (1 to side / 100 pixels).
std::vector<uint8_t> strokesPixels(int32_t side);

/// side x side coverages (0 empty, 255 full): the strokes drawn at 4 x side and box-filtered
/// 4x4, an anti-aliased image like a rasterised glyph's, in 16ths of a pixel.
std::vector<uint8_t> strokesCoverage(int32_t side);

/// side x side pixels, each bright or dark with equal chance.
std::vector<uint8_t> noisePixels(int32_t side);

/// The pixels of a width x height image as one for the BMP and PNG writers: white where bright,
/// black where dark.
Image whiteOnBlack(int32_t width, int32_t height, const std::vector<uint8_t> &pixels);

} // namespace sdf
