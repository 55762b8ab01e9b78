// Mouse steering: the pointer is parked at the middle of the screen and, at most once per
// system tick, the direction it was moved out of a small central band becomes action-flag
// bits, after which it is put back.
#include "game/hooks.h"
#include "game/shell/input.h"

namespace game {
namespace {
constexpr int16_t kParkV = 240, kParkH = 320;
void or_mouse_flags(uint32_t bits) { mouse_action_flags.set(mouse_action_flags.get() | bits); }
constexpr uint32_t point(int16_t v, int16_t h) { return uint32_t(uint16_t(v)) << 16 | uint16_t(h); }
}  // namespace
}  // namespace game

// enter_mouse(): takes the device of the input preferences again, recentres the pointer
// and forgets the last reading's bits.
VH_ROUTINE(enter_mouse) {
  mouse_mode.set(load<int16_t>(input_preferences.get()));
  self.call(SetMouseLocation, point(kParkV, kParkH));
  mouse_action_flags.set(0);
}

// test_mouse(flags): a new reading when the system tick has moved on since the last one;
// the last reading's bits are ORed into the word in every call.
VH_ROUTINE_BODY(test_mouse) {
  uint32_t flags = ctx.r[3];
  int32_t now = int32_t(self.call_import(Import::TickCount));
  if (last_mouse_tick.get() < now) {
    last_mouse_tick.set(now);
    mouse_action_flags.set(0);
    int16_t v = load<int16_t>(kLowMemRawMouse);
    int16_t h = load<int16_t>(kLowMemRawMouse + 2);
    if (mouse_mode.get() == 1) {
      if (v < 238) {
        or_mouse_flags(0x00000200);
        v = 240;
      } else if (v > 242) {
        or_mouse_flags(0x00000400);
        v = 240;
      }
    } else {
      // The pointer is held just outside the band, so the bit repeats until the player
      // moves back into it.
      if (v < 210) {
        or_mouse_flags(0x00004000);
        v = 205;
      } else if (v > 270) {
        or_mouse_flags(0x00008000);
        v = 275;
      }
    }
    if (h < 319) or_mouse_flags(0x00000002);
    else if (h > 321) or_mouse_flags(0x00000004);
    if (u8(self.call_import(Import::Button)) != 0) or_mouse_flags(0x00100000);
    self.call(SetMouseLocation, point(v, kParkH));
  }
  store<uint32_t>(flags, load<uint32_t>(flags) | mouse_action_flags.get());
}

// SetMouseLocation(where): the pointer jumps there at the next event pump.
VH_ROUTINE(SetMouseLocation) {
  uint32_t where = ctx.r[3];
  store<uint32_t>(kLowMemRawMouse, where);
  store<uint32_t>(kLowMemMTemp, where);
  store<int16_t>(kLowMemCrsrNew, -1);
}
