// The propagation written exactly as its procedure reads: every visit relaxes its cell against
// each step of its sweep with cellAt's bounds checks and relaxFromNeighbour's strict comparison,
// positions outside the field reading as its far vector. One body serves the viewer's field,
// through the operations of vector_field.h, and fields of any size. It is the definition that
// propagateSeeds must match cell for cell, used by the tests and the benchmark.
#pragma once

#include "field_view.h"
#include "vector_field.h"

namespace sdf {

/// The same result as propagateSeeds, by the straightforward visits, for a field of any size
/// seeded with kSeedVector and farVectorFor(width, height).
void propagateSeedsReference(FieldView field);

/// The same for the viewer's fixed field.
void propagateSeedsReference(VectorField &field);

} // namespace sdf
