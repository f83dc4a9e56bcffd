#include "viewer_fields.h"

namespace sdf {

// Zero-initialised at load time: no code runs for them before SDL_main.
VectorField brightField;
VectorField darkField;

} // namespace sdf
