// A coverage image and everything its sub-pixel distances are found with, in one owner: the
// coverage, the edge pieces, the planes of its form and the working rows, allocated at once.
#pragma once

#include "coverage_distance.h"
#include "field_pair.h"

#include <cstddef>
#include <cstdint>

namespace sdf {

/// The planes of a coverage image of width x height pixels and their working rows. The
/// propagated form holds both vector fields, packed (4 bytes a cell) when both sides are at most
/// kPackedSideLimit and SeedVector cells beyond, the arrays of the other form empty, and two sets
/// of rows (one per field, so that the two can be completed at the same time); the exact form
/// one SeedVector field, the squared distances to the nearest pixel of the other class and to
/// the nearest edge pixel, and the starts of the edge list's blocks.
struct CoverageField {
    int32_t width;
    int32_t height;
    CoverageForm form;
    LargeArray<uint8_t> coverage;
    LargeArray<EdgePiece> pieces;
    LargeArray<SeedVector> towardsDark;    // exact, or propagated beyond kPackedSideLimit
    LargeArray<SeedVector> towardsBright;  // propagated beyond kPackedSideLimit only
    LargeArray<PackedVector> packedDark;   // propagated within kPackedSideLimit only
    LargeArray<PackedVector> packedBright; // propagated within kPackedSideLimit only
    LargeArray<int32_t> toHard;            // exact form only
    LargeArray<int32_t> toEdge;            // exact form only
    LargeArray<int32_t> blockStarts;       // exact form only
    LargeArray<std::byte> rows;
    LargeArray<std::byte> brightRows; // propagated form only
    /// What the blocks hold, which may be more than width x height needs (fitCoverageField).
    std::size_t cellCapacity;
    std::size_t rowsCapacity;
    std::size_t blockCapacity;
    /// The planes' generation (CoveragePlanes), new at each preparation; 0 before the first.
    uint64_t generation;
};

/// The bytes allocateCoverageField takes for width x height pixels in the form.
std::size_t coverageFieldSize(int32_t width, int32_t height, CoverageForm form);

/// Allocates everything for width x height pixels (both in 1..kExactMaxSide) in the form, the
/// coverage uninitialised; false, with nothing kept, when there is not enough memory.
bool allocateCoverageField(int32_t width, int32_t height, CoverageForm form, CoverageField &field);

/// Makes field hold width x height pixels in the form, keeping its blocks when they are large
/// enough and otherwise allocating blocks for the larger of the old and the new size, so that a
/// caller measuring many small images in turn allocates only while they grow. False, with
/// nothing kept, when there is not enough memory.
bool fitCoverageField(int32_t width, int32_t height, CoverageForm form, CoverageField &field);

/// Row y of the coverage, width values for the caller to fill.
uint8_t *coverageRow(CoverageField &field, int32_t y);

/// The planes over the field, its generation read where the field keeps it.
CoveragePlanes coveragePlanesOf(const CoverageField &field);

/// Finds every pixel's nearest outline candidates from the filled coverage, on this thread.
void prepareCoverageField(CoverageField &field);

/// The propagated form in three steps, for two threads: seedCoverageField, then the two
/// completions at the same time (each with its own rows).
void seedCoverageField(CoverageField &field);

/// The propagated form's field towards the dark side, after seedCoverageField.
void completeTowardsDark(CoverageField &field);

/// The propagated form's field towards the bright side, after seedCoverageField.
void completeTowardsBright(CoverageField &field);

/// Both of the propagated form's fields on this thread, their rows interleaved, after
/// seedCoverageField: what the two completions give, in about the time of one after the other
/// or less.
void completeBothFields(CoverageField &field);

} // namespace sdf
