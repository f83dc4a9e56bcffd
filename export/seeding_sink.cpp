/*
 * Connects a row reader to the exporter's fields through two callbacks that share one Seeding as
 * their context. beginSeeding checks the size and allocates the fields, so it must succeed before
 * seedRow writes into them.
 */
#include "seeding_sink.h"

#include "image_limits.h"

namespace {

bool beginSeeding(void *context, int32_t width, int32_t height, Error &error) {
    auto &seeding = *static_cast<Seeding *>(context);
    if (width > kMaximumSide || height > kMaximumSide) {
        return fail(error, "%dx%d pixels, at most %dx%d are accepted", width, height, kMaximumSide,
                    kMaximumSide);
    }
    // The pixel limit counts the whole image, even when only the corner is kept. The product is
    // 64-bit because 65536 x 65536 already exceeds 32 bits.
    if (static_cast<int64_t>(width) * height > seeding.maxPixels) {
        return fail(error, "%dx%d pixels, more than the %lld that --max-pixels allows", width,
                    height, static_cast<long long>(seeding.maxPixels));
    }
    if (seeding.corner && (width < kFieldSize || height < kFieldSize)) {
        return fail(error, "%dx%d pixels, needs at least %dx%d", width, height, kFieldSize,
                    kFieldSize);
    }
    const int32_t fieldWidth = seeding.corner ? kFieldSize : width;
    const int32_t fieldHeight = seeding.corner ? kFieldSize : height;
    return allocateExportFields(fieldWidth, fieldHeight, seeding.withExact, seeding.fields, error);
}

void seedRow(void *context, int32_t y, const uint8_t *rgba) {
    auto &seeding = *static_cast<Seeding *>(context);
    FieldPair &pair = seeding.fields.pair;
    // The fields are shorter than the image only for the corner; the loop's bound drops the extra
    // columns likewise.
    if (y >= pair.height) {
        return;
    }
    const SeedVector far = farVectorFor(pair.width, pair.height);
    const std::size_t start = static_cast<std::size_t>(y) * static_cast<std::size_t>(pair.width);
    int64_t brightPixels = 0;
    for (int32_t x = 0; x < pair.width; ++x) {
        // The threshold is inclusive: with 128, a value of 128 is bright and 127 is dark.
        const bool isBright = channelValue(rgba + 4 * static_cast<std::size_t>(x),
                                           seeding.rule.channel) >= seeding.rule.threshold;
        seedPairCell(pair, start + static_cast<std::size_t>(x), isBright, far);
        brightPixels += isBright ? 1 : 0;
    }
    // imageClasses compares this total with the pixel count, so each row may be seeded only once.
    seeding.fields.brightPixels += brightPixels;
}

} // namespace

RowSink seedingSink(Seeding &seeding) {
    // The sink borrows seeding, which must outlive it.
    return {beginSeeding, seedRow, &seeding};
}
