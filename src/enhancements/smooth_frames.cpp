// The two drawing paths of smooth motion: the tick's own frame (the hook of render_screen,
// which also records the history) and the blended frames between ticks (the hook of
// idle_game_state). Each puts every game value it changed back before it returns.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "enhancements/enhancement_hooks.h"
#include "enhancements/frame_pacing.h"
#include "enhancements/hires.h"
#include "enhancements/mouse_look.h"
#include "enhancements/port_options.h"
#include "enhancements/smooth_motion.h"
#include "game/render/frame.h"
#include "game/render/screen.h"
#include "game/render/shapes.h"
#include "game/render/view.h"
#include "presentation/display.h"
#include "runtime/log.h"
#include "runtime/services.h"
#include "runtime/translated.h"

namespace {

constexpr double kBaseWindow = 0.066;  // seconds: a later tick sets the time base anew
constexpr int64_t kStaleNs = 66000000;  // no tick for this long: the game is paused or busy
constexpr uint32_t kTicksKept = 4;
constexpr int32_t kMovePerTick = 512;
constexpr uint32_t kStatsFrames = 300;
constexpr uint32_t kViewBytes = 60;

// player_data fields of the camera.
constexpr uint32_t kPlayerCamera = 48;  // x, y, z, polygon, ..., yaw at +60, pitch at +62
constexpr uint32_t kPlayerCameraBytes = 16;
constexpr uint32_t kPlayerPhase = 324;

// The offscreen world's pixel map hangs behind the port's +2 handle; its row bytes carry
// two flag bits above them.
constexpr uint32_t kPortPixMap = 2;
constexpr uint16_t kRowBytesMask = 0x3FFF;

// Whether the world bitmap still describes the offscreen world the view is drawn into.
// The tick's frame sets it from the world; a screen change since then (the world made anew
// at another size, its pixels elsewhere) leaves it naming memory that is no longer the
// world's, and a drawing through it would write over whatever lies there now.
bool world_bitmap_current(uint32_t view, uint32_t bitmap) {
  using namespace game;
  const uint32_t world = guest_read32(kWorldGWorldVariable);
  const uint32_t pixmap_handle = world != 0 ? guest_read32(world + kPortPixMap) : 0;
  const uint32_t pixmap = pixmap_handle != 0 ? guest_read32(pixmap_handle) : 0;
  if (pixmap == 0) return false;
  const Ref<bitmap_definition> b{bitmap};
  const Ref<PixMap> pm{pixmap};
  const Ref<view_data> v{view};
  return b.get(bitmap_definition::row_addresses, 0) == pm.get(PixMap::baseAddr) &&
         uint16_t(b.get(bitmap_definition::bytes_per_row)) == (uint16_t(pm.get(PixMap::rowBytes)) & kRowBytesMask) &&
         int32_t(b.get(bitmap_definition::width)) == v.get(view_data::screen_width) &&
         int32_t(b.get(bitmap_definition::height)) == v.get(view_data::screen_height);
}

CameraSample sample_of(uint32_t player) {
  CameraSample s;
  s.x = int16_t(guest_read16(player + 48));
  s.y = int16_t(guest_read16(player + 50));
  s.z = int16_t(guest_read16(player + 52));
  s.polygon = int16_t(guest_read16(player + 54));
  s.yaw = int16_t(guest_read16(player + 60));
  s.pitch = int16_t(guest_read16(player + 62));
  s.phase = guest_read32(player + kPlayerPhase);
  const uint32_t world = guest_read32(kWorldStateVariable);
  s.tick = world != 0 ? guest_read32(world + 0) : 0;
  return s;
}

// Whether the new sample continues the history: a tick 0 to 4 ahead of the latest, with
// the camera no further than 512 units a tick from it.
bool continues_history(const CameraSample& s) {
  const SmoothMotion& sm = smooth_motion();
  if (!sm.have_latest) return false;
  const CameraSample& l = sm.latest;
  if (s.tick < l.tick || s.tick - l.tick > kTicksKept) return false;
  const int32_t d = int32_t(s.tick - l.tick) * kMovePerTick;
  return std::abs(s.x - l.x) + std::abs(s.y - l.y) <= d && std::abs(s.z - l.z) <= d;
}

void write_camera_to_player(uint32_t player, const CameraSample& c) {
  guest_write16(player + 48, uint16_t(c.x));
  guest_write16(player + 50, uint16_t(c.y));
  guest_write16(player + 52, uint16_t(c.z));
  guest_write16(player + 54, uint16_t(c.polygon));
  guest_write16(player + 60, uint16_t(c.yaw));
  guest_write16(player + 62, uint16_t(c.pitch));
  guest_write32(player + kPlayerPhase, c.phase);
}

int64_t seconds_to_ns(double s) { return int64_t(std::llround(s * 1e9)); }

}  // namespace

uint32_t interp_render_screen_hook(GuestContext& ctx) {
  const int32_t ticks = int16_t(uint16_t(ctx.r[3]));
  const uint32_t player = guest_read32(kCurrentPlayerVariable);
  if (ticks <= 0 || player == 0) return 0;

  SmoothMotion& sm = smooth_motion();
  const CameraSample sample = sample_of(player);
  const bool restart = !continues_history(sample);
  mouse_look_consume(ticks);
  sm.latest = sample;
  sm.have_latest = true;

  const int64_t now = steady_now_ns();
  sm.tick_time = sm.last_draw_time = now;
  const double candidate = double(now) / 1e9 - double(sample.tick) * kTickSeconds;
  if (sm.time_base_valid && !restart && candidate >= sm.time_base && candidate - sm.time_base <= kBaseWindow) {
    sm.time_base += (candidate - sm.time_base) * 0.02;
  } else {
    sm.time_base = candidate;
  }
  sm.time_base_valid = true;
  interp_capture(sample, restart);

  if (!interp_enabled()) return 0;

  pump_host_events();
  FramePacing& pacing = frame_pacing();
  int64_t due = sm.tick_time;
  int64_t start = steady_now_ns();
  if (pacing_host().vsync()) {
    const PacingDue pd = frame_pacing_due(pacing, start, pacing.refreshes_per_frame);
    due = pd.due;
    if (pd.wait) {
      start = frame_pacing_wait_until(due - seconds_to_ns(frame_pacing_expected(pacing)));
      pump_host_events();
    }
  }
  pacing.start = start;
  pacing.due = due;
  pacing.pending = true;

  const CameraSample camera = interp_camera_blend(ctx, due);
  uint8_t saved_camera[kPlayerCameraBytes];
  std::memcpy(saved_camera, guest_ptr(player + kPlayerCamera), kPlayerCameraBytes);
  const uint32_t saved_phase = guest_read32(player + kPlayerPhase);
  write_camera_to_player(player, camera);
  interp_world_blend(due);
  interp_enter_blending(camera);

  interp_run_render_screen_body(ctx);

  interp_leave_blending();
  frame_pacing_done(pacing);
  interp_undo_restore();
  frame_log_line('R', due, camera);
  std::memcpy(guest_ptr(player + kPlayerCamera), saved_camera, kPlayerCameraBytes);
  guest_write32(player + kPlayerPhase, saved_phase);
  return 1;
}

uint32_t interp_idle_hook(GuestContext& ctx) {
  SmoothMotion& sm = smooth_motion();
  const int16_t size = int16_t(guest_read16(game::kScreenModeVariable + kModeSize));
  if (size != sm.last_screen_size && size == 0) set_fullscreen(true);
  sm.last_screen_size = size;

  hires_reapply_screen_mode(ctx);
  if (!interp_enabled() || !sm.have_latest) return 0;

  const int64_t now = steady_now_ns();
  if (now - sm.tick_time > kStaleNs) return 0;

  FramePacing& pacing = frame_pacing();
  int64_t due = now;
  if (pacing_host().vsync()) {
    const PacingDue pd = frame_pacing_due(pacing, now, pacing.refreshes_per_frame);
    if (pd.wait) return 0;
    due = pd.due;
  } else if (double(now - sm.last_draw_time) / 1e9 < idle_frame_interval()) {
    return 0;
  }

  const uint32_t view = guest_read32(game::kWorldViewVariable);
  const uint32_t bitmap = guest_read32(game::kWorldBitmapVariable);
  if (view == 0 || bitmap == 0 || guest_read16(game::kScreenModeVariable + kModeAcceleration) != 0) return 0;
  // Until the next tick's frame sets the bitmap from a world made anew, nothing is drawn.
  if (!world_bitmap_current(view, bitmap)) return 0;

  const InterpVectors& vectors = interp_transition_vectors();
  pump_host_events();
  pacing.start = now;
  pacing.due = due;
  pacing.pending = true;

  const CameraSample camera = interp_camera_blend(ctx, due);
  uint8_t saved_view[kViewBytes];
  std::memcpy(saved_view, guest_ptr(view), kViewBytes);
  // The game keeps the viewed player set whenever a capture is this fresh; should it not
  // be, the phase is simply not shown.
  const uint32_t player = guest_read32(kCurrentPlayerVariable);
  const uint32_t saved_phase = player != 0 ? guest_read32(player + kPlayerPhase) : 0;
  guest_write16(view + 24, uint16_t(camera.x));
  guest_write16(view + 26, uint16_t(camera.y));
  guest_write16(view + 28, uint16_t(camera.z));
  guest_write32(view + 56, uint32_t(int32_t(camera.polygon)));
  guest_write16(view + 42, uint16_t(camera.yaw));
  guest_write16(view + 44, uint16_t(camera.pitch));
  guest_write32(view + 52, 0);
  if (player != 0) guest_write32(player + kPlayerPhase, camera.phase);

  interp_world_blend(due);
  interp_enter_blending(camera);
  // The item overlays are drawn where the tick's own frame left them: their slide is
  // advanced by the game's frames only, so that it ends, hands over to the next item and
  // starts or ends its movie as it does without smooth motion.
  game::set_item_overlays_held(true);
  const uint32_t render_args[2] = {view, bitmap};
  call_guest(ctx, vectors.render_view, render_args, 2);
  game::set_item_overlays_held(false);
  interp_leave_blending();
  call_guest(ctx, vectors.update_screen, nullptr, 0);

  frame_pacing_done(pacing);
  interp_undo_restore();
  frame_log_line('B', due, camera);
  std::memcpy(guest_ptr(view), saved_view, kViewBytes);
  if (player != 0) guest_write32(player + kPlayerPhase, saved_phase);
  sm.last_draw_time = now;

  if (!sm.have_first_tick) {
    sm.have_first_tick = true;
    sm.first_tick = sm.latest.tick;
  }
  if (++sm.blended_frames % kStatsFrames == 0) {
    log_print(LOG_GFX,
              "interp: %u blended frames over %u ticks; camera %d,%d,%d poly %d yaw %d pitch %d; %zu world values; %d "
              "refreshes a frame, drawing %.2f ms\n",
              sm.blended_frames, sm.latest.tick - sm.first_tick, int(sm.latest.x), int(sm.latest.y),
              int(sm.latest.z), int(sm.latest.polygon), int(sm.latest.yaw), int(sm.latest.pitch), sm.undo_total,
              int(pacing.refreshes_per_frame), pacing.draw_average * 1000.0);
    sm.undo_total = 0;
  }
  return 0;
}

void interp_reset_for_tests() {
  SmoothMotion& sm = smooth_motion();
  for (WorldSnapshot& s : sm.snapshots) s = WorldSnapshot{};
  sm = SmoothMotion{};
  interp_set_bodies_for_tests(nullptr, nullptr, nullptr);
  interp_vectors_reset_for_tests();
}
