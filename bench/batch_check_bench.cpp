// The check of a batch's outputs before any input is read (prepareBatchOutputs): every output
// of every input against all the others and every input, for glyph sets of 10 000 to 80 000
// files, with --distances and --errors so that each input has three outputs. The inputs need
// not exist: the check reads names and the output directories only.
#include "batch_outputs.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace sdf;

namespace {

void batchCheck(benchmark::State &state) {
    char directory[] = "/tmp/batch-check-XXXXXX";
    if (mkdtemp(directory) == nullptr) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<std::string> names(count);
    std::vector<char *> inputs(count);
    for (std::size_t k = 0; k < count; ++k) {
        names[k] = "glyphs/u" + std::to_string(0x4E00 + k) + ".png";
        inputs[k] = names[k].data();
    }
    ExportOptions options = {};
    options.outputDir = directory;
    options.distances = directory;
    options.errors = directory;
    options.inputs = inputs.data();
    options.inputCount = static_cast<int>(count);
    while (state.KeepRunning()) {
        BatchOutputs batch = {};
        Failure failure = {};
        benchmark::DoNotOptimize(prepareBatchOutputs(options, true, batch, failure));
        benchmark::DoNotOptimize(batch.refused.data());
    }
    rmdir(directory);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(batchCheck)->Arg(10000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
