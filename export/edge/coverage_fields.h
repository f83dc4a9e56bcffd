// What the exporter computes sub-pixel distances in: the coverage of every pixel, the edge
// pieces, and the fields the core finds the nearest outline with, all allocated at once once
// the image's size is known.
#pragma once

#include "coverage_distance.h"
#include "error_text.h"
#include "export_fields.h"
#include "field_pair.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace sdf {

/// The planes of coverageDistanceAt and how many pixels are fully covered or empty (counted
/// while filling the coverage, so that an image of one class is known). The propagated form
/// holds both vector fields; the exact form one field and the two planes of exact squared
/// distances to the empty and to the full pixels.
struct CoverageFields {
    int32_t width;
    int32_t height;
    bool exact;
    LargeArray<uint8_t> coverage;
    LargeArray<EdgePiece> pieces;
    LargeArray<SeedVector> towardsDark;
    LargeArray<SeedVector> towardsBright; // propagated form only
    LargeArray<int32_t> toEmpty;          // exact form only
    LargeArray<int32_t> toFull;           // exact form only
    std::unique_ptr<std::byte[]> workRows;
    std::unique_ptr<std::byte[]> brightWorkRows; // propagated form: the second field's own
    int64_t fullPixels;
    int64_t emptyPixels;
    bool anyTransparent; // a pixel was read with alpha below 255
};

/// Allocates everything for width x height pixels, in the exact form or the propagated one. On
/// failure nothing is kept and error gives the bytes that did not fit.
bool allocateCoverageFields(int32_t width, int32_t height, bool exact, CoverageFields &fields,
                            Error &error);

/// Which classes the coverage holds: only full pixels, only empty ones, or an outline.
ImageClasses coverageClasses(const CoverageFields &fields);

/// The planes over the fields, for the core.
CoveragePlanes coveragePlanesOf(const CoverageFields &fields);

/// Finds every pixel's nearest outline candidates from the filled coverage (prepareCoveragePlanes),
/// the propagated form's two fields on two threads when threads is 2 or more. Only for an image
/// with an outline.
void prepareCoverageFields(CoverageFields &fields, int32_t threads);

} // namespace sdf
