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

/// The squared distances of cell i to the nearest dark pixel and to the nearest bright pixel;
/// meaningful only for an image with both classes.
inline void squaredDistances(const DistanceSource &source, std::size_t i, int64_t &dark,
                             int64_t &bright) {
    if (source.exact != nullptr) {
        dark = source.exact->dark[i];
        bright = source.exact->bright[i];
        return;
    }
    dark = squaredLength64(source.pair->dark[i]);
    bright = squaredLength64(source.pair->bright[i]);
}

} // namespace sdf
