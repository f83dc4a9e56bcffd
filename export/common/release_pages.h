// Giving the pages of a run's large blocks back on several threads before they are freed.
#pragma once

#include "release_large.h"

#include <cstddef>
#include <cstdint>

namespace sdf {

/// The most threads that give pages back: in a measure of two 64 MiB fields, one thread took
/// 22 ms, two 15, four 10 to 12, eight 9 to 10 and fifteen 10 to 11 (the kernel's page lists
/// are shared).
constexpr int32_t kMostReleasingThreads = 8;

/// Gives back the pages of count blocks, their steps shared by up to threads threads (at most
/// kMostReleasingThreads) with threads 2 or more; with one, or with too few steps to share,
/// nothing is done and the freeing gives the pages back. The blocks stay allocated, their
/// values zero.
void releasePages(const MappedBlock *blocks, std::size_t count, int32_t threads);

} // namespace sdf
