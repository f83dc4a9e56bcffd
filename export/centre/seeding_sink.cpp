#include "seeding_sink.h"

#include "image_limits.h"
#include "populate_large.h"

#include <algorithm>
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
    if (seeding.follow) {
        startFollowingPropagation(fields, seeding.following);
    }
    return true;
}

// The rows published to the propagation that follows at a time: about 64 Ki cells, so that a
// strip costs the followers little beside its rows, and the reader a lock and at most one
// wake-up.
int32_t stripRows(int32_t width) {
    constexpr int32_t kStripCells = 1 << 16;
    return std::max(1, kStripCells / std::max(1, width));
}

// Seeds row y from its pixels by the rule with the channel fixed, so that the loop over the row
// has no choice of channel in it; alpha is gathered with AND, so that nothing in the loop
// depends on the pixel before. Returns whether a pixel had alpha below 255.
template <Channel channel> bool seedPixels(Seeding &seeding, int32_t y, const uint8_t *rgba) {
    const int32_t threshold = seeding.rule.threshold;
    const bool invert = seeding.rule.invert;
    uint8_t alpha = 255;
    seeding.fields.brightPixels +=
        seedPairRow(seeding.fields.pair, y, [rgba, threshold, invert, &alpha](int32_t x) {
            const uint8_t *pixel = rgba + 4 * static_cast<std::size_t>(x);
            alpha &= pixel[3];
            return (channelValue(pixel, channel) >= threshold) != invert;
        });
    return alpha != 255;
}

void seedRow(void *context, int32_t y, const uint8_t *rgba) {
    auto &seeding = *static_cast<Seeding *>(context);
    if (y >= seeding.fields.pair.height) {
        return;
    }
    bool transparent = false;
    switch (seeding.rule.channel) {
    case Channel::alpha:
        transparent = seedPixels<Channel::alpha>(seeding, y, rgba);
        break;
    case Channel::luma:
        transparent = seedPixels<Channel::luma>(seeding, y, rgba);
        break;
    default:
        transparent = seedPixels<Channel::green>(seeding, y, rgba);
        break;
    }
    seeding.fields.anyTransparent = seeding.fields.anyTransparent || transparent;
    const int32_t seeded = y + 1;
    if (seeding.following.started && (seeded % stripRows(seeding.fields.pair.width) == 0 ||
                                      seeded == seeding.fields.pair.height)) {
        publishRows(seeding.following.progress, seeded);
    }
}

} // namespace

RowSink seedingSink(Seeding &seeding) {
    return {beginSeeding, seedRow, &seeding};
}

bool finishSeeding(Seeding &seeding, bool propagate) {
    if (seeding.backing.joinable()) {
        seeding.backing.join();
    }
    return finishFollowingPropagation(seeding.following, seeding.fields.pair.height, propagate);
}

} // namespace sdf
