// The seeding sink fed opaque grey rows (its greyRow) against the classes the rule gives each
// sample, on one thread, in both field forms, and with the two threads that follow the reader
// against the same rows handed as RGBA.
#include "export_fields.h"
#include "field_fixtures.h"
#include "field_pair.h"
#include "grey_rows_feed.h"
#include "image_limits.h"
#include "packed_field.h"
#include "seeding_sink.h"
#include "test_hash.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace sdf;

namespace {

// Grey samples: a disk of 200 on 30, noise of every level in a band, and a few 0 and 255.
std::vector<uint8_t> greyImage(int32_t width, int32_t height) {
    std::vector<uint8_t> grey(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const int32_t dx = x - width / 3;
            const int32_t dy = y - height / 2;
            uint8_t sample = dx * dx + dy * dy < height * height / 9 ? 200 : 30;
            if (y % 7 == 3) {
                sample = static_cast<uint8_t>(mix(static_cast<uint32_t>(y * width + x)));
            }
            if (x == width - 1 || y == 0) {
                sample = static_cast<uint8_t>((x + y) % 2 == 0 ? 0 : 255);
            }
            grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(x)] = sample;
        }
    }
    return grey;
}

// Feeds the seeding the image's rows as grey samples or as the RGBA pixels they stand for, and
// finishes it, so that the fields are final.
void feed(Seeding &seeding, const std::vector<uint8_t> &grey, int32_t width, int32_t height,
          bool asGrey) {
    const RowSink sink = seedingSink(seeding);
    Error error = {};
    ASSERT_TRUE(sink.begin(sink.context, width, height, error)) << error.text;
    ASSERT_NE(sink.greyRow, nullptr);
    ASSERT_EQ(seeding.following.started, seeding.follow);
    feedGreyRows(sink, grey, width, height, asGrey);
    finishSeeding(seeding, true);
}

std::string nameOf(PixelRule rule, int32_t width) {
    const char *channels[] = {"green", "alpha", "luma"};
    return std::string(channels[static_cast<int>(rule.channel)]) + " " +
           std::to_string(rule.threshold) + (rule.invert ? " inverted" : "") + ", width " +
           std::to_string(width);
}

const PixelRule kRules[] = {
    {Channel::green, 128}, {Channel::green, 200, true}, {Channel::green, 201},
    {Channel::green, 0},   {Channel::green, 255},       {Channel::luma, 30},
    {Channel::luma, 31},   {Channel::alpha, 255},       {Channel::alpha, 0, true},
};

// One thread: every cell is the seed in the field of its sample's class and the far vector in
// the other, the class being the sample against the threshold (green and luma are the sample,
// alpha 255); the packed form below kPackedSideLimit and the wide one beyond.
TEST(SeedingGreyRows, OneThreadSeedsTheClassOfEachSample) {
    const int32_t sizes[][2] = {{301, 77}, {kPackedSideLimit + 5, 3}};
    for (const auto &size : sizes) {
        const int32_t width = size[0];
        const int32_t height = size[1];
        const std::vector<uint8_t> grey = greyImage(width, height);
        for (const PixelRule rule : kRules) {
            Seeding seeding = {rule, false, false, kMaximumPixels, 1, {}, {}};
            feed(seeding, grey, width, height, true);
            const FieldPair &pair = seeding.fields.pair;
            ASSERT_EQ(isPacked(pair), width <= kPackedSideLimit);
            const SeedVector far = farVectorFor(width, height);
            int64_t bright = 0;
            int64_t wrong = 0;
            for (std::size_t i = 0; i < grey.size(); ++i) {
                const int32_t value = rule.channel == Channel::alpha ? 255 : grey[i];
                const bool isBright = (value >= rule.threshold) != rule.invert;
                bright += isBright ? 1 : 0;
                const bool seeded =
                    isBright
                        ? brightVectorAt(pair, i) == kSeedVector && darkVectorAt(pair, i) == far
                        : darkVectorAt(pair, i) == kSeedVector && brightVectorAt(pair, i) == far;
                wrong += seeded ? 0 : 1;
            }
            EXPECT_EQ(wrong, 0) << nameOf(rule, width);
            EXPECT_EQ(seeding.fields.brightPixels, bright) << nameOf(rule, width);
            EXPECT_FALSE(seeding.fields.anyTransparent) << nameOf(rule, width);
        }
    }
}

// Three threads, the fields seeded and propagated behind the reader through its ring of rows
// (which wraps many times over this height): the same fields, count and alpha from grey rows
// as from their RGBA pixels.
TEST(SeedingGreyRows, FollowingThreadsGiveTheFieldsOfRgbaRows) {
    const int32_t width = 301;
    const int32_t height = 2100;
    const std::vector<uint8_t> grey = greyImage(width, height);
    for (const PixelRule rule : kRules) {
        Seeding fromGrey = {rule, false, false, kMaximumPixels, 3, {}, {}};
        Seeding fromRgba = {rule, false, false, kMaximumPixels, 3, {}, {}};
        fromGrey.follow = true;
        fromRgba.follow = true;
        feed(fromGrey, grey, width, height, true);
        feed(fromRgba, grey, width, height, false);
        const FieldPair &a = fromGrey.fields.pair;
        const FieldPair &b = fromRgba.fields.pair;
        ASSERT_TRUE(isPacked(a));
        int64_t differing = 0;
        for (std::size_t i = 0; i < grey.size(); ++i) {
            const bool same = darkVectorAt(a, i) == darkVectorAt(b, i) &&
                              brightVectorAt(a, i) == brightVectorAt(b, i);
            differing += same ? 0 : 1;
        }
        EXPECT_EQ(differing, 0) << nameOf(rule, width);
        EXPECT_EQ(fromGrey.fields.brightPixels, fromRgba.fields.brightPixels)
            << nameOf(rule, width);
        EXPECT_FALSE(fromGrey.fields.anyTransparent) << nameOf(rule, width);
    }
}

} // namespace
