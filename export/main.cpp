// sdf-export: the signed distance field of a BMP or PNG, written as a grey PNG (and, when
// asked, the distances as PFM), without a window.
#include "export_fields.h"
#include "export_options.h"
#include "read_image.h"
#include "replace_file.h"
#include "signed_distance_rows.h"
#include "write_pfm.h"
#include "write_png.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

int fail(const char *name, const char *reason) {
    std::fprintf(stderr, "sdf-export: %s: %s\n", name, reason);
    return 1;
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
        return fail("-", std::strerror(errno));
    }
    return 0;
}

int abandonBoth(Replacement &image, Replacement &distances, const char *name, const char *reason) {
    abandonReplacement(image);
    abandonReplacement(distances);
    return fail(name, reason);
}

} // namespace

int main(int argc, char *argv[]) {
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

    if (sameFile(options.input, options.output)) {
        return fail(options.output, "is the input file; refusing to replace it");
    }
    if (options.distances != nullptr && sameFile(options.input, options.distances)) {
        return fail(options.distances, "is the input file; refusing to replace it");
    }
    if (options.distances != nullptr && sameFile(options.output, options.distances)) {
        return fail(options.distances, "is the same file as the output");
    }

    ExportFields fields = {};
    ReadError readError = {};
    if (!readImage(options.input, options.rule, options.corner, fields, readError)) {
        return fail(options.input, readError.text);
    }
    const ImageClasses classes = imageClasses(fields);
    FieldsError fieldsError = {};
    if (classes == ImageClasses::both && !propagateExportFields(fields, fieldsError)) {
        return fail(options.input, fieldsError.text);
    }

    // Both outputs are complete and synced before either is renamed into place.
    Replacement image = {};
    Replacement distances = {};
    ReplaceError replaceError = {};
    if (!beginReplacement(options.output, image, replaceError)) {
        return fail(options.output, replaceError.text);
    }
    if (options.distances != nullptr &&
        !beginReplacement(options.distances, distances, replaceError)) {
        return abandonBoth(image, distances, options.distances, replaceError.text);
    }
    WriteError writeError = {};
    if (!writeGreyPng(image.file, fields, classes, options.scale, writeError)) {
        return abandonBoth(image, distances, options.output, writeError.text);
    }
    if (options.distances != nullptr &&
        !writeDistancesPfm(distances.file, fields, classes, writeError)) {
        return abandonBoth(image, distances, options.distances, writeError.text);
    }
    if (!finishReplacement(image, replaceError)) {
        return abandonBoth(image, distances, options.output, replaceError.text);
    }
    if (options.distances != nullptr && !finishReplacement(distances, replaceError)) {
        return abandonBoth(image, distances, options.distances, replaceError.text);
    }
    if (options.distances != nullptr && !renameIntoPlace(distances, replaceError)) {
        return abandonBoth(image, distances, options.distances, replaceError.text);
    }
    if (!renameIntoPlace(image, replaceError)) {
        return fail(options.output, replaceError.text);
    }
    return 0;
}
