// Whether SDL's video reaches a display that a user can see.
#pragma once

namespace sdf {

/// False when SDL fell back to its "offscreen" or "dummy" driver without SDL_VIDEODRIVER
/// asking for it: then no window would ever appear and the viewer would wait forever.
bool videoHasDisplay();

} // namespace sdf
