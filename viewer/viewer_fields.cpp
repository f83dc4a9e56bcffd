#include "viewer_fields.h"

// Zero-initialised at load time: no code runs for them before SDL_main.
VectorField brightField;
VectorField darkField;
