#include "export_fields.h"

#include "exact_distance.h"
#include "propagate_seeds.h"
#include "release_large.h"
#include "two_tasks.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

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

// The most threads that give the fields' pages back: in a measure of two 64 MiB fields, one
// thread took 22 ms, two 15, four 10 to 12, eight 9 to 10 and fifteen 10 to 11.
constexpr int32_t kMostReleasingThreads = 8;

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
    // The blocks' steps in turn, taken by the threads from one counter.
    struct Block {
        std::size_t steps;
        void (*release)(const ExportFields &fields, std::size_t step);
    };
    const std::array<Block, 6> blocks = {{
        {releaseSteps(fields.pair.packedDark),
         [](const ExportFields &f, std::size_t step) { releaseStep(f.pair.packedDark, step); }},
        {releaseSteps(fields.pair.packedBright),
         [](const ExportFields &f, std::size_t step) { releaseStep(f.pair.packedBright, step); }},
        {releaseSteps(fields.pair.wideDark),
         [](const ExportFields &f, std::size_t step) { releaseStep(f.pair.wideDark, step); }},
        {releaseSteps(fields.pair.wideBright),
         [](const ExportFields &f, std::size_t step) { releaseStep(f.pair.wideBright, step); }},
        {releaseSteps(fields.exact.dark),
         [](const ExportFields &f, std::size_t step) { releaseStep(f.exact.dark, step); }},
        {releaseSteps(fields.exact.bright),
         [](const ExportFields &f, std::size_t step) { releaseStep(f.exact.bright, step); }},
    }};
    std::size_t steps = 0;
    for (const Block &block : blocks) {
        steps += block.steps;
    }
    // The threads that share the steps: fewer than two for blocks that come from the heap.
    const auto sharing = std::min<int64_t>(
        {int64_t{threads}, int64_t{kMostReleasingThreads}, static_cast<int64_t>(steps)});
    if (sharing >= 2) {
        const auto helpers = static_cast<std::size_t>(sharing - 1);
        std::atomic<std::size_t> next{0};
        auto release = [&fields, &blocks, &next, steps] {
            for (std::size_t step = next++; step < steps; step = next++) {
                std::size_t within = step;
                const Block *block = blocks.data();
                while (within >= block->steps) {
                    within -= block->steps;
                    ++block;
                }
                block->release(fields, within);
            }
        };
        std::vector<std::thread> others;
        others.reserve(helpers);
        try {
            while (others.size() < helpers) {
                others.emplace_back(release);
            }
        } catch (const std::exception &) {
            // Fewer threads share the steps; this one takes what is left.
        }
        release();
        for (std::thread &other : others) {
            other.join();
        }
    }
}

void freeExportFields(ExportFields &fields, int32_t threads) {
    releaseExportFieldPages(fields, threads);
    fields = {};
}

} // namespace sdf
