/*
 * Counts the cells whose propagated vector is longer than the exact distance and measures what
 * that does to the grey image. One pass compares each propagated squared length with the exact
 * plane's value, then derives both grey levels from truncated distances; the totals are printed as
 * one line. The fields must be propagated and the exact planes filled beforehand, with both still
 * held in memory.
 */
#include "error_summary.h"

#include "signed_distance_grey.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdlib>

namespace sdf {

namespace {

// Called for inexact cells only, so the result is positive: 26 against 25 gives 0.0990 px.
double excessOf(int64_t propagated, int32_t exact) {
    return std::sqrt(static_cast<double>(propagated)) - std::sqrt(static_cast<double>(exact));
}

// The summary over the cells of fields in either form.
template <typename View>
ErrorSummary summaryOf(View darkField, View brightField, const ExactPlanes &exact, int32_t scale) {
    ErrorSummary summary = {0, 0, 0, 0.0, 0, 0};
    const std::size_t cells = cellCount(darkField);
    for (std::size_t i = 0; i < cells; ++i) {
        const int64_t dark = squaredLength64(darkField.cells[i]);
        const int64_t bright = squaredLength64(brightField.cells[i]);
        const bool darkInexact = dark > exact.dark[i];
        const bool brightInexact = bright > exact.bright[i];
        summary.inexactDark += darkInexact ? 1 : 0;
        summary.inexactBright += brightInexact ? 1 : 0;
        // A cell inexact in both fields counts once here, so marked can be less than the two
        // counts together.
        summary.marked += darkInexact || brightInexact ? 1 : 0;
        if (darkInexact) {
            summary.largestExcess = std::max(summary.largestExcess, excessOf(dark, exact.dark[i]));
        }
        if (brightInexact) {
            summary.largestExcess =
                std::max(summary.largestExcess, excessOf(bright, exact.bright[i]));
        }
        // An inexact cell need not change the output, as distances are truncated: 26 against 25
        // gives 5 both times, while 25 against 24 gives 5 and 4.
        const int32_t propagatedGrey =
            signedDistanceGrey(truncatedDistance(dark), truncatedDistance(bright), scale);
        const int32_t exactGrey = signedDistanceGrey(truncatedDistance(exact.dark[i]),
                                                     truncatedDistance(exact.bright[i]), scale);
        const int32_t difference = std::abs(propagatedGrey - exactGrey);
        summary.differingPixels += difference != 0 ? 1 : 0;
        summary.largestGreyDifference = std::max(summary.largestGreyDifference, difference);
    }
    return summary;
}

} // namespace

ErrorSummary summariseErrors(const FieldPair &propagated, const ExactPlanes &exact,
                             ImageClasses classes, int32_t scale) {
    if (classes != ImageClasses::both) {
        return {0, 0, 0, 0.0, 0, 0};
    }
    return visitFields(propagated, [&exact, scale](auto dark, auto bright) {
        return summaryOf(dark, bright, exact, scale);
    });
}

// An excess below 0.00005 px prints as 0.0000 though its cells are counted.
void printErrorSummary(std::FILE *to, const ErrorSummary &summary) {
    std::fprintf(to,
                 "sdf-export: inexact cells: %" PRId64 " toward dark, %" PRId64
                 " toward bright (%" PRId64 " marked); largest excess %.4f px; %" PRId64
                 " output pixels differ from the exact output, by at most %d grey levels\n",
                 summary.inexactDark, summary.inexactBright, summary.marked, summary.largestExcess,
                 summary.differingPixels, summary.largestGreyDifference);
}

} // namespace sdf
