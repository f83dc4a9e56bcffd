#include "export_fields.h"

#include "exact_distance.h"
#include "propagate_seeds.h"
#include "release_pages.h"
#include "two_tasks.h"

#include <algorithm>
#include <iterator>

namespace sdf {

namespace {

std::size_t workRowsSize(int32_t width, int32_t height) {
    return std::max(propagationRowsSize(width), exactRowsSize(width, height));
}

// Whether the planes of this room and size take memory of their own.
bool planesBeside(ExactPlaneRoom room, int32_t width, int32_t height) {
    return room == ExactPlaneRoom::besideFields ||
           (room == ExactPlaneRoom::overFields && !fitsPacked(width, height));
}

// The bytes allocateExportFields takes: 8 per cell for packed fields (16 beyond), 8 more with
// exact planes of their own, and the two sets of working rows.
std::size_t exportFieldsSize(int32_t width, int32_t height, ExactPlaneRoom room) {
    const std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::size_t planes = planesBeside(room, width, height) ? 2 * sizeof(int32_t) : 0;
    return cells * (fieldPairCellBytes(width, height) + planes) + 2 * workRowsSize(width, height);
}

// The planes written over the packed fields' cells, which the planes then own.
void exactPlanesOverFields(ExportFields &fields, int32_t threads) {
    FieldPair &pair = fields.pair;
    auto over = [](LargeArray<PackedVector> &cells, PackedView view, std::byte *rows,
                   LargeArray<int32_t> &plane) {
        bool hasSeed = false;
        int32_t *squared = exactSquaredDistancesOver(view, rows, hasSeed);
        plane = LargeArray<int32_t>(squared, cells.get_deleter());
        static_cast<void>(cells.release());
    };
    auto dark = [&] {
        over(pair.packedDark, packedDarkView(pair), fields.darkWorkRows.get(), fields.exact.dark);
    };
    auto bright = [&] {
        over(pair.packedBright, packedBrightView(pair), fields.brightWorkRows.get(),
             fields.exact.bright);
    };
    runTwo(threads, dark, bright);
}

// The blocks that planes written over the fields took from them go back to the fields, so that
// the next image can use them as either.
void takeBackFieldBlocks(ExportFields &fields) {
    if (!fields.exactOverFields) {
        return;
    }
    auto back = [](LargeArray<int32_t> &plane, LargeArray<PackedVector> &cells) {
        if (plane && !cells) {
            const FreeLarge free = plane.get_deleter();
            cells =
                LargeArray<PackedVector>(reinterpret_cast<PackedVector *>(plane.release()), free);
        }
    };
    back(fields.exact.dark, fields.pair.packedDark);
    back(fields.exact.bright, fields.pair.packedBright);
    fields.exact = {};
}

} // namespace

bool allocateExportFields(int32_t width, int32_t height, ExactPlaneRoom room, ExportFields &fields,
                          Error &error) {
    const std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    takeBackFieldBlocks(fields);
    fields.brightPixels = 0;
    fields.anyTransparent = false;
    fields.exactOverFields = false;
    const bool beside = planesBeside(room, width, height);
    if (!beside) {
        fields.exact = {};
    }
    if (!fitLarge(fields.darkWorkRows, workRowsSize(width, height)) ||
        !fitLarge(fields.brightWorkRows, workRowsSize(width, height)) ||
        !allocateFieldPair(width, height, fields.pair) ||
        (beside && !allocateExactPlanes(cells, fields.exact))) {
        fields = {};
        return fail(error, "not enough memory for the fields of %dx%d pixels (%zu bytes)", width,
                    height, exportFieldsSize(width, height, room));
    }
    fields.exactOverFields = room == ExactPlaneRoom::overFields && fitsPacked(width, height);
    return true;
}

// On one thread both fields go together, their rows interleaved, which overlaps the two
// fields' serial sweeps; with more, each field has a thread.
void propagateExportFields(ExportFields &fields, int32_t threads) {
    visitFields(fields.pair, [&fields, threads](auto darkField, auto brightField) {
        if (threads <= 1) {
            propagateSeedPair(darkField, brightField, fields.darkWorkRows.get(),
                              fields.brightWorkRows.get());
            return;
        }
        auto dark = [&fields, darkField] { propagateSeeds(darkField, fields.darkWorkRows.get()); };
        auto bright = [&fields, brightField] {
            propagateSeeds(brightField, fields.brightWorkRows.get());
        };
        runTwo(threads, dark, bright);
    });
}

void computeExportExactPlanes(ExportFields &fields, int32_t threads) {
    if (fields.exactOverFields) {
        exactPlanesOverFields(fields, threads);
        return;
    }
    visitFields(fields.pair, [&fields, threads](auto darkField, auto brightField) {
        auto dark = [&fields, darkField] {
            exactSquaredDistances(darkField, fields.exact.dark.get(), fields.darkWorkRows.get());
        };
        auto bright = [&fields, brightField] {
            exactSquaredDistances(brightField, fields.exact.bright.get(),
                                  fields.brightWorkRows.get());
        };
        runTwo(threads, dark, bright);
    });
}

void releaseExportFieldPages(const ExportFields &fields, int32_t threads) {
    const MappedBlock blocks[] = {
        mappedBlockOf(fields.pair.packedDark), mappedBlockOf(fields.pair.packedBright),
        mappedBlockOf(fields.pair.wideDark),   mappedBlockOf(fields.pair.wideBright),
        mappedBlockOf(fields.exact.dark),      mappedBlockOf(fields.exact.bright)};
    releasePages(blocks, std::size(blocks), threads);
}

void freeExportFields(ExportFields &fields, int32_t threads) {
    releaseExportFieldPages(fields, threads);
    fields = {};
}

} // namespace sdf
