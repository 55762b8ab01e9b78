// A millisecond clock the test drives, for platform::set_clocks: it stands still unless the
// test moves it, or moves `clock_step` ms at every reading; and the 60-a-second ticks it gives.
#pragma once
#include <cstdint>

namespace tick_clock {

inline uint64_t clock_ms = 100000;
inline uint64_t clock_step = 0;
inline uint64_t test_clock() {
  uint64_t now = clock_ms;
  clock_ms += clock_step;
  return now;
}

// Sets the clock to the first millisecond of tick `t`.
inline void set_ticks(uint32_t t) { clock_ms = (uint64_t(t) * 1000 + 59) / 60; }
inline uint32_t ticks() { return uint32_t(clock_ms * 60 / 1000); }

}  // namespace tick_clock
