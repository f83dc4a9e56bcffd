// What the command line asks of sdf-export, and the texts that explain it.
#pragma once

#include "error_text.h"
#include "pixel_rule.h"

#include <cstdint>
#include <cstdio>

struct ExportOptions {
    const char *input;     // a path, or "-" for standard input
    const char *output;    // a path, or "-" for standard output
    const char *distances; // the PFM path (or "-"), null when not asked for
    const char *errors;    // the error map's path (or "-"), null when not asked for
    PixelRule rule;
    int32_t scale;     // grey levels per pixel of distance, 1..255
    int64_t maxPixels; // the most pixels an input may have, 1..kMaximumPixels
    bool corner;       // the viewer's field: the top-left 256x256
    bool exact;        // the output from exact distances instead of the propagated vectors
};

/// What the run is to do after parsing.
enum class ParseOutcome { run, help, version, usageError };

/// Reads the arguments after the program name into options (defaults where absent). Options
/// may come anywhere, as "--name value" or "--name=value"; "--" ends them. A refused command
/// line is usageError, with the problem in one line.
ParseOutcome parseExportOptions(int argc, char **argv, ExportOptions &options, Error &problem);

/// Prints the one usage line.
void printUsage(std::FILE *to);

/// Prints the full --help text.
void printHelp(std::FILE *to);
