// Where the output's distances come from: the propagated vectors or the exact planes, with an
// image of one class decided explicitly rather than by the far vector or the no-seed value
// that its empty field holds.
#pragma once

#include "exact_planes.h"
#include "export_fields.h"

#include <cstddef>
#include <cstdint>

namespace sdf {

/// The squared distances of the output: from the exact planes when exact is set, from the
/// propagated vectors of pair otherwise.
struct DistanceSource {
    const FieldPair *pair;
    const ExactPlanes *exact;
    ImageClasses classes;
};

/// visit(x, dark, bright) for every column x of row y, in order, with the squared distances of
/// cell (x, y) to the nearest dark pixel and to the nearest bright pixel (int64_t); meaningful
/// only for an image with both classes. The source and the fields' form are decided once for
/// the row, so that the loop over its cells is made for them.
template <typename Visit>
void visitRowDistances(const DistanceSource &source, int32_t y, Visit &&visit) {
    const int32_t width = source.pair->width;
    const std::size_t start = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    if (source.exact != nullptr) {
        const int32_t *dark = source.exact->dark.get() + start;
        const int32_t *bright = source.exact->bright.get() + start;
        for (int32_t x = 0; x < width; ++x) {
            visit(x, int64_t{dark[x]}, int64_t{bright[x]});
        }
        return;
    }
    visitFields(*source.pair, [&](auto darkField, auto brightField) {
        const auto *dark = darkField.cells + start;
        const auto *bright = brightField.cells + start;
        for (int32_t x = 0; x < width; ++x) {
            visit(x, squaredLength64(dark[x]), squaredLength64(bright[x]));
        }
    });
}

} // namespace sdf
