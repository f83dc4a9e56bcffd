// Two-pass sequential propagation of nearest-seed vectors over a seeded field.
#pragma once

#include "field_view.h"
#include "vector_field.h"

#include <cstddef>

namespace sdf {

/// Bytes of working rows that propagateSeeds needs for a field of the given width.
constexpr std::size_t propagationRowsSize(int32_t width) {
    return 72 * (static_cast<std::size_t>(width) + 2) + 64;
}

/// Completes a field seeded with kSeedVector and kFarVector in place: afterwards every cell
/// holds the offset to the seed that the fixed order of sweeps below leaves it with.
void propagateSeeds(VectorField &field);

/// The same procedure for a field of any size, seeded with kSeedVector and
/// farVectorFor(width, height). rows is the caller's buffer of propagationRowsSize(width)
/// bytes, aligned to 8; nothing is allocated.
void propagateSeeds(FieldView field, std::byte *rows);

} // namespace sdf
