// Giving a large block's pages back to the system in parts, so that several threads can share
// the work: freeing the pages of a large field is the kernel's work page by page (about 1 µs a
// 4 KiB page, 16 ms for a 4096x4096 field), and one thread freeing the fields after the output
// was written was a tenth of a whole run on every core.
#pragma once

#include "populate_large.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>

namespace sdf {

/// The bytes given back by one request.
constexpr std::size_t kReleaseStep = std::size_t{4} << 20U;

/// How many requests give a block of allocateLarge back: none for a block from the heap, which
/// goes back when the block is freed.
template <typename T> std::size_t releaseSteps(const LargeArray<T> &block) {
    if (!isMappedLarge(block)) {
        return 0;
    }
    const std::size_t size = block.get_deleter().bytes;
    return (size + kReleaseStep - 1) / kReleaseStep;
}

/// Gives the pages of one step of the block back (MADV_DONTNEED, which takes the process's map
/// lock only for reading, so that steps on several threads go on at once). The block stays
/// mapped, its values zero from then on; it is to be freed, and its unmapping is then cheap.
template <typename T> void releaseStep(const LargeArray<T> &block, std::size_t step) {
    auto *bytes = reinterpret_cast<unsigned char *>(block.get());
    const std::size_t size = block.get_deleter().bytes;
    const std::size_t at = step * kReleaseStep;
    madvise(bytes + at, std::min(kReleaseStep, size - at), MADV_DONTNEED);
}

} // namespace sdf
