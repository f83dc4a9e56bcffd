/*
 * Takes a coverage field from allocation to finished distances. The caller allocates, fills the
 * coverage and its two counts, asks for the class, and prepares the field only when it holds an
 * outline.
 */
#include "coverage_fields.h"

#include "two_tasks.h"

bool allocateCoverageFields(int32_t width, int32_t height, sdf::CoverageForm form,
                            CoverageFields &fields, Error &error) {
    fields = {};
    if (!sdf::allocateCoverageField(width, height, form, fields.field)) {
        return fail(error, "not enough memory for the fields of %dx%d pixels (%zu bytes)", width,
                    height, sdf::coverageFieldSize(width, height, form));
    }
    return true;
}

ImageClasses coverageClasses(const CoverageFields &fields) {
    const int64_t pixels = static_cast<int64_t>(fields.field.width) * fields.field.height;
    // A partly covered pixel is in neither count, so 15 full pixels of 16 and one at 128 give
    // both.
    return fields.fullPixels == pixels    ? ImageClasses::allBright
           : fields.emptyPixels == pixels ? ImageClasses::allDark
                                          : ImageClasses::both;
}

void prepareCoverageFields(CoverageFields &fields, int32_t threads) {
    sdf::CoverageField &field = fields.field;
    if (field.form == sdf::CoverageForm::exact) {
        sdf::prepareCoverageField(field);
        return;
    }
    // Both completions start from the seeds, so seeding ends before either thread runs.
    sdf::seedCoverageField(field);
    auto dark = [&field] { sdf::completeTowardsDark(field); };
    auto bright = [&field] { sdf::completeTowardsBright(field); };
    runTwo(threads, dark, bright);
}
