#include "seeding_sink.h"

#include "image_limits.h"
#include "populate_large.h"
#include "propagate_seeds.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>

namespace sdf {

namespace {

// The rows published to the threads that follow the reader at a time: about 64 Ki cells, so
// that a strip costs the followers little beside its rows, and the reader a lock and at most one
// wake-up; the ring holds four strips, so that the reader fills one while the followers take
// the ones before.
constexpr int32_t kStripCells = 1 << 16;
constexpr int32_t kRingStrips = 4;

int32_t stripRows(int32_t width) {
    return std::max(1, kStripCells / std::max(1, width));
}

// A packed cell as one 32-bit word and back, so that a cell is one load or store.
uint32_t wordOf(PackedVector cell) {
    uint32_t word = 0;
    std::memcpy(&word, &cell, sizeof word);
    return word;
}

void storeWord(PackedVector *cell, uint32_t word) {
    std::memcpy(cell, &word, sizeof word);
}

// One row of one of the two packed fields, the bright one (seeds at bright pixels) or the dark
// one, seeded from its pixels by the rule with the channel fixed, so that the loop has no choice
// of channel in it; alpha gathered with AND and the bright pixels counted, so that nothing in it
// depends on the pixel before; each cell one word masked from the far vector, so that no branch
// depends on the pixel (a noisy image's pixels are anyone's guess); its cells and pixels
// declared apart (restrict).
template <Channel channel, bool brightField>
int64_t seedPackedFieldRow(PackedVector *__restrict cells, const uint8_t *__restrict rgba,
                           int32_t width, PixelRule rule, PackedVector far, uint8_t &alpha) {
    const int32_t threshold = rule.threshold;
    const bool invert = rule.invert;
    const uint32_t farWord = wordOf(far);
    int32_t brightPixels = 0;
    uint8_t alphas = 255;
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t *pixel = rgba + 4 * static_cast<std::size_t>(x);
        alphas &= pixel[3];
        const bool isBright = (channelValue(pixel, channel) >= threshold) != invert;
        // All ones where the cell is far: the far vector is masked in, not chosen by a branch.
        const uint32_t mask = 0U - static_cast<uint32_t>(isBright != brightField);
        storeWord(cells + x, farWord & mask);
        brightPixels += static_cast<int32_t>(isBright);
    }
    alpha = alphas;
    return brightPixels;
}

// Seeds row y of both fields from its pixels by the rule with the channel fixed, so that the
// loop over the row has no choice of channel in it; alpha is gathered with AND, so that nothing
// in the loop depends on the pixel before. Returns whether a pixel had alpha below 255.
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

// The threshold that classifies an opaque grey sample by the rule as its RGBA pixel would be:
// the sample is the pixel's green and its luma ((299 + 587 + 114) g / 1000 rounded is g), and
// its alpha is 255, which the threshold makes every sample's class: 0 (all at or above it) or
// 256 (none).
int32_t greyThreshold(PixelRule rule) {
    if (rule.channel != Channel::alpha) {
        return rule.threshold;
    }
    return 255 >= rule.threshold ? 0 : 256;
}

// One row of one of the two packed fields seeded from opaque grey samples, as
// seedPackedFieldRow from RGBA: a byte a pixel, and no alpha to gather.
template <bool brightField>
int64_t seedPackedGreyRow(PackedVector *__restrict cells, const uint8_t *__restrict grey,
                          int32_t width, int32_t threshold, bool invert, PackedVector far) {
    const uint32_t farWord = wordOf(far);
    int32_t brightPixels = 0;
    for (int32_t x = 0; x < width; ++x) {
        const bool isBright = (grey[x] >= threshold) != invert;
        const uint32_t mask = 0U - static_cast<uint32_t>(isBright != brightField);
        storeWord(cells + x, farWord & mask);
        brightPixels += static_cast<int32_t>(isBright);
    }
    return brightPixels;
}

// Seeds row y of both fields from opaque grey samples: packed fields each with a loop over the
// bytes, wide ones by seedPairRow.
void seedGreyPixels(Seeding &seeding, int32_t y, const uint8_t *grey) {
    const int32_t threshold = greyThreshold(seeding.rule);
    const bool invert = seeding.rule.invert;
    const FieldPair &pair = seeding.fields.pair;
    if (!isPacked(pair)) {
        seeding.fields.brightPixels += seedPairRow(pair, y, [grey, threshold, invert](int32_t x) {
            return (grey[x] >= threshold) != invert;
        });
        return;
    }
    const PackedVector far = packedOf(farVectorFor(pair.width, pair.height));
    const std::size_t start = static_cast<std::size_t>(y) * static_cast<std::size_t>(pair.width);
    seeding.fields.brightPixels += seedPackedGreyRow<true>(
        packedBrightView(pair).cells + start, grey, pair.width, threshold, invert, far);
    seedPackedGreyRow<false>(packedDarkView(pair).cells + start, grey, pair.width, threshold,
                             invert, far);
}

// What a following thread works on: its field, its working rows, which of the two it is, the
// rule, the ring and its rows.
struct Follower {
    PackedView field;
    std::byte *rows;
    int32_t index; // 0 dark, 1 bright
    PixelRule rule;
    const uint8_t *ring;
    int32_t ringRows;
};

// Seeds rows [begin, end) of the follower's field from a ring of grey rows; counts the bright
// pixels into the total (grey rows are opaque).
template <bool brightField>
void seedFromGreyRing(const Follower &follower, int32_t begin, int32_t end, int64_t &brightPixels) {
    const PackedView field = follower.field;
    const PackedVector far = packedOf(farVectorFor(field.width, field.height));
    const auto width = static_cast<std::size_t>(field.width);
    const int32_t threshold = greyThreshold(follower.rule);
    for (int32_t y = begin; y < end; ++y) {
        const uint8_t *grey =
            follower.ring + static_cast<std::size_t>(y % follower.ringRows) * 4 * width;
        brightPixels +=
            seedPackedGreyRow<brightField>(field.cells + static_cast<std::size_t>(y) * width, grey,
                                           field.width, threshold, follower.rule.invert, far);
    }
}

// Seeds rows [begin, end) of the follower's field from the ring; counts the bright pixels and
// gathers the alpha into the totals.
template <Channel channel, bool brightField>
void seedFromRing(const Follower &follower, int32_t begin, int32_t end, int64_t &brightPixels,
                  uint8_t &alpha) {
    const PackedView field = follower.field;
    const PackedVector far = packedOf(farVectorFor(field.width, field.height));
    const auto width = static_cast<std::size_t>(field.width);
    for (int32_t y = begin; y < end; ++y) {
        const uint8_t *rgba =
            follower.ring + static_cast<std::size_t>(y % follower.ringRows) * 4 * width;
        uint8_t rowAlpha = 255;
        brightPixels += seedPackedFieldRow<channel, brightField>(
            field.cells + static_cast<std::size_t>(y) * width, rgba, field.width, follower.rule,
            far, rowAlpha);
        alpha &= rowAlpha;
    }
}

template <bool brightField>
void seedFromRingIn(const Follower &follower, bool greyRows, int32_t begin, int32_t end,
                    int64_t &brightPixels, uint8_t &alpha) {
    if (greyRows) {
        seedFromGreyRing<brightField>(follower, begin, end, brightPixels);
        return;
    }
    switch (follower.rule.channel) {
    case Channel::alpha:
        seedFromRing<Channel::alpha, brightField>(follower, begin, end, brightPixels, alpha);
        break;
    case Channel::luma:
        seedFromRing<Channel::luma, brightField>(follower, begin, end, brightPixels, alpha);
        break;
    default:
        seedFromRing<Channel::green, brightField>(follower, begin, end, brightPixels, alpha);
        break;
    }
}

// One field behind the reader: each range of rows as it is published seeded from the ring,
// handed back, and given the first pass; once the rows are complete, the second pass. The
// bright field's thread leaves the count of bright pixels and the alpha in following.
void followReader(Follower follower, FollowingPropagation &following) {
    RowProgress &progress = following.progress;
    int64_t brightPixels = 0;
    uint8_t alpha = 255;
    int32_t done = 0;
    for (;;) {
        const RowsSeen seen = awaitRows(progress, done);
        if (seen.end == RowsEnd::abandoned) {
            break;
        }
        if (seen.rows > done) {
            // Set before the first rows were published, which awaitRows acquired.
            const bool greyRows = following.greyRows;
            if (follower.index == 1) {
                seedFromRingIn<true>(follower, greyRows, done, seen.rows, brightPixels, alpha);
            } else {
                seedFromRingIn<false>(follower, greyRows, done, seen.rows, brightPixels, alpha);
            }
            takeRows(progress, follower.index, seen.rows);
            propagateFirstPass(follower.field, follower.rows, done, seen.rows);
            done = seen.rows;
        }
        if (seen.end == RowsEnd::complete) {
            propagateSecondPass(follower.field, follower.rows);
            break;
        }
    }
    if (follower.index == 1) {
        following.brightPixels = brightPixels;
        following.anyTransparent = alpha != 255;
    }
}

// Ends the following threads, if any run: complete or abandoned; joins both.
void endFollowing(FollowingPropagation &following, bool complete, int32_t height) {
    if (following.dark.joinable() || following.bright.joinable()) {
        const int32_t rows =
            complete ? height : following.progress.rows.load(std::memory_order_relaxed);
        endRows(following.progress, complete ? RowsEnd::complete : RowsEnd::abandoned, rows);
    }
    for (std::thread *thread : {&following.dark, &following.bright}) {
        if (thread->joinable()) {
            thread->join();
        }
    }
}

// Starts the two threads over packed fields just allocated, with their ring; when the ring or
// either thread cannot be had, neither runs and the sink seeds the fields itself.
void startFollowing(Seeding &seeding) {
    const FieldPair &pair = seeding.fields.pair;
    FollowingPropagation &following = seeding.following;
    if (!isPacked(pair)) {
        return;
    }
    following.ringRows = std::min(pair.height, kRingStrips * stripRows(pair.width));
    const std::size_t ringBytes =
        static_cast<std::size_t>(following.ringRows) * 4 * static_cast<std::size_t>(pair.width);
    following.pixels.reset(new (std::nothrow) uint8_t[ringBytes]);
    if (!following.pixels) {
        return;
    }
    const ExportFields &fields = seeding.fields;
    const Follower dark = {packedDarkView(pair), fields.darkWorkRows.get(), 0,
                           seeding.rule,         following.pixels.get(),    following.ringRows};
    Follower bright = dark;
    bright.field = packedBrightView(pair);
    bright.rows = fields.brightWorkRows.get();
    bright.index = 1;
    try {
        following.dark = std::thread([dark, &following] { followReader(dark, following); });
        following.bright = std::thread([bright, &following] { followReader(bright, following); });
        following.started = true;
    } catch (const std::exception &) {
        // Without both threads the fields are seeded by the sink and propagated after the reader.
        endFollowing(following, false, 0);
    }
}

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
        startFollowing(seeding);
    }
    return true;
}

// Hands row y, of rowBytes, to the following threads through the ring (whose slots hold an
// RGBA row each), once both have taken the row that its slot held, and publishes the rows at
// the end of each strip and of the field.
void handRow(Seeding &seeding, int32_t y, const uint8_t *row, std::size_t rowBytes) {
    FollowingPropagation &following = seeding.following;
    const int32_t width = seeding.fields.pair.width;
    awaitTaken(following.progress, y + 1 - following.ringRows);
    const std::size_t slotBytes = 4 * static_cast<std::size_t>(width);
    std::copy_n(row, rowBytes,
                following.pixels.get() +
                    static_cast<std::size_t>(y % following.ringRows) * slotBytes);
    const int32_t handed = y + 1;
    if (handed % stripRows(width) == 0 || handed == seeding.fields.pair.height) {
        publishRows(following.progress, handed);
    }
}

void seedRow(void *context, int32_t y, const uint8_t *rgba) {
    auto &seeding = *static_cast<Seeding *>(context);
    if (y >= seeding.fields.pair.height) {
        return;
    }
    if (seeding.following.started) {
        handRow(seeding, y, rgba, 4 * static_cast<std::size_t>(seeding.fields.pair.width));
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
}

void seedGreyRow(void *context, int32_t y, const uint8_t *grey) {
    auto &seeding = *static_cast<Seeding *>(context);
    if (y >= seeding.fields.pair.height) {
        return;
    }
    if (seeding.following.started) {
        // The image's rows all come here or all to seedRow: the first tells the followers.
        if (y == 0) {
            seeding.following.greyRows = true;
        }
        handRow(seeding, y, grey, static_cast<std::size_t>(seeding.fields.pair.width));
        return;
    }
    seedGreyPixels(seeding, y, grey);
}

} // namespace

RowSink seedingSink(Seeding &seeding) {
    return {beginSeeding, seedRow, &seeding, seedGreyRow};
}

bool finishSeeding(Seeding &seeding, bool read) {
    if (seeding.backing.joinable()) {
        seeding.backing.join();
    }
    FollowingPropagation &following = seeding.following;
    const bool followed = following.started;
    endFollowing(following, read, seeding.fields.pair.height);
    following.started = false;
    following.greyRows = false;
    following.pixels.reset();
    if (followed) {
        seeding.fields.brightPixels = following.brightPixels;
        seeding.fields.anyTransparent = following.anyTransparent;
    }
    return followed && read;
}

} // namespace sdf
