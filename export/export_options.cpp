#include "export_options.h"

#include "bmp_limits.h"
#include "image_limits.h"
#include "signed_distance_grey.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kDefaultThreshold = 128;
constexpr int32_t kMaximumScale = 255;

enum class OptionName {
    help,
    version,
    corner,
    exact,
    coverage,
    invert,
    channel,
    threshold,
    scale,
    spread,
    downsample,
    distances,
    errors,
    maxPixels,
    outputDir,
    threads,
    compression
};

struct OptionSpelling {
    const char *name;
    OptionName option;
    bool takesValue;
};

constexpr OptionSpelling kOptions[] = {
    {"--help", OptionName::help, false},           {"-h", OptionName::help, false},
    {"--version", OptionName::version, false},     {"--corner", OptionName::corner, false},
    {"--exact", OptionName::exact, false},         {"--coverage", OptionName::coverage, false},
    {"--invert", OptionName::invert, false},       {"--channel", OptionName::channel, true},
    {"--threshold", OptionName::threshold, true},  {"--scale", OptionName::scale, true},
    {"--spread", OptionName::spread, true},        {"--downsample", OptionName::downsample, true},
    {"--distances", OptionName::distances, true},  {"--errors", OptionName::errors, true},
    {"--max-pixels", OptionName::maxPixels, true}, {"--output-dir", OptionName::outputDir, true},
    {"--threads", OptionName::threads, true},      {"--compression", OptionName::compression, true},
};

constexpr int32_t kMostThreads = 1024;

// The outcome of a refused command line, after fail has set the problem.
ParseOutcome refused(bool /*failed*/) {
    return ParseOutcome::usageError;
}

// A decimal integer within [low, high] and nothing else.
bool parseInteger(const char *text, int64_t low, int64_t high, int64_t &value) {
    if (*text < '0' || *text > '9') {
        return false;
    }
    char *end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) {
        return false;
    }
    value = parsed;
    return true;
}

bool parseInteger(const char *text, int32_t low, int32_t high, int32_t &value) {
    int64_t parsed = 0;
    if (!parseInteger(text, int64_t{low}, int64_t{high}, parsed)) {
        return false;
    }
    value = static_cast<int32_t>(parsed);
    return true;
}

bool parseChannel(const char *text, Channel &channel) {
    const struct {
        const char *name;
        Channel channel;
    } names[] = {{"green", Channel::green}, {"alpha", Channel::alpha}, {"luma", Channel::luma}};
    for (const auto &n : names) {
        if (std::strcmp(text, n.name) == 0) {
            channel = n.channel;
            return true;
        }
    }
    return false;
}

const OptionSpelling *findOption(const char *argument, size_t nameLength) {
    for (const OptionSpelling &o : kOptions) {
        if (std::strlen(o.name) == nameLength && std::strncmp(argument, o.name, nameLength) == 0) {
            return &o;
        }
    }
    return nullptr;
}

// A decimal number above 0 and at most high, and nothing else ("4", "2.5").
bool parsePositive(const char *text, double high, double &value) {
    if ((*text < '0' || *text > '9') && *text != '.') {
        return false;
    }
    char *end = nullptr;
    errno = 0;
    const double parsed = std::strtod(text, &end);
    if (errno != 0 || *end != '\0' || !(parsed > 0.0) || parsed > high) {
        return false;
    }
    value = parsed;
    return true;
}

bool parseCompression(const char *text, PngCompression &compression) {
    const struct {
        const char *name;
        PngCompression compression;
    } names[] = {{"fast", PngCompression::fast},
                 {"default", PngCompression::standard},
                 {"small", PngCompression::small}};
    for (const auto &n : names) {
        if (std::strcmp(text, n.name) == 0) {
            compression = n.compression;
            return true;
        }
    }
    return false;
}

ParseOutcome applyValue(OptionName option, const char *value, ExportOptions &options,
                        Error &problem) {
    switch (option) {
    case OptionName::channel:
        if (!parseChannel(value, options.rule.channel)) {
            return refused(fail(problem, "--channel: '%s' is not green, alpha or luma", value));
        }
        break;
    case OptionName::threshold:
        if (!parseInteger(value, 0, 255, options.rule.threshold)) {
            return refused(
                fail(problem, "--threshold: '%s' is not an integer from 0 to 255", value));
        }
        break;
    case OptionName::scale:
        if (!parseInteger(value, 1, kMaximumScale, options.scale)) {
            return refused(fail(problem, "--scale: '%s' is not an integer from 1 to 255", value));
        }
        break;
    case OptionName::spread:
        if (!parsePositive(value, kMaximumSide, options.spread)) {
            return refused(fail(problem, "--spread: '%s' is not a number above 0, at most %d",
                                value, kMaximumSide));
        }
        break;
    case OptionName::downsample:
        if (!parseInteger(value, 1, kMaximumSide, options.downsample)) {
            return refused(fail(problem, "--downsample: '%s' is not an integer from 1 to %d", value,
                                kMaximumSide));
        }
        break;
    case OptionName::maxPixels:
        if (!parseInteger(value, int64_t{1}, kMaximumPixels, options.maxPixels)) {
            return refused(fail(problem, "--max-pixels: '%s' is not an integer from 1 to %lld",
                                value, static_cast<long long>(kMaximumPixels)));
        }
        break;
    case OptionName::threads:
        if (!parseInteger(value, 1, kMostThreads, options.threads)) {
            return refused(fail(problem, "--threads: '%s' is not an integer from 1 to %d", value,
                                kMostThreads));
        }
        break;
    case OptionName::compression:
        if (!parseCompression(value, options.compression)) {
            return refused(
                fail(problem, "--compression: '%s' is not fast, default or small", value));
        }
        break;
    case OptionName::distances:
        options.distances = value;
        break;
    case OptionName::errors:
        options.errors = value;
        break;
    case OptionName::outputDir:
        options.outputDir = value;
        break;
    default:
        break;
    }
    return ParseOutcome::run;
}

void setFlag(OptionName option, ExportOptions &options) {
    options.corner = options.corner || option == OptionName::corner;
    options.exact = options.exact || option == OptionName::exact;
    options.coverage = options.coverage || option == OptionName::coverage;
    options.rule.invert = options.rule.invert || option == OptionName::invert;
}

// The operands: INPUT OUTPUT, or with --output-dir one INPUT or more.
ParseOutcome takeOperands(char **operands, int count, ExportOptions &options, Error &problem) {
    if (options.outputDir == nullptr) {
        if (count < 2) {
            return refused(
                fail(problem, "%s", count == 0 ? "missing INPUT and OUTPUT" : "missing OUTPUT"));
        }
        if (count > 2) {
            return refused(fail(problem, "unexpected argument '%s'", operands[2]));
        }
        options.input = operands[0];
        options.output = operands[1];
        return ParseOutcome::run;
    }
    if (count == 0) {
        return refused(fail(problem, "missing INPUT: --output-dir takes one input or more"));
    }
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(operands[i], "-") == 0) {
            return refused(fail(problem, "with --output-dir every INPUT is a file: '-' has no "
                                         "name to name its output after"));
        }
    }
    options.inputs = operands;
    options.inputCount = count;
    return ParseOutcome::run;
}

// Options that cannot go together.
ParseOutcome checkCombination(const ExportOptions &options, bool scaleGiven, Error &problem) {
    if (scaleGiven && options.spread > 0) {
        return refused(fail(problem, "--scale and --spread exclude each other: --scale is the "
                                     "viewer's grey levels per pixel, --spread the atlas range"));
    }
    if (options.errors != nullptr && measuresToEdge(options)) {
        return refused(fail(problem, "--errors maps the viewer's whole distances: it does not "
                                     "go with --coverage, --spread or --downsample"));
    }
    return ParseOutcome::run;
}

} // namespace

ParseOutcome parseExportOptions(int argc, char **argv, ExportOptions &options, Error &problem) {
    options = {};
    options.rule = {Channel::green, kDefaultThreshold, false};
    options.scale = kViewerGreyScale;
    options.downsample = 1;
    options.maxPixels = kMaximumPixels;
    options.compression = PngCompression::fast;
    // Operands are gathered in place at the front of argv, after the program name.
    char **operands = argv + 1;
    int operandCount = 0;
    bool optionsEnded = false;
    bool scaleGiven = false;
    for (int i = 1; i < argc; ++i) {
        char *argument = argv[i];
        const bool isOption = !optionsEnded && argument[0] == '-' && argument[1] != '\0';
        if (!isOption) {
            operands[operandCount++] = argument;
            continue;
        }
        if (std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        const char *equals = std::strchr(argument, '=');
        const size_t nameLength =
            equals != nullptr ? static_cast<size_t>(equals - argument) : std::strlen(argument);
        const OptionSpelling *spelling = findOption(argument, nameLength);
        if (spelling == nullptr) {
            return refused(fail(problem, "unknown option '%s'", argument));
        }
        if (!spelling->takesValue) {
            if (equals != nullptr) {
                return refused(fail(problem, "%s takes no value", spelling->name));
            }
            if (spelling->option == OptionName::help) {
                return ParseOutcome::help;
            }
            if (spelling->option == OptionName::version) {
                return ParseOutcome::version;
            }
            setFlag(spelling->option, options);
            continue;
        }
        const char *value = equals != nullptr ? equals + 1 : nullptr;
        if (value == nullptr) {
            if (i + 1 == argc) {
                return refused(fail(problem, "%s needs a value", spelling->name));
            }
            value = argv[++i];
        }
        scaleGiven = scaleGiven || spelling->option == OptionName::scale;
        if (applyValue(spelling->option, value, options, problem) == ParseOutcome::usageError) {
            return ParseOutcome::usageError;
        }
    }
    if (takeOperands(operands, operandCount, options, problem) == ParseOutcome::usageError) {
        return ParseOutcome::usageError;
    }
    // Outputs that are one file, by one spelling or two, are refused with the run's other
    // failures (findOutputConflict, output_paths.h), not as a usage error.
    return checkCombination(options, scaleGiven, problem);
}

void printUsage(std::FILE *to) {
    std::fprintf(to,
                 "usage: sdf-export [--corner] [--channel green|alpha|luma] [--threshold T] "
                 "[--scale S] [--distances FILE.pfm] [--exact] [--errors MAP.png] [--max-pixels N] "
                 "INPUT OUTPUT.png\n");
}

void printHelp(std::FILE *to) {
    printUsage(to);
    std::fprintf(
        to,
        "\n"
        "Writes the signed distance field of a two-level image as an 8-bit grey PNG: the same\n"
        "field the sdf-viewer shows, for any image, without a window.\n"
        "\n"
        "INPUT is a BMP (read as the viewer reads test.bmp) or a PNG (grey, grey+alpha, RGB,\n"
        "RGBA or palette; 1 to 16 bits; interlaced or not). '-' reads standard input.\n"
        "OUTPUT is the grey PNG; '-' writes standard output. Output files are written\n"
        "completely to a temporary file next to them and only then renamed into place; on any\n"
        "failure the existing files stay as they were. An existing device or FIFO is written\n"
        "directly.\n"
        "\n"
        "Every pixel is bright (its channel value is at least T) or dark. Its grey level is\n"
        "  128 + S x (distance to the nearest dark pixel - distance to the nearest bright pixel)\n"
        "limited to 0..255, each distance the truncated length of the vector to that pixel.\n"
        "An image without any dark pixel has no distance to one: it comes out white everywhere\n"
        "(and +inf in the PFM); one without any bright pixel comes out black (and -inf).\n"
        "\n"
        "Options:\n"
        "  --channel C       the value T applies to: green (default, as the viewer), alpha\n"
        "                    (255 where the image has none), or luma, the rounded\n"
        "                    0.299 R + 0.587 G + 0.114 B. 16-bit PNGs count by their high\n"
        "                    byte; a grey PNG's green is its grey.\n"
        "  --threshold T     the least bright value, 0 to 255 (default 128)\n"
        "  --scale S         grey levels per pixel of distance, 1 to 255 (default 3)\n"
        "  --distances FILE  also write the signed distances (positive on the bright side) as\n"
        "                    32-bit float greyscale PFM ('Pf', little-endian, rows bottom to top)\n"
        "  --exact           the PNG and the PFM from exact distances, each pixel's truly\n"
        "                    nearest dark and bright pixel, instead of the propagated vectors,\n"
        "                    a few of which point at a seed slightly farther than the nearest\n"
        "  --errors MAP.png  also write an 8-bit RGB PNG of the output's size: the grey image\n"
        "                    of the propagated vectors (whatever --exact says), with every\n"
        "                    pixel whose vector in either field is longer than the exact\n"
        "                    distance to its nearest seed in pure magenta (255, 0, 255), which\n"
        "                    no grey level is. Prints one line on standard output (standard\n"
        "                    error when any output is '-'):\n"
        "                      sdf-export: inexact cells: D toward dark, B toward bright\n"
        "                      (M marked); largest excess E px; P output pixels differ from\n"
        "                      the exact output, by at most G grey levels\n"
        "                    D and B count the pixels inexact toward the nearest dark and the\n"
        "                    nearest bright pixel, M those inexact in either; E is the largest\n"
        "                    length by which a vector exceeds its exact distance (4 decimals);\n"
        "                    P pixels of the output at this scale change with --exact, by at\n"
        "                    most G levels. An image of one class has nothing to be inexact.\n"
        "  --max-pixels N    refuse an input of more than N pixels (default and most: %lld),\n"
        "                    from its header, before anything is allocated\n"
        "  --corner          the viewer's field exactly: the top-left 256x256 pixels, refused\n"
        "                    below 256x256 as the viewer refuses\n"
        "  --help            this text\n"
        "  --version         the version\n"
        "\n"
        "Size: 1x1 up to %dx%d pixels. %d is the largest texture side desktop GPUs take.\n"
        "Memory, in bytes per pixel of the input: 16 for the two vector fields (4 GiB at the\n"
        "largest size); --exact or --errors add the exact distances, 8; an interlaced PNG\n"
        "adds its decoded image, 4; a BMP adds SDL's two copies of it, up to 8. Everything is\n"
        "allocated once the header is read, before the long work: a run that cannot fit\n"
        "fails at once.\n"
        "A BMP is at most %d wide: SDL, which loads it as the viewer does, refuses wider.\n"
        "\n"
        "Exit status: 0 done, 1 the input or an output failed (one line on standard error),\n"
        "2 a usage error.\n",
        static_cast<long long>(kMaximumPixels), kMaximumSide, kMaximumSide, kMaximumSide,
        kBmpWidthLimit);
}
