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
    const ExactPlaneRoom room = !seeding.withExact        ? ExactPlaneRoom::none
                                : seeding.exactOverFields ? ExactPlaneRoom::overFields
                                                          : ExactPlaneRoom::besideFields;
    if (!allocateExportFields(fieldWidth, fieldHeight, room, seeding.fields, error)) {
        return false;
    }
    const ExportFields &fields = seeding.fields;
    const FieldPair &pair = fields.pair;
    // The pair holds the arrays of one form, the planes may be absent: empty arrays are left.
    if (seeding.threads >= 2 &&
        (isMappedLarge(pair.packedBright) || isMappedLarge(pair.wideBright))) {
        try {
            seeding.backing = std::thread([&fields, &pair] {
                populateLarge(pair.packedBright);
                populateLarge(pair.packedDark);
                populateLarge(pair.wideBright);
                populateLarge(pair.wideDark);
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
    bool transparent = false;
    const PixelRule &rule = seeding.rule;
    seeding.fields.brightPixels += seedPairRow(pair, y, [rgba, &rule, &transparent](int32_t x) {
        const uint8_t *pixel = rgba + 4 * static_cast<std::size_t>(x);
        transparent = transparent || pixel[3] != 255;
        return isBrightPixel(pixel, rule);
    });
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
