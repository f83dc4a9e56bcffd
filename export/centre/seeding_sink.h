// The exporter's receiver of decoded rows: checks the image's size, allocates what the run
// needs, and classifies every pixel by the rule into the two fields, row by row as the reader
// decodes, so that no copy of the image is kept.
#pragma once

#include "export_fields.h"
#include "pixel_rule.h"
#include "row_sink.h"

#include <cstdint>
#include <thread>

namespace sdf {

/// What the sink is told and what it fills: the rule, whether only the viewer's 256x256 corner
/// is wanted, whether the exact planes are, the most pixels an image may have, the threads the
/// run may use, the fields, and whether the planes may be written over the fields (--exact
/// alone: nothing reads the propagated vectors). With 2 threads or more, the thread that backs
/// the fields' planes with pages while the rows are decoded (their first writes then find the
/// pages there: a quarter of a large image's time was its page faults) runs until finishSeeding.
/// With follow (3 threads or more, and the fields to be propagated), packed fields are
/// propagated behind the reader (FollowingPropagation), the seeded rows published a strip at a
/// time.
struct Seeding {
    PixelRule rule;
    bool corner;
    bool withExact;
    int64_t maxPixels;
    int32_t threads;
    ExportFields fields;
    std::thread backing;
    bool exactOverFields = false;
    bool follow = false;
    FollowingPropagation following = {};
};

/// The sink over seeding. Its begin refuses an image larger than kMaximumSide on a side or of
/// more than maxPixels pixels, one below 256x256 for the corner, and a run that does not fit in
/// memory, before any row is decoded; its rows seed the fields (rows and columns beyond the
/// corner are ignored).
RowSink seedingSink(Seeding &seeding);

/// Waits for the thread that backs the planes with pages, if one was started, and ends the
/// propagation that follows the seeding, if it started: completed with propagate (the image
/// read, with both classes), stopped otherwise. After the reader is done with the sink, whether
/// it read the image or failed, and before the fields are freed or moved. Returns whether the
/// fields are propagated.
bool finishSeeding(Seeding &seeding, bool propagate);

} // namespace sdf
