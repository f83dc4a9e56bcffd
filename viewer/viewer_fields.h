// The viewer's two vector fields, in static storage for the whole process.
#pragma once

#include "vector_field.h"

namespace sdf {

/// Seeded at the bright pixels; after propagation, the offset to the nearest bright pixel.
extern VectorField brightField;
/// Seeded at the dark pixels; after propagation, the offset to the nearest dark pixel.
extern VectorField darkField;

} // namespace sdf
