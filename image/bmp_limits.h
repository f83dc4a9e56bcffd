// The sizes of BMP that can be loaded at all.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sdf {

/// The widest BMP accepted: SDL 1.2 keeps a surface's row length in 16 bits, so a 32-bit copy
/// of a wider bitmap cannot exist.
constexpr int32_t kBmpWidthLimit = 16383;

/// The most bytes read from a stream that is not a regular file to hold a BMP: an uncompressed
/// 32-bit bitmap of the widest size and one row more in height than it is wide (beyond any
/// side the programs accept), with room for any header and palette.
constexpr std::size_t kStreamedBmpLimit =
    std::size_t{4} * kBmpWidthLimit * (kBmpWidthLimit + 1) + (std::size_t{1} << 20U);

} // namespace sdf
