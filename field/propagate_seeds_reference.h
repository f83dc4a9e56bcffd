// The propagation written exactly as its procedure reads: every visit relaxes its cell against
// each step of its sweep, reading positions outside the field as its far vector and comparing
// squared lengths strictly. It is the definition that propagateSeeds must match cell for cell,
// on fields of every size, used by the tests and the benchmark.
#pragma once

#include "field_view.h"
#include "vector_field.h"

/// The same result as propagateSeeds, by the straightforward visits, for a field of any size
/// seeded with kSeedVector and farVectorFor(width, height).
void propagateSeedsReference(FieldView field);

/// The same for the viewer's fixed field.
void propagateSeedsReference(VectorField &field);
