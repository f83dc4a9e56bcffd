// The exporter's receiver of decoded rows: checks the image's size, allocates what the run
// needs, and classifies every pixel by the rule into the two fields, row by row as the reader
// decodes, so that no copy of the image is kept.
#pragma once

#include "export_fields.h"
#include "pixel_rule.h"
#include "row_sink.h"

#include <cstdint>

namespace sdf {

/// What the sink is told and what it fills: the rule, whether only the viewer's 256x256 corner
/// is wanted, whether the exact planes are, the most pixels an image may have, the fields, and
/// whether the planes may be written over the fields (--exact alone: nothing reads the
/// propagated vectors).
struct Seeding {
    PixelRule rule;
    bool corner;
    bool withExact;
    int64_t maxPixels;
    ExportFields fields;
    bool exactOverFields = false;
};

/// The sink over seeding. Its begin refuses an image larger than kMaximumSide on a side or of
/// more than maxPixels pixels, one below 256x256 for the corner, and a run that does not fit in
/// memory, before any row is decoded; its rows seed the fields (rows and columns beyond the
/// corner are ignored).
RowSink seedingSink(Seeding &seeding);

} // namespace sdf
