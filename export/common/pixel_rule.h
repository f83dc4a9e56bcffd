// Which pixels of a decoded image count as bright, and how much of each is covered.
#pragma once

#include <cstdint>

namespace sdf {

/// The pixel value that the threshold applies to.
enum class Channel { green, alpha, luma };

/// Which pixels count as bright: the chosen channel's value at or above the threshold, or below
/// it when inverted (dark shapes on a light ground).
struct PixelRule {
    Channel channel;
    int32_t threshold; // 0..255
    bool invert = false;
};

/// The value of the channel in one 8-bit RGBA pixel; luma rounded as (299 R + 587 G + 114 B) /
/// 1000.
inline int32_t channelValue(const uint8_t *rgba, Channel channel) {
    switch (channel) {
    case Channel::alpha:
        return rgba[3];
    case Channel::luma:
        return (299 * rgba[0] + 587 * rgba[1] + 114 * rgba[2] + 500) / 1000;
    default:
        return rgba[1];
    }
}

/// Whether the pixel is bright by the rule.
inline bool isBrightPixel(const uint8_t *rgba, PixelRule rule) {
    return (channelValue(rgba, rule.channel) >= rule.threshold) != rule.invert;
}

/// How much of the pixel the bright side covers, 0 to 255: the channel's value itself (inverted:
/// 255 minus it) when the channel carries coverage, else 255 for a bright pixel and 0 for a dark
/// one.
inline uint8_t coverageOf(const uint8_t *rgba, PixelRule rule, bool channelIsCoverage) {
    if (!channelIsCoverage) {
        return isBrightPixel(rgba, rule) ? 255 : 0;
    }
    const int32_t value = channelValue(rgba, rule.channel);
    return static_cast<uint8_t>(rule.invert ? 255 - value : value);
}

} // namespace sdf
