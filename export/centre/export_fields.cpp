#include "export_fields.h"

#include "exact_distance.h"
#include "propagate_seeds.h"
#include "two_tasks.h"

#include <algorithm>
#include <new>

namespace sdf {

namespace {

std::size_t workRowsSize(int32_t width, int32_t height) {
    return std::max(propagationRowsSize(width), exactRowsSize(width, height));
}

// The bytes allocateExportFields takes: 8 per cell for packed fields (16 beyond), 8 more with
// the exact planes, and the two sets of working rows.
std::size_t exportFieldsSize(int32_t width, int32_t height, bool withExact) {
    const std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    return cells * (fieldPairCellBytes(width, height) + (withExact ? 2 * sizeof(int32_t) : 0)) +
           2 * workRowsSize(width, height);
}

} // namespace

bool allocateExportFields(int32_t width, int32_t height, bool withExact, ExportFields &fields,
                          Error &error) {
    const std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    fields = {};
    fields.darkWorkRows.reset(new (std::nothrow) std::byte[workRowsSize(width, height)]);
    fields.brightWorkRows.reset(new (std::nothrow) std::byte[workRowsSize(width, height)]);
    if (!fields.darkWorkRows || !fields.brightWorkRows ||
        !allocateFieldPair(width, height, fields.pair) ||
        (withExact && !allocateExactPlanes(cells, fields.exact))) {
        fields = {};
        return fail(error, "not enough memory for the fields of %dx%d pixels (%zu bytes)", width,
                    height, exportFieldsSize(width, height, withExact));
    }
    return true;
}

// On one thread both fields go together, their rows interleaved, which overlaps the two
// fields' serial sweeps; with more, each field has a thread.
void propagateExportFields(ExportFields &fields, int32_t threads) {
    visitFields(fields.pair, [&fields, threads](auto darkField, auto brightField) {
        if (threads <= 1) {
            propagateSeedPair(darkField, brightField, fields.darkWorkRows.get(),
                              fields.brightWorkRows.get());
            return;
        }
        auto dark = [&fields, darkField] { propagateSeeds(darkField, fields.darkWorkRows.get()); };
        auto bright = [&fields, brightField] {
            propagateSeeds(brightField, fields.brightWorkRows.get());
        };
        runTwo(threads, dark, bright);
    });
}

void computeExportExactPlanes(ExportFields &fields, int32_t threads) {
    visitFields(fields.pair, [&fields, threads](auto darkField, auto brightField) {
        auto dark = [&fields, darkField] {
            exactSquaredDistances(darkField, fields.exact.dark.get(), fields.darkWorkRows.get());
        };
        auto bright = [&fields, brightField] {
            exactSquaredDistances(brightField, fields.exact.bright.get(),
                                  fields.brightWorkRows.get());
        };
        runTwo(threads, dark, bright);
    });
}

} // namespace sdf
