// What the desktop's compositor says about the display's timing, for frame pacing.
// Plain functions and structs; no operating-system types leak out.
#pragma once
#include <cstdint>

namespace platform {

struct CompositionTiming {
  double refresh_period_us = 0;  // one refresh of the display, in microseconds
  uint64_t last_vblank_us = 0;   // the last vertical blank, on the monotonic_us clock; it may
                                 // lie up to one refresh period ahead of now
};

// Asks the compositor for the refresh period and the time of the last vertical blank.
// False when the host has no compositor to ask, it does not answer, or its blank lies
// outside the range that vblank_time_us accepts (then the caller paces by its own clock).
bool composition_timing(CompositionTiming& timing);

// The time on the monotonic_us clock of a vertical blank that a counter of `frequency`
// counts a second stamped `blank_counts`, when the same counter reads `now_counts` and the
// monotonic clock `now_us`. The compositor may already stamp the coming blank, so the blank
// may lie up to one refresh period (`period_us`) ahead of now; it may lie at most one second
// behind. False, leaving `vblank_us` alone, for a blank outside that range, a stamp of 0 (no
// blank yet), a frequency or period that is not above 0, or a time the clock cannot hold.
bool vblank_time_us(int64_t now_counts, int64_t blank_counts, int64_t frequency, double period_us, uint64_t now_us,
                    uint64_t& vblank_us);

}  // namespace platform
