/*
 * Manages a coverage field from allocation to release. Once the coverage and its counts are
 * filled, the class tells whether there is an outline to prepare; preparing then takes the exact
 * path, a single-threaded pass or two threads. At the end the pages go back on several threads
 * before the owners are reset.
 */
#include "coverage_fields.h"

#include "release_pages.h"
#include "two_tasks.h"

#include <iterator>

namespace sdf {

bool allocateCoverageFields(int32_t width, int32_t height, CoverageForm form,
                            CoverageFields &fields, Error &error) {
    // Drops what an earlier run held and zeroes the counts, which the rows later add to.
    fields = {};
    if (!allocateCoverageField(width, height, form, fields.field)) {
        return fail(error, "not enough memory for the fields of %dx%d pixels (%zu bytes)", width,
                    height, coverageFieldSize(width, height, form));
    }
    return true;
}

ImageClasses coverageClasses(const CoverageFields &fields) {
    const int64_t pixels = static_cast<int64_t>(fields.field.width) * fields.field.height;
    // Full and empty mean exactly 255 and 0: an image that is 128 throughout counts as both.
    return fields.fullPixels == pixels    ? ImageClasses::allBright
           : fields.emptyPixels == pixels ? ImageClasses::allDark
                                          : ImageClasses::both;
}

void prepareCoverageFields(CoverageFields &fields, int32_t threads) {
    CoverageField &field = fields.field;
    if (field.form == CoverageForm::exact) {
        prepareCoverageField(field);
        return;
    }
    seedCoverageField(field);
    // One thread completes both directions in a single call; two threads take one direction each,
    // after the seeding they share.
    if (threads < 2) {
        completeBothFields(field);
        return;
    }
    auto dark = [&field] { completeTowardsDark(field); };
    auto bright = [&field] { completeTowardsBright(field); };
    runTwo(threads, dark, bright);
}

void releaseCoverageFieldPages(const CoverageFields &fields, int32_t threads) {
    const CoverageField &f = fields.field;
    // An array of the field left out of this list has its pages given back only when it is freed.
    const MappedBlock blocks[] = {
        mappedBlockOf(f.coverage),      mappedBlockOf(f.pieces),     mappedBlockOf(f.towardsDark),
        mappedBlockOf(f.towardsBright), mappedBlockOf(f.packedDark), mappedBlockOf(f.packedBright),
        mappedBlockOf(f.toHard),        mappedBlockOf(f.toEdge),     mappedBlockOf(f.blockStarts),
        mappedBlockOf(f.rows),          mappedBlockOf(f.brightRows)};
    releasePages(blocks, std::size(blocks), threads);
}

void freeCoverageFields(CoverageFields &fields, int32_t threads) {
    // Must precede the reset, which destroys the arrays that the blocks are taken from.
    releaseCoverageFieldPages(fields, threads);
    fields = {};
}

} // namespace sdf
