// The image sizes sdf-export accepts.
#pragma once

#include "error_text.h"
#include "exact_distance.h"
#include "vector_field.h"

#include <cstdint>

namespace sdf {

/// The longest side accepted, in either direction: the largest texture side desktop GPUs take.
/// The two fields then need 16 bytes per pixel, 4 GiB at 16384x16384.
/// It is also the exact transform's limit, which --exact and --errors rely on.
constexpr int32_t kMaximumSide = kExactMaxSide;

/// The most pixels an image may have: the largest side squared, which --max-pixels lowers.
constexpr int64_t kMaximumPixels = static_cast<int64_t>(kMaximumSide) * kMaximumSide;

/// The side of the corner --corner keeps: the viewer's window, so that sdf-export can give the
/// field the viewer shows of the same bitmap.
constexpr int32_t kCornerSide = kFieldSize;

/// Refuses an image of width x height from its header: a side beyond kMaximumSide, more than
/// maxPixels pixels, or, when only the viewer's corner is wanted, a side below kCornerSide.
bool checkImageSize(int32_t width, int32_t height, bool corner, int64_t maxPixels, Error &error);

} // namespace sdf
