// The AVX2 form of the propagated form's rows, for processors that report AVX2.
#pragma once

#include "coverage_distance.h"
#include "coverage_row_work.h"
#include "edge_piece.h"

#include <cstdint>

namespace sdf {

/// Row y of prepared planes of the propagated form into row (width values), the same bits as
/// coverageDistanceRow: the seeds' pieces kept in entries (1 << shift of them; null: only the
/// current seed's), the unpacked pieces of rows y - 2..y + 2 from lines where not null, the
/// near pieces' squared distances from near where not null.
void propagatedCoverageRowAvx2(const CoveragePlanes &planes, int32_t y, float *row,
                               SeedPieces *entries, int32_t shift,
                               const PieceLine *const (&lines)[kLineRows],
                               const WindowClassWords &classes, const float *near);

/// Every edge pixel of row s of the planes gives its piece's squared distances to the pixels
/// within two pixels of it into the rows s - 2..s + 2 (targets[w]: row s + w - 2 by column,
/// kNearMargin columns written beyond each side, null where not wanted), each the minimum so far;
/// the row's unpacked pieces from line where not null.
void scatterNearPiecesAvx2(const CoveragePlanes &planes, int32_t s, const PieceLine *line,
                           float *const (&targets)[kLineRows]);

/// Places the pieces of the edge pixels of row y in the planes, eight at a time, the same bits as
/// edgePieceAt.
void placeRowPiecesAvx2(const CoveragePlanes &planes, int32_t y);

} // namespace sdf
