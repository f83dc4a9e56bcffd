// The AVX2 form of the propagated form's rows, for processors that report AVX2.
#pragma once

#include "coverage_distance.h"
#include "coverage_row_work.h"
#include "edge_piece.h"

#include <cstdint>

namespace sdf {

/// Row y of prepared planes of the propagated form into row (width values), the same bits as
/// coverageDistanceRow: the seeds' pieces kept in entries (1 << shift of them; null: only the
/// current seed's), the unpacked pieces of rows y - 2..y + 2 from lines where not null.
void propagatedCoverageRowAvx2(const CoveragePlanes &planes, int32_t y, float *row,
                               SeedPieces *entries, int32_t shift,
                               const PieceLine *const (&lines)[kLineRows]);

} // namespace sdf
