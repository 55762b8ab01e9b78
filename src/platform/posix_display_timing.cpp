#include "platform/display_timing.h"

namespace platform {

// The desktops of Linux offer no compositor clock to a plain client; SDL's own vsync and
// the display mode's refresh rate stand in.
bool composition_timing(CompositionTiming&) { return false; }

}  // namespace platform
