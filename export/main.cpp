// sdf-export: the signed distance field of a BMP or PNG, written as a grey PNG (and, when
// asked, the distances as PFM and a map of where the propagation is not exact), without a
// window. The run parses the command line, then exports one input to the outputs it names
// (exportImage: read the image into the fields by a row sink, compute the distances, produce
// the output rows, write the outputs, replace them once all are complete), or with
// --output-dir many inputs on a pool of workers (exportBatch).
#include "batch.h"
#include "export_image.h"
#include "export_options.h"
#include "outputs.h"
#include "report.h"

#include <cstdio>

using namespace sdf;

namespace {

int usageError(const Error &problem) {
    std::fprintf(stderr, "sdf-export: %s\n", problem.text);
    printUsage(stderr);
    return 2;
}

// The exit status of a run that only prints: 0, or 1 when what it printed did not arrive.
int finishPrinting() {
    Failure failure = {};
    return finishStandardOutput(failure) ? 0 : report(failure);
}

// One input to the outputs named on the command line.
int exportOne(const ExportOptions &options, bool standardOutputOpen) {
    Outputs outputs = {{options.output, options.distances, options.errors}, {}, {}};
    identifyOutputs(outputs, standardOutputOpen);
    if (outputs.names[kImage].directory && !outputs.names[kImage].standardOutput) {
        Error problem = {};
        fail(problem,
             "OUTPUT %s: a directory; sdf-export writes a PNG file there (--output-dir "
             "DIR takes a directory)",
             options.output);
        return usageError(problem);
    }
    if (!isPngName(options.output, outputs.names[kImage])) {
        Error problem = {};
        fail(problem, "OUTPUT %s: not a .png name; sdf-export writes a PNG there", options.output);
        return usageError(problem);
    }
    Failure failure = {};
    if (!checkNames(options.input, outputs, failure) ||
        !exportImage(options, options.input, outputs,
                     {threadsToUse(options), nullptr, nullptr, nullptr, OutputSync::each},
                     failure)) {
        return report(failure);
    }
    return 0;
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
        return finishPrinting();
    case ParseOutcome::version:
        std::printf("sdf-export %s\n", SDF_EXPORT_VERSION);
        return finishPrinting();
    case ParseOutcome::usageError:
        return usageError(problem);
    case ParseOutcome::run:
        break;
    }
    return options.outputDir != nullptr ? exportBatch(options, standardOutputOpen)
                                        : exportOne(options, standardOutputOpen);
}
