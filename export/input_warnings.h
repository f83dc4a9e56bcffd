// The warnings about an input that exports without a failure but most likely not as meant: an
// image all of one class under the rule (a blank field), an alpha channel that is not there,
// --downsample beyond the image, a shape whose field the image's border cuts. Each is one line
// on standard error, once per input; the status stays 0, a blank glyph being legitimate.
#pragma once

#include "coverage_fields.h"
#include "export_fields.h"
#include "export_options.h"

namespace sdf {

/// What the reading saw of an input besides its classes.
struct ReadFacts {
    bool anyTransparent; // a pixel with alpha below 255
};

/// Warns when every pixel is of one class under the rule, saying the rule and, on an image with
/// transparent pixels read by another channel, that ink on a transparent ground needs --channel
/// alpha; under --channel alpha on an opaque image, that it has no transparent pixel.
void warnAboutClasses(const char *input, const ExportOptions &options, ImageClasses classes,
                      ReadFacts facts);

/// The sub-pixel modes: warns when --downsample is more than a side of the image, or when the
/// shape reaches the image's border, where its field is cut, saying the margin in input pixels
/// that the shape needs around it (the distance the grey levels reach, times --downsample).
void warnAboutEdges(const char *input, const ExportOptions &options, const CoverageFields &fields);

} // namespace sdf
