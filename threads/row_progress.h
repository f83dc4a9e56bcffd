// How far a producer that fills rows from the top has come, for threads that work on the rows
// behind it: the producer publishes its count of finished rows now and then, and says at the end
// whether the rows are complete or abandoned; a follower waits on a condition variable, not by
// spinning, for more rows or the end.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace sdf {

/// How the producer ended: still producing, every row finished, or stopped (a failure, or
/// rows that nobody is to work on).
enum class RowsEnd { open, complete, abandoned };

/// The shared state. rows only grows; its store is a release and its load an acquire, so that a
/// follower that sees a count sees the rows it counts. end and waiting are under mutex.
struct RowProgress {
    std::mutex mutex;
    std::condition_variable advanced;
    std::atomic<int32_t> rows{0};
    RowsEnd end = RowsEnd::open;
    int32_t waiting = 0;
};

/// What a follower is told: the finished rows and how the producer has ended so far.
struct RowsSeen {
    int32_t rows;
    RowsEnd end;
};

/// The producer has finished rows 0 to rows - 1; wakes the followers that wait, if any.
inline void publishRows(RowProgress &progress, int32_t rows) {
    bool wake = false;
    {
        const std::lock_guard<std::mutex> lock(progress.mutex);
        progress.rows.store(rows, std::memory_order_release);
        wake = progress.waiting > 0;
    }
    if (wake) {
        progress.advanced.notify_all();
    }
}

/// The producer's end, with its final count of rows, seen by a follower together.
inline void endRows(RowProgress &progress, RowsEnd end, int32_t rows) {
    {
        const std::lock_guard<std::mutex> lock(progress.mutex);
        progress.rows.store(rows, std::memory_order_release);
        progress.end = end;
    }
    progress.advanced.notify_all();
}

/// Returns once more than beyond rows are finished or the producer has ended: without waiting
/// when the rows are there already (end may then read open although the producer has just
/// ended; the next call tells).
inline RowsSeen awaitRows(RowProgress &progress, int32_t beyond) {
    const int32_t rows = progress.rows.load(std::memory_order_acquire);
    if (rows > beyond) {
        return {rows, RowsEnd::open};
    }
    std::unique_lock<std::mutex> lock(progress.mutex);
    ++progress.waiting;
    progress.advanced.wait(lock, [&progress, beyond] {
        return progress.rows.load(std::memory_order_relaxed) > beyond ||
               progress.end != RowsEnd::open;
    });
    --progress.waiting;
    return {progress.rows.load(std::memory_order_relaxed), progress.end};
}

} // namespace sdf
