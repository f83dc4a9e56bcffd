// Whole square images for the benchmarks of fields of any size: the project's test images (a
// disk, text-like strokes, noise), each as the 8-bit image OpenCV takes and as the two seeded
// fields the project takes.
#pragma once

#include "field_pair.h"
#include "field_view.h"
#include "test_images.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace sdf {

/// One image: pixels row by row, 255 bright and 0 dark, and the pair of fields seeded from them
/// (packed: every side here fits).
struct WholeImage {
    std::string name;
    int32_t side;
    std::vector<uint8_t> pixels;
    FieldPair seeded;
};

/// Completes an image whose pixels are drawn: both seeded fields from them. A benchmark has no
/// use without its fields, so it stops when they do not fit in memory.
inline WholeImage seededImage(std::string name, int32_t side, std::vector<uint8_t> pixels) {
    WholeImage image{std::move(name), side, std::move(pixels), {}};
    if (!allocateFieldPair(side, side, image.seeded)) {
        std::abort();
    }
    for (int32_t y = 0; y < side; ++y) {
        const uint8_t *row =
            image.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(side);
        seedPairRow(image.seeded, y, [row](int32_t x) { return row[x] != 0; });
    }
    return image;
}

/// Copies the cells of both fields of one pair to another of the same size (and so form).
inline void copyFieldPair(const FieldPair &from, const FieldPair &to) {
    visitFields(from, [&to](auto dark, auto bright) {
        visitFields(to, [dark, bright](auto darkTo, auto brightTo) {
            // GCC takes a copied capture's type as const: the cells' types are compared.
            if constexpr (std::is_same_v<CellOf<decltype(dark)>, CellOf<decltype(darkTo)>>) {
                std::copy_n(dark.cells, cellCount(dark), darkTo.cells);
                std::copy_n(bright.cells, cellCount(bright), brightTo.cells);
            }
        });
    });
}

/// The disk of radius 0.23 x side.
inline WholeImage diskImage(int32_t side) {
    return seededImage("disk", side, diskPixels(side));
}

/// Text-like strokes, from a fixed seed so that every run times the same image.
inline WholeImage strokesImage(int32_t side) {
    return seededImage("strokes", side, strokesPixels(side));
}

/// Every pixel bright or dark with equal chance, from a fixed seed.
inline WholeImage noiseImage(int32_t side) {
    return seededImage("noise50", side, noisePixels(side));
}

} // namespace sdf
