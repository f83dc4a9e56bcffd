// The propagated form's rows built for AVX2: the loops over a chunk's pixels and over a seed's
// pieces take eight lanes at a time. This file alone is built for AVX2, and the rows call it
// only where the processor reports AVX2.
#include "coverage_rows_avx2.h"

#include "coverage_pieces.h"
#include "coverage_rows.h"

namespace sdf {

// Everything it calls is inlined into it, so that no function built for AVX2 is left for the
// linker to share with the rest.
__attribute__((flatten)) void
propagatedCoverageRowAvx2(const CoveragePlanes &planes, int32_t y, float *row, SeedPieces *entries,
                          int32_t shift, const PieceLine *const (&lines)[kLineRows],
                          const WindowClassWords &classes, const float *near) {
    static_assert(kLineRows == kWindowRows);
    const Context c = contextOf(planes);
    SeedPieces single;
    clearSeedPieces(c, single);
    SeedCache cache = {&single, entries != nullptr ? entries : &single,
                       entries != nullptr ? shift : 0};
    WindowLines window = {};
    std::copy(lines, lines + kLineRows, window.rows);
    window.classes = classes;
    propagatedRow(c, y, row, cache, window, near);
}

__attribute__((flatten)) void scatterNearPiecesAvx2(const CoveragePlanes &planes, int32_t s,
                                                    const PieceLine *line,
                                                    float *const (&targets)[kLineRows]) {
    scatterNearPieces(contextOf(planes), s, line, targets);
}

__attribute__((flatten)) void placeRowPiecesAvx2(const CoveragePlanes &planes, int32_t y) {
    piecesOfRow(planes, y);
}

} // namespace sdf
