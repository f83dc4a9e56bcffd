// How far a producer that fills rows from the top has come, for two threads that work on the
// rows behind it: the producer publishes its count of finished rows now and then, and says at
// the end whether the rows are complete or abandoned; a follower waits on a condition variable,
// not by spinning, for more rows or the end. Where the producer hands the rows over in a ring of
// its own, each follower tells how many it has taken, and the producer waits for a slot that
// both have taken in the same way.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace sdf {

/// How the producer ended: still producing, every row finished, or stopped (a failure, or
/// rows that nobody is to work on).
enum class RowsEnd { open, complete, abandoned };

/// The followers: two.
constexpr int32_t kFollowers = 2;

/// The shared state. rows and each follower's taken only grow; their stores are releases and
/// their loads acquires, so that a thread that sees a count sees the rows it counts (or, for
/// taken, that the follower is done reading them). end and the counts of waiting threads are
/// under mutex.
struct RowProgress {
    std::mutex mutex;
    std::condition_variable advanced;
    std::condition_variable freed;
    std::atomic<int32_t> rows{0};
    std::atomic<int32_t> taken[kFollowers] = {};
    RowsEnd end = RowsEnd::open;
    int32_t waiting = 0;
    bool producerWaiting = false;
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

/// Follower follower (0 or 1) is done reading rows 0 to rows - 1 of the producer's ring.
inline void takeRows(RowProgress &progress, int32_t follower, int32_t rows) {
    bool wake = false;
    {
        const std::lock_guard<std::mutex> lock(progress.mutex);
        progress.taken[follower].store(rows, std::memory_order_release);
        wake = progress.producerWaiting;
    }
    if (wake) {
        progress.freed.notify_one();
    }
}

/// Returns once both followers have taken at least rows rows, so that the producer may write
/// over them. The followers take every row published, so a producer that has published up to
/// rows does not wait for ever.
inline void awaitTaken(RowProgress &progress, int32_t rows) {
    const auto both = [&progress, rows] {
        for (const std::atomic<int32_t> &taken : progress.taken) {
            if (taken.load(std::memory_order_acquire) < rows) {
                return false;
            }
        }
        return true;
    };
    if (both()) {
        return;
    }
    std::unique_lock<std::mutex> lock(progress.mutex);
    progress.producerWaiting = true;
    progress.freed.wait(lock, both);
    progress.producerWaiting = false;
}

} // namespace sdf
