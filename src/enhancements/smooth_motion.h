// Smooth motion: every frame the game draws after a world advance records the camera and
// the world values that move; frames between the game's 30-per-second ticks are drawn
// from that history, with the camera and the moving values blended for the moment shown.
// Blended values live in guest memory only for the time of one drawing and are put back
// before a hook returns, so the world tick never sees them. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/guest_memory.h"

// Where the game's data places what smooth motion reads.
constexpr uint32_t kCurrentPlayerVariable = 0x01145730;  // the viewed player's player_data
constexpr uint32_t kWorldStateVariable = 0x011444B4;     // world_state_data
constexpr uint32_t kMapLinesVariable = 0x0114449C;
constexpr uint32_t kMapSidesVariable = 0x011444A0;
constexpr uint32_t kMapPolygonsVariable = 0x011444A4;
constexpr uint32_t kMapObjectsVariable = 0x011444B0;
constexpr uint32_t kSineTableVariable = 0x0114DB78;
constexpr uint32_t kCosineTableVariable = 0x0114DB7C;
// Seconds of one game tick, as the blending reckons time.
constexpr double kTickSeconds = 0.033;

// Where a camera was at one tick.
struct CameraSample {
  int16_t x = 0, y = 0, z = 0;
  int16_t polygon = 0;
  int16_t yaw = 0;    // 512 to the turn
  int16_t pitch = 0;  // 512 to the turn; 256 and above are negative angles
  double pitch_exact = 0;  // a blended sample's pitch with its fraction
  double yaw_exact = 0;    // a blended sample's yaw with its fraction, 0 to below 512
  uint32_t phase = 0;      // 16.16, 0 to 0x10000
  uint32_t tick = 0;       // the world's tick count
};

// The world values that move, at one tick, record by record.
struct WorldSnapshot {
  std::vector<int16_t> polygons;  // floor and ceiling heights
  std::vector<int16_t> lines;     // highest adjacent floor, lowest adjacent ceiling
  std::vector<int16_t> sides;
  std::vector<int16_t> objects;   // x, y, z, flags of each of the 384 object slots
};

constexpr int kHistorySize = 4;

// The state of smooth motion (one, main thread).
struct SmoothMotion {
  CameraSample samples[kHistorySize];    // index 0 the oldest
  WorldSnapshot snapshots[kHistorySize];
  int history_count = 0;
  CameraSample latest;
  bool have_latest = false;
  double time_base = 0;  // seconds: when tick 0 would have been shown
  bool time_base_valid = false;
  int64_t tick_time = 0;       // steady-clock ns of the last capture
  int64_t last_draw_time = 0;  // steady-clock ns of the last capture or blended frame

  // Blending, only while one blended frame is drawn.
  bool blending = false;
  double pitch_exact = 0;
  double yaw_fraction = 0;
  int32_t view_pitch_offset = 0;  // the view's pitch offset after the last update_view_data
  struct TrigPatch {
    uint32_t cosine_entry = 0, sine_entry = 0;  // 0: none
    uint32_t cosine_saved = 0, sine_saved = 0;
  } trig_patch;
  struct Undo {
    uint32_t address;
    int16_t old;
  };
  std::vector<Undo> undo;
  size_t undo_total = 0;
  uint32_t blended_frames = 0;
  uint32_t first_tick = 0;
  bool have_first_tick = false;
  int32_t last_screen_size = -99;
};
SmoothMotion& smooth_motion();

// ---- Capture (the tick's own frame) ----

// Copies `count` records of `offsets.size()` big-endian 16-bit values each from the array
// that the pointer variable `base_variable` points to; empty when the pointer is 0 or the
// count is 0 or less.
void snapshot_values(std::vector<int16_t>& out, uint32_t base_variable, int32_t count, uint32_t stride,
                     const std::vector<uint32_t>& offsets);
// Appends the sample and a snapshot of the world now; `restart` empties the history first.
void interp_capture(const CameraSample& sample, bool restart);

// ---- Blending ----

// The nearest integer, halves away from zero; not a number gives 0; saturates at 32 bits.
int32_t interp_nearest(double v);
// The camera for due time `due_ns`. May call find_new_object_polygon through `ctx`.
CameraSample interp_camera_blend(GuestContext& ctx, int64_t due_ns);
// Writes the blended world values for `due_ns` (through interp_undo_write).
void interp_world_blend(int64_t due_ns);
void blend_values(const std::vector<int16_t>& older, const std::vector<int16_t>& newer,
                  const std::vector<int16_t>& latest, uint32_t base_variable, uint32_t stride,
                  const std::vector<uint32_t>& offsets, double f);
// Stores a 16-bit value, remembering the one it replaces; the restore puts every one back,
// the last written first.
void interp_undo_write(uint32_t address, int16_t value);
void interp_undo_restore();
// Moves entry `yaw` of the sine and cosine tables `fraction` of the way to the next one,
// after putting back any earlier patch. Nothing is patched for a fraction below 0.0001.
void interp_trig_patch_apply(int32_t yaw, double fraction);
// Around one blended drawing: the blended angles for the view hooks and the table patch.
void interp_enter_blending(const CameraSample& camera);
void interp_leave_blending();

// ---- Hooks ----
uint32_t interp_render_screen_hook(GuestContext& ctx);  // render_screen
uint32_t interp_idle_hook(GuestContext& ctx);           // idle_game_state, always 0
uint32_t interp_view_data_hook(GuestContext& ctx);      // update_view_data
uint32_t interp_landscape_hook(GuestContext& ctx);      // _prelandscape_horizontal_polygon_lines

// Runs the game's render_screen body (or a test's).
void interp_run_render_screen_body(GuestContext& ctx);
// The game bodies the hooks run (the game's own unless a test replaces one; null restores).
using InterpBody = void (*)(GuestContext& ctx);
void interp_set_bodies_for_tests(InterpBody render_screen, InterpBody update_view_data, InterpBody landscape);

// Forgets the history, the blending state and the counts (tests only).
void interp_reset_for_tests();
