// The AVX2 form of the narrow rows, for processors that report AVX2.
#pragma once

#include "field_view.h"
#include "packed_field.h"

#include <cstddef>
#include <cstdint>

namespace sdf {

/// Both passes over a field up to 10922 on a side, its offers formed with AVX2; the rows as
/// propagateSeeds takes them.
void propagateRowsAvx2(FieldView field, std::byte *rows);

/// The same for two fields of one size with their rows interleaved, as propagateSeedPair.
void propagatePairRowsAvx2(FieldView a, FieldView b, std::byte *rowsA, std::byte *rowsB);

/// The same two for packed fields.
void propagateRowsAvx2(PackedView field, std::byte *rows);
void propagatePairRowsAvx2(PackedView a, PackedView b, std::byte *rowsA, std::byte *rowsB);

/// The two passes of a packed field apart, as propagateFirstPass and propagateSecondPass.
void propagateFirstPassAvx2(PackedView field, std::byte *rows, int32_t begin, int32_t end);
void propagateSecondPassAvx2(PackedView field, std::byte *rows);

} // namespace sdf
