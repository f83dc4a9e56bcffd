/*
 * Reads the sdf-atlas command line into an AtlasOptions and prints the usage and help texts.
 * parseAtlasOptions sets the defaults, then hands a table of spellings and two callbacks to
 * scanCommandLine: one notices help and version, the other stores a value through applyValue.
 * Rules that concern several arguments together, such as the number of operands, are checked after
 * the scan. The limits are constants shared by the range checks and the help text.
 */
#include "atlas_options.h"

#include "command_line.h"
#include "glyph_field.h"
#include "processors.h"

#include <cstring>

namespace sdf {

namespace {

// A new option needs a value here, a row in kOptions and a case in applyValue or in the apply
// callback; without a case, applyValue accepts it and drops its value.
enum Option {
    help,
    version,
    face,
    fallback,
    charset,
    chars,
    size,
    spread,
    maxPage,
    oversample,
    yOrigin,
    noKerning,
    fnt,
    fntXml,
    fntBinary,
    csv,
    preview,
    previewText,
    threads
};

// Each row gives the spelling, its Option and whether a value follows. The fourth field, set for
// --fallback alone, lets an option be given more than once.
constexpr OptionSpelling kOptions[] = {
    {"--help", help, false},
    {"-h", help, false},
    {"--version", version, false},
    {"--face", face, true},
    {"--fallback", fallback, true, true},
    {"--charset", charset, true},
    {"--chars", chars, true},
    {"--size", size, true},
    {"--spread", spread, true},
    {"--max-page", maxPage, true},
    {"--oversample", oversample, true},
    {"--y-origin", yOrigin, true},
    {"--no-kerning", noKerning, false},
    {"--fnt", fnt, true},
    {"--fnt-xml", fntXml, true},
    {"--fnt-binary", fntBinary, true},
    {"--csv", csv, true},
    {"--preview", preview, true},
    {"--preview-text", previewText, true},
    {"--threads", threads, true},
};

// Inclusive limits on what the options accept. All but kMostSpread are also printed by
// printAtlasHelp.
constexpr int32_t kMostSize = 2048;
constexpr double kMostSpread = 256;
constexpr int32_t kLeastPage = 16;
constexpr int32_t kMostPage = 16384;
constexpr int32_t kMostOversample = 16;

// Checks and stores the value of one option. It returns false with the problem filled in when the
// value is refused, and the field may by then hold the refused value, so the options are of use
// only after a successful parse. Text values are kept as pointers, not copied, so the argument
// strings must outlive the options.
bool applyValue(const OptionSpelling &spelling, const char *value, AtlasOptions &o,
                Error &problem) {
    const char *name = spelling.name;
    switch (spelling.option) {
    case face:
        return readInteger(name, value, 0, 65535, o.face, problem);
    case fallback:
        // Checked before adding, so the list stops at kMostFallbacks entries and the next
        // --fallback is refused.
        if (static_cast<int32_t>(o.fallbacks.size()) == kMostFallbacks) {
            return fail(problem, "--fallback: at most %d fallback fonts", kMostFallbacks);
        }
        o.fallbacks.push_back(value);
        return true;
    case charset:
        o.charset = value;
        return true;
    case chars:
        o.chars = value;
        return true;
    case size:
        return readInteger(name, value, 1, kMostSize, o.size, problem);
    case spread:
        return readPositive(name, value, kMostSpread, o.spread, problem);
    case maxPage:
        if (!readInteger(name, value, kLeastPage, kMostPage, o.maxPage, problem)) {
            return false;
        }
        // A power of two has a single bit set, so clearing its lowest set bit leaves 0: 2048 &
        // 2047 is 0, but 1000 & 999 is 992. Zero would pass too, but the range check above has
        // already refused it.
        if ((o.maxPage & (o.maxPage - 1)) != 0) {
            return fail(problem, "--max-page: '%s' is not a power of two", value);
        }
        return true;
    case oversample:
        return readInteger(name, value, 1, kMostOversample, o.oversample, problem);
    case yOrigin: {
        // The order matters: index 1 is read as top. A name that is neither gives a negative
        // index, which makes the case return false.
        const char *const names[] = {"bottom", "top"};
        const int index = readName(name, value, names, 2, problem);
        o.yOrigin = index == 1 ? YOrigin::top : YOrigin::bottom;
        return index >= 0;
    }
    case fnt:
        o.fnt = value;
        return true;
    case fntXml:
        o.fntXml = value;
        return true;
    case fntBinary:
        o.fntBinary = value;
        return true;
    case csv:
        o.csv = value;
        return true;
    case preview:
        o.preview = value;
        return true;
    case previewText:
        o.previewText = value;
        return true;
    case threads:
        return readInteger(name, value, 1, kMostAtlasThreads, o.threads, problem);
    default:
        return true;
    }
}

// Requires at least one character before the extension, in any letter case: "a.json" and "A.JSON"
// pass, ".json" alone does not. pageStemPath later cuts five characters off the output's name
// without looking, and relies on this check.
bool endsWithJson(const char *path) {
    const size_t n = std::strlen(path);
    return n > 5 && strcasecmp(path + n - 5, ".json") == 0;
}

} // namespace

AtlasParse parseAtlasOptions(int argc, char **argv, AtlasOptions &options, Error &problem) {
    // Clears everything first: pointers become null, which marks an output or text as not asked
    // for, and threads becomes 0, which atlasThreads takes as not given. The defaults that are not
    // zero follow, and the help text repeats their values.
    options = {};
    options.size = 32;
    options.spread = 4;
    options.maxPage = 2048;
    options.oversample = kDefaultOversample;
    options.yOrigin = YOrigin::bottom;
    options.kerning = true;
    AtlasParse stopped = AtlasParse::run;
    // Records which of the two options ended the scan, as ScanOutcome::stopped does not tell. The
    // operand checks below are then never reached, so --help works without a font.
    const auto stop = [&stopped](const OptionSpelling &spelling) {
        if (spelling.option == help || spelling.option == version) {
            stopped = spelling.option == help ? AtlasParse::help : AtlasParse::version;
            return true;
        }
        return false;
    };
    const auto apply = [&options](const OptionSpelling &spelling, const char *value,
                                  Error &refusal) {
        // Handled here because it takes no value; applyValue has no case for it.
        if (spelling.option == noKerning) {
            options.kerning = false;
            return true;
        }
        return applyValue(spelling, value, options, refusal);
    };
    int count = 0;
    const OptionTable table = {kOptions, sizeof kOptions / sizeof kOptions[0], true};
    switch (scanCommandLine(argc, argv, table, stop, apply, count, problem)) {
    case ScanOutcome::stopped:
        return stopped;
    case ScanOutcome::refused:
        return AtlasParse::usageError;
    case ScanOutcome::done:
        break;
    }
    // count is the number of operands, which the scan leaves in argv[1] onward, whatever options
    // stood between them. Exactly two are wanted, so argv[3] is the first one too many.
    if (count < 2) {
        fail(problem, "%s", count == 0 ? "missing FONT and OUTPUT.json" : "missing OUTPUT.json");
        return AtlasParse::usageError;
    }
    if (count > 2) {
        fail(problem, "unexpected argument '%s'", argv[3]);
        return AtlasParse::usageError;
    }
    options.font = argv[1];
    options.output = argv[2];
    // Page names are made by replacing the extension, so any other name is refused before work
    // starts.
    if (!endsWithJson(options.output)) {
        fail(problem, "OUTPUT %s: not a .json name; the pages are named after it", options.output);
        return AtlasParse::usageError;
    }
    if (options.previewText != nullptr && options.preview == nullptr) {
        fail(problem, "--preview-text goes with --preview FILE.png");
        return AtlasParse::usageError;
    }
    return AtlasParse::run;
}

// The parser refuses --threads 0, so a 0 here can only mean the option was absent. The processor
// count is then used, with the same upper limit as the option.
int32_t atlasThreads(const AtlasOptions &options) {
    return options.threads > 0 ? options.threads : availableProcessors(kMostAtlasThreads);
}

void printAtlasUsage(std::FILE *to) {
    std::fprintf(to, "usage: sdf-atlas [options] FONT OUTPUT.json (-h for the options)\n");
}

void printAtlasHelp(std::FILE *to) {
    printAtlasUsage(to);
    // The text is a printf format: a literal percent sign must be doubled, and the arguments at
    // the end must keep the order in which their placeholders appear. The defaults for size,
    // spread and page side are plain text here, so a change in parseAtlasOptions must be repeated.
    // The cast makes the raster limit match %lld whatever its own integer type.
    std::fprintf(
        to,
        "\n"
        "Builds a signed distance field atlas of a font: the glyphs' fields packed on 8-bit\n"
        "grey PNG pages, and their description as JSON (msdf-atlas-gen's layout), and on\n"
        "request as BMFont text, XML or binary and CSV.\n"
        "\n"
        "FONT is a TrueType or OpenType file (CFF outlines too), or a collection with --face.\n"
        "OUTPUT.json names the description; the pages go next to it as STEM.png, or\n"
        "STEM-0.png, STEM-1.png ... when there are several (STEM: OUTPUT without .json).\n"
        "Every file is written completely to a temporary file next to it and renamed into\n"
        "place only when all are complete; on any failure the existing files stay as they were.\n"
        "\n"
        "Each glyph is rasterised by FreeType at N times the size (its outline filled as the\n"
        "font says, so overlapping contours are inside), its sub-pixel distances are computed\n"
        "exactly from that coverage and sampled at each texel's centre. A texel's grey level is\n"
        "  127.5 + 127.5 x d / SPREAD, rounded half up and limited to 0..255,\n"
        "d the signed distance to the outline in atlas pixels, positive inside: a shader cuts\n"
        "at 0.5. Boxes hold the field out to the spread and keep one texel apart, so that a\n"
        "bilinear sample inside a glyph's bounds reads only its own texels; each glyph's pen\n"
        "position is a texel corner of its box.\n"
        "\n"
        "Units: sizes and distances on the command line are atlas pixels (--size is pixels\n"
        "per em). The JSON's advances, plane bounds (from the pen position on the baseline),\n"
        "metrics and kerning are in em (times --size: atlas pixels); its atlas bounds are in\n"
        "page pixels on the texel centres, rows counted from --y-origin; distanceRange is\n"
        "2 x SPREAD pixels. The CSV has the JSON's units; BMFont files hold whole pixels.\n"
        "\n"
        "Options:\n"
        "  --charset SET     ascii (default: U+0020 to U+007E), latin1 (ascii and U+00A0 to\n"
        "                    U+00FF), all (every code point FONT maps) or a FILE: code points\n"
        "                    as decimal, 0x hex or 'c' literals, \"strings\", inclusive ranges\n"
        "                    [0x41, 0x5A], separated by commas or white space (a file named\n"
        "                    like a set: ./ascii)\n"
        "  --chars TEXT      the code points of the UTF-8 TEXT: alone only they, with\n"
        "                    --charset both\n"
        "  --fallback FONT2  code points FONT lacks are taken from FONT2, scaled to FONT's em;\n"
        "                    repeatable (up to %d), tried in order. Code points no font has\n"
        "                    are named in one warning line and left out.\n"
        "  --face N          the face of a collection (default 0)\n"
        "  --size PX         pixels per em in the atlas, 1 to %d (default 32)\n"
        "  --spread PX       the distance in atlas pixels that reaches white and black (default\n"
        "                    4); JSON's distanceRange is twice it\n"
        "  --max-page PX     the largest page side, a power of two from %d to %d (default\n"
        "                    2048). Pages are as few as needed, the last shrunk to the smallest\n"
        "                    power-of-two rectangle that holds what it holds; but with --fnt,\n"
        "                    --fnt-xml or --fnt-binary several pages all keep the full size,\n"
        "                    as BMFont has one page size (scaleW, scaleH) for all pages and\n"
        "                    its readers compute every page's texture positions from it.\n"
        "  --oversample N    raster pixels per atlas pixel each way, 1 to %d (default %d);\n"
        "                    a glyph larger than %lld raster pixels takes fewer\n"
        "  --y-origin O      bottom (default) or top: where the JSON's atlas bounds count rows\n"
        "                    from\n"
        "  --no-kerning      no kerning pairs (by default every pair of the charset HarfBuzz\n"
        "                    adjusts, from GPOS and the kern table)\n"
        "  --fnt FILE        also BMFont text\n"
        "  --fnt-xml FILE    also BMFont XML\n"
        "  --fnt-binary FILE also BMFont binary (version 3)\n"
        "  --csv FILE        also one glyph a row as CSV\n"
        "  --preview FILE.png  also a picture of text drawn from the pages as a shader would\n"
        "  --preview-text T  the preview's text (UTF-8; default a pangram with kerned pairs)\n"
        "  --threads N       worker threads, 1 to %d (default: the processors the run may\n"
        "                    use); the outputs are the same for every N\n"
        "  -h, --help        this text\n"
        "  --version         the version\n"
        "\n"
        "Exit status: 0 done, 1 a font, charset or output failed (one line on standard error),\n"
        "2 a usage error.\n",
        kMostFallbacks, kMostSize, kLeastPage, kMostPage, kMostOversample, kDefaultOversample,
        static_cast<long long>(kMostRasterPixels), kMostAtlasThreads);
}

} // namespace sdf
