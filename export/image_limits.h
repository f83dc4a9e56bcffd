// The image sizes sdf-export accepts.
#pragma once

#include <cstdint>

/// The longest side accepted, in either direction: the largest texture side desktop GPUs take.
/// The two fields then need 16 bytes per pixel, 4 GiB at 16384x16384.
constexpr int32_t kMaximumSide = 16384;
