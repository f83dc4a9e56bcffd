// Where the propagation is not exact: the cells whose propagated vector is longer than the
// exact distance to their nearest seed, in either field, counted for the summary line and
// painted over the propagation's grey image in the error map.
#pragma once

#include "exact_planes.h"
#include "export_fields.h"
#include "signed_distance_rows.h"

#include <cstdint>
#include <cstdio>

/// The colour of a marked cell: pure magenta, which no grey level is.
constexpr uint8_t kInexactColour[3] = {255, 0, 255};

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
ErrorSummary summariseErrors(const ExportFields &fields, const ExactPlanes &exact,
                             ImageClasses classes, int32_t scale);

/// Prints the summary line; for the viewer's disk of radius 60 "sdf-export: inexact cells: 32
/// toward dark, 14 toward bright (46 marked); largest excess 0.0343 px; 0 output pixels differ
/// from the exact output, by at most 0 grey levels".
void printErrorSummary(std::FILE *to, const ErrorSummary &summary);

/// Row y of the error map as RGB: the propagation's grey level (propagated holds its squared
/// distances of the row), or kInexactColour where either is longer than the exact distance.
inline void errorMapRow(const ExactPlanes &exact, ImageClasses classes, int32_t width, int32_t y,
                        const SquaredRows &propagated, int32_t scale, uint8_t *rgb) {
    greyRow(classes, width, propagated.dark.get(), propagated.bright.get(), scale, rgb);
    const std::size_t start = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    // Expanded from the right, so that each grey level is read before its place is written.
    for (int32_t x = width - 1; x >= 0; --x) {
        const std::size_t cell = start + static_cast<std::size_t>(x);
        const bool marked =
            classes == ImageClasses::both &&
            (propagated.dark[x] > exact.dark[cell] || propagated.bright[x] > exact.bright[cell]);
        const uint8_t grey = rgb[x];
        uint8_t *pixel = rgb + 3 * static_cast<std::size_t>(x);
        pixel[0] = marked ? kInexactColour[0] : grey;
        pixel[1] = marked ? kInexactColour[1] : grey;
        pixel[2] = marked ? kInexactColour[2] : grey;
    }
}
