// Writing an atlas's files as sdf-export writes its own: every name told apart from the others
// and from the fonts before anything is written, each file written to a temporary file next to
// it, all synced, and renamed into place only once all are complete, the JSON last; on any
// failure none is replaced.
#pragma once

#include "atlas_build.h"
#include "atlas_options.h"
#include "output_paths.h"

#include <string>
#include <vector>

namespace sdf {

/// What each output is.
enum class OutputKind { json, page, fnt, fntXml, fntBinary, csv, preview };

struct AtlasOutput {
    OutputKind kind;
    std::string path;
    int32_t page; // the page's number, for a page
    OutputName name;
};

/// The page files' stem: OUTPUT without its ".json".
std::string pageStemPath(const char *output);

/// The outputs the options name, the pages aside, identified.
std::vector<AtlasOutput> namedOutputs(const AtlasOptions &options, bool standardOutputOpen);

/// Adds the pages of the built atlas, next to OUTPUT.json.
void addPageOutputs(const AtlasOptions &options, const BuiltAtlas &atlas, bool standardOutputOpen,
                    std::vector<AtlasOutput> &outputs);

/// Reports (status 1) the first output that is a font or the same file as an earlier output;
/// 0 when there is none.
int checkOutputs(const std::vector<AtlasOutput> &outputs, const std::vector<FontFile> &fonts);

/// Writes every output; returns the exit status (a failure reported).
int writeAtlasOutputs(const AtlasOptions &options, const BuiltAtlas &atlas,
                      const std::vector<AtlasOutput> &outputs, int32_t threads);

/// Prints "sdf-atlas: NAME: WHY" on standard error and returns 1.
int reportFailure(const std::string &name, const Error &why);

} // namespace sdf
