// Backing a large block with pages before it is first written, so that the page faults of a
// plane that the next step fills row by row can be taken on another thread meanwhile.
#pragma once

#include "field_pair.h"

#include <sys/mman.h>

#include <cstddef>

namespace sdf {

/// Whether a block of allocateLarge is a mapping of its own, of whole huge pages.
template <typename T> bool isMappedLarge(const LargeArray<T> &block) {
    return block && block.get_deleter().bytes >= kHugePageSize;
}

/// Has the system back every page of a block of allocateLarge now, as a first write would
/// (MADV_POPULATE_WRITE); its values are not changed, so the block may be written at the same
/// time. Blocks below a huge page come from the heap, whose pages are mostly there already,
/// and are left alone, as is every block on a system without the request (Linux before 5.14),
/// where the pages come at the first write as they always do.
template <typename T> void populateLarge(const LargeArray<T> &block) {
    if (isMappedLarge(block)) {
        madvise(static_cast<void *>(block.get()), block.get_deleter().bytes, MADV_POPULATE_WRITE);
    }
}

} // namespace sdf
