// What the desktop's compositor says about the display's timing, for frame pacing.
// Plain functions and structs; no operating-system types leak out.
#pragma once
#include <cstdint>

namespace platform {

struct CompositionTiming {
  double refresh_period_us = 0;  // one refresh of the display, in microseconds
  uint64_t last_vblank_us = 0;   // the last vertical blank, on the monotonic_us clock
};

// Asks the compositor for the refresh period and the time of the last vertical blank.
// False when the host has no compositor to ask or it does not answer (then the caller
// paces by its own clock).
bool composition_timing(CompositionTiming& timing);

}  // namespace platform
