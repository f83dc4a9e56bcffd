/*
 * Sizes and allocates the memory for one image's fields, then runs the propagation and the exact
 * transform on the seeded pair, one at a time, because both work in the same rows.
 */
#include "export_fields.h"

#include "exact_distance.h"
#include "propagate_seeds.h"

#include <algorithm>
#include <new>

namespace {

// One buffer serves both computations in turn, so it needs the larger of the two sizes, not their
// sum.
std::size_t workRowsSize(int32_t width, int32_t height) {
    return std::max(propagationRowsSize(width), exactRowsSize(width, height));
}

} // namespace

std::size_t exportFieldsSize(int32_t width, int32_t height, bool withExact) {
    const std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    return cells * (2 * sizeof(SeedVector) + (withExact ? 2 * sizeof(int32_t) : 0)) +
           workRowsSize(width, height);
}

bool allocateExportFields(int32_t width, int32_t height, bool withExact, ExportFields &fields,
                          Error &error) {
    const std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Releases what fields held before, so that old and new memory are not held together, and sets
    // brightPixels to 0 for the seeding.
    fields = {};
    fields.workRows.reset(new (std::nothrow) std::byte[workRowsSize(width, height)]);
    if (!fields.workRows || !allocateFieldPair(width, height, fields.pair) ||
        (withExact && !allocateExactPlanes(cells, fields.exact))) {
        // Frees the parts that did fit.
        fields = {};
        return fail(error, "not enough memory for the fields of %dx%d pixels (%zu bytes)", width,
                    height, exportFieldsSize(width, height, withExact));
    }
    return true;
}

void propagateExportFields(ExportFields &fields) {
    propagateSeeds(darkView(fields.pair), fields.workRows.get());
    propagateSeeds(brightView(fields.pair), fields.workRows.get());
}

void computeExportExactPlanes(ExportFields &fields) {
    computeExactPlanes(fields.pair, fields.exact, fields.workRows.get());
}
