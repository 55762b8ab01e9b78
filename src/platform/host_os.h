// Host services of the Operating System utilities: the wall clock and the default beep.
// Plain functions; no operating-system types leak out.
#pragma once
#include <cstdint>

namespace platform {

// Seconds since 1 January 1970, 00:00 UTC, by the host's real-time clock.
int64_t wall_clock_seconds();

// The host's default alert sound. Never blocks for long and never fails; where the host
// has no way to sound it, nothing happens.
void beep();

}  // namespace platform
