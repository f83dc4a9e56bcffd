// Backing a large block with pages before it is first written, so that the page faults of a
// plane that the next step fills row by row can be taken on another thread meanwhile.
#pragma once

#include "field_pair.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>

namespace sdf {

/// Whether a block of allocateLarge is a mapping of its own, of whole huge pages.
template <typename T> bool isMappedLarge(const LargeArray<T> &block) {
    return block && block.get_deleter().bytes >= kHugePageSize;
}

/// The bytes backed by one request: the kernel holds the process's map lock (for reading)
/// through a request, and every mapping made meanwhile (a thread's stack, a buffer from the
/// heap) waits for it, so a whole field in one request held the reader and its threads back by
/// up to 100 ms at 4096x4096 in some runs and not in others.
constexpr std::size_t kPopulateStep = std::size_t{4} << 20U;

/// Has the system back every page of a block of allocateLarge now, as a first write would
/// (MADV_POPULATE_WRITE, a few MiB at a time); its values are not changed, so the block may be
/// written at the same time. Blocks below a huge page come from the heap, whose pages are
/// mostly there already, and are left alone, as is every block on a system without the request
/// (Linux before 5.14), where the pages come at the first write as they always do.
template <typename T> void populateLarge(const LargeArray<T> &block) {
    if (!isMappedLarge(block)) {
        return;
    }
    auto *bytes = reinterpret_cast<unsigned char *>(block.get());
    const std::size_t size = block.get_deleter().bytes;
    for (std::size_t at = 0; at < size; at += kPopulateStep) {
        if (madvise(bytes + at, std::min(kPopulateStep, size - at), MADV_POPULATE_WRITE) != 0) {
            return;
        }
    }
}

} // namespace sdf
