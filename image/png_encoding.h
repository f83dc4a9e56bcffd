// How the PNG writer trades time for bytes, and how many threads it may use.
#pragma once

#include <cstdint>

namespace sdf {

/// The speed and size trade of the PNG encoder: the deflate library, its level and the filter.
enum class PngCompression {
    fast,     // per strip, by an entropy estimate: zlib level 1 run-length matches on the Up
              // filter, or libdeflate level 1 on the unfiltered rows; the cheapest at their size
    standard, // libdeflate level 7, Up filter
    small     // per strip the smaller of libdeflate level 8 with Up and level 7 with no filter
};

/// How a PNG is encoded: the compression, and the most threads (at least 1) that deflate its
/// strips. The file's bytes depend on the compression only, never on the threads.
struct PngEncoding {
    PngCompression compression;
    int32_t threads;
};

} // namespace sdf
