// Test stand-ins for game routines. While one is installed, every call of its routine
// (a direct call, a call through a transition vector, a jump table's fallback) records the
// entry as usual and then runs the stand-in instead of the routine's body, whether that
// body is built or still a stub. The stand-in sees the registers as the routine would and
// answers in r3/f1 and guest memory; the caller's link register and non-volatile
// registers are the stand-in's to keep, as for any callee.
//
// Tests install them through GameTest::stand_in; the program never does.
#pragma once
#include <cstdint>
#include <functional>

#include "runtime/guest_memory.h"

namespace game {

using StandIn = std::function<void(GuestContext&)>;

// Makes calls of the routine whose entry address is `entry` (game::entry::<name>) reach
// `stand_in`; an empty function removes it.
void set_stand_in(uint32_t entry, StandIn stand_in);
// Removes every stand-in.
void clear_stand_ins();

}  // namespace game
