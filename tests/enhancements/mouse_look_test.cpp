// Mouse look: the deltas written into the action flags per 60 Hz tick, the residuals
// kept between readings, the keyboard's look bits, the settings and the queue of deltas
// the world has not applied yet.
#include <cstdlib>

#include "enhancements/mouse_look.h"
#include "game/hooks.h"
#include "game/shell/input.h"
#include "platform/platform.h"
#include "presentation/input.h"
#include "runtime/config.h"
#include "support/game_fixture.h"
#include "support/guest.h"

namespace VH_TEST_UNIT {

namespace {

uint64_t g_ms = 0;
uint64_t fake_ms() { return g_ms; }

struct MouseLookTest : GameTest {
  TempDir dir;
  uint32_t flags = 0;

  void SetUp() override {
    GameTest::SetUp();
    config_use_path((dir.path / "vexhold.ini").string());
    for (const char* v : {"VH_ORIGINAL_MOUSE", "VH_MOUSE_SPEED", "VH_MOUSE_INVERT", "VH_MOUSE_LOCK_Y"}) unsetenv(v);
    mouse_look_reset_for_tests();
    input_reset_for_tests();
    host_input().motion_x = 0;
    host_input().motion_y = 0;
    host_input().carry_x = host_input().carry_y = 0;
    g_ms = 100000;
    platform::set_clocks(fake_ms, nullptr);
    game::mouse_mode.set(1);
    flags = new_global(4, 4);
  }
  void TearDown() override {
    platform::set_clocks(nullptr, nullptr);
    for (const char* v : {"VH_ORIGINAL_MOUSE", "VH_MOUSE_SPEED", "VH_MOUSE_INVERT", "VH_MOUSE_LOCK_Y"}) unsetenv(v);
    mouse_look_reset_for_tests();
    config_use_path("");
    GameTest::TearDown();
  }

  // One call of the hook at the next 60 Hz tick (a new reading) with motion (dx, dy) and
  // the flags word starting as `start`; returns the flags written.
  uint32_t tick(int32_t dx, int32_t dy, uint32_t start = 0, bool new_tick = true) {
    if (new_tick) g_ms += 17;
    host_input().motion_x = dx;
    host_input().motion_y = dy;
    guest_write32(flags, start);
    ctx.r[3] = flags;
    EXPECT_EQ(mouse_look_hook(ctx), 1u);
    return guest_read32(flags);
  }
  static int32_t yaw_of(uint32_t f) { return (f & 1) ? int32_t((f & 0xFE) >> 1) - 64 : 0; }
  static int32_t pitch_field(uint32_t f) { return int32_t((f >> 9) & 31); }
};

TEST_F(MouseLookTest, YawKeepsItsResidualAcrossReadings) {
  setenv("VH_MOUSE_SPEED", "1.007", 1);
  tick(0, 0);  // the first call starts afresh
  uint32_t f = tick(100, 0);  // 100.7 units
  EXPECT_EQ(yaw_of(f), 63);
  EXPECT_EQ(f & 0x101, 0x101u);
  EXPECT_EQ(pitch_field(f), 16);  // no pitch change
  f = tick(0, 0);
  EXPECT_EQ(yaw_of(f), 37);  // 37.7 kept: 37 sent, 0.7 left
  double yaw = 0, pitch = 0;
  ASSERT_TRUE(mouse_look_pending(yaw, pitch));
  EXPECT_NEAR(yaw, 0.7 + 63 + 37, 0.01);  // the queued deltas and the rest

  // A swipe keeps no more than 252 units to send later.
  setenv("VH_MOUSE_SPEED", "1", 1);
  mouse_look_reset_for_tests();
  tick(0, 0);
  tick(5000, 0);
  int32_t sent = 0;
  for (int i = 0; i < 10; ++i) sent += yaw_of(tick(0, 0));
  EXPECT_EQ(sent, 252);
}

TEST_F(MouseLookTest, PitchFieldAndKeyboardLookBits) {
  tick(0, 0);
  // Moving up by 20 pixels at speed 1: 20 x 0.5 x 0.5 = 5 units up, sent as code 10.
  uint32_t f = tick(0, -20);
  EXPECT_EQ(pitch_field(f), 26);
  EXPECT_EQ(f & 0x101, 0x101u);

  // A keyboard look bit survives a tick of mouse yaw without pitch: bits 8..13 untouched.
  f = tick(10, 0, 0x00000400 | 0x00002000);
  EXPECT_EQ(yaw_of(f), 10);
  EXPECT_EQ(f & 0x3F00, 0x2400u);

  // With the vertical locked the pitch field says "no change".
  setenv("VH_MOUSE_LOCK_Y", "1", 1);
  mouse_look_reset_for_tests();
  tick(0, 0);
  f = tick(8, -200);
  EXPECT_EQ(yaw_of(f), 8);
  EXPECT_EQ(pitch_field(f), 16);
}

TEST_F(MouseLookTest, SettingsThatTurnNothingOrHandBackToTheGame) {
  setenv("VH_MOUSE_SPEED", "abc", 1);
  tick(0, 0);
  host_input().button = 1;
  uint32_t f = tick(300, 300);
  EXPECT_EQ(f, 0x00100000u);  // the button fires, nothing turns

  // A speed that is not finite (or no float at all) turns nothing either.
  for (const char* speed : {"nan", "inf", "1e999"}) {
    setenv("VH_MOUSE_SPEED", speed, 1);
    mouse_look_reset_for_tests();
    tick(0, 0);
    EXPECT_EQ(tick(300, 300) & 0x3FFF, 0u) << speed;
  }

  setenv("VH_ORIGINAL_MOUSE", "1", 1);
  mouse_look_reset_for_tests();
  guest_write32(flags, 0);
  ctx.r[3] = flags;
  EXPECT_EQ(mouse_look_hook(ctx), 0u);
  unsetenv("VH_ORIGINAL_MOUSE");
  mouse_look_reset_for_tests();
  game::mouse_mode.set(0);
  EXPECT_EQ(mouse_look_hook(ctx), 0u);
  double y = 0, p = 0;
  EXPECT_FALSE(mouse_look_pending(y, p));
}

TEST_F(MouseLookTest, OneReadingPerTickAndTheQueue) {
  tick(0, 0);
  uint32_t a = tick(12, 0);
  uint32_t b = tick(40, 0, 0, false);  // same 60 Hz tick: same deltas, queued once
  EXPECT_EQ(a, b);
  EXPECT_EQ(mouse_look_queued(), 2);
  for (int i = 0; i < 5; ++i) tick(1, 0);
  EXPECT_EQ(mouse_look_queued(), 4);
  mouse_look_consume(3);
  EXPECT_EQ(mouse_look_queued(), 1);
  mouse_look_consume(0);
  EXPECT_EQ(mouse_look_queued(), 1);

  // A quarter second without a call: motion made meanwhile is dropped, the queue emptied.
  g_ms += 1000;
  uint32_t f = tick(500, 0);
  EXPECT_EQ(yaw_of(f), 0);
  EXPECT_EQ(mouse_look_queued(), 1);  // only this reading's pair
}

TEST_F(MouseLookTest, TestMouseRunsItsBodyOnlyWhenTheHookDeclines) {
  game::set_routine_hook(game::Hooked::test_mouse, mouse_look_hook);
  tick(0, 0);
  host_input().motion_x = 20;
  g_ms += 17;
  ctx.r[3] = flags;
  guest_write32(flags, 0);
  call(game::test_mouse, {flags});
  EXPECT_EQ(yaw_of(guest_read32(flags)), 20);
  game::set_routine_hook(game::Hooked::test_mouse, nullptr);
}

}  // namespace

}  // namespace VH_TEST_UNIT
