/*
 * Turns the command line into ExportOptions and prints the usage and help texts. Parsing sets the
 * defaults, then lets scanCommandLine match arguments against kOptions and call back: one callback
 * ends the scan for help or version, the other stores a flag or a checked value. When the scan is
 * done, the operands gathered at the front of argv become the input and output, or the list of
 * inputs, and the combination of options is checked last. Each refusal leaves its reason in
 * problem and comes out as usageError.
 */
#include "export_options.h"

#include "bmp_limits.h"
#include "command_line.h"
#include "image_limits.h"
#include "processors.h"
#include "signed_distance_grey.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sdf {

namespace {

// With the rule that a value of at least the threshold is bright, 128 to 255 are bright and 0 to
// 127 dark. The help text repeats this number as plain text, so the two must change together.
constexpr int32_t kDefaultThreshold = 128;
// The help text also states this limit by hand, as "1 to 255".
constexpr int32_t kMaximumScale = 255;

// Unscoped, so that the values convert to int without a cast, as setFlag takes them. Nothing here
// depends on their order: the table and the switch refer to them by name.
enum OptionName {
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

// The last member says whether the option takes a value, and so whether apply sends it to
// applyValue or to setFlag. A new option needs a row here and its handling in the matching one of
// the two; with a row alone it would be accepted and change nothing. Two spellings may share one
// option, as --help and -h do.
constexpr sdf::OptionSpelling kOptions[] = {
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

// The outcome of a refused command line, after fail has set the problem.
ParseOutcome refused(bool /*failed*/) {
    // The parameter is there so that the call to fail can be written as the argument: it is
    // evaluated, and problem is set, before this returns. Callers can then refuse in a single
    // return statement.
    return ParseOutcome::usageError;
}

// The names --channel and --compression take, with what each stands for.
constexpr const char *kChannelNames[] = {"green", "alpha", "luma"};
// Parallel to kChannelNames: the index of a name there picks the value here, so "alpha", at index
// 1, gives Channel::alpha. Both arrays must keep the same order and length, and the 3 passed to
// readName must follow that length.
constexpr Channel kChannels[] = {Channel::green, Channel::alpha, Channel::luma};
constexpr const char *kCompressionNames[] = {"fast", "standard", "small"};
// Paired by index with kCompressionNames in the same way, so "small", at index 2, gives
// PngCompression::small.
constexpr PngCompression kCompressions[] = {PngCompression::fast, PngCompression::standard,
                                            PngCompression::small};

// Stores the value of one option. Numbers and names are checked by a reader that is given the
// option's spelling as typed in the table, for its message in problem; false refuses the whole
// command line. An option given twice keeps its later value, since each case overwrites the field.
bool applyValue(const sdf::OptionSpelling &spelling, const char *value, ExportOptions &options,
                Error &problem) {
    const char *name = spelling.name;
    switch (spelling.option) {
    case OptionName::channel: {
        const int index = sdf::readName(name, value, kChannelNames, 3, problem);
        // A negative index means that the name was not found, and must not reach the array below.
        if (index < 0) {
            return false;
        }
        options.rule.channel = kChannels[index];
        return true;
    }
    case OptionName::threshold:
        // Both ends are allowed: at 0 every channel value reaches the threshold, and at 255 just
        // the full value does.
        return sdf::readInteger(name, value, 0, 255, options.rule.threshold, problem);
    case OptionName::scale:
        return sdf::readInteger(name, value, 1, kMaximumScale, options.scale, problem);
    case OptionName::spread:
        // Values of 0 or less are refused, which leaves 0 free to mean that --spread was not
        // given; measuresToEdge and checkCombination rely on that. As an example of its effect,
        // spread 4 turns a distance of 2 into 127.5 + 127.5 x 2 / 4 = 191.25, so grey 191.
        return sdf::readPositive(name, value, kMaximumSide, options.spread, problem);
    case OptionName::downsample:
        // 1 is accepted but equals the default, so --downsample 1 alone does not switch to the
        // sub-pixel field.
        return sdf::readInteger(name, value, 1, kMaximumSide, options.downsample, problem);
    case OptionName::maxPixels:
        // The lower bound is written as int64_t to have the type of maxPixels, where a plain 1
        // would be an int.
        return sdf::readInteger(name, value, int64_t{1}, kMaximumPixels, options.maxPixels,
                                problem);
    case OptionName::threads:
        // The range starts at 1 because 0 in options.threads means that the option was absent.
        return sdf::readInteger(name, value, 1, kMostThreads, options.threads, problem);
    case OptionName::compression: {
        // "default" was standard's first spelling, and is still accepted.
        if (std::strcmp(value, "default") == 0) {
            options.compression = PngCompression::standard;
            return true;
        }
        // "default" is not among kCompressionNames, which is why it has to be dealt with before
        // this lookup.
        const int index = sdf::readName(name, value, kCompressionNames, 3, problem);
        if (index < 0) {
            return false;
        }
        options.compression = kCompressions[index];
        return true;
    }
    case OptionName::distances:
        // This case and the two below keep the pointer and copy no text, so the argument strings
        // must outlive options. Whether the path can be written is not examined here.
        options.distances = value;
        return true;
    case OptionName::errors:
        options.errors = value;
        return true;
    case OptionName::outputDir:
        options.outputDir = value;
        return true;
    // Reached by an option that takes a value in the table but has no case above; it is accepted
    // without effect.
    default:
        return true;
    }
}

// Each line keeps a flag that is already set and adds the one that option names, so one call turns
// on at most one flag and none is turned off. Flags can thus come in any order and be repeated.
void setFlag(int option, ExportOptions &options) {
    options.corner = options.corner || option == OptionName::corner;
    options.exact = options.exact || option == OptionName::exact;
    options.coverage = options.coverage || option == OptionName::coverage;
    options.rule.invert = options.rule.invert || option == OptionName::invert;
}

// The operands: INPUT OUTPUT, or with --output-dir one INPUT or more.
ParseOutcome takeOperands(char **operands, int count, ExportOptions &options, Error &problem) {
    // The output directory decides how operands are read, and it may stand after them on the
    // command line, so this can run just after the whole scan.
    if (options.outputDir == nullptr) {
        // Too few operands are told apart: with none both names are missing, with one it is taken
        // as INPUT and OUTPUT is missing.
        if (count < 2) {
            return refused(
                fail(problem, "%s", count == 0 ? "missing INPUT and OUTPUT" : "missing OUTPUT"));
        }
        // operands[2] is the first one too many, and the one the message names; it exists because
        // count is at least 3 here.
        if (count > 2) {
            return refused(fail(problem, "unexpected argument '%s'", operands[2]));
        }
        // "-" passes in this mode, for standard input or standard output; the two names are not
        // compared here.
        options.input = operands[0];
        options.output = operands[1];
        return ParseOutcome::run;
    }
    if (count == 0) {
        return refused(fail(problem, "missing INPUT: --output-dir takes one input or more"));
    }
    // The whole list is checked before options is given any of it, so a refusal leaves inputs null
    // and inputCount 0.
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(operands[i], "-") == 0) {
            return refused(fail(problem, "with --output-dir every INPUT is a file: '-' has no "
                                         "name to name its output after"));
        }
    }
    // Points into argv itself, at the operands gathered there, so argv must stay unchanged for as
    // long as the inputs are used. input and output remain null in this mode.
    options.inputs = operands;
    options.inputCount = count;
    return ParseOutcome::run;
}

// Options that cannot go together.
ParseOutcome checkCombination(const ExportOptions &options, bool scaleGiven, Error &problem) {
    // scaleGiven is needed because options.scale holds a default: its value cannot show whether
    // --scale was typed. For the spread, being above 0 is proof enough. Even --scale with the
    // default value is refused beside --spread.
    if (scaleGiven && options.spread > 0) {
        return refused(fail(problem, "--scale and --spread exclude each other: --scale is the "
                                     "viewer's grey levels per pixel, --spread the atlas range"));
    }
    // The test is on the mode, not on the options typed: --errors with --downsample 1 passes, with
    // --downsample 2 it is refused.
    if (options.errors != nullptr && measuresToEdge(options)) {
        return refused(fail(problem, "--errors maps the viewer's whole distances: it does not "
                                     "go with --coverage, --spread or --downsample"));
    }
    return ParseOutcome::run;
}

} // namespace

ParseOutcome parseExportOptions(int argc, char **argv, ExportOptions &options, Error &problem) {
    // Clears everything first: paths and lists become null, flags false, and spread and threads 0,
    // the value for "not given". The lines after it set the fields whose default is something
    // else.
    options = {};
    // In order: the channel, the threshold, and no inversion.
    options.rule = {Channel::green, kDefaultThreshold, false};
    options.scale = kViewerGreyScale;
    options.downsample = 1;
    options.maxPixels = kMaximumPixels;
    options.compression = PngCompression::fast;
    // Operands are gathered in place at the front of argv, after the program name.
    bool scaleGiven = false;
    // Holds which of help and version ended the scan, as the scan itself reports no more than that
    // it was stopped. It is read in that case alone.
    ParseOutcome stopped = ParseOutcome::run;
    // Returning true asks for the scan to end, so a request for help or the version skips the
    // operand and combination checks: --help without any INPUT is no usage error.
    const auto stop = [&stopped](const sdf::OptionSpelling &spelling) {
        if (spelling.option == OptionName::help || spelling.option == OptionName::version) {
            stopped =
                spelling.option == OptionName::help ? ParseOutcome::help : ParseOutcome::version;
            return true;
        }
        return false;
    };
    // A flag has no value, so value is not looked at before takesValue has been tested. False from
    // applyValue is passed on as the refusal, with the reason in the Error that the scan handed
    // in.
    const auto apply = [&](const sdf::OptionSpelling &spelling, const char *value, Error &refusal) {
        if (!spelling.takesValue) {
            setFlag(spelling.option, options);
            return true;
        }
        // The OR keeps the mark once set, so a later option does not clear it. It is set before
        // the value is checked, which does not matter: a refused value ends the parsing.
        scaleGiven = scaleGiven || spelling.option == OptionName::scale;
        return applyValue(spelling, value, options, refusal);
    };
    int operandCount = 0;
    // The count is taken from the array, so a row added to kOptions is included without a change
    // here.
    const sdf::OptionTable table = {kOptions, sizeof kOptions / sizeof kOptions[0], false};
    switch (sdf::scanCommandLine(argc, argv, table, stop, apply, operandCount, problem)) {
    case sdf::ScanOutcome::stopped:
        return stopped;
    // The scan or the apply callback has already filled problem.
    case sdf::ScanOutcome::refused:
        return ParseOutcome::usageError;
    case sdf::ScanOutcome::done:
        break;
    }
    // Skips the program name. For "a.png --exact b.png" the gathered operands are a.png and b.png
    // with a count of 2, whatever stood between them.
    char **operands = argv + 1;
    // Operands come before combinations, so a command line with both kinds of mistake is refused
    // for its operands. takeOperands returns either run or usageError, so this one comparison is
    // enough.
    if (takeOperands(operands, operandCount, options, problem) == ParseOutcome::usageError) {
        return ParseOutcome::usageError;
    }
    // Outputs that are one file, by one spelling or two, are refused with the run's other
    // failures (findOutputConflict, output_paths.h), not as a usage error.
    return checkCombination(options, scaleGiven, problem);
}

// A given number is used as it is, since parsing has already limited it to 1 to kMostThreads;
// otherwise the same maximum is passed on as the limit for the processors counted. options itself
// keeps its 0.
int32_t threadsToUse(const ExportOptions &options) {
    if (options.threads > 0) {
        return options.threads;
    }
    return sdf::availableProcessors(kMostThreads);
}

// The caller picks the stream, so the same line can serve an error message and the help text.
void printUsage(std::FILE *to) {
    std::fprintf(to, "usage: sdf-export [options] INPUT OUTPUT.png, or [options] --output-dir DIR "
                     "INPUT... (-h for the options)\n");
}

void printHelp(std::FILE *to) {
    // The usage line comes first in the help, from the same function, so its wording is kept in
    // one place.
    printUsage(to);
    // The arguments at the end must match the conversions in the text in order and type: the most
    // threads, the most pixels, the largest side three times, and the BMP width. The pixel limit
    // is cast to long long because %lld requires that type, while int64_t may be another one. A
    // percent sign added to the prose must be doubled. Other numbers, such as the defaults and the
    // option ranges, are plain text and have to be edited along with the constants and checks
    // above.
    std::fprintf(
        to,
        "\n"
        "Writes the signed distance field of an image as an 8-bit grey PNG: by default the same\n"
        "field the sdf-viewer shows, for any image, without a window; with --coverage,\n"
        "--spread or --downsample the sub-pixel field that font and icon atlases store.\n"
        "\n"
        "INPUT is a PNG (grey, grey+alpha, RGB, RGBA or palette; 1 to 16 bits; interlaced or\n"
        "not) or a BMP (read as the viewer reads test.bmp); only PNG and BMP are read. '-' reads\n"
        "standard input. OUTPUT is the grey PNG, a name ending in .png; '-' writes standard\n"
        "output. Output files are written completely to a temporary file next to them\n"
        "(.sdf-XXXXXX) and only then renamed into place, keeping the mode of a file they\n"
        "replace. Before the first rename every output is checked to be replaceable (not a\n"
        "directory, its directory writable, the file writable unless run by root), so that on\n"
        "any failure before it the existing files stay as they were; should a rename itself\n"
        "fail after that (the disk, or another process), the outputs renamed before it (the\n"
        "distances, then the map; the image is last) are new and the others old, and no\n"
        "temporary file is left. An existing directory as OUTPUT is a usage error; a missing\n"
        "directory of an output is refused before the input is read. An existing device or\n"
        "FIFO, or a link to one, is written directly.\n"
        "\n"
        "Warnings (one line on standard error each, once per input, the status staying 0):\n"
        "every pixel of one class under the rule (a blank field: white ink on a transparent\n"
        "ground needs --channel alpha), --channel alpha on an image without transparent pixels,\n"
        "--downsample more than a side of the image, and in the sub-pixel modes a shape that\n"
        "reaches the image's border, where its field is cut, with the margin in input pixels it\n"
        "needs (--spread, or 127.5 / --scale, times --downsample).\n"
        "\n"
        "Glyphs and icons drawn by a rasteriser are usually white on every pixel, with the\n"
        "shape and its anti-aliasing in alpha: use --channel alpha --coverage for them.\n"
        "  sdf-export --channel alpha --coverage --spread 4 glyph.png glyph-sdf.png\n"
        "\n"
        "The default (the viewer's field): every pixel is bright (its channel value is at\n"
        "least T) or dark. Its grey level is\n"
        "  128 + S x (distance to the nearest dark pixel - distance to the nearest bright pixel)\n"
        "limited to 0..255, each distance the truncated length of the vector between pixel\n"
        "centres. An image without any dark pixel comes out white everywhere (+inf in the\n"
        "PFM); one without any bright pixel black (-inf).\n"
        "\n"
        "The sub-pixel field (--coverage, --spread or --downsample): d is the signed distance\n"
        "from each output pixel's centre to the outline, in output pixels, positive on the\n"
        "bright side, 0 on the outline. Without --coverage the outline runs along the borders\n"
        "of bright and dark pixels (a pixel next to the other class is 0.5 from it). Its grey\n"
        "level is 127.5 + 127.5 x d / SPREAD with --spread, else 128 + S x d, rounded half up\n"
        "and limited to 0..255; a shader cuts at 0.5 (or 128).\n"
        "\n"
        "Options:\n"
        "  --channel C       the value read from each pixel: green (default, as the viewer),\n"
        "                    alpha (255 where the image has none), or luma, the rounded\n"
        "                    0.299 R + 0.587 G + 0.114 B. 16-bit PNGs count by their high\n"
        "                    byte; a grey PNG's green is its grey.\n"
        "  --threshold T     the least bright value, 0 to 255 (default 128)\n"
        "  --invert          bright and dark swapped: dark shapes on a light ground; with\n"
        "                    --coverage the covered fraction is 255 minus the value\n"
        "  --coverage        the value is how much of the pixel the shape covers: 255 inside,\n"
        "                    0 outside, between on its edge. The outline crosses each edge pixel\n"
        "                    where its coverage and the direction of the coverage around it put\n"
        "                    it; a full or empty neighbour of an edge pixel is at its border.\n"
        "                    With --exact the distance to the nearest piece of outline;\n"
        "                    without, that within 2.5 pixels of the outline and at most about\n"
        "                    1 pixel too far beyond it.\n"
        "  --spread SPREAD   the distance, in output pixels, that reaches white (d = SPREAD) and\n"
        "                    black (d = -SPREAD): a number above 0, as atlas tools store fields;\n"
        "                    not with --scale\n"
        "  --scale S         grey levels per pixel of distance, 1 to 255 (default 3)\n"
        "  --downsample N    the field is computed on the whole input and the output has one\n"
        "                    pixel per N x N block (ceil(W/N) x ceil(H/N) pixels): the field at\n"
        "                    the block's centre, in output pixels (input pixels / N). A last\n"
        "                    block the image covers only partly is still sampled at the full\n"
        "                    block's centre, where that lies beyond the image at the outermost\n"
        "                    pixel centres, so that all output pixels keep one spacing.\n"
        "  --distances FILE  also write d (the sub-pixel field), or by default the signed\n"
        "                    distance between centres, as 32-bit float greyscale PFM ('Pf',\n"
        "                    little-endian, rows bottom to top)\n"
        "  --exact           the outputs from exact distances, each pixel's truly nearest dark\n"
        "                    and bright pixel (or piece of outline), instead of the propagated\n"
        "                    vectors, a few of which point at a seed slightly farther away\n"
        "  --errors MAP.png  (default field only) also write an 8-bit RGB PNG of the output's\n"
        "                    size: the grey image of the propagated vectors (whatever --exact\n"
        "                    says), with every pixel whose vector in either field is longer\n"
        "                    than the exact distance to its nearest seed in pure\n"
        "                    magenta (255, 0, 255), which no grey level is. Prints a line on\n"
        "                    standard output (standard error when any output is '-'):\n"
        "                      sdf-export: inexact cells: D toward dark, B toward bright\n"
        "                      (M marked); largest excess E px; P output pixels differ from\n"
        "                      the exact output, by at most G grey levels\n"
        "                    D and B count the pixels inexact toward the nearest dark and the\n"
        "                    nearest bright pixel, M those inexact in either; E is the largest\n"
        "                    length by which a vector exceeds its exact distance (4 decimals);\n"
        "                    P pixels of the output at this scale change with --exact, by at\n"
        "                    most G levels. An image of one class has nothing to be inexact.\n"
        "  --corner          the top-left 256x256 pixels only, refused below 256x256 as the\n"
        "                    viewer refuses: by default the viewer's field exactly\n"
        "  --output-dir DIR  many inputs in one run: each INPUT's field goes to DIR/NAME.png,\n"
        "                    NAME its file name without the extension; --distances and\n"
        "                    --errors then name directories for NAME.pfm and NAME-errors.png.\n"
        "                    DIR is made when missing, as mkdir -p would. Inputs run in\n"
        "                    parallel; each one that fails prints its line and the others\n"
        "                    still complete. Before any input is read, every output of every\n"
        "                    input is checked against all the others, of any kind, and every\n"
        "                    input: of two inputs with one output the later fails; an input\n"
        "                    another input's output would replace fails with that input.\n"
        "  --threads N       worker threads, 1 to %d (default: the processors the run may\n"
        "                    use); the outputs are the same for every N. With --output-dir,\n"
        "                    up to N inputs run at once, so up to N inputs' memory is held\n"
        "                    at a time: an input's planes go back to the system when it is\n"
        "                    done\n"
        "  --compression C   how hard the PNGs are compressed: fast (default), standard or\n"
        "                    small; the pixels are the same\n"
        "  --max-pixels N    refuse an input of more than N pixels (default and most: %lld),\n"
        "                    from its header (a PNG's or a BMP's), before anything is\n"
        "                    allocated or decoded\n"
        "  -h, --help        this text\n"
        "  --version         the version\n"
        "\n"
        "Size: 1x1 up to %dx%d pixels. %d is the largest texture side desktop GPUs take.\n"
        "Memory, in bytes per pixel of the input: 8 for the two vector fields of the default\n"
        "field up to 10922 pixels on a side (--exact writes its distances over them), 16\n"
        "beyond (4 GiB at the largest size); --errors, and --exact beyond 10922, add 8; 17 for\n"
        "the sub-pixel field up to 10922 on a side, 25 beyond or with --exact; an interlaced\n"
        "PNG adds its decoded image, 4; a BMP adds SDL's two copies of it, up to 8. Everything\n"
        "is allocated once the header is read, before the long work: a run that cannot fit\n"
        "fails at once.\n"
        "A BMP is at most %d wide: SDL, which loads it as the viewer does, refuses wider.\n"
        "\n"
        "Exit status: 0 done, 1 an input or an output failed (one line on standard error for\n"
        "each), 2 a usage error.\n",
        kMostThreads, static_cast<long long>(kMaximumPixels), kMaximumSide, kMaximumSide,
        kMaximumSide, kBmpWidthLimit);
}

} // namespace sdf
