// The coverage sink fed opaque grey rows (its greyRow) against the same rows handed as the RGBA
// pixels they stand for, under every channel, threshold and inversion, the channel as coverage
// or as a class, the whole image or its corner, and against the rule's values themselves.
#include "coverage_sink.h"
#include "grey_rows_feed.h"
#include "image_limits.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace sdf;

namespace {

// Every sample from 0 to 255 along the rows, then a ramp the other way, so that each level
// and both ends appear in every row's tail.
std::vector<uint8_t> greyImage(int32_t width, int32_t height) {
    std::vector<uint8_t> grey(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < grey.size(); ++i) {
        // Since 7 and 256 share no factor, 256 successive steps of 7 pass through every level
        // once. In a 300-wide image i / 300 is the row number, so it stays constant along a row
        // and each row holds all 256 levels: row 0 starts 0, 7, 14 and row 1 starts at (2100 + 1)
        // % 256 = 53.
        grey[i] = static_cast<uint8_t>((i * 7 + i / 300) % 256);
    }
    return grey;
}

// What one feeding left behind, copied out of the seeding so that two feedings can be compared
// after their fields are gone.
struct Fed {
    std::vector<uint8_t> coverage;
    int64_t full;
    int64_t empty;
    bool transparent;
};

// Runs one image through a fresh sink. The results are read from the seeding rather than from the
// sink, so the seeding has to stay alive until the rows are copied.
Fed feed(PixelRule rule, bool channelIsCoverage, bool corner, const std::vector<uint8_t> &grey,
         int32_t width, int32_t height, bool asGrey) {
    CoverageSeeding seeding = {rule, channelIsCoverage, corner, false, 1LL << 30, {}};
    const RowSink sink = coverageSink(seeding);
    Error error = {};
    EXPECT_TRUE(sink.begin(sink.context, width, height, error)) << error.text;
    // The RGBA feeding checks this too. A sink without greyRow would leave the comparison with
    // nothing to prove.
    EXPECT_NE(sink.greyRow, nullptr);
    feedGreyRows(sink, grey, width, height, asGrey);
    CoverageField &field = seeding.fields.field;
    Fed fed{
        {}, seeding.fields.fullPixels, seeding.fields.emptyPixels, seeding.fields.anyTransparent};
    // The field's own size bounds the copy, as a corner field can be smaller than the image. Rows
    // are appended without gaps, so pixel (x, y) ends up at y * field.width + x.
    for (int32_t y = 0; y < field.height; ++y) {
        const uint8_t *row = coverageRow(field, y);
        fed.coverage.insert(fed.coverage.end(), row, row + field.width);
    }
    return fed;
}

// The rule's own value for an opaque grey sample, written out.
uint8_t expectedCoverage(uint8_t grey, PixelRule rule, bool channelIsCoverage) {
    // An opaque pixel's alpha is 255 whatever its grey, and equal red, green and blue make green
    // and luma the grey itself.
    const int32_t value = rule.channel == Channel::alpha ? 255 : grey;
    if (channelIsCoverage) {
        // The threshold plays no part here: grey 100 gives 100, or 155 inverted.
        return static_cast<uint8_t>(rule.invert ? 255 - value : value);
    }
    // The inequality of the two booleans flips the class when inverting: grey 100 under threshold
    // 128 is dark, so it gives 0, or 255 inverted. Threshold 0 puts every sample on the bright
    // side before inversion.
    return ((value >= rule.threshold) != rule.invert) ? 255 : 0;
}

TEST(CoverageGreyRows, EachSampleIsTheCoverageOfThePixelItStandsFor) {
    const struct {
        int32_t width;
        int32_t height;
        bool corner;
    } sizes[] = {{1, 1, false}, {17, 5, false}, {300, 9, false}, {300, 300, true}};
    for (const auto &size : sizes) {
        const std::vector<uint8_t> grey = greyImage(size.width, size.height);
        for (const Channel channel : {Channel::green, Channel::alpha, Channel::luma}) {
            for (const int32_t threshold : {0, 1, 128, 255}) {
                for (const bool invert : {false, true}) {
                    for (const bool channelIsCoverage : {false, true}) {
                        const PixelRule rule = {channel, threshold, invert};
                        const std::string name =
                            std::to_string(size.width) + "x" + std::to_string(size.height) +
                            " channel " + std::to_string(static_cast<int>(channel)) +
                            " threshold " + std::to_string(threshold) + " invert " +
                            std::to_string(static_cast<int>(invert)) + " coverage " +
                            std::to_string(static_cast<int>(channelIsCoverage));
                        const Fed asGrey = feed(rule, channelIsCoverage, size.corner, grey,
                                                size.width, size.height, true);
                        const Fed asRgba = feed(rule, channelIsCoverage, size.corner, grey,
                                                size.width, size.height, false);
                        EXPECT_EQ(asGrey.coverage, asRgba.coverage) << name;
                        EXPECT_EQ(asGrey.full, asRgba.full) << name;
                        EXPECT_EQ(asGrey.empty, asRgba.empty) << name;
                        EXPECT_FALSE(asGrey.transparent) << name;
                        // Turns a coverage index back into x and y, so it must equal the width of
                        // the field that was copied.
                        const int32_t side = size.corner ? kCornerSide : size.width;
                        for (std::size_t i = 0; i < asGrey.coverage.size(); ++i) {
                            const std::size_t x = i % static_cast<std::size_t>(side);
                            const std::size_t y = i / static_cast<std::size_t>(side);
                            // The corner starts at the image's top left, so x and y carry over
                            // unchanged, but the stride is the full image's width.
                            const uint8_t sample =
                                grey[y * static_cast<std::size_t>(size.width) + x];
                            // Equal feedings could still share a mistake, which this check against
                            // the written-out rule would reveal.
                            if (asGrey.coverage[i] !=
                                expectedCoverage(sample, rule, channelIsCoverage)) {
                                ADD_FAILURE() << name << ", pixel " << i;
                                // One failure per combination is enough; the remaining
                                // combinations still run.
                                break;
                            }
                        }
                    }
                }
            }
        }
    }
}

} // namespace
