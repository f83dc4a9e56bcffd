// The image sizes sdf-export accepts.
#pragma once

#include "exact_distance.h"

#include <cstdint>

/// The longest side accepted, in either direction: the largest texture side desktop GPUs take.
/// The two fields then need 16 bytes per pixel, 4 GiB at 16384x16384.
/// It is also the exact transform's limit, which --exact and --errors rely on.
constexpr int32_t kMaximumSide = kExactMaxSide;
