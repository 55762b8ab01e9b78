// The lockstep mode of the test programs (the program built for the synthetic game and the
// one with the synthetic application's routines), which VH_TEST_LOCKSTEP=1 asks for: one
// virtual clock stands in for every clock the program reads, so that the same VH_INPUT gives
// the same run bit for bit on any machine, as fast as the processor allows; VH_RUN_SECONDS
// and the input script's times are of that clock. Each whole second of it is told on standard
// error as "lockstep clock: N s", by which a runner tells a hung run from a slow one: a clock
// that stands still, or one that runs on far past VH_RUN_SECONDS (which ends the run only
// when a frame is presented, so that a wait presenting none runs the clock on for ever).
// Never part of the shipped program.
#pragma once
#include <cstdint>

namespace lockstep {
// Puts the virtual clock in place of the program's clocks and threads (lockstep.cpp says
// how). Call before program_main.
void install();
// install() when VH_TEST_LOCKSTEP is "1".
void install_if_asked();
// Called on the main thread each time the virtual clock passes a whole millisecond, with
// the milliseconds it now reads (after a second's line is told, when it passed one), so that
// a test program can sample what the game is doing at that moment. Null for none.
using MillisecondObserver = void (*)(uint64_t ms);
void set_millisecond_observer(MillisecondObserver observer);
}  // namespace lockstep
