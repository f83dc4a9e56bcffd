/*
 * Each function here words its warning by letting fail format it into a local Error, ignores what
 * fail returns, and passes the text to warn with the input's name. warnAboutClasses picks one of
 * three wordings from the class, the channel and the transparency seen in reading. warnAboutEdges
 * first works out the margin a shape needs, then tests the image's size and, failing that, its
 * border pixels. Neither returns a result, so nothing found here stops an export.
 */
#include "input_warnings.h"

#include "report.h"

#include <cmath>
#include <cstddef>
#include <cstdio>

namespace sdf {

namespace {

const char *channelName(Channel channel) {
    switch (channel) {
    case Channel::alpha:
        return "alpha";
    case Channel::luma:
        return "luma";
    default:
        return "green";
    }
}

// The rule as the options that give it: "--channel green --threshold 128", with --coverage
// instead of the threshold where the channel carries coverage, and --invert when given.
void describeRule(const ExportOptions &options, char (&text)[96]) {
    // The longest text, "--channel alpha --threshold 255 --invert", is 40 characters, well inside
    // the 96. The array is taken by reference so that sizeof gives 96 and not the size of a
    // pointer.
    const char *inverted = options.rule.invert ? " --invert" : "";
    if (options.coverage) {
        std::snprintf(text, sizeof text, "--channel %s --coverage%s",
                      channelName(options.rule.channel), inverted);
    } else {
        std::snprintf(text, sizeof text, "--channel %s --threshold %d%s",
                      channelName(options.rule.channel), options.rule.threshold, inverted);
    }
}

// Whether a pixel of the border row or column has any coverage.
bool borderCovered(const CoverageFields &fields) {
    // The sizes must be above zero and coverage not null, which warnAboutEdges tests before
    // calling: with a height of 0, height - 1 would wrap round to a huge index.
    const auto width = static_cast<std::size_t>(fields.field.width);
    const auto height = static_cast<std::size_t>(fields.field.height);
    const uint8_t *coverage = fields.field.coverage.get();
    for (std::size_t x = 0; x < width; ++x) {
        // The top and bottom rows go in one pass: in a 4x3 image, x and 8 + x. The second loop
        // takes the left and right columns, y * 4 and y * 4 + 3.
        if (coverage[x] != 0 || coverage[(height - 1) * width + x] != 0) {
            return true;
        }
    }
    for (std::size_t y = 0; y < height; ++y) {
        if (coverage[y * width] != 0 || coverage[y * width + width - 1] != 0) {
            return true;
        }
    }
    return false;
}

} // namespace

void warnAboutClasses(const char *input, const ExportOptions &options, ImageClasses classes,
                      ReadFacts facts) {
    if (classes == ImageClasses::both) {
        return;
    }
    const bool bright = classes == ImageClasses::allBright;
    char rule[96];
    describeRule(options, rule);
    Error warning = {};
    // The order of the tests matters. An opaque image read by alpha comes first, because only
    // there is the channel itself the likely mistake; the second case takes what has no better
    // advice, and the last is left with transparent pixels read by green or luma.
    if (options.rule.channel == Channel::alpha && !facts.anyTransparent) {
        fail(warning,
             "every pixel is %s under %s: the image has no transparent pixel (no alpha "
             "channel), so every alpha is 255; an opaque image needs --channel green or luma",
             bright ? "bright" : "dark", rule);
    } else if (options.rule.channel == Channel::alpha || !facts.anyTransparent) {
        fail(warning, "every pixel is %s under %s; the field is blank", bright ? "bright" : "dark",
             rule);
    } else {
        fail(warning,
             "every pixel is %s under %s; %s ink on a transparent ground needs --channel alpha",
             bright ? "bright" : "dark", rule, bright ? "white" : "black");
    }
    warn(input, warning);
}

void warnAboutEdges(const char *input, const ExportOptions &options, const CoverageFields &fields) {
    // Without a spread, the grey levels run out about 127.5 / scale output pixels from the edge.
    // Scale 8 gives 15.9375; with --downsample 4 that is 63.75 input pixels, and the margin is
    // rounded up to 64.
    const double reach = options.spread > 0 ? options.spread : 127.5 / options.scale;
    const auto margin = static_cast<long long>(std::ceil(reach * options.downsample));
    char reachText[80];
    if (options.spread > 0) {
        std::snprintf(reachText, sizeof reachText, "--spread %g x --downsample %d", options.spread,
                      options.downsample);
    } else {
        std::snprintf(reachText, sizeof reachText, "127.5 / --scale %d x --downsample %d",
                      options.scale, options.downsample);
    }
    Error warning = {};
    // This case returns, so an input gets no second warning about its border.
    if (options.downsample > fields.field.width || options.downsample > fields.field.height) {
        fail(warning,
             "--downsample %d is more than a side of the image (%dx%d pixels); a shape needs a "
             "margin of "
             "%lld input pixels around it (%s) for its whole field",
             options.downsample, fields.field.width, fields.field.height, margin, reachText);
        warn(input, warning);
        return;
    }
    // The null and size tests must stay before borderCovered, which reads the first pixel without
    // checking.
    if (fields.field.coverage != nullptr && fields.field.width > 0 && fields.field.height > 0 &&
        borderCovered(fields)) {
        fail(warning,
             "the shape reaches the image's border, where its field is cut; it needs a margin "
             "of %lld input pixels around it (%s) for its whole field",
             margin, reachText);
        warn(input, warning);
    }
}

} // namespace sdf
