// sdf-export: the signed distance field of a BMP or PNG, written as a grey PNG (and, when
// asked, the distances as PFM and a map of where the propagation is not exact), without a
// window. Each input is one pipeline: read the image into the fields by a row sink, compute
// the distances (propagation, exact transform or sub-pixel outline), produce the output rows,
// write each output to its temporary file, and replace the outputs once all are complete.
#include "coverage_sink.h"
#include "edge_rows.h"
#include "error_map.h"
#include "export_fields.h"
#include "export_options.h"
#include "output_paths.h"
#include "output_rows.h"
#include "read_image.h"
#include "replace_file.h"
#include "seeding_sink.h"
#include "write_pfm.h"
#include "write_png.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The one way a failure is reported: the name it concerns, then why.
int report(const char *name, const Error &error) {
    std::fprintf(stderr, "sdf-export: %s: %s\n", name, error.text);
    return 1;
}

int reportErrno(const char *name) {
    Error error = {};
    fail(error, "%s", std::strerror(errno));
    return report(name, error);
}

// Text printed for --help or --version must arrive too: a failed write is status 1.
int finishStandardOutput() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        return reportErrno("-");
    }
    return 0;
}

int usageError(const Error &problem) {
    std::fprintf(stderr, "sdf-export: %s\n", problem.text);
    printUsage(stderr);
    return 2;
}

// The files one input writes, in the order they are begun, written and finished; the image is
// renamed into place last, so that it appears only once everything else has.
enum OutputIndex { kImage, kDistances, kErrors, kOutputCount };

static_assert(kOutputCount * kMostThreads <= kMostTemporaryFiles,
              "every worker of a batch may have all its outputs under way at once");

struct Outputs {
    const char *paths[kOutputCount]; // null when not asked for
    OutputName names[kOutputCount];
    Replacement replacements[kOutputCount];
};

// What is written to each output asked for.
struct ProducedOutputs {
    ImageRows rows[kOutputCount];
};

int abandonAll(Outputs &outputs, const char *name, const Error &error) {
    for (Replacement &r : outputs.replacements) {
        abandonReplacement(r);
    }
    return report(name, error);
}

void identifyOutputs(Outputs &outputs, bool standardOutputOpen) {
    for (int i = 0; i < kOutputCount; ++i) {
        if (outputs.paths[i] != nullptr) {
            outputs.names[i] = identifyOutput(outputs.paths[i], standardOutputOpen);
        }
    }
}

// Refuses, before anything is read or written, an output that would replace the input or
// another output, whatever names they are given.
bool checkNames(const char *input, const Outputs &outputs) {
    OutputConflict conflict = {};
    if (!findOutputConflict(input, outputs.paths, outputs.names, kOutputCount, conflict)) {
        return true;
    }
    Error error = {};
    fail(error, "%s",
         conflict.other < 0         ? "is the input file; refusing to replace it"
         : conflict.other == kImage ? "is the same file as the output"
                                    : "is the same file as the distances");
    report(outputs.paths[conflict.output], error);
    return false;
}

bool writesStandardOutput(const Outputs &outputs) {
    for (int i = 0; i < kOutputCount; ++i) {
        if (outputs.paths[i] != nullptr && outputs.names[i].standardOutput) {
            return true;
        }
    }
    return false;
}

// Writes every output asked for to its replacement, each complete and synced before any is
// renamed into place, the image last.
int writeOutputs(Outputs &outputs, const ProducedOutputs &produced, const PngEncoding &encoding) {
    Error error = {};
    for (int i = 0; i < kOutputCount; ++i) {
        // Standard output by any name is written as "-", never replaced through a link.
        if (outputs.paths[i] != nullptr &&
            !beginReplacement(outputs.names[i].standardOutput ? "-" : outputs.paths[i],
                              outputs.replacements[i], error)) {
            return abandonAll(outputs, outputs.paths[i], error);
        }
    }
    for (int i = 0; i < kOutputCount; ++i) {
        if (outputs.paths[i] == nullptr) {
            continue;
        }
        std::FILE *file = outputs.replacements[i].file;
        const bool written = i == kDistances ? writePfm(file, produced.rows[i], error)
                                             : writePng(file, produced.rows[i], encoding, error);
        if (!written) {
            return abandonAll(outputs, outputs.paths[i], error);
        }
    }
    for (int i = 0; i < kOutputCount; ++i) {
        if (outputs.paths[i] != nullptr && !finishReplacement(outputs.replacements[i], error)) {
            return abandonAll(outputs, outputs.paths[i], error);
        }
    }
    for (int i = kOutputCount - 1; i >= kImage; --i) {
        if (outputs.paths[i] != nullptr && !renameIntoPlace(outputs.replacements[i], error)) {
            return abandonAll(outputs, outputs.paths[i], error);
        }
    }
    return 0;
}

// How one input is worked on: the threads its own work may use, and, in batch mode, where its
// error summary is kept to be printed in the inputs' order once all are done (null: printed at
// once).
struct KeptSummary {
    bool kept;
    ErrorSummary summary;
};

struct InputWork {
    int32_t threads;
    KeptSummary *kept;
    std::mutex *bitmapLock; // in a batch: held while a BMP is read
};

// Whether the file starts with the PNG signature.
bool startsAsPng(const char *path) {
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char head[sizeof kSignature] = {};
    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    return got == sizeof head && std::memcmp(head, kSignature, sizeof head) == 0;
}

// SDL, which loads BMPs, keeps state of its own that two threads must not use at once
// (ThreadSanitizer sees two workers' surface conversions free and clear the same memory): in
// a batch, an input that does not start as a PNG is read by one worker at a time.
bool readInput(const char *input, RowSink sink, InputWork work, Error &error) {
    if (work.bitmapLock == nullptr || startsAsPng(input)) {
        return readImage(input, sink, error);
    }
    const std::lock_guard<std::mutex> held(*work.bitmapLock);
    return readImage(input, sink, error);
}

// The viewer's field for any image: whole distances between pixel centres, truncated.
int exportCentreDistances(const ExportOptions &options, const char *input, Outputs &outputs,
                          InputWork work) {
    const bool needsExact = options.exact || options.errors != nullptr;
    Seeding seeding = {options.rule, options.corner, needsExact, options.maxPixels, {}};
    Error error = {};
    if (!readInput(input, seedingSink(seeding), work, error)) {
        return report(input, error);
    }
    ExportFields &fields = seeding.fields;
    const ImageClasses classes = imageClasses(fields);
    if (classes == ImageClasses::both && (!options.exact || options.errors != nullptr)) {
        propagateExportFields(fields, work.threads);
    }
    if (classes == ImageClasses::both && needsExact) {
        computeExportExactPlanes(fields, work.threads);
    }
    const DistanceSource source = {&fields.pair, options.exact ? &fields.exact : nullptr, classes};
    GreyLevels levels;
    fillGreyLevels(options.scale, levels);
    const GreyOutput grey = {source, &levels};
    const ErrorMapOutput map = {&fields.pair, &fields.exact, classes, &levels};
    const ProducedOutputs produced = {{greyRows(grey), distanceRows(source), errorMapRows(map)}};
    const int written = writeOutputs(outputs, produced, {options.compression, work.threads});
    if (written != 0 || options.errors == nullptr) {
        return written;
    }
    const ErrorSummary summary = summariseErrors(fields.pair, fields.exact, classes, options.scale);
    if (work.kept != nullptr) {
        *work.kept = {true, summary};
        return 0;
    }
    std::FILE *to = writesStandardOutput(outputs) ? stderr : stdout;
    printErrorSummary(to, summary);
    return to == stdout ? finishStandardOutput() : 0;
}

// The sub-pixel modes: distances to the outline, at the centres of the output pixels.
int exportEdgeDistances(const ExportOptions &options, const char *input, Outputs &outputs,
                        InputWork work) {
    CoverageSeeding seeding = {options.rule,  options.coverage,  options.corner,
                               options.exact, options.maxPixels, {}};
    Error error = {};
    if (!readInput(input, coverageSink(seeding), work, error)) {
        return report(input, error);
    }
    CoverageFields &fields = seeding.fields;
    const ImageClasses classes = coverageClasses(fields);
    if (classes == ImageClasses::both) {
        prepareCoverageFields(fields);
    }
    const EdgeOutput edge = {&fields,
                             coveragePlanesOf(fields),
                             classes,
                             options.downsample,
                             {static_cast<double>(options.scale), options.spread}};
    const ProducedOutputs produced = {{edgeGreyRows(edge), edgeDistanceRows(edge), {}}};
    return writeOutputs(outputs, produced, {options.compression, work.threads});
}

int exportImage(const ExportOptions &options, const char *input, Outputs &outputs, InputWork work) {
    return measuresToEdge(options) ? exportEdgeDistances(options, input, outputs, work)
                                   : exportCentreDistances(options, input, outputs, work);
}

// One input to the outputs named on the command line.
int exportOne(const ExportOptions &options, bool standardOutputOpen) {
    Outputs outputs = {{options.output, options.distances, options.errors}, {}, {}};
    identifyOutputs(outputs, standardOutputOpen);
    if (!isPngName(options.output, outputs.names[kImage])) {
        Error problem = {};
        fail(problem, "OUTPUT %s: not a .png name; sdf-export writes a PNG there", options.output);
        return usageError(problem);
    }
    if (!checkNames(options.input, outputs)) {
        return 1;
    }
    return exportImage(options, options.input, outputs, {threadsToUse(options), nullptr, nullptr});
}

// The last name of path without its extension: "glyphs/a.png" gives "a".
std::string stemOf(const char *path) {
    std::string name(path);
    while (name.size() > 1 && name.back() == '/') {
        name.pop_back();
    }
    const std::string::size_type slash = name.rfind('/');
    if (slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    const std::string::size_type dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    return name;
}

// Refuses, before any input is read, an input whose outputs would replace it or another
// input's outputs: one line each, and no work for it.
std::vector<char> refuseCollisions(const ExportOptions &options, const std::vector<Outputs> &all,
                                   const bool (&asked)[kOutputCount]) {
    std::vector<char> refused(all.size(), 0);
    for (std::size_t k = 0; k < all.size(); ++k) {
        const char *input = options.inputs[k];
        bool taken = !checkNames(input, all[k]);
        for (std::size_t earlier = 0; earlier < k && !taken; ++earlier) {
            for (int i = 0; i < kOutputCount && !taken; ++i) {
                taken = asked[i] && sameOutput(all[k].names[i], all[earlier].names[i]);
                if (taken) {
                    Error error = {};
                    fail(error, "its output %s is also the output of %s", all[k].paths[i],
                         options.inputs[earlier]);
                    report(input, error);
                }
            }
        }
        refused[k] = taken ? 1 : 0;
    }
    return refused;
}

// The inputs of a batch shared by its workers: each takes the next input not yet taken.
struct BatchWork {
    const ExportOptions *options;
    std::vector<Outputs> *all;
    const std::vector<char> *refused;
    std::vector<KeptSummary> *summaries;
    int32_t threadsPerInput;
    std::mutex bitmapLock;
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
        const InputWork input = {work.threadsPerInput, &(*work.summaries)[k], &work.bitmapLock};
        if (exportImage(*work.options, work.options->inputs[k], (*work.all)[k], input) != 0) {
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

// Every input into the output directory, named after it; a failing input is reported on its
// own line and the others still run. Inputs run at once on up to threadsToUse workers, each
// input on one thread when there are at least as many inputs as threads, otherwise with the
// threads left over for its own work. At most one input per worker is in memory at a time, so
// the run holds at most that many inputs' fields at once.
int exportBatch(const ExportOptions &options, bool standardOutputOpen) {
    const auto count = static_cast<std::size_t>(options.inputCount);
    std::vector<std::string> paths(kOutputCount * count);
    std::vector<Outputs> all(count);
    const std::string directories[kOutputCount] = {
        options.outputDir, options.distances != nullptr ? options.distances : "",
        options.errors != nullptr ? options.errors : ""};
    const char *suffixes[kOutputCount] = {".png", ".pfm", "-errors.png"};
    const bool asked[kOutputCount] = {true, options.distances != nullptr,
                                      options.errors != nullptr};
    for (std::size_t k = 0; k < count; ++k) {
        for (int i = 0; i < kOutputCount; ++i) {
            if (asked[i]) {
                paths[k * kOutputCount + i] =
                    directories[i] + "/" + stemOf(options.inputs[k]) + suffixes[i];
                all[k].paths[i] = paths[k * kOutputCount + i].c_str();
            }
        }
        identifyOutputs(all[k], standardOutputOpen);
    }
    const std::vector<char> refused = refuseCollisions(options, all, asked);
    std::size_t runnable = 0;
    for (const char r : refused) {
        runnable += r == 0 ? 1 : 0;
    }
    const int32_t threads = threadsToUse(options);
    const int32_t workers =
        runnable < static_cast<std::size_t>(threads) ? static_cast<int32_t>(runnable) : threads;
    std::vector<KeptSummary> summaries(count, KeptSummary{false, {}});
    BatchWork work = {&options, &all, &refused, &summaries, workers > 0 ? threads / workers : 1,
                      {},       {0},  {false}};
    if (workers > 0) {
        runBatch(work, workers);
    }
    for (const KeptSummary &s : summaries) {
        if (s.kept) {
            printErrorSummary(stdout, s.summary);
        }
    }
    const int printed = finishStandardOutput();
    return work.anyFailed.load() || runnable < count || printed != 0 ? 1 : 0;
}

} // namespace

int main(int argc, char *argv[]) {
    // Before anything is opened: a closed standard descriptor must not be taken by a file.
    const bool standardOutputOpen = occupyClosedStandardDescriptors();
    ExportOptions options = {};
    Error problem = {};
    switch (parseExportOptions(argc, argv, options, problem)) {
    case ParseOutcome::help:
        printHelp(stdout);
        return finishStandardOutput();
    case ParseOutcome::version:
        std::printf("sdf-export %s\n", SDF_EXPORT_VERSION);
        return finishStandardOutput();
    case ParseOutcome::usageError:
        return usageError(problem);
    case ParseOutcome::run:
        break;
    }
    return options.outputDir != nullptr ? exportBatch(options, standardOutputOpen)
                                        : exportOne(options, standardOutputOpen);
}
