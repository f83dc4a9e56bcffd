#include "batch.h"

#include "batch_outputs.h"
#include "export_image.h"
#include "outputs.h"
#include "replace_file.h"
#include "report.h"

#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace sdf {

static_assert(kOutputCount * kMostThreads <= kMostTemporaryFiles,
              "every worker of a batch may have all its outputs under way at once");

namespace {

// The inputs of a batch shared by its workers: each takes the next input not yet taken.
struct BatchWork {
    const ExportOptions *options;
    std::vector<Outputs> *all;
    const std::vector<char> *refused;
    std::vector<KeptSummary> *summaries;
    int32_t threadsPerInput;
    std::atomic<std::size_t> next;
    std::atomic<bool> anyFailed;
};

void runBatchWorker(BatchWork &work) {
    for (;;) {
        const std::size_t k = work.next.fetch_add(1);
        if (k >= work.all->size()) {
            return;
        }
        if ((*work.refused)[k] != 0) {
            continue;
        }
        const InputWork input = {work.threadsPerInput, &(*work.summaries)[k]};
        Failure failure = {};
        if (!exportImage(*work.options, work.options->inputs[k], (*work.all)[k], input, failure)) {
            report(failure);
            work.anyFailed.store(true);
        }
    }
}

// Runs the batch on workers threads, the calling thread one of them; a thread that cannot be
// started leaves its share to the others.
void runBatch(BatchWork &work, int32_t workers) {
    std::vector<std::thread> started;
    for (int32_t i = 1; i < workers; ++i) {
        try {
            started.emplace_back(runBatchWorker, std::ref(work));
        } catch (const std::exception &) {
            break; // the inputs are all taken all the same, by the workers that run
        }
    }
    runBatchWorker(work);
    for (std::thread &t : started) {
        t.join();
    }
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
    BatchWork work = {&options, &all,   &refused, &summaries, workers > 0 ? threads / workers : 1,
                      {0},      {false}};
    if (workers > 0) {
        runBatch(work, workers);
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
