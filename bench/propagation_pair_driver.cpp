// One interleaved propagation of an image's packed pair, or of the viewer's field, for counting
// instructions under callgrind: `propagation_pair_driver disk|strokes|noise [side]`, or
// `propagation_pair_driver viewer [disk|strokes|noise]` (the image's dark field at 256²).
// Only propagateSeedPair / propagateSeeds(VectorField&) are meant to be counted
// (--toggle-collect), so the image's drawing and seeding do not enter the figure.
// `propagation_pair_driver seeded disk|strokes|noise [side]` seeds the pair from the image's
// 8-bit mask row by row, as sdf-export seeds, and propagates it: count seedAndPropagate for both.
#include "field_pair.h"
#include "propagate_seeds.h"
#include "whole_images.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace sdf;

namespace {

WholeImage imageNamed(const char *name, int32_t side) {
    return std::strcmp(name, "disk") == 0      ? diskImage(side)
           : std::strcmp(name, "strokes") == 0 ? strokesImage(side)
                                               : noiseImage(side);
}

__attribute__((noinline)) void seedAndPropagate(const std::vector<uint8_t> &mask, FieldPair &pair,
                                                std::byte *darkRows, std::byte *brightRows) {
    for (int32_t y = 0; y < pair.height; ++y) {
        const uint8_t *row = mask.data() + static_cast<std::size_t>(y) * pair.width;
        seedPairRow(pair, y, [row](int32_t x) { return row[x] != 0; });
    }
    visitFields(pair, [&](auto dark, auto bright) {
        propagateSeedPair(dark, bright, darkRows, brightRows);
    });
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s disk|strokes|noise [side] | viewer [IMAGE] | seeded IMAGE [side]\n",
                     argv[0]);
        return 2;
    }
    const int32_t side = argc > 2 ? static_cast<int32_t>(std::atoi(argv[2])) : 1024;
    if (std::strcmp(argv[1], "viewer") == 0) {
        const WholeImage image = imageNamed(argc > 2 ? argv[2] : "disk", kFieldSize);
        auto field = std::make_unique<VectorField>();
        visitFields(image.seeded, [&field](auto dark, auto) {
            for (int32_t i = 0; i < kFieldSize * kFieldSize; ++i) {
                const SeedVector v = vectorOf(dark.cells[i]);
                (*field)[static_cast<std::size_t>(i)] = v;
            }
        });
        propagateSeeds(*field);
        std::printf("%d\n", (*field)[0].offsetX);
        return 0;
    }
    if (std::strcmp(argv[1], "seeded") == 0) {
        const int32_t seededSide = argc > 3 ? static_cast<int32_t>(std::atoi(argv[3])) : 256;
        const WholeImage image = imageNamed(argc > 2 ? argv[2] : "disk", seededSide);
        FieldPair pair;
        if (!allocateFieldPair(seededSide, seededSide, pair)) {
            return 1;
        }
        std::vector<std::byte> darkRows(propagationRowsSize(seededSide));
        std::vector<std::byte> brightRows(propagationRowsSize(seededSide));
        seedAndPropagate(image.pixels, pair, darkRows.data(), brightRows.data());
        std::printf("%d\n", darkVectorAt(pair, 0).offsetX);
        return 0;
    }
    const WholeImage image = imageNamed(argv[1], side);
    std::vector<std::byte> darkRows(propagationRowsSize(side));
    std::vector<std::byte> brightRows(propagationRowsSize(side));
    visitFields(image.seeded, [&](auto dark, auto bright) {
        propagateSeedPair(dark, bright, darkRows.data(), brightRows.data());
        std::printf("%d\n", int{dark.cells[0].offsetX});
    });
    return 0;
}
