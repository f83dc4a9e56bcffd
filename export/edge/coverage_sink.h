// The exporter's receiver of decoded rows for the sub-pixel modes: checks the image's size,
// allocates what the run needs, and keeps each pixel's coverage by the rule, row by row.
#pragma once

#include "coverage_fields.h"
#include "pixel_rule.h"
#include "row_sink.h"

#include <cstdint>

namespace sdf {

/// What the sink is told and what it fills: the rule, whether the channel carries coverage
/// (otherwise each pixel is full or empty by the threshold), whether only the viewer's 256x256
/// corner is wanted, whether the exact form is, the most pixels an image may have, the fields.
struct CoverageSeeding {
    PixelRule rule;
    bool channelIsCoverage;
    bool corner;
    bool exact;
    int64_t maxPixels;
    CoverageFields fields;
    uint8_t greyCoverage[256] = {}; // of each opaque grey sample; filled by the sink's begin
};

/// The sink over coverage seeding. Its begin refuses what checkImageSize refuses and a run that
/// does not fit in memory, before any row is decoded; its rows fill the coverage (rows and
/// columns beyond the corner are ignored). It takes an opaque grey image's samples as they
/// are (greyRow), each the coverage of the RGBA pixel it stands for.
RowSink coverageSink(CoverageSeeding &seeding);

} // namespace sdf
