// sdf-export's command line in process: every option lands in its own field, in every spelling
// and position, and each kind of mistake is named.
#include "export_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sdf {

namespace {

// The result of one parse() call, with everything its pointers rely on. ExportOptions holds plain
// pointers, so argv has to live as long as options is read. Returning a Parsed moves or elides the
// vector and keeps its buffer, so options.inputs stays valid; a copied Parsed would still point
// into the argv of the one it was copied from.
struct Parsed {
    ParseOutcome outcome;
    ExportOptions options;
    std::string problem;
    std::vector<char *> argv; // what options' pointers point into, such as its inputs
};

// Runs parseExportOptions in process on an argument list written as in a shell, without the
// program's name. The strings themselves are not copied: each must outlive the returned Parsed,
// which literals do and a std::string's c_str() does only while that string lives.
Parsed parse(std::vector<const char *> arguments) {
    // The parser takes argc and argv as main gets them, so a program name has to fill slot 0. An
    // empty list thus gives argc 1, which is how the "missing INPUT and OUTPUT" case is reached.
    arguments.insert(arguments.begin(), "sdf-export");
    Parsed p = {ParseOutcome::run, {}, "", {}};
    p.argv.reserve(arguments.size());
    for (const char *a : arguments) {
        p.argv.push_back(const_cast<char *>(a));
    }
    Error problem = {};
    p.outcome =
        parseExportOptions(static_cast<int>(p.argv.size()), p.argv.data(), p.options, problem);
    // The message is kept only for a usage error and is empty otherwise, so a test streaming
    // p.problem shows text just when the parser refused the line. Storing it in a std::string lets
    // it outlive the local Error.
    p.problem = p.outcome == ParseOutcome::usageError ? problem.text : "";
    return p;
}

// Two bare operands, the first taken as input and the second as output, leave each option checked
// here at its default. A null distances or errors pointer means that this extra output was not
// asked for.
TEST(ExportOptions, DefaultsAreTheViewersField) {
    const Parsed p = parse({"in.bmp", "out.png"});
    ASSERT_EQ(p.outcome, ParseOutcome::run);
    EXPECT_STREQ(p.options.input, "in.bmp");
    EXPECT_STREQ(p.options.output, "out.png");
    EXPECT_EQ(p.options.distances, nullptr);
    EXPECT_EQ(p.options.errors, nullptr);
    EXPECT_FALSE(p.options.exact);
    EXPECT_EQ(p.options.rule.channel, Channel::green);
    EXPECT_EQ(p.options.rule.threshold, 128);
    EXPECT_EQ(p.options.scale, 3);
    EXPECT_FALSE(p.options.corner);
}

TEST(ExportOptions, EachOptionSetsItsOwnFieldInEverySpellingAndPosition) {
    // The same settings written three ways: values as separate arguments, values joined with "=",
    // and the options in another order with the operands among them. A lone "-" counts as an
    // operand, not as an option. All three lists must satisfy the one block of checks below, so a
    // value changed in one must change in all.
    const std::vector<std::vector<const char *>> spellings = {
        {"--channel", "luma", "--threshold", "7", "--scale", "255", "--distances", "d.pfm",
         "--corner", "--exact", "--errors", "m.png", "-", "o.png"},
        {"-", "--channel=luma", "o.png", "--threshold=7", "--scale=255", "--distances=d.pfm",
         "--errors=m.png", "--corner", "--exact"},
        {"--exact", "--corner", "--distances", "d.pfm", "--scale", "255", "--threshold", "7", "-",
         "o.png", "--errors", "m.png", "--channel", "luma"},
    };
    for (const auto &arguments : spellings) {
        const Parsed p = parse(arguments);
        ASSERT_EQ(p.outcome, ParseOutcome::run) << p.problem;
        EXPECT_STREQ(p.options.input, "-");
        EXPECT_STREQ(p.options.output, "o.png");
        EXPECT_STREQ(p.options.distances, "d.pfm");
        EXPECT_STREQ(p.options.errors, "m.png");
        EXPECT_TRUE(p.options.exact);
        EXPECT_EQ(p.options.rule.channel, Channel::luma);
        EXPECT_EQ(p.options.rule.threshold, 7);
        EXPECT_EQ(p.options.scale, 255);
        EXPECT_TRUE(p.options.corner);
    }
    // The remaining channel names, then the ends of the ranges that the lists above leave out:
    // threshold 0 and 255 and scale 1 are still accepted. MistakesAreNamed holds the values one
    // step outside, such as 256 for the threshold and 0 for the scale.
    EXPECT_EQ(parse({"--channel", "alpha", "a", "b"}).options.rule.channel, Channel::alpha);
    EXPECT_EQ(parse({"--channel", "green", "a", "b"}).options.rule.channel, Channel::green);
    EXPECT_EQ(parse({"--threshold", "0", "a", "b"}).options.rule.threshold, 0);
    EXPECT_EQ(parse({"--threshold", "255", "a", "b"}).options.rule.threshold, 255);
    EXPECT_EQ(parse({"--scale", "1", "a", "b"}).options.scale, 1);
    // Each flag alone sets only itself.
    const Parsed exact = parse({"--exact", "a", "b"});
    EXPECT_TRUE(exact.options.exact);
    EXPECT_FALSE(exact.options.corner);
    EXPECT_EQ(exact.options.errors, nullptr);
    const Parsed corner = parse({"--corner", "a", "b"});
    EXPECT_TRUE(corner.options.corner);
    EXPECT_FALSE(corner.options.exact);
    // The "-" right after --errors is its value, not an operand, so "a" and "b" are still the
    // input and the output.
    const Parsed errors = parse({"--errors", "-", "a", "b"});
    EXPECT_STREQ(errors.options.errors, "-");
    EXPECT_FALSE(errors.options.exact);
    EXPECT_EQ(errors.options.distances, nullptr);
    // After "--" an operand may start with a dash.
    const Parsed dashed = parse({"--", "-in.png", "--out.png"});
    // Without the "--" a name such as "-in.png" would be read as an option, as "-x" is in
    // MistakesAreNamed.
    ASSERT_EQ(dashed.outcome, ParseOutcome::run) << dashed.problem;
    EXPECT_STREQ(dashed.options.input, "-in.png");
    EXPECT_STREQ(dashed.options.output, "--out.png");
}

// Four names map to three levels, "default" being a second name for standard. Each is tried as a
// separate value before the operands and joined with "=" between them, and the operands must come
// out the same both times.
TEST(ExportOptions, EveryCompressionNameSetsItsLevelInBothSpellings) {
    const struct {
        const char *name;
        PngCompression compression;
    } cases[] = {{"fast", PngCompression::fast},
                 {"standard", PngCompression::standard},
                 {"default", PngCompression::standard},
                 {"small", PngCompression::small}};
    for (const auto &c : cases) {
        // Named outside the parse call because the Parsed keeps the c_str() pointer in its argv; a
        // temporary string would be gone before the loop body reads the result.
        const std::string joined = std::string("--compression=") + c.name;
        for (const Parsed &p :
             {parse({"--compression", c.name, "a", "b"}), parse({"a", joined.c_str(), "b"})}) {
            ASSERT_EQ(p.outcome, ParseOutcome::run) << c.name << ": " << p.problem;
            EXPECT_EQ(p.options.compression, c.compression) << c.name;
            EXPECT_STREQ(p.options.input, "a");
            EXPECT_STREQ(p.options.output, "b");
        }
    }
    // Unasked, the cheapest: fast is the default, not "default".
    EXPECT_EQ(parse({"a", "b"}).options.compression, PngCompression::fast);
}

TEST(ExportOptions, TheAtlasOptionsSetTheirFields) {
    const Parsed p = parse({"--coverage", "--invert", "--spread=2.5", "--downsample", "16",
                            "--threads", "3", "--compression", "small", "in.png", "out.png"});
    ASSERT_EQ(p.outcome, ParseOutcome::run) << p.problem;
    EXPECT_TRUE(p.options.coverage);
    EXPECT_TRUE(p.options.rule.invert);
    // 2.5 has an exact binary form, so comparing for equality is sound here; a value such as 0.1
    // could differ by the type it is held in.
    EXPECT_EQ(p.options.spread, 2.5);
    EXPECT_EQ(p.options.downsample, 16);
    EXPECT_EQ(p.options.threads, 3);
    EXPECT_TRUE(measuresToEdge(p.options));
    const Parsed defaults = parse({"in.png", "out.png"});
    EXPECT_FALSE(defaults.options.coverage);
    EXPECT_FALSE(defaults.options.rule.invert);
    // A spread or thread count of 0 cannot be typed, as MistakesAreNamed shows both refused, so 0
    // in these fields can only mean that the option was not given.
    EXPECT_EQ(defaults.options.spread, 0.0);
    EXPECT_EQ(defaults.options.downsample, 1);
    EXPECT_EQ(defaults.options.threads, 0);
    // 268435456 is 16384 x 16384, and also the largest value that the --max-pixels message allows,
    // so the option can only lower the limit.
    EXPECT_EQ(defaults.options.maxPixels, 268435456);
    EXPECT_FALSE(measuresToEdge(defaults.options));
    EXPECT_EQ(defaults.options.outputDir, nullptr);
    // Each of the three modes alone measures to the edge; --invert alone does not.
    EXPECT_TRUE(measuresToEdge(parse({"--coverage", "a", "b"}).options));
    EXPECT_TRUE(measuresToEdge(parse({"--spread", "1", "a", "b"}).options));
    EXPECT_TRUE(measuresToEdge(parse({"--downsample", "2", "a", "b"}).options));
    // A downsample of 1 is the default value, so spelling it out must not switch the mode.
    EXPECT_FALSE(measuresToEdge(parse({"--downsample", "1", "a", "b"}).options));
    EXPECT_FALSE(measuresToEdge(parse({"--invert", "a", "b"}).options));
    // Batch mode: the directory and every operand as an input.
    const Parsed batch = parse({"--output-dir", "out", "a.png", "--coverage", "b.png", "c.bmp"});
    ASSERT_EQ(batch.outcome, ParseOutcome::run) << batch.problem;
    EXPECT_STREQ(batch.options.outputDir, "out");
    // The checks below index inputs[0] to inputs[2], so a wrong count has to stop the test here.
    ASSERT_EQ(batch.options.inputCount, 3);
    EXPECT_STREQ(batch.options.inputs[0], "a.png");
    EXPECT_STREQ(batch.options.inputs[1], "b.png");
    EXPECT_STREQ(batch.options.inputs[2], "c.bmp");
    EXPECT_EQ(batch.options.input, nullptr);
}

// Help and version are answered even where the rest of the line would be refused: "--help" alone
// lacks both operands, "--spread 0" is out of range and "--bogus" is unknown. In both lines that
// hold a bad option, the help request stands before it.
TEST(ExportOptions, HelpAndVersionWinOverEverythingElse) {
    EXPECT_EQ(parse({"--help"}).outcome, ParseOutcome::help);
    EXPECT_EQ(parse({"-h"}).outcome, ParseOutcome::help);
    EXPECT_EQ(parse({"a", "-h", "--spread", "0"}).outcome, ParseOutcome::help);
    EXPECT_EQ(parse({"a", "--help", "--bogus"}).outcome, ParseOutcome::help);
    EXPECT_EQ(parse({"--version"}).outcome, ParseOutcome::version);
    EXPECT_EQ(parse({"a", "b", "--version"}).outcome, ParseOutcome::version);
}

// Two outputs spelt alike are one file as much as ./x and x are: the run refuses both alike
// (status 1, tests/export_outputs_test.sh), so the command line is not wrong.
TEST(ExportOptions, OneOutputNamedTwiceIsLeftToTheRun) {
    // A null distances or errors marks an option that the case does not give. EXPECT_STREQ accepts
    // two null pointers as equal and a null against a string as different, so one pair of checks
    // serves every row.
    const struct {
        std::vector<const char *> arguments;
        const char *distances;
        const char *errors;
    } cases[] = {
        {{"--distances", "-", "a", "-"}, "-", nullptr},
        {{"--distances", "o.png", "a", "o.png"}, "o.png", nullptr},
        {{"--errors", "o.png", "a", "o.png"}, nullptr, "o.png"},
        {{"--errors", "-", "a", "-"}, nullptr, "-"},
        {{"--errors", "x", "--distances", "x", "a", "b"}, "x", "x"},
    };
    for (const auto &c : cases) {
        const Parsed p = parse(c.arguments);
        ASSERT_EQ(p.outcome, ParseOutcome::run) << p.problem;
        EXPECT_STREQ(p.options.distances, c.distances);
        EXPECT_STREQ(p.options.errors, c.errors);
    }
}

// Pairs a wrong command line with the whole message it must produce, so rewording a message or
// moving a limit in the parser means changing the rows here. Some rows hinge on how arguments are
// consumed: in "--errors a b" the "a" becomes the map's name, "b" the input, and the output is
// what is missing; in "--threshold -1" the "-1" is taken as the value and refused by range, not as
// an unknown option. The --errors conflict is tried with the option first and last, and must read
// the same.
TEST(ExportOptions, MistakesAreNamed) {
    const struct {
        std::vector<const char *> arguments;
        const char *problem;
    } cases[] = {
        {{}, "missing INPUT and OUTPUT"},
        {{"in.png"}, "missing OUTPUT"},
        {{"a", "b", "c"}, "unexpected argument 'c'"},
        {{"--bogus", "a", "b"}, "unknown option '--bogus'"},
        {{"-x", "a", "b"}, "unknown option '-x'"},
        {{"--threshold", "256", "a", "b"}, "--threshold: '256' is not an integer from 0 to 255"},
        {{"--threshold", "-1", "a", "b"}, "--threshold: '-1' is not an integer from 0 to 255"},
        {{"--threshold", "", "a", "b"}, "--threshold: '' is not an integer from 0 to 255"},
        {{"--threshold=1e2", "a", "b"}, "--threshold: '1e2' is not an integer from 0 to 255"},
        {{"--threshold", "99999999999999999999", "a", "b"},
         "--threshold: '99999999999999999999' is not an integer from 0 to 255"},
        {{"--scale", "0", "a", "b"}, "--scale: '0' is not an integer from 1 to 255"},
        {{"--scale", "256", "a", "b"}, "--scale: '256' is not an integer from 1 to 255"},
        {{"--scale", " 3", "a", "b"}, "--scale: ' 3' is not an integer from 1 to 255"},
        {{"--channel", "red", "a", "b"}, "--channel: 'red' is not green, alpha or luma"},
        {{"a", "b", "--scale"}, "--scale needs a value"},
        {{"--corner=yes", "a", "b"}, "--corner takes no value"},
        {{"a", "b", "--errors"}, "--errors needs a value"},
        {{"--exact=1", "a", "b"}, "--exact takes no value"},
        {{"--errors", "a", "b"}, "missing OUTPUT"},
        {{"--spread", "0", "a", "b"}, "--spread: '0' is not a number above 0, at most 16384"},
        {{"--spread", "-1", "a", "b"}, "--spread: '-1' is not a number above 0, at most 16384"},
        {{"--spread", "4px", "a", "b"}, "--spread: '4px' is not a number above 0, at most 16384"},
        {{"--spread", "nan", "a", "b"}, "--spread: 'nan' is not a number above 0, at most 16384"},
        {{"--spread", "1e9", "a", "b"}, "--spread: '1e9' is not a number above 0, at most 16384"},
        {{"--downsample", "0", "a", "b"}, "--downsample: '0' is not an integer from 1 to 16384"},
        {{"--downsample", "2.5", "a", "b"},
         "--downsample: '2.5' is not an integer from 1 to 16384"},
        {{"--threads", "0", "a", "b"}, "--threads: '0' is not an integer from 1 to 1024"},
        {{"--threads", "1025", "a", "b"}, "--threads: '1025' is not an integer from 1 to 1024"},
        {{"--compression", "best", "a", "b"},
         "--compression: 'best' is not fast, standard or small"},
        {{"--compression", "Fast", "a", "b"},
         "--compression: 'Fast' is not fast, standard or small"},
        {{"--compression=", "a", "b"}, "--compression: '' is not fast, standard or small"},
        {{"--max-pixels", "0", "a", "b"},
         "--max-pixels: '0' is not an integer from 1 to 268435456"},
        {{"--scale", "3", "--spread", "4", "a", "b"},
         "--scale and --spread exclude each other: --scale is the viewer's grey levels per "
         "pixel, --spread the atlas range"},
        {{"--errors", "m.png", "--coverage", "a", "b"},
         "--errors maps the viewer's whole distances: it does not go with --coverage, --spread "
         "or --downsample"},
        {{"--downsample", "2", "--errors", "m.png", "a", "b"},
         "--errors maps the viewer's whole distances: it does not go with --coverage, --spread "
         "or --downsample"},
        {{"--output-dir", "d"}, "missing INPUT: --output-dir takes one input or more"},
        {{"--output-dir", "d", "a", "-"},
         "with --output-dir every INPUT is a file: '-' has no name to name its output after"},
        {{"--invert=1", "a", "b"}, "--invert takes no value"},
    };
    // The checks do not stop the loop, so one run reports every row that fails.
    for (const auto &c : cases) {
        const Parsed p = parse(c.arguments);
        EXPECT_EQ(p.outcome, ParseOutcome::usageError) << c.problem;
        // p.problem is a std::string, so this compares the text and not the pointers. If the
        // parser accepted the line, p.problem is empty and this check fails as well.
        EXPECT_EQ(p.problem, c.problem);
    }
}

} // namespace

} // namespace sdf
