// Mouse look (see mouse_look.h).
#include "enhancements/mouse_look.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>

#include "game/shell/input.h"
#include "presentation/input.h"
#include "runtime/config.h"
#include "runtime/startup.h"

namespace {

// Bits of the action flags written here.
constexpr uint32_t kAbsoluteYaw = 0x00000001, kYawField = 0x000000FE, kAbsolutePitch = 0x00000100,
                   kPitchField = 0x00003E00, kKeyboardLook = 0x00000E00, kTrigger = 0x00100000;
constexpr uint32_t kRestartTicks = 15;  // a quarter second without a call starts afresh

struct Pair {
  int32_t yaw, pitch;
};

struct State {
  bool settings_read = false;
  bool original = false, invert = false, lock_y = false;
  float speed = 1.0f;
  bool active = false;
  float pitch_scale = 0.5f;
  // Motion a reading could not send: the fraction lost to truncation and what exceeded the delta's
  // range. The next reading adds it back in.
  float residual_yaw = 0, residual_pitch = 0;
  uint32_t last_call = 0;
  int32_t yaw_delta = 0, pitch_code = 0;
  bool button = false;
  std::deque<Pair> queue;
  // Whether the last delta applied by mouse_look_consume was nonzero. It keeps mouse_look_pending
  // true for the frames right after the queue has run dry.
  bool last_nonzero = false;
};
State g;

bool begins_with_1(const char* v) { return v && v[0] == '1'; }

void read_settings() {
  g.settings_read = true;
  g.original = begins_with_1(cfg_get("VH_ORIGINAL_MOUSE"));
  g.invert = begins_with_1(cfg_get("VH_MOUSE_INVERT"));
  g.lock_y = begins_with_1(cfg_get("VH_MOUSE_LOCK_Y"));
  const char* v = cfg_get("VH_MOUSE_SPEED");
  g.speed = 1.0f;
  if (v && *v) {
    // Text that is no number reads as 0; so does one that is not finite ("nan", "inf",
    // or too large for a float), which no later step could turn into a delta.
    const float s = std::strtof(v, nullptr);
    g.speed = std::isfinite(s) ? s : 0.0f;
  }
}

// a truncated toward zero and limited to lo..hi (a value that is not a number gives 0).
int32_t limited_trunc(float a, int32_t lo, int32_t hi) {
  // The range tests come before the cast because converting NaN or an out-of-range float to
  // int32_t is undefined.
  if (std::isnan(a)) return 0;
  if (a <= float(lo)) return lo;
  if (a >= float(hi)) return hi;
  return int32_t(a);
}

// Turns the motion since the last reading into one yaw and one pitch delta. At speed 1 a dx of 100
// sends 63 and leaves 37 in the residual, which goes out at the next reading even if the mouse
// rests.
void new_reading(uint32_t now) {
  game::last_mouse_tick.set(int32_t(now));
  int32_t dx = 0, dy = 0;
  take_mouse_motion(dx, dy);
  g.pitch_scale = g.lock_y ? 0.0f : g.speed * 0.5f * (g.invert ? -1.0f : 1.0f);

  float a = float(dx) * g.speed + g.residual_yaw;
  g.yaw_delta = limited_trunc(a, -64, 63);
  // The backlog is held to four full readings (4 x -64 and 4 x 63), so a violent swing does not
  // keep turning the view long afterwards.
  g.residual_yaw = std::clamp(a - float(g.yaw_delta), -256.0f, 252.0f);

  a = g.residual_pitch - float(dy) * g.pitch_scale * 0.5f;
  const int32_t pitch_delta = limited_trunc(a, -8, 7);
  g.residual_pitch = std::clamp(a - float(pitch_delta), -32.0f, 28.0f);
  // Doubling gives -16..14. The hook adds 16, and the resulting 0..30 fits the five bits of
  // kPitchField.
  g.pitch_code = pitch_delta * 2;

  g.button = mouse_button_down() != 0;
  g.queue.push_back({g.yaw_delta, pitch_delta});
  if (g.queue.size() > 4) g.queue.pop_front();
}

}  // namespace

uint32_t mouse_look_hook(GuestContext& ctx) {
  if (!g.settings_read) read_settings();
  if (g.original || game::mouse_mode.get() != 1) {
    g.active = false;
    g.queue.clear();
    return 0;
  }
  g.active = true;
  const uint32_t now = uint32_t(mac_ticks());
  // After a gap the motion gathered meanwhile is taken and dropped, so the view does not jump on
  // resuming.
  if (g.last_call == 0 || now - g.last_call > kRestartTicks) {
    int32_t dx = 0, dy = 0;
    take_mouse_motion(dx, dy);
    g.residual_yaw = g.residual_pitch = 0;
    g.queue.clear();
  }
  g.last_call = now;
  // A second call within the same tick takes no new motion and writes the earlier deltas again.
  if (game::last_mouse_tick.get() < int32_t(now)) new_reading(now);

  const uint32_t flags_address = ctx.r[3];
  uint32_t f = guest_read32(flags_address);
  const uint32_t b = g.button ? kTrigger : 0;
  if (g.yaw_delta == 0 && g.pitch_code == 0) {
    f |= b;
  } else {
    // -64..63 becomes 0..254 with 128 for no turn; the result is even, so bit 0 stays free for
    // kAbsoluteYaw.
    const uint32_t v = b | uint32_t(g.yaw_delta * 2 + 128);
    // With no mouse pitch, keyboard look bits stay as they are: they lie inside kPitchField, and
    // writing a centred pitch would erase them.
    if (g.pitch_code == 0 && (f & kKeyboardLook) != 0) {
      f = (f & ~kYawField) | v | kAbsoluteYaw;
    } else {
      f = (f & ~(kPitchField | kYawField)) | v | (uint32_t(g.pitch_code + 16) << 9) | kAbsolutePitch | kAbsoluteYaw;
    }
  }
  guest_write32(flags_address, f);
  return 1;
}

bool mouse_look_pending(double& yaw_out, double& pitch_out) {
  if (!g.active) return false;
  int32_t dx = 0, dy = 0;
  peek_mouse_motion(dx, dy);
  // The same sums as in new_reading, but on peeked motion and without truncation, so the fraction
  // of a unit is visible and the next reading still finds the motion.
  float yaw = float(dx) * g.speed + g.residual_yaw;
  float pitch = g.residual_pitch - float(dy) * g.pitch_scale * 0.5f;
  for (const Pair& p : g.queue) {
    yaw += float(p.yaw);
    pitch += float(p.pitch);
  }
  yaw_out = yaw;
  pitch_out = pitch;
  return yaw != 0 || pitch != 0 || std::isnan(yaw) || std::isnan(pitch) || g.last_nonzero;
}

void mouse_look_consume(int32_t n) {
  for (int32_t i = 0; i < n && !g.queue.empty(); ++i) {
    g.last_nonzero = g.queue.front().yaw != 0 || g.queue.front().pitch != 0;
    g.queue.pop_front();
  }
}

int mouse_look_queued() { return int(g.queue.size()); }

void mouse_look_reset_for_tests() { g = State{}; }
