// Two-pass sequential propagation of nearest-seed vectors over a seeded field.
#pragma once

#include "vector_field.h"

/// Completes a field seeded with kSeedVector and kFarVector in place: afterwards every cell
/// holds the offset to the seed that the fixed order of sweeps below leaves it with.
void propagateSeeds(VectorField &field);
