// What the command line asks of sdf-export, and the texts that explain it.
#pragma once

#include "error_text.h"
#include "pixel_rule.h"
#include "png_encoding.h"

#include <cstdint>
#include <cstdio>

namespace sdf {

struct ExportOptions {
    const char *input;     // a path, or "-" for standard input; null in batch mode
    const char *output;    // a path, or "-" for standard output; null in batch mode
    const char *distances; // the PFM path (or "-"), in batch mode its directory; null if not asked
    const char *errors;    // the error map's path (or "-"), in batch mode its directory
    const char *outputDir; // batch mode: the directory of the outputs; null otherwise
    char *const *inputs;   // batch mode: the inputs, inputCount of them
    int inputCount;
    PixelRule rule;
    bool coverage;      // the channel is the covered fraction of each pixel
    int32_t scale;      // grey levels per pixel of distance, 1..255
    double spread;      // > 0: grey 127.5 + 127.5 x d / spread instead of the scale
    int32_t downsample; // output pixels are blocks of downsample x downsample input pixels
    int64_t maxPixels;  // the most pixels an input may have, 1..kMaximumPixels
    bool corner;        // the viewer's field: the top-left 256x256
    bool exact;         // the output from exact distances instead of the propagated vectors
    int32_t threads;    // worker threads, 1..kMostThreads; 0 when not given (threadsToUse)
    PngCompression compression;
};

/// The most worker threads --threads takes.
constexpr int32_t kMostThreads = 1024;

/// The worker threads of a run: --threads when given, otherwise the processors this process may
/// run on (its affinity mask, as taskset and cgroups' cpusets set it), from 1 to kMostThreads.
int32_t threadsToUse(const ExportOptions &options);

/// Whether the outputs measure distances to the outline between pixels (sub-pixel, in output
/// pixels) rather than the viewer's whole distances between pixel centres.
inline bool measuresToEdge(const ExportOptions &options) {
    return options.coverage || options.spread > 0 || options.downsample > 1;
}

/// What the run is to do after parsing.
enum class ParseOutcome { run, help, version, usageError };

/// Reads the arguments after the program name into options (defaults where absent). Options
/// may come anywhere, as "--name value" or "--name=value"; "--" ends them. The operands are
/// gathered at the front of argv, after the program name, where options' inputs point. A
/// refused command line is usageError, with the problem in one line.
ParseOutcome parseExportOptions(int argc, char **argv, ExportOptions &options, Error &problem);

/// Prints the one usage line.
void printUsage(std::FILE *to);

/// Prints the full --help text.
void printHelp(std::FILE *to);

} // namespace sdf
