#include "coverage_fields.h"

#include "propagate_seeds.h"
#include "two_tasks.h"

#include <new>

namespace sdf {

namespace {

// The bytes allocateCoverageFields takes: 25 per pixel either way, and two sets of rows.
std::size_t coverageFieldsSize(int32_t width, int32_t height) {
    const std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    return cells * kCoverageBytesPerPixel + 2 * coverageRowsSize(width, height);
}

} // namespace

bool allocateCoverageFields(int32_t width, int32_t height, bool exact, CoverageFields &fields,
                            Error &error) {
    const std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    fields = {};
    fields.width = width;
    fields.height = height;
    fields.exact = exact;
    fields.coverage = allocateLarge<uint8_t>(cells);
    fields.pieces = allocateLarge<EdgePiece>(cells);
    fields.towardsDark = allocateLarge<SeedVector>(cells);
    fields.workRows.reset(new (std::nothrow) std::byte[coverageRowsSize(width, height)]);
    bool allocated = fields.coverage && fields.pieces && fields.towardsDark && fields.workRows;
    if (exact) {
        fields.toEmpty = allocateLarge<int32_t>(cells);
        fields.toFull = allocateLarge<int32_t>(cells);
        allocated = allocated && fields.toEmpty && fields.toFull;
    } else {
        fields.towardsBright = allocateLarge<SeedVector>(cells);
        fields.brightWorkRows.reset(new (std::nothrow) std::byte[coverageRowsSize(width, height)]);
        allocated = allocated && fields.towardsBright && fields.brightWorkRows;
    }
    if (!allocated) {
        fields = {};
        return fail(error, "not enough memory for the fields of %dx%d pixels (%zu bytes)", width,
                    height, coverageFieldsSize(width, height));
    }
    return true;
}

ImageClasses coverageClasses(const CoverageFields &fields) {
    const int64_t pixels = static_cast<int64_t>(fields.width) * fields.height;
    return fields.fullPixels == pixels    ? ImageClasses::allBright
           : fields.emptyPixels == pixels ? ImageClasses::allDark
                                          : ImageClasses::both;
}

CoveragePlanes coveragePlanesOf(const CoverageFields &fields) {
    return {fields.coverage.get(),
            fields.width,
            fields.height,
            fields.towardsDark.get(),
            fields.towardsBright.get(),
            fields.toEmpty.get(),
            fields.toFull.get(),
            fields.pieces.get()};
}

void prepareCoverageFields(CoverageFields &fields, int32_t threads) {
    const CoveragePlanes planes = coveragePlanesOf(fields);
    if (fields.exact) {
        prepareCoveragePlanes(planes, fields.workRows.get());
        return;
    }
    seedCoveragePlanes(planes);
    auto dark = [&fields, &planes] {
        propagateSeeds({planes.towardsDark, fields.width, fields.height}, fields.workRows.get());
    };
    auto bright = [&fields, &planes] {
        propagateSeeds({planes.towardsBright, fields.width, fields.height},
                       fields.brightWorkRows.get());
    };
    runTwo(threads, dark, bright);
}

} // namespace sdf
