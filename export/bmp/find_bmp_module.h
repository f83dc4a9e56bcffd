// Finding and loading the BMP module of sdf-export, once per process.
#pragma once

#include "bmp_module.h"
#include "error_text.h"

namespace sdf {

/// The entry of the BMP module, loaded on the first call from a fixed place beside the running
/// executable: the executable's own directory (the build tree), else the directory the install
/// rule puts it in, SDF_EXPORT_BMP_INSTALL_DIR relative to the executable's (an installed tree).
/// Never from the environment or the current directory, so that no input chooses the code that
/// reads it. A module shorter than its own ELF headers say (cut short) is refused before it is
/// loaded, "BMP support is damaged". Null with error set to one line when the module cannot be
/// loaded; every later call gives the same answer.
ReadBmpEntry findBmpModule(Error &error);

} // namespace sdf
