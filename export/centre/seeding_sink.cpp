#include "seeding_sink.h"

#include "image_limits.h"
#include "populate_large.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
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

// One row of packed fields seeded from its pixels by the rule with the channel fixed, so that
// the loop has no choice of channel in it, alpha gathered with AND and the bright pixels
// counted, so that nothing in it depends on the pixel before, and its rows and pixels declared
// apart (restrict), so that the compiler can form several cells at once: the reader's thread
// spent a third of its time here when each cell was stored through the pair's general form.
template <Channel channel>
int64_t seedPackedRow(PackedVector *__restrict dark, PackedVector *__restrict bright,
                      const uint8_t *__restrict rgba, int32_t width, PixelRule rule,
                      PackedVector far, uint8_t &alpha) {
    const int32_t threshold = rule.threshold;
    const bool invert = rule.invert;
    int32_t brightPixels = 0;
    uint8_t alphas = 255;
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t *pixel = rgba + 4 * static_cast<std::size_t>(x);
        alphas &= pixel[3];
        const bool isBright = (channelValue(pixel, channel) >= threshold) != invert;
        // All ones for a bright pixel: the far vector is masked in, not chosen by a branch.
        const auto mask = static_cast<int16_t>(-static_cast<int16_t>(isBright));
        bright[x].offsetX = static_cast<int16_t>(far.offsetX & ~mask);
        bright[x].offsetY = static_cast<int16_t>(far.offsetY & ~mask);
        dark[x].offsetX = static_cast<int16_t>(far.offsetX & mask);
        dark[x].offsetY = static_cast<int16_t>(far.offsetY & mask);
        brightPixels += static_cast<int32_t>(isBright);
    }
    alpha = alphas;
    return brightPixels;
}

// Seeds row y from its pixels by the rule with the channel fixed: packed fields by
// seedPackedRow, the larger ones through the pair's form. Returns whether a pixel had alpha
// below 255.
template <Channel channel> bool seedPixels(Seeding &seeding, int32_t y, const uint8_t *rgba) {
    const FieldPair &pair = seeding.fields.pair;
    uint8_t alpha = 255;
    if (isPacked(pair)) {
        const std::size_t start =
            static_cast<std::size_t>(y) * static_cast<std::size_t>(pair.width);
        const PackedVector far = packedOf(farVectorFor(pair.width, pair.height));
        seeding.fields.brightPixels +=
            seedPackedRow<channel>(pair.packedDark.get() + start, pair.packedBright.get() + start,
                                   rgba, pair.width, seeding.rule, far, alpha);
        return alpha != 255;
    }
    const int32_t threshold = seeding.rule.threshold;
    const bool invert = seeding.rule.invert;
    seeding.fields.brightPixels +=
        seedPairRow(pair, y, [rgba, threshold, invert, &alpha](int32_t x) {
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
