// How many pages of a large block the system holds, by mincore: the tests of giving pages back.
#pragma once

#include "populate_large.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <vector>

namespace sdf {

/// The resident pages of a block of allocateLarge that is a mapping of its own; 0 for a block
/// from the heap, whose pages are the heap's, and for none.
template <typename T> std::size_t residentPages(const LargeArray<T> &block) {
    if (!isMappedLarge(block)) {
        return 0;
    }
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t bytes = block.get_deleter().bytes;
    std::vector<unsigned char> held((bytes + page - 1) / page);
    if (mincore(block.get(), bytes, held.data()) != 0) {
        ADD_FAILURE() << "mincore failed";
        return 0;
    }
    std::size_t resident = 0;
    for (const unsigned char pageHeld : held) {
        resident += (pageHeld & 1U) != 0 ? 1 : 0;
    }
    return resident;
}

} // namespace sdf
