/*
 * Receives an image row by row and turns it into coverage. The begin callback checks the size,
 * builds the grey table and allocates the field; the row callbacks then write one coverage row
 * each and add to the full and empty counts. All of them share the CoverageSeeding passed as
 * context, so begin has to succeed before any row arrives.
 */
#include "coverage_sink.h"

#include "image_limits.h"

namespace sdf {

namespace {

bool beginCoverage(void *context, int32_t width, int32_t height, Error &error) {
    auto &seeding = *static_cast<CoverageSeeding *>(context);
    if (!checkImageSize(width, height, seeding.corner, seeding.maxPixels, error)) {
        return false;
    }
    // Runs the RGBA rule once for each grey value, so that both row callbacks agree. Inverted
    // coverage maps sample 200 to 55; with threshold 128, not inverted and without coverage, it
    // maps to 255. Under the alpha channel all entries are equal, as alpha is 255 here.
    for (int32_t sample = 0; sample < 256; ++sample) {
        const auto grey = static_cast<uint8_t>(sample);
        const uint8_t pixel[4] = {grey, grey, grey, 255};
        seeding.greyCoverage[sample] = coverageOf(pixel, seeding.rule, seeding.channelIsCoverage);
    }
    return allocateCoverageFields(
        seeding.corner ? kCornerSide : width, seeding.corner ? kCornerSide : height,
        seeding.exact ? CoverageForm::exact : CoverageForm::propagated, seeding.fields, error);
}

// Adds a filled row of coverage to the counts of full and empty pixels.
void countRow(CoverageFields &fields, const uint8_t *row) {
    int64_t full = 0;
    int64_t empty = 0;
    for (int32_t x = 0; x < fields.field.width; ++x) {
        full += row[x] == 255 ? 1 : 0;
        empty += row[x] == 0 ? 1 : 0;
    }
    fields.fullPixels += full;
    fields.emptyPixels += empty;
}

void coverageRow(void *context, int32_t y, const uint8_t *rgba) {
    auto &seeding = *static_cast<CoverageSeeding *>(context);
    CoverageFields &fields = seeding.fields;
    // The field's height is the corner's in a corner run, so later rows are dropped; the loop's
    // bound drops the columns to the right in the same way.
    if (y >= fields.field.height) {
        return;
    }
    uint8_t *row = coverageRow(fields.field, y);
    bool transparent = false;
    for (int32_t x = 0; x < fields.field.width; ++x) {
        const uint8_t *pixel = rgba + 4 * static_cast<std::size_t>(x);
        row[x] = coverageOf(pixel, seeding.rule, seeding.channelIsCoverage);
        transparent = transparent || pixel[3] != 255;
    }
    countRow(fields, row);
    // Kept across rows: one pixel with alpha below 255 marks the whole image.
    fields.anyTransparent = fields.anyTransparent || transparent;
}

// An opaque grey row: one look-up a sample, a byte read for the four of its pixel.
void coverageGreyRow(void *context, int32_t y, const uint8_t *grey) {
    auto &seeding = *static_cast<CoverageSeeding *>(context);
    CoverageFields &fields = seeding.fields;
    if (y >= fields.field.height) {
        return;
    }
    uint8_t *row = coverageRow(fields.field, y);
    for (int32_t x = 0; x < fields.field.width; ++x) {
        row[x] = seeding.greyCoverage[grey[x]];
    }
    // anyTransparent stays as it was, since grey samples carry no alpha.
    countRow(fields, row);
}

} // namespace

RowSink coverageSink(CoverageSeeding &seeding) {
    // The sink keeps a pointer to seeding, which must outlive the decoding.
    return {beginCoverage, coverageRow, &seeding, coverageGreyRow};
}

} // namespace sdf
