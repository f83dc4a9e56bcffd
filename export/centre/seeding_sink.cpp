#include "seeding_sink.h"

#include "image_limits.h"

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
    return allocateExportFields(fieldWidth, fieldHeight, room, seeding.fields, error);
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

} // namespace sdf
