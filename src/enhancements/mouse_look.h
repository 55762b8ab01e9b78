// Mouse look: the host's relative mouse motion becomes yaw and pitch deltas written into
// the game's action flags once per 60 Hz tick, in place of the game's own joystick-like
// mouse control. The deltas sent and not yet applied by a world tick are queued, so that
// smooth motion can show a turn before the game's tick has made it. Main thread only.
#pragma once
#include <cstdint>

#include "runtime/guest_memory.h"

// The hook of test_mouse (r3: the tick's action_flags word). 1 when it wrote the flags,
// 0 when the game's own mouse control is to run.
uint32_t mouse_look_hook(GuestContext& ctx);
// The look the game has not applied yet: the motion gathered since the last reading plus
// the residuals and the queued deltas. False (outputs untouched) while mouse look is off
// or there is nothing pending.
bool mouse_look_pending(double& yaw, double& pitch);
// The world advanced n ticks: the n oldest queued deltas are applied.
void mouse_look_consume(int32_t n);
// Deltas queued and not applied yet (tests).
int mouse_look_queued();

// Forgets the settings and the state (tests only).
void mouse_look_reset_for_tests();
