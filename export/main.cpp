// sdf-export: the signed distance field of a BMP or PNG, written as a grey PNG (and, when
// asked, the distances as PFM and a map of where the propagation is not exact), without a
// window.
#include "error_map.h"
#include "exact_planes.h"
#include "export_fields.h"
#include "export_options.h"
#include "output_paths.h"
#include "read_image.h"
#include "replace_file.h"
#include "signed_distance_rows.h"
#include "write_pfm.h"
#include "write_png.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

int fail(const char *name, const char *reason) {
    std::fprintf(stderr, "sdf-export: %s: %s\n", name, reason);
    return 1;
}

// Text printed for --help or --version must arrive too: a failed write is status 1.
int finishStandardOutput() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        return fail("-", std::strerror(errno));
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

int abandonAll(Outputs &outputs, const char *name, const char *reason) {
    for (Replacement &r : outputs.replacements) {
        abandonReplacement(r);
    }
    return fail(name, reason);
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
    fail(outputs.paths[conflict.output],
         conflict.other < 0         ? "is the input file; refusing to replace it"
         : conflict.other == kImage ? "is the same file as the output"
                                    : "is the same file as the distances");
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

} // namespace

int main(int argc, char *argv[]) {
    // Before anything is opened: a closed standard descriptor must not be taken by a file.
    const bool standardOutputOpen = occupyClosedStandardDescriptors();
    ExportOptions options = {};
    UsageProblem problem = {};
    switch (parseExportOptions(argc, argv, options, problem)) {
    case ParseOutcome::help:
        printHelp(stdout);
        return finishStandardOutput();
    case ParseOutcome::version:
        std::printf("sdf-export %s\n", SDF_EXPORT_VERSION);
        return finishStandardOutput();
    case ParseOutcome::usageError:
        std::fprintf(stderr, "sdf-export: %s\n", problem.text);
        printUsage(stderr);
        return 2;
    case ParseOutcome::run:
        break;
    }

    Outputs outputs = {{options.output, options.distances, options.errors}, {}, {}};
    if (!checkNames(options, outputs, standardOutputOpen)) {
        return 1;
    }

    ExportFields fields = {};
    ReadError readError = {};
    if (!readImage(options.input, options.rule, options.corner, fields, readError)) {
        return fail(options.input, readError.text);
    }
    const ImageClasses classes = imageClasses(fields);
    const bool propagated = !options.exact || options.errors != nullptr;
    FieldsError fieldsError = {};
    if (classes == ImageClasses::both && propagated &&
        !propagateExportFields(fields, fieldsError)) {
        return fail(options.input, fieldsError.text);
    }
    ExactPlanes exact = {};
    if (classes == ImageClasses::both && (options.exact || options.errors != nullptr) &&
        !computeExactPlanes(fields, exact, fieldsError)) {
        return fail(options.input, fieldsError.text);
    }
    const DistanceSource source = {&fields, options.exact ? &exact : nullptr, classes};

    // Every output is complete and synced before any is renamed into place.
    ReplaceError replaceError = {};
    for (int i = 0; i < kOutputCount; ++i) {
        // Standard output by any name is written as "-", never replaced through a link.
        if (outputs.paths[i] != nullptr &&
            !beginReplacement(outputs.names[i].standardOutput ? "-" : outputs.paths[i],
                              outputs.replacements[i], replaceError)) {
            return abandonAll(outputs, outputs.paths[i], replaceError.text);
        }
    }
    WriteError writeError = {};
    if (!writeGreyPng(outputs.replacements[kImage].file, source, options.scale, writeError)) {
        return abandonAll(outputs, options.output, writeError.text);
    }
    if (options.distances != nullptr &&
        !writeDistancesPfm(outputs.replacements[kDistances].file, source, writeError)) {
        return abandonAll(outputs, options.distances, writeError.text);
    }
    if (options.errors != nullptr && !writeErrorMapPng(outputs.replacements[kErrors].file, fields,
                                                       exact, classes, options.scale, writeError)) {
        return abandonAll(outputs, options.errors, writeError.text);
    }
    for (int i = 0; i < kOutputCount; ++i) {
        if (outputs.paths[i] != nullptr &&
            !finishReplacement(outputs.replacements[i], replaceError)) {
            return abandonAll(outputs, outputs.paths[i], replaceError.text);
        }
    }
    for (int i = kOutputCount - 1; i > kImage; --i) {
        if (outputs.paths[i] != nullptr &&
            !renameIntoPlace(outputs.replacements[i], replaceError)) {
            return abandonAll(outputs, outputs.paths[i], replaceError.text);
        }
    }
    if (!renameIntoPlace(outputs.replacements[kImage], replaceError)) {
        return fail(options.output, replaceError.text);
    }
    if (options.errors != nullptr) {
        std::FILE *to = writesStandardOutput(outputs) ? stderr : stdout;
        printErrorSummary(to, summariseErrors(fields, exact, classes, options.scale));
        if (to == stdout) {
            return finishStandardOutput();
        }
    }
    return 0;
}
