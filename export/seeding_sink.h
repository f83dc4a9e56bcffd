// The exporter's receiver of decoded rows: classifies every pixel by the rule and seeds the two
// fields with it, row by row as the reader decodes, so that no copy of the image is kept.
#pragma once

#include "export_fields.h"
#include "pixel_rule.h"
#include "row_sink.h"

/// What the sink is told and what it fills: the rule, whether only the viewer's 256x256 corner
/// is wanted, and the fields it allocates at the image's size (or the corner's).
struct Seeding {
    PixelRule rule;
    bool corner;
    ExportFields fields;
};

/// The sink over seeding. Its begin refuses an image larger than kMaximumSide on a side, one
/// below 256x256 for the corner, and fields that do not fit in memory; its rows seed the fields
/// (rows and columns beyond the corner are ignored).
RowSink seedingSink(Seeding &seeding);
