// sdf-atlas: from a font file to packed signed distance field pages and their description.
// The run parses the command line, reads the fonts and the charset, checks the output names,
// builds the atlas (glyphs, packing, fields, kerning) and writes every file, replacing none
// unless all are complete.
#include "atlas_build.h"
#include "atlas_options.h"
#include "atlas_outputs.h"
#include "char_map.h"
#include "charset.h"
#include "font_face.h"
#include "output_paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace sdf {

namespace {

// Bad arguments end with status 2, apart from the status 1 that help and version return when their
// text cannot be written.
int usageError(const Error &problem) {
    std::fprintf(stderr, "sdf-atlas: %s\n", problem.text);
    printAtlasUsage(stderr);
    return 2;
}

// Reads the whole file as bytes, with no newline translation. An empty file succeeds and leaves
// the text empty.
bool readText(const char *path, std::string &text, Error &why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return fail(why, "%s", std::strerror(errno));
    }
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad()) {
        return fail(why, "cannot be read");
    }
    text = all.str();
    return true;
}

// The code points asked for; 0 or the exit status of a failure, reported.
int gatherCharset(const AtlasOptions &options, const FontFile &mainFont,
                  std::vector<uint32_t> &points) {
    Charset set = emptyCharset();
    Error why = {};
    // ASCII is the default only when neither option is given. With --chars alone this stays null,
    // so just those characters are gathered; with both, the two are joined in one set.
    const char *charset =
        options.charset == nullptr && options.chars == nullptr ? "ascii" : options.charset;
    if (charset != nullptr && std::strcmp(charset, "all") == 0) {
        // Only the main font decides what "all" means: code points found just in a fallback are
        // not added.
        FontFace face = {};
        if (!openFace(mainFont, face, why)) {
            return reportFailure(mainFont.path, why);
        }
        for (const uint32_t p : mappedCodePoints(face)) {
            set.has[p < kCodePointLimit ? p : 0] = p < kCodePointLimit;
        }
        closeFace(face);
    } else if (charset != nullptr && !addNamedSet(charset, set)) {
        // The argument is tried as a set name first and as the path of a charset file only when no
        // set has that name.
        std::string text;
        if (!readText(charset, text, why) || !addCharsetText(text, set, why)) {
            return reportFailure(charset, why);
        }
    }
    // Added to the same set as the charset, so a character named by both is counted once.
    if (options.chars != nullptr && !addUtf8(options.chars, set, why)) {
        return reportFailure("--chars", why);
    }
    points = codePointsOf(set);
    // An empty result is an error here, before any atlas work; the message names whichever option
    // supplied the characters.
    if (points.empty()) {
        fail(why, "empty: no code point asked for");
        return reportFailure(charset != nullptr ? charset : "--chars", why);
    }
    return 0;
}

void warnMissing(const AtlasOptions &options, const std::vector<uint32_t> &missing) {
    if (missing.empty()) {
        return;
    }
    std::string first;
    // The list is cut to keep the warning on one line: with 10 missing, eight are shown, then "
    // ...", while the count still says 10.
    for (size_t i = 0; i < missing.size() && i < 8; ++i) {
        char one[16];
        // Four digits is a minimum width, so U+1F600 prints in full; even eight hex digits with
        // the space and "U+" fit in the 16 bytes.
        std::snprintf(one, sizeof one, "%sU+%04X", i == 0 ? "" : " ", missing[i]);
        first += one;
    }
    const bool fallbacks = !options.fallbacks.empty();
    std::fprintf(stderr, "sdf-atlas: warning: %s%s %zu code point%s (%s%s): left out\n",
                 options.font, fallbacks ? " and its fallbacks lack" : " lacks", missing.size(),
                 missing.size() == 1 ? "" : "s", first.c_str(), missing.size() > 8 ? " ..." : "");
}

int run(const AtlasOptions &options, bool standardOutputOpen) {
    // The main font is entry 0 and fallback i is entry i + 1. The request keeps a pointer to this
    // vector, so it must outlive the build.
    std::vector<FontFile> fonts(1 + options.fallbacks.size());
    Error why = {};
    if (!readFontFile(options.font, options.face, fonts[0], why)) {
        return reportFailure(options.font, why);
    }
    for (size_t i = 0; i < options.fallbacks.size(); ++i) {
        // The face option applies to the main font alone; fallbacks are opened at face 0.
        if (!readFontFile(options.fallbacks[i], 0, fonts[i + 1], why)) {
            return reportFailure(options.fallbacks[i], why);
        }
    }
    AtlasRequest request = {};
    if (const int status = gatherCharset(options, fonts[0], request.codePoints); status != 0) {
        return status;
    }
    std::vector<AtlasOutput> outputs = namedOutputs(options, standardOutputOpen);
    // The names known from the options are checked before the build, so a refused name costs no
    // rendering.
    if (const int status = checkOutputs(outputs, fonts); status != 0) {
        return status;
    }
    const std::string stem = pageStemPath(options.output);
    const size_t slash = stem.rfind('/');
    request.fonts = &fonts;
    request.size = options.size;
    request.spread = options.spread;
    request.mostPageSide = options.maxPage;
    // BMFont holds one page size for all pages, so a BMFont output keeps the last page full.
    request.shrinkLastPage =
        options.fnt == nullptr && options.fntXml == nullptr && options.fntBinary == nullptr;
    request.oversample = options.oversample;
    request.yOrigin = options.yOrigin;
    request.kerning = options.kerning;
    request.threads = atlasThreads(options);
    // The stem loses its directory here: "out/font" becomes "font".
    request.pageStem = slash == std::string::npos ? stem : stem.substr(slash + 1);
    BuiltAtlas atlas;
    BuildFailure failure = {};
    if (!buildAtlas(request, atlas, failure)) {
        return reportFailure(failure.name, failure.why);
    }
    // Missing code points and limited kerning only warn; the exit status still comes from writing
    // the files.
    warnMissing(options, atlas.missing);
    if (atlas.kerningClipped) {
        std::fprintf(stderr,
                     "sdf-atlas: warning: %s: kerning limited to the first pairs of "
                     "its largest pair lookups\n",
                     options.font);
    }
    addPageOutputs(options, atlas, standardOutputOpen, outputs);
    // Page outputs depend on the built atlas, so the grown list needs a second check before
    // anything is written.
    if (const int status = checkOutputs(outputs, fonts); status != 0) {
        return status;
    }
    return writeAtlasOutputs(options, atlas, outputs, request.threads);
}

} // namespace

} // namespace sdf

int main(int argc, char *argv[]) {
    // Before anything is opened: a closed standard descriptor must not be taken by a file.
    const bool standardOutputOpen = sdf::occupyClosedStandardDescriptors();
    sdf::AtlasOptions options = {};
    sdf::Error problem = {};
    switch (sdf::parseAtlasOptions(argc, argv, options, problem)) {
    case sdf::AtlasParse::help:
        sdf::printAtlasHelp(stdout);
        // Output is buffered, so a full disk may show only at the flush; its result decides the
        // status.
        return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
    case sdf::AtlasParse::version:
        std::printf("sdf-atlas %s\n", SDF_ATLAS_VERSION);
        return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
    case sdf::AtlasParse::usageError:
        return sdf::usageError(problem);
    case sdf::AtlasParse::run:
        break;
    }
    return sdf::run(options, standardOutputOpen);
}
