// The exporter's receiver of decoded rows: checks the image's size, allocates what the run
// needs, and classifies every pixel by the rule into the two fields, row by row as the reader
// decodes, so that no copy of the image is kept.
#pragma once

#include "export_fields.h"
#include "pixel_rule.h"
#include "row_progress.h"
#include "row_sink.h"

#include <cstdint>
#include <memory>
#include <thread>

namespace sdf {

/// The seeding and propagation of packed fields behind the reader: the sink copies each
/// decoded row into a ring of rows (pixels, ringRows of the field's width) and publishes them a
/// strip at a time; a thread per field seeds its field's rows from the ring and runs its first
/// pass over them (which reads only the rows above a row) while the reader decodes the rest.
/// Once the rows are complete each finishes its first pass and runs the second, cell for cell
/// what propagateExportFields gives. The bright field's thread counts the bright pixels and
/// gathers the pixels' alpha, for finishSeeding to hand to the fields. started is whether both
/// threads run; greyRows whether the ring's rows are opaque grey samples (a byte a pixel, at
/// the start of each row's slot), set by the reader before it publishes the first rows.
struct FollowingPropagation {
    RowProgress progress;
    std::unique_ptr<uint8_t[]> pixels;
    int32_t ringRows = 0;
    bool greyRows = false;
    std::thread dark;
    std::thread bright;
    bool started = false;
    int64_t brightPixels = 0;
    bool anyTransparent = false;
};

/// What the sink is told and what it fills: the rule, whether only the viewer's 256x256 corner
/// is wanted, whether the exact planes are, the most pixels an image may have, the threads the
/// run may use, the fields, and whether the planes may be written over the fields (--exact
/// alone: nothing reads the propagated vectors). With 2 threads or more, the thread that backs
/// the fields' planes with pages while the rows are decoded (their first writes then find the
/// pages there: a quarter of a large image's time was its page faults) runs until finishSeeding.
/// With follow (3 threads or more, and the fields to be propagated), packed fields are seeded
/// and propagated behind the reader (FollowingPropagation).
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
/// corner are ignored), RGBA rows or opaque grey ones (greyRow), the same fields from either.
RowSink seedingSink(Seeding &seeding);

/// Waits for the thread that backs the planes with pages, if one was started, and ends the
/// seeding and propagation that follow the reader, if they started: completed when the reader
/// read the image (the fields then hold the bright pixels' count and whether one was
/// transparent, as the sink alone gives them), stopped where they are otherwise. After the
/// reader is done with the sink, whether it read the image or failed, and before the fields are
/// read, freed or moved. Returns whether the fields are propagated: they are for an image of
/// one class too, whose fields nothing reads.
bool finishSeeding(Seeding &seeding, bool read);

} // namespace sdf
