// Two-pass sequential propagation of nearest-seed vectors over a seeded field.
#pragma once

#include "field_view.h"
#include "packed_field.h"
#include "vector_field.h"

#include <cstddef>
#include <cstdint>

namespace sdf {

/// Bytes of working rows that propagateSeeds needs for a field of the given width. They are the
/// 64-bit form's, which fields longer than 10922 on either side take and which need the most:
/// the finished neighbouring row with an outside cell at each end, and per cell the offer's
/// threshold, squared length, candidate and gain, 8 bytes each, the length and candidate (and
/// the 32-bit form's candidate alone) with an outside cell at each end as well; a sweep leaves
/// its candidates in place of the offers'. The 32-bit form's rows fit in them: the finished row's
/// 4-byte cells, the 4-byte threshold, length and candidate of each of a row's two sweeps and an
/// 8-byte word of candidate and gain, 36 bytes a cell.
constexpr std::size_t propagationRowsSize(int32_t width) {
    constexpr std::size_t kValueSize = 8;
    constexpr std::size_t kOutsideCells = 2;
    constexpr std::size_t kValuesPerCell = 4;
    constexpr std::size_t kValuesWithOutside = 3;
    const auto cells = static_cast<std::size_t>(width);
    return kValueSize * (cells + kOutsideCells) + kValuesPerCell * kValueSize * cells +
           kValuesWithOutside * kValueSize * kOutsideCells;
}

/// Completes a field seeded with kSeedVector and kFarVector in place: afterwards every cell
/// holds the offset to the seed that the fixed order of sweeps below leaves it with.
void propagateSeeds(VectorField &field);

/// The same procedure for a field of any size, seeded with kSeedVector and
/// farVectorFor(width, height). rows is the caller's buffer of propagationRowsSize(width)
/// bytes, aligned to 8; nothing is allocated.
void propagateSeeds(FieldView field, std::byte *rows);

/// Both fields of an image, of one size, completed as propagateSeeds completes each, on one
/// thread, a row of each in turn. Each field takes its own rows of propagationRowsSize(width)
/// bytes, aligned to 8.
void propagateSeedPair(FieldView dark, FieldView bright, std::byte *darkRows,
                       std::byte *brightRows);

/// The same two for packed fields (both sides at most kPackedSideLimit), worked on in their
/// own form: the same result cell for cell as the SeedVector form of the same field.
void propagateSeeds(PackedView field, std::byte *rows);
void propagateSeedPair(PackedView dark, PackedView bright, std::byte *darkRows,
                       std::byte *brightRows);

/// The propagation of a packed field in its two passes, for a field whose rows are seeded from
/// the top while it is propagated: propagateFirstPass over consecutive ranges of rows from 0 to
/// the height, then propagateSecondPass, all with the same rows of propagationRowsSize(width)
/// bytes, complete the field cell for cell as propagateSeeds does. A range [begin, end) needs
/// its own rows seeded and the first pass done over the rows above it; the rows from end on
/// are not read (only asked for ahead, which changes nothing), so they may be being seeded
/// meanwhile.
void propagateFirstPass(PackedView field, std::byte *rows, int32_t begin, int32_t end);
void propagateSecondPass(PackedView field, std::byte *rows);

} // namespace sdf
