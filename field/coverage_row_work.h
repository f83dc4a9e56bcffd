// What the propagated form's rows keep from one row to the next: the pieces around the seeds
// that the pixels of recent rows were propagated to, unpacked. A seed's pixels usually span
// several rows, so most seeds are met again in the next rows, and their pieces need not be
// fetched and unpacked again.
#pragma once

#include "edge_piece.h"
#include "field_pair.h"

#include <cstddef>
#include <cstdint>

namespace sdf {

/// The seed and its eight neighbours.
constexpr int32_t kSeedAround = 9;

/// The edge pixel that a run of pixels was propagated to, with its piece and those of the edge
/// pixels around it, unpacked: (dx, dy) from the seed, and the line. The lanes from count on
/// are placed far away, where no piece's distance can be the nearest.
struct SeedPieces {
    std::size_t seed; // the seed's index, kNoSeedPieces for none
    int32_t count;
    float dx[kSeedAround];
    float dy[kSeedAround];
    float middleX[kSeedAround];
    float middleY[kSeedAround];
    float directionX[kSeedAround];
    float directionY[kSeedAround];
    float half[kSeedAround];
};

/// No seed in an entry.
constexpr std::size_t kNoSeedPieces = ~std::size_t{0};

/// The most entries a row work holds, a power of two (a few hundred KiB).
constexpr int32_t kSeedEntriesShift = 11;

/// The rows of unpacked pieces a work holds: those within reach of a row's near window.
constexpr int32_t kLineRows = 5;

/// The columns a row of the near pieces' distances has beyond the image on each side, so that
/// an edge pixel in the first or the last columns writes all its lanes: the five pixels within
/// its reach, and in AVX2 the three after them, which it leaves as they were.
constexpr int32_t kNearMargin = 6;

/// The class bits of the rows of a row's window that a work holds with their unpacked pieces:
/// rows[w] is row y + w - 2's bits of its empty pixels, then of its full pixels, wordsPerRow
/// words each (bit j of word i: column 64 i + j; 0 beyond the last column, and at least one
/// word of 0 after it); null where not held.
struct WindowClassWords {
    const uint64_t *rows[kLineRows];
    std::size_t wordsPerRow;
};

/// The entries by seed, each seed in one entry chosen by its index, the pieces of the last rows
/// unpacked, and the near pieces' squared distances of the next rows, for the planes of one
/// preparation (their generation; 0 for none yet). A work belongs to one thread.
struct CoverageRowWork {
    uint64_t generation;
    const void *pieces; // the planes' pieces, with the generation
    int32_t shift;      // the entries in use: 1 << shift
    LargeArray<SeedPieces> entries;
    /// kLineRows rows of lineWidth pieces; row r in slot r % kLineRows, lineRow[slot] = r (-1:
    /// none). Only the edge pixels' columns are written.
    LargeArray<PieceLine> lines;
    std::size_t lineWidth;
    int32_t lineRow[kLineRows];
    /// The class bits of the rows in lines, slot by slot as WindowClassWords holds them.
    LargeArray<uint64_t> classWords;
    std::size_t wordsPerRow;
    /// kLineRows rows of nearWidth squared distances (the width and kNearMargin on each side):
    /// row r, in slot r % kLineRows, the nearest so far of the pieces of the edge pixels within
    /// two pixels of each pixel, in both directions. Once row nearRow is given, the slots hold
    /// rows nearRow..nearRow + 4, each with every edge pixel's piece of rows up to nearRow + 2
    /// (-1: none).
    LargeArray<float> near;
    std::size_t nearWidth;
    int32_t nearRow;
};

} // namespace sdf
