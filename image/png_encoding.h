// How the PNG writer trades time for bytes, and how many threads it may use.
#pragma once

#include <cstdint>

namespace sdf {

/// The speed and size trade of the PNG encoder: zlib's level, strategy and the row filter.
enum class PngCompression {
    fast,     // level 1, Up filter, run-length matches: the cheapest that stays close in size
    standard, // level 6, Up filter, filtered strategy
    small     // level 7, per strip the smaller of filter None and Up
};

/// How a PNG is encoded: the compression, and the most threads (at least 1) that deflate its
/// strips. The file's bytes depend on the compression only, never on the threads.
struct PngEncoding {
    PngCompression compression;
    int32_t threads;
};

} // namespace sdf
