// Sub-pixel signed distances of an anti-aliased image, on top of the core's transforms.
//
// Every pixel's coverage (0 empty, 255 full) places the outline. An edge pixel (coverage
// strictly between) holds a straight piece of it (edge_piece.h): the line whose normal is the
// local gradient of the coverage and that leaves the pixel's covered fraction on its bright side,
// clipped to the pixel. An empty or full pixel is taken as a disc of radius 1/2 around its
// centre, so that an image of only 0 and 255 gives exactly the two-level field shifted to the
// edge: D - 1/2 with D the distance between centres. A full pixel's distance is the shortest to
// the discs of the empty pixels and to the pieces of the edge pixels; an empty pixel's likewise,
// negated; an edge pixel's is its own piece's at its centre.
//
// Two forms find those candidates:
//  - exact: exactSquaredDistances gives every pixel the distance to the nearest empty, the
//    nearest full and the nearest edge pixel's centre. No piece lies more than kPieceReach from
//    its centre, so only the edge pixels whose centres lie in the ring between the nearest edge
//    centre and the best candidate + kPieceReach can be nearer; they are read off a list of the
//    edge pixels by blocks of 16 x 16. The result is the shortest distance to all candidates, up
//    to float rounding.
//  - propagated: propagateSeeds twice, as the default mode (towardsDark: the nearest pixel not
//    full; towardsBright: the nearest pixel not empty). Every edge pixel and every pixel of the
//    other class within 2 pixels in both directions is tried, so up to 2.5 px from the outline
//    the distance is the exact form's. Farther out the propagation's seed is the nearest
//    candidate by centres, not always by pieces: its piece and those of the edge pixels around it
//    are tried. Against a brute force over all candidates (tests/coverage_candidates_test.cpp)
//    that is at most 0.35 px too far around one smooth outline (0.15 px on an anti-aliased disc
//    of radius 6, 0.23 on a thin ring), below 0.005 px on average; where two parts of the
//    outline are about as far (between a glyph's strokes), or around scattered edge pixels, the
//    seed may lie on the wrong part, up to 0.95 px too far (DejaVu Sans "g" at 64x64 and "@" at
//    256x256 against the exact form: 0.94 and 0.95 px, 0.011 px on average). With only 0 and 255
//    it is the default mode's two fields shifted by 1/2.
#pragma once

#include "coverage_row_work.h"
#include "edge_piece.h"
#include "field_view.h"
#include "packed_field.h"

#include <cstddef>
#include <cstdint>

namespace sdf {

/// Which candidates the planes hold: propagated (the default mode's two fields) or exact.
enum class CoverageForm : uint8_t { propagated, exact };

/// The side of the blocks by which the exact form lists its edge pixels, as a shift.
constexpr int32_t kEdgeBlockShift = 4;

/// The planes of one coverage image, width x height each, row by row, kept by their owner
/// (coverage_field.h).
struct CoveragePlanes {
    CoverageForm form;
    const uint8_t *coverage;
    int32_t width;
    int32_t height;
    /// Each edge pixel's piece; other pixels' entries are not used.
    EdgePiece *pieces;
    /// Propagated beyond kPackedSideLimit on a side: the nearest pixel not full (null within
    /// it). Exact: the seeds of the transforms while the planes are prepared, then the positions
    /// (x, y) of the edge pixels, block by block.
    SeedVector *towardsDark;
    /// Propagated beyond kPackedSideLimit only: the nearest pixel not empty.
    SeedVector *towardsBright;
    /// Propagated with both sides at most kPackedSideLimit only: the same two fields packed, 4
    /// bytes a cell, as the default mode keeps them (null otherwise).
    PackedVector *packedDark;
    PackedVector *packedBright;
    /// Exact only: the squared distance of a full pixel to the nearest empty one, of an empty
    /// pixel to the nearest full one (kNoSeedSquaredDistance without one).
    int32_t *toHard;
    /// Exact only: the squared distance to the nearest edge pixel.
    int32_t *toEdge;
    /// Exact only: where the edge pixels of each block start in towardsDark, blocks row by row,
    /// and one past the last (edgeBlockCount + 1 values).
    int32_t *blockStarts;
    /// Where the owner keeps which preparation of the planes they hold, unique in the process
    /// (0, or null: not known), so that what a row work keeps is used only for the content it
    /// was taken from, however early the planes were taken.
    const uint64_t *generation;
};

/// A generation that no planes had before.
uint64_t nextCoverageGeneration();

/// The blocks of the exact form's edge list for an image of width x height.
std::size_t edgeBlockCount(int32_t width, int32_t height);

/// Bytes of working rows that prepareCoveragePlanes needs, aligned to 8.
std::size_t coverageRowsSize(int32_t width, int32_t height);

/// Bytes per pixel of the planes of width x height pixels in the form: coverage, pieces, and the
/// propagated form's two vector fields (packed where the size allows) or the exact form's one
/// and two squared distances.
constexpr std::size_t coverageBytesPerPixel(int32_t width, int32_t height, CoverageForm form) {
    const std::size_t fields = form == CoverageForm::exact
                                   ? sizeof(SeedVector) + 2 * sizeof(int32_t)
                               : fitsPacked(width, height) ? 2 * sizeof(PackedVector)
                                                           : 2 * sizeof(SeedVector);
    return 1 + sizeof(EdgePiece) + fields;
}

/// Fills the planes from the coverage: in the propagated form with propagateSeeds twice, in the
/// exact form with exactSquaredDistances three times; both sides must lie in 1..kExactMaxSide.
/// rows is the caller's buffer of coverageRowsSize bytes.
void prepareCoveragePlanes(CoveragePlanes planes, std::byte *rows);

/// The first part of prepareCoveragePlanes in the propagated form: seeds both fields and places
/// the pieces. The two fields then need only propagateSeeds each, with rows of its own, so that
/// they can be completed at the same time.
void seedCoveragePlanes(CoveragePlanes planes);

/// The signed distance of pixel (x, y)'s centre to the outline, in pixels, positive on the
/// bright side, from prepared planes.
float coverageDistanceAt(const CoveragePlanes &planes, int32_t x, int32_t y);

/// The signed distance at the continuous position (px, py), pixel x spanning [x, x + 1):
/// bilinearly between the four nearest pixel centres (one, or two, where the position lies on
/// a centre's row or column), a position beyond the outermost centres read at them.
float coverageDistanceBetween(const CoveragePlanes &planes, double px, double py);

/// Writes the signed distances of row y (width values), as coverageDistanceAt gives them.
void coverageDistanceRow(const CoveragePlanes &planes, int32_t y, float *row);

/// The same, keeping in work the seeds' pieces for the next rows of the same planes (of a known
/// generation; a work without entries keeps nothing), so that rows in turn cost less.
void coverageDistanceRow(const CoveragePlanes &planes, int32_t y, float *row,
                         CoverageRowWork &work);

/// Allocates work's entries; false, with a work that keeps nothing, without the memory.
bool allocateCoverageRowWork(CoverageRowWork &work);

/// The piece of edge pixel (x, y): the line across it whose normal is the gradient of its 3x3
/// neighbourhood (√2 weights, positions outside reading as the nearest pixel inside) and that
/// leaves its coverage on the bright side, clipped to the pixel.
EdgePiece edgePieceAt(const uint8_t *coverage, int32_t width, int32_t height, int32_t x, int32_t y);

} // namespace sdf
