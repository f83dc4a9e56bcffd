// One piece of work run on several threads at once, for work that takes its items from a shared
// counter: however many threads start, every item is done once, so the result is the same.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

namespace sdf {

/// Runs work on up to threads threads, the calling thread one of them, and returns once every
/// one has returned. A thread the system cannot start (std::thread throws: caught here, so that
/// nothing escapes) leaves its share to the others.
template <typename Work> void runOnThreads(int32_t threads, Work &work) {
    std::vector<std::thread> started;
    for (int32_t i = 1; i < threads; ++i) {
        try {
            started.emplace_back(std::ref(work));
        } catch (const std::exception &) {
            break;
        }
    }
    work();
    for (std::thread &t : started) {
        t.join();
    }
}

} // namespace sdf
