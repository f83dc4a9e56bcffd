// Where the propagation is not exact: the cells whose propagated vector is longer than the
// exact distance to their nearest seed, in either field, counted for the summary line (the
// error map paints them: errorMapRows).
#pragma once

#include "exact_planes.h"
#include "export_fields.h"
#include "field_pair.h"

#include <cstdint>
#include <cstdio>

namespace sdf {

/// What the summary line reports.
struct ErrorSummary {
    int64_t inexactDark;     // cells farther than the nearest dark pixel by their propagated vector
    int64_t inexactBright;   // the same toward the nearest bright pixel
    int64_t marked;          // cells inexact in either field
    double largestExcess;    // max of sqrt(propagated) - sqrt(exact) over inexact cells, in pixels
    int64_t differingPixels; // grey levels of the propagation's output unlike the exact output's
    int32_t largestGreyDifference; // the largest of those changes, in grey levels
};

/// Compares the propagated fields with the exact planes cell by cell, the grey levels at the
/// given scale. An image of one class has no field with seeds to be inexact: all zero.
ErrorSummary summariseErrors(const FieldPair &propagated, const ExactPlanes &exact,
                             ImageClasses classes, int32_t scale);

/// Prints the summary line; for the viewer's disk of radius 60 "sdf-export: inexact cells: 32
/// toward dark, 14 toward bright (46 marked); largest excess 0.0343 px; 0 output pixels differ
/// from the exact output, by at most 0 grey levels".
void printErrorSummary(std::FILE *to, const ErrorSummary &summary);

} // namespace sdf
