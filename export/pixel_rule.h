// Which pixels of a decoded image count as bright.
#pragma once

#include <cstdint>

/// The pixel value that the threshold applies to.
enum class Channel { green, alpha, luma };

/// Which pixels count as bright: the chosen channel's value at or above the threshold.
struct PixelRule {
    Channel channel;
    int32_t threshold; // 0..255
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
