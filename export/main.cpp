// sdf-export: the signed distance field of a BMP or PNG, written as a grey PNG (and, when
// asked, the distances as PFM and a map of where the propagation is not exact), without a
// window. The run is one pipeline: parse the options, read the image into the two seeded
// fields, propagate them and compute the exact distances where asked, produce the output rows,
// write each output to its temporary file, and replace the outputs.
#include "error_map.h"
#include "exact_planes.h"
#include "export_fields.h"
#include "export_options.h"
#include "output_paths.h"
#include "output_rows.h"
#include "read_image.h"
#include "replace_file.h"
#include "seeding_sink.h"
#include "write_pfm.h"
#include "write_png.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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

// The files a run writes, in the order they are begun, written and finished; the image is
// renamed into place last, so that it appears only once everything else has.
enum OutputIndex { kImage, kDistances, kErrors, kOutputCount };

struct Outputs {
    const char *paths[kOutputCount]; // null when not asked for
    OutputName names[kOutputCount];
    Replacement replacements[kOutputCount];
};

int abandonAll(Outputs &outputs, const char *name, const Error &error) {
    for (Replacement &r : outputs.replacements) {
        abandonReplacement(r);
    }
    return report(name, error);
}

// Refuses, before anything is read or written, an output that would replace the input or
// another output, whatever names they are given.
bool checkNames(const ExportOptions &options, Outputs &outputs, bool standardOutputOpen) {
    for (int i = 0; i < kOutputCount; ++i) {
        if (outputs.paths[i] != nullptr) {
            outputs.names[i] = identifyOutput(outputs.paths[i], standardOutputOpen);
        }
    }
    OutputConflict conflict = {};
    if (!findOutputConflict(options.input, outputs.paths, outputs.names, kOutputCount, conflict)) {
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
int writeOutputs(const ExportOptions &options, Outputs &outputs, const ExportFields &fields) {
    const ExactPlanes &exact = fields.exact;
    const ImageClasses classes = imageClasses(fields);
    const DistanceSource source = {&fields.pair, options.exact ? &exact : nullptr, classes};
    const GreyOutput grey = {source, options.scale};
    const ErrorMapOutput map = {&fields.pair, &exact, classes, options.scale};
    Error error = {};
    for (int i = 0; i < kOutputCount; ++i) {
        // Standard output by any name is written as "-", never replaced through a link.
        if (outputs.paths[i] != nullptr &&
            !beginReplacement(outputs.names[i].standardOutput ? "-" : outputs.paths[i],
                              outputs.replacements[i], error)) {
            return abandonAll(outputs, outputs.paths[i], error);
        }
    }
    if (!writePng(outputs.replacements[kImage].file, greyRows(grey), error)) {
        return abandonAll(outputs, options.output, error);
    }
    if (options.distances != nullptr &&
        !writePfm(outputs.replacements[kDistances].file, distanceRows(source), error)) {
        return abandonAll(outputs, options.distances, error);
    }
    if (options.errors != nullptr &&
        !writePng(outputs.replacements[kErrors].file, errorMapRows(map), error)) {
        return abandonAll(outputs, options.errors, error);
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

} // namespace

int main(int argc, char *argv[]) {
    // Before anything is opened: a closed standard descriptor must not be taken by a file.
    const bool standardOutputOpen = occupyClosedStandardDescriptors();
    ExportOptions options = {};
    Error error = {};
    switch (parseExportOptions(argc, argv, options, error)) {
    case ParseOutcome::help:
        printHelp(stdout);
        return finishStandardOutput();
    case ParseOutcome::version:
        std::printf("sdf-export %s\n", SDF_EXPORT_VERSION);
        return finishStandardOutput();
    case ParseOutcome::usageError:
        std::fprintf(stderr, "sdf-export: %s\n", error.text);
        printUsage(stderr);
        return 2;
    case ParseOutcome::run:
        break;
    }
    Outputs outputs = {{options.output, options.distances, options.errors}, {}, {}};
    if (!checkNames(options, outputs, standardOutputOpen)) {
        return 1;
    }

    const bool needsExact = options.exact || options.errors != nullptr;
    Seeding seeding = {options.rule, options.corner, needsExact, options.maxPixels, {}};
    if (!readImage(options.input, seedingSink(seeding), error)) {
        return report(options.input, error);
    }
    ExportFields &fields = seeding.fields;
    const bool bothClasses = imageClasses(fields) == ImageClasses::both;
    if (bothClasses && (!options.exact || options.errors != nullptr)) {
        propagateExportFields(fields);
    }
    if (bothClasses && needsExact) {
        computeExportExactPlanes(fields);
    }

    const int written = writeOutputs(options, outputs, fields);
    if (written != 0 || options.errors == nullptr) {
        return written;
    }
    std::FILE *to = writesStandardOutput(outputs) ? stderr : stdout;
    printErrorSummary(
        to, summariseErrors(fields.pair, fields.exact, imageClasses(fields), options.scale));
    return to == stdout ? finishStandardOutput() : 0;
}
