// What the exporter computes sub-pixel distances in: the core's coverage field and how many of
// its pixels are full or empty, allocated at once once the image's size is known.
#pragma once

#include "coverage_field.h"
#include "error_text.h"
#include "export_fields.h"

#include <cstdint>

namespace sdf {

/// The coverage field and how many pixels are fully covered or empty (counted while filling the
/// coverage, so that an image of one class is known).
struct CoverageFields {
    CoverageField field;
    int64_t fullPixels = 0;
    int64_t emptyPixels = 0;
    bool anyTransparent = false; // a pixel was read with alpha below 255
};

/// Allocates everything for width x height pixels in the form. On failure nothing is kept and
/// error gives the bytes that did not fit.
bool allocateCoverageFields(int32_t width, int32_t height, CoverageForm form,
                            CoverageFields &fields, Error &error);

/// Which classes the coverage holds: only full pixels, only empty ones, or an outline.
ImageClasses coverageClasses(const CoverageFields &fields);

/// Finds every pixel's nearest outline candidates from the filled coverage, the propagated
/// form's two fields on two threads when threads is 2 or more. Only for an image with an
/// outline.
void prepareCoverageFields(CoverageFields &fields, int32_t threads);

/// Gives the pages of the field's large blocks back to the system on up to threads threads
/// (releasePages); the blocks stay allocated, their values zero.
void releaseCoverageFieldPages(const CoverageFields &fields, int32_t threads);

/// Frees everything fields holds, its pages given back first by releaseCoverageFieldPages, so
/// that the freeing itself is cheap.
void freeCoverageFields(CoverageFields &fields, int32_t threads);

} // namespace sdf
