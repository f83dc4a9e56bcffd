// sdf-export: the signed distance field of a BMP or PNG, written as a grey PNG (and, when
// asked, the distances as PFM and a map of where the propagation is not exact), without a
// window. The run is one pipeline: parse the options, read the image into the two seeded
// fields, propagate them and compute the exact distances where asked, produce the output rows,
// write each output to its temporary file, and replace the outputs.
#include "error_map.h"
#include "exact_planes.h"
#include "export_fields.h"
#include "export_options.h"
#include "output_rows.h"
#include "read_image.h"
#include "replace_file.h"
#include "seeding_sink.h"
#include "write_pfm.h"
#include "write_png.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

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

// The same path, or two names of one file; standard input and output are never the same.
bool sameFile(const char *a, const char *b) {
    if (std::strcmp(a, "-") == 0 || std::strcmp(b, "-") == 0) {
        return false;
    }
    if (std::strcmp(a, b) == 0) {
        return true;
    }
    struct stat first = {};
    struct stat second = {};
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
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
    Replacement replacements[kOutputCount];
};

int abandonAll(Outputs &outputs, const char *name, const Error &error) {
    for (Replacement &r : outputs.replacements) {
        abandonReplacement(r);
    }
    return report(name, error);
}

// Refuses an output that would replace the input or another output.
bool checkNames(const ExportOptions &options, const Outputs &outputs) {
    Error error = {};
    for (int i = 0; i < kOutputCount; ++i) {
        const char *path = outputs.paths[i];
        if (path == nullptr) {
            continue;
        }
        if (sameFile(options.input, path)) {
            fail(error, "is the input file; refusing to replace it");
            report(path, error);
            return false;
        }
        for (int j = 0; j < i; ++j) {
            if (outputs.paths[j] != nullptr && sameFile(outputs.paths[j], path)) {
                fail(error, j == kImage ? "is the same file as the output"
                                        : "is the same file as the distances");
                report(path, error);
                return false;
            }
        }
    }
    return true;
}

bool writesStandardOutput(const Outputs &outputs) {
    return std::any_of(std::begin(outputs.paths), std::end(outputs.paths), [](const char *path) {
        return path != nullptr && std::strcmp(path, "-") == 0;
    });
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
        if (outputs.paths[i] != nullptr &&
            !beginReplacement(outputs.paths[i], outputs.replacements[i], error)) {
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
    Outputs outputs = {{options.output, options.distances, options.errors}, {}};
    if (!checkNames(options, outputs)) {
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
