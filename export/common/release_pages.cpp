/*
 * Shares the work of giving back the pages of several blocks among threads. The steps of all
 * blocks are numbered in one sequence; each thread, the calling one included, draws the next
 * number from an atomic counter and releases that step until the numbers run out.
 */
#include "release_pages.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace sdf {

void releasePages(const MappedBlock *blocks, std::size_t count, int32_t threads) {
    std::size_t steps = 0;
    for (std::size_t b = 0; b < count; ++b) {
        steps += releaseSteps(blocks[b]);
    }
    const auto sharing = std::min<int64_t>(
        {int64_t{threads}, int64_t{kMostReleasingThreads}, static_cast<int64_t>(steps)});
    if (sharing < 2) {
        return;
    }
    // The blocks' steps in turn, taken by the threads from one counter.
    std::atomic<std::size_t> next{0};
    auto release = [blocks, &next, steps] {
        for (std::size_t step = next++; step < steps; step = next++) {
            // With blocks of 3 and 2 steps, step 4 becomes step 1 of the second block; step <
            // steps keeps the walk inside the array.
            std::size_t within = step;
            const MappedBlock *block = blocks;
            while (within >= releaseSteps(*block)) {
                within -= releaseSteps(*block);
                ++block;
            }
            releaseStep(*block, within);
        }
    };
    const auto helpers = static_cast<std::size_t>(sharing - 1);
    std::vector<std::thread> others;
    others.reserve(helpers);
    try {
        while (others.size() < helpers) {
            others.emplace_back(release);
        }
    } catch (const std::exception &) {
        // Fewer threads share the steps; this one takes what is left.
    }
    release();
    // The helpers use next by reference, so they must end before this returns.
    for (std::thread &other : others) {
        other.join();
    }
}

} // namespace sdf
