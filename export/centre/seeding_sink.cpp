#include "seeding_sink.h"

#include "image_limits.h"
#include "populate_large.h"

#include <exception>

namespace sdf {

namespace {

bool beginSeeding(void *context, int32_t width, int32_t height, Error &error) {
    auto &seeding = *static_cast<Seeding *>(context);
    if (!checkImageSize(width, height, seeding.corner, seeding.maxPixels, error)) {
        return false;
    }
    const int32_t fieldWidth = seeding.corner ? kCornerSide : width;
    const int32_t fieldHeight = seeding.corner ? kCornerSide : height;
    if (!allocateExportFields(fieldWidth, fieldHeight, seeding.withExact, seeding.fields, error)) {
        return false;
    }
    const ExportFields &fields = seeding.fields;
    if (seeding.threads >= 2 && isMappedLarge(fields.pair.bright)) {
        try {
            seeding.backing = std::thread([&fields] {
                populateLarge(fields.pair.bright);
                populateLarge(fields.pair.dark);
                populateLarge(fields.exact.dark);
                populateLarge(fields.exact.bright);
            });
        } catch (const std::exception &) {
            // Without the thread the pages come at the first writes, as on one thread.
        }
    }
    return true;
}

void seedRow(void *context, int32_t y, const uint8_t *rgba) {
    auto &seeding = *static_cast<Seeding *>(context);
    FieldPair &pair = seeding.fields.pair;
    if (y >= pair.height) {
        return;
    }
    const SeedVector far = farVectorFor(pair.width, pair.height);
    const std::size_t start = static_cast<std::size_t>(y) * static_cast<std::size_t>(pair.width);
    int64_t brightPixels = 0;
    bool transparent = false;
    for (int32_t x = 0; x < pair.width; ++x) {
        const uint8_t *pixel = rgba + 4 * static_cast<std::size_t>(x);
        const bool isBright = isBrightPixel(pixel, seeding.rule);
        seedPairCell(pair, start + static_cast<std::size_t>(x), isBright, far);
        brightPixels += isBright ? 1 : 0;
        transparent = transparent || pixel[3] != 255;
    }
    seeding.fields.brightPixels += brightPixels;
    seeding.fields.anyTransparent = seeding.fields.anyTransparent || transparent;
}

} // namespace

RowSink seedingSink(Seeding &seeding) {
    return {beginSeeding, seedRow, &seeding};
}

void finishSeeding(Seeding &seeding) {
    if (seeding.backing.joinable()) {
        seeding.backing.join();
    }
}

} // namespace sdf
