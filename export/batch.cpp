#include "batch.h"

#include "batch_outputs.h"
#include "export_image.h"
#include "outputs.h"
#include "replace_file.h"
#include "report.h"
#include "run_on_threads.h"

#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace sdf {

static_assert(kOutputCount * (kMostThreads + kMostPendingInputs) <= kMostTemporaryFiles,
              "every worker of a batch may have all its outputs under way at once, while the "
              "most pending inputs wait to be renamed");

namespace {

// The inputs whose outputs are written and closed but neither synced nor renamed: all are
// synced in one step, then renamed, once there are kMostPendingInputs of them or their
// temporary files hold kMostPendingBytes, and once the batch is done.
constexpr off_t kMostPendingBytes = off_t{256} << 20U;

struct PendingInputs {
    std::mutex lock;
    std::vector<std::size_t> inputs; // in the order they finished, renamed in the inputs' order
    off_t bytes;
};

// The inputs of a batch shared by its workers: each takes the next input not yet taken.
struct BatchWork {
    const ExportOptions *options;
    std::vector<Outputs> *all;
    const std::vector<char> *refused;
    std::vector<KeptSummary> *summaries;
    int32_t threadsPerInput;
    int32_t renamers; // the threads that rename the pending inputs' outputs
    const std::vector<std::string> *directories; // each output directory once
    std::atomic<std::size_t> next;
    std::atomic<bool> anyFailed;
    PendingInputs pending;
};

// Renames (or, when their file systems could not be synced, abandons with error) the outputs of
// the pending inputs, each input's on one thread in its own order, the inputs taken in their
// order from next.
void renameShare(BatchWork &work, bool synced, const Error &error, std::atomic<std::size_t> &next) {
    const std::vector<std::size_t> &inputs = work.pending.inputs;
    for (std::size_t i = next.fetch_add(1); i < inputs.size(); i = next.fetch_add(1)) {
        const std::size_t k = inputs[i];
        Outputs &outputs = (*work.all)[k];
        Failure failure = {};
        if (synced ? !renameOutputs(outputs, failure) : !abandonOutputs(outputs, error, failure)) {
            report(failure);
            (*work.summaries)[k].kept = false;
            work.anyFailed.store(true);
        }
    }
}

// Syncs every file system the outputs go to, so that every pending output is on the disk before
// any replaces an existing file, and then renames each input's outputs; when a file system
// cannot be synced, no pending output replaces anything. Under the lock. A rename over an
// existing file frees the old file's blocks before it returns, waiting for the device where the
// file system discards them, so the renames run on several threads, which overlap those waits;
// inputs are begun in their order, but may finish out of it.
void renamePending(BatchWork &work) {
    std::vector<std::size_t> &inputs = work.pending.inputs;
    if (inputs.empty()) {
        return;
    }
    std::sort(inputs.begin(), inputs.end());
    Error error = {};
    bool synced = true;
    for (const std::string &directory : *work.directories) {
        synced = synced && syncFileSystemOf(directory.c_str(), error);
    }
    std::atomic<std::size_t> next{0};
    auto renamer = [&work, synced, &error, &next] { renameShare(work, synced, error, next); };
    const auto pending = static_cast<int32_t>(std::min<std::size_t>(inputs.size(), 1024));
    runOnThreads(std::min(work.renamers, pending), renamer);
    inputs.clear();
    work.pending.bytes = 0;
}

void addPending(BatchWork &work, std::size_t k) {
    off_t bytes = 0;
    for (const Replacement &r : (*work.all)[k].replacements) {
        bytes += r.temporary >= 0 ? r.bytes : 0;
    }
    const std::lock_guard<std::mutex> lock(work.pending.lock);
    work.pending.inputs.push_back(k);
    work.pending.bytes += bytes;
    if (work.pending.inputs.size() >= static_cast<std::size_t>(kMostPendingInputs) ||
        work.pending.bytes >= kMostPendingBytes) {
        renamePending(work);
    }
}

// Each worker keeps one PNG workspace for all its inputs (none, and each input its own, when
// there is no memory for it), and one set of fields, which holds the largest input's blocks it
// has had so far.
void runBatchWorker(BatchWork &work) {
    PngWorkspace *png = newPngWorkspace();
    ExportFields fields = {};
    for (;;) {
        const std::size_t k = work.next.fetch_add(1);
        if (k >= work.all->size()) {
            break;
        }
        if ((*work.refused)[k] != 0) {
            continue;
        }
        const InputWork input = {work.threadsPerInput, &(*work.summaries)[k], png, &fields,
                                 OutputSync::deferred};
        Failure failure = {};
        if (!exportImage(*work.options, work.options->inputs[k], (*work.all)[k], input, failure)) {
            report(failure);
            work.anyFailed.store(true);
        } else {
            addPending(work, k);
        }
    }
    freePngWorkspace(png);
}

} // namespace

int exportBatch(const ExportOptions &options, bool standardOutputOpen) {
    const auto count = static_cast<std::size_t>(options.inputCount);
    BatchOutputs batch = {};
    Failure failure = {};
    if (!prepareBatchOutputs(options, standardOutputOpen, batch, failure)) {
        return report(failure);
    }
    std::vector<Outputs> &all = batch.all;
    const std::vector<char> &refused = batch.refused;
    std::size_t runnable = 0;
    for (const char r : refused) {
        runnable += r == 0 ? 1 : 0;
    }
    const int32_t threads = threadsToUse(options);
    const int32_t workers =
        runnable < static_cast<std::size_t>(threads) ? static_cast<int32_t>(runnable) : threads;
    std::vector<KeptSummary> summaries(count, KeptSummary{false, {}});
    std::vector<std::string> synced;
    for (const char *directory : {options.outputDir, options.distances, options.errors}) {
        if (directory != nullptr &&
            std::find(synced.begin(), synced.end(), directory) == synced.end()) {
            synced.emplace_back(directory);
        }
    }
    BatchWork work = {&options, &all,    &refused, &summaries, workers > 0 ? threads / workers : 1,
                      threads,  &synced, {0},      {false},    {}};
    if (workers > 0) {
        auto worker = [&work] { runBatchWorker(work); };
        runOnThreads(workers, worker);
    }
    {
        const std::lock_guard<std::mutex> lock(work.pending.lock);
        renamePending(work);
    }
    for (const KeptSummary &s : summaries) {
        if (s.kept) {
            printErrorSummary(stdout, s.summary);
        }
    }
    const bool printed = finishStandardOutput(failure);
    if (!printed) {
        report(failure);
    }
    return work.anyFailed.load() || runnable < count || !printed ? 1 : 0;
}

} // namespace sdf
