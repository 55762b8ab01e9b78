// Host-side parts of the game's C library (its routines are game::memset, game::vsprintf,
// ... in the routine table): its private state and the formatter behind vsprintf.
#pragma once
#include <cstdint>
#include <string>

namespace game {

// Capacity of the exit list that atexit fills and exit runs.
constexpr uint32_t kExitListSlots = 64;

// Forgets the registered exit procedures and restarts rand's sequence (tests).
void reset_libc_state();

// Formats the zero-terminated guest format string at `format` with the arguments of the
// parameter area at `args` (one word per integer, pointer or character, two per double),
// as vsprintf does; the result holds no terminating zero. Conversions: d i o u x X c s p n
// e E f g G %, with the flags - + space # 0, a width and a precision (either may be *),
// and the length modifiers h, l and L. %n stores the count so far through its pointer.
std::string format_guest(uint32_t format, uint32_t args);

}  // namespace game
