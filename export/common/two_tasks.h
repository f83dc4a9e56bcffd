// Two independent pieces of work at once: one on a thread of its own, the other on the calling
// thread. The exporter's pairs (the dark and the bright field, the two exact planes) are such
// work; each piece writes only its own memory, so the result is the same in either order.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <thread>

namespace sdf {

/// Runs first and second, at the same time when threads is 2 or more; on the calling thread one
/// after the other when threads is 1 or when no thread can be started (std::thread throws:
/// caught here, so that nothing escapes). Returns once both are done.
template <typename First, typename Second>
void runTwo(int32_t threads, First &first, Second &second) {
    std::thread other;
    if (threads >= 2) {
        try {
            other = std::thread(std::ref(first));
        } catch (const std::exception &) {
            other = std::thread();
        }
    }
    if (!other.joinable()) {
        first();
    }
    second();
    if (other.joinable()) {
        other.join();
    }
}

} // namespace sdf
