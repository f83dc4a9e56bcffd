// The propagation written exactly as its procedure reads: every visit relaxes its cell against
// each step of its sweep with cellAt's bounds checks and relaxFromNeighbour's branch. It is the
// definition that propagateSeeds must match cell for cell, used by the tests and the benchmark.
#pragma once

#include "vector_field.h"

/// The same result as propagateSeeds, by the straightforward visits.
void propagateSeedsReference(VectorField &field);
