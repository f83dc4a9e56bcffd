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

#include <sched.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

// The PNG encoder's settings: --threads, or one thread per processor this process may run on.
PngEncoding pngEncodingOf(const ExportOptions &options) {
    int32_t threads = options.threads;
    cpu_set_t allowed;
    if (threads <= 0 && sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        threads = CPU_COUNT(&allowed);
    }
    if (threads <= 0) {
        threads = static_cast<int32_t>(std::thread::hardware_concurrency());
    }
    return {options.compression, threads > 0 ? threads : 1};
}

// Writes every output asked for to its replacement, each complete and synced before any is
// renamed into place, the image last.
int writeOutputs(const ExportOptions &options, Outputs &outputs, const ProducedOutputs &produced) {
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
        const bool written = i == kDistances
                                 ? writePfm(file, produced.rows[i], error)
                                 : writePng(file, produced.rows[i], pngEncodingOf(options), error);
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

// The viewer's field for any image: whole distances between pixel centres, truncated.
int exportCentreDistances(const ExportOptions &options, const char *input, Outputs &outputs) {
    const bool needsExact = options.exact || options.errors != nullptr;
    Seeding seeding = {options.rule, options.corner, needsExact, options.maxPixels, {}};
    Error error = {};
    if (!readImage(input, seedingSink(seeding), error)) {
        return report(input, error);
    }
    ExportFields &fields = seeding.fields;
    const ImageClasses classes = imageClasses(fields);
    if (classes == ImageClasses::both && (!options.exact || options.errors != nullptr)) {
        propagateExportFields(fields);
    }
    if (classes == ImageClasses::both && needsExact) {
        computeExportExactPlanes(fields);
    }
    const DistanceSource source = {&fields.pair, options.exact ? &fields.exact : nullptr, classes};
    const GreyOutput grey = {source, options.scale};
    const ErrorMapOutput map = {&fields.pair, &fields.exact, classes, options.scale};
    const ProducedOutputs produced = {{greyRows(grey), distanceRows(source), errorMapRows(map)}};
    const int written = writeOutputs(options, outputs, produced);
    if (written != 0 || options.errors == nullptr) {
        return written;
    }
    std::FILE *to = writesStandardOutput(outputs) ? stderr : stdout;
    printErrorSummary(to, summariseErrors(fields.pair, fields.exact, classes, options.scale));
    return to == stdout ? finishStandardOutput() : 0;
}

// The sub-pixel modes: distances to the outline, at the centres of the output pixels.
int exportEdgeDistances(const ExportOptions &options, const char *input, Outputs &outputs) {
    CoverageSeeding seeding = {options.rule,  options.coverage,  options.corner,
                               options.exact, options.maxPixels, {}};
    Error error = {};
    if (!readImage(input, coverageSink(seeding), error)) {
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
    return writeOutputs(options, outputs, produced);
}

int exportImage(const ExportOptions &options, const char *input, Outputs &outputs) {
    return measuresToEdge(options) ? exportEdgeDistances(options, input, outputs)
                                   : exportCentreDistances(options, input, outputs);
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
    return exportImage(options, options.input, outputs);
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

// Every input into the output directory, named after it; a failing input is reported on its
// own line and the others still run.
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
    int status = 0;
    for (std::size_t k = 0; k < count; ++k) {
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
        const int result = taken ? 1 : exportImage(options, input, all[k]);
        status = result != 0 ? 1 : status;
    }
    return status;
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
