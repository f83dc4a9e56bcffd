// What the command line asks of sdf-atlas, and the texts that explain it.
#pragma once

#include "atlas_description.h"
#include "error_text.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace sdf {

/// The most fallback fonts.
constexpr int32_t kMostFallbacks = 16;

struct AtlasOptions {
    const char *font;
    const char *output; // ends in .json
    int32_t face;
    std::vector<const char *> fallbacks;
    const char *charset; // ascii, latin1, all or a file; ascii when neither it nor chars given
    const char *chars;   // UTF-8 text, or null
    int32_t size;        // pixels per em
    double spread;       // pixels
    int32_t maxPage;     // a power of two
    int32_t oversample;  // raster pixels per atlas pixel
    YOrigin yOrigin;
    bool kerning;
    const char *fnt;         // BMFont text, or null
    const char *fntXml;      // BMFont XML
    const char *fntBinary;   // BMFont binary
    const char *csv;         // the glyph CSV
    const char *preview;     // the preview PNG
    const char *previewText; // UTF-8, or null for the default
    int32_t threads;         // 0 when not given
};

/// The most worker threads --threads takes.
constexpr int32_t kMostAtlasThreads = 1024;

/// What the run is to do after parsing.
enum class AtlasParse { run, help, version, usageError };

/// Reads the arguments after the program name into options (defaults where absent). Options
/// may come anywhere, as "--name value" or "--name=value", each once (--fallback may repeat);
/// "--" ends them. A refused command line is usageError, with the problem in one line.
AtlasParse parseAtlasOptions(int argc, char **argv, AtlasOptions &options, Error &problem);

/// The worker threads of a run: --threads, or the processors the run may use.
int32_t atlasThreads(const AtlasOptions &options);

void printAtlasUsage(std::FILE *to);

void printAtlasHelp(std::FILE *to);

} // namespace sdf
