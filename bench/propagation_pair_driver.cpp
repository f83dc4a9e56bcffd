// One interleaved propagation of an image's packed pair, or of the viewer's field, for counting
// instructions under callgrind: `propagation_pair_driver disk|strokes|noise|viewer [side]`.
// Only propagateSeedPair / propagateSeeds(VectorField&) are meant to be counted
// (--toggle-collect), so the image's drawing and seeding do not enter the figure.
#include "field_pair.h"
#include "propagate_seeds.h"
#include "whole_images.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace sdf;

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s disk|strokes|noise|viewer [side]\n", argv[0]);
        return 2;
    }
    const int32_t side = argc > 2 ? static_cast<int32_t>(std::atoi(argv[2])) : 1024;
    if (std::strcmp(argv[1], "viewer") == 0) {
        const WholeImage image = diskImage(kFieldSize);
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
    const WholeImage image = std::strcmp(argv[1], "disk") == 0      ? diskImage(side)
                             : std::strcmp(argv[1], "strokes") == 0 ? strokesImage(side)
                                                                    : noiseImage(side);
    std::vector<std::byte> darkRows(propagationRowsSize(side));
    std::vector<std::byte> brightRows(propagationRowsSize(side));
    visitFields(image.seeded, [&](auto dark, auto bright) {
        propagateSeedPair(dark, bright, darkRows.data(), brightRows.data());
        std::printf("%d\n", int{dark.cells[0].offsetX});
    });
    return 0;
}
