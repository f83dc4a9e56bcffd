// Giving large blocks' pages back to the system in parts, so that several threads can share the
// work: freeing the pages of a large field is the kernel's work page by page (about 1 µs a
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

/// A block of allocateLarge that is a mapping of its own, or none (null, 0 bytes): a block from
/// the heap goes back when it is freed.
struct MappedBlock {
    unsigned char *start;
    std::size_t bytes;
};

template <typename T> MappedBlock mappedBlockOf(const LargeArray<T> &block) {
    if (!isMappedLarge(block)) {
        return {nullptr, 0};
    }
    return {reinterpret_cast<unsigned char *>(block.get()), block.get_deleter().bytes};
}

/// How many requests give the block back.
inline std::size_t releaseSteps(MappedBlock block) {
    return (block.bytes + kReleaseStep - 1) / kReleaseStep;
}

/// Gives the pages of one step of the block back (MADV_DONTNEED, which takes the process's map
/// lock only for reading, so that steps on several threads go on at once). The block stays
/// mapped, its values zero from then on; it is to be freed, and its unmapping is then cheap. A
/// step past the block's end does nothing: the pages there are another block's.
inline void releaseStep(MappedBlock block, std::size_t step) {
    const std::size_t at = step * kReleaseStep;
    if (at >= block.bytes) {
        return;
    }
    madvise(block.start + at, std::min(kReleaseStep, block.bytes - at), MADV_DONTNEED);
}

} // namespace sdf
