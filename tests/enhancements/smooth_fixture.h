// What the smooth-motion tests share: a world laid out where the game's data puts it
// (world record, map arrays, objects, the viewed player, the world view and the sine and
// cosine tables), a pacing host whose clock, vertical blank and presents the test drives,
// and captures of ticks with a chosen camera.
#pragma once
#include <cstdint>
#include <vector>

#include "enhancements/frame_pacing.h"
#include "enhancements/smooth_motion.h"
#include "support/game_fixture.h"
#include "support/guest.h"

namespace smooth_test {
// The fake host's state.
struct FakeHost {
  int64_t now = 0;
  double period = 0;      // the compositor's refresh period; 0: no compositor
  int64_t vblank0 = 0;    // a vertical blank; the others follow every period
  bool age_modulo = true;  // the age of the last blank, else of vblank0 itself
  int64_t present_before = 0, present_after = 0;
  int32_t rate = 60;
  bool vsync = true;
};
FakeHost& fake();
void install_fake_host();
}  // namespace smooth_test

struct SmoothTest : GameTest {
  static constexpr int32_t kPolygons = 3, kLines = 4, kSides = 2;
  TempDir dir;
  uint32_t world = 0, polygons = 0, lines = 0, sides = 0, objects = 0, player = 0, view = 0, bitmap = 0;
  uint32_t sine = 0, cosine = 0;

  void SetUp() override;
  void TearDown() override;

  // The offscreen world the view is drawn into, as a screen change makes it: a port whose
  // +2 handle leads to a pixel map of `width` x `height` pixels at `pixels`, the view's size
  // set to match. Returns the port.
  uint32_t make_world(int16_t width, int16_t height, uint32_t pixels);
  // The world bitmap set from the world and the view, as the tick's frame sets it.
  void describe_world();

  // Sets the player's camera and the world's tick count.
  void set_camera(uint32_t tick, int16_t x, int16_t y, int16_t z = 0, int16_t yaw = 0, int16_t pitch = 0,
                  int16_t polygon = 1);
  // A tick: the camera as given, captured at clock time base + tick x 33 ms through the
  // render_screen hook with r3 = 1. Returns the hook's answer.
  uint32_t capture(uint32_t tick, int16_t x, int16_t y, int16_t z = 0, int16_t yaw = 0, int16_t pitch = 0);
  // The render_screen hook with r3 = 1 on the world as it is.
  uint32_t render_hook();
  // A due time at which the world shows position p (in ticks), for the base of capture.
  static int64_t due_for(double p);
  // An object slot in use with owner kind `owner` at (x, y, z).
  void set_object(int k, int16_t x, int16_t y, int16_t z, uint16_t owner);
  uint32_t object_address(int k) const { return objects + 50u * uint32_t(k); }
  // FNV-1a of the game's data section and the test's globals.
  static uint64_t memory_hash();
};
