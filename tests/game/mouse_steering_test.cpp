// Mouse steering on the low-memory mouse globals: the bands, the parking of the pointer,
// the once-per-tick reading and the mouse-look hook's right to take the call.
#include <gtest/gtest.h>

#include "game/hooks.h"
#include "game/shell/input.h"
#include "shell_fixture.h"

namespace VH_TEST_UNIT {

namespace {

// Runs game::test_mouse and game::enter_mouse as guest routines. A test puts a pointer position
// into low memory, chooses a mode and a tick, makes the call, then reads back the flag word, the
// pointer and the remembered tick. SetUp leaves the clock at 1000 and the last reading at 0, so a
// first reading is due at once. TearDown removes the routine hook, which is held outside the
// fixture and could otherwise answer for a later test.
struct MouseSteeringTest : ShellTest {
  uint32_t prefs = 0;
  void SetUp() override {
    ShellTest::SetUp();
    prefs = new_global(50, 4);
    guest_write32(set_toc_slot(31156, 4), prefs);
    set_ticks(1000);
    game::last_mouse_tick.set(0);
  }
  void TearDown() override {
    game::set_routine_hook(game::Hooked::test_mouse, nullptr);
    ShellTest::TearDown();
  }
  void put_mouse(int16_t v, int16_t h) {
    guest_write16(game::kLowMemRawMouse, uint16_t(v));
    guest_write16(game::kLowMemRawMouse + 2, uint16_t(h));
    // Cleared so that 0xFFFF found here afterwards shows the routine wrote the pointer back.
    guest_write16(game::kLowMemCrsrNew, 0);
  }
  // The word starts with its top bit set by default; finding that bit again beside the new ones
  // shows the routine ORs into the caller's word.
  uint32_t test_mouse(uint32_t before = 0x80000000) {
    uint32_t word = new_global(4, 4);
    guest_write32(word, before);
    call(game::test_mouse, {word});
    return guest_read32(word);
  }
  int16_t mouse_v() const { return int16_t(guest_read16(game::kLowMemRawMouse)); }
  int16_t mouse_h() const { return int16_t(guest_read16(game::kLowMemRawMouse + 2)); }
};

TEST_F(MouseSteeringTest, AReadingGivesTheBandsBitsAndParksThePointer) {
  // In mode 1, 238 and 242 are inside the vertical band, while 200 and 245 are outside and park
  // the pointer at 240. In the other modes 210 is inside, 209 and 271 are outside, and the pointer
  // parks at 205 or 275, still outside. Sideways, 319 and 321 give nothing, 318 gives 2 and 322
  // gives 4.
  struct Case {
    int16_t mode, v, h;
    uint8_t button;
    uint32_t bits;
    int16_t parked_v;
  } cases[] = {
      {1, 200, 330, 0, 0x00000204, 240}, {1, 245, 310, 0, 0x00000402, 240}, {1, 238, 319, 0, 0, 238},
      {1, 242, 321, 1, 0x00100000, 242}, {2, 280, 320, 0, 0x00008000, 275}, {2, 200, 318, 1, 0x00104002, 205},
      {2, 210, 322, 0, 0x00000004, 210}, {0, 271, 320, 0, 0x00008000, 275}, {-1, 209, 320, 0, 0x00004000, 205},
  };
  for (const Case& c : cases) {
    game::mouse_mode.set(c.mode);
    host_input().button = c.button;
    put_mouse(c.v, c.h);
    // Without a new tick the routine would repeat the bits of the case before.
    set_ticks(ticks() + 1);
    const std::string where = "mode " + std::to_string(c.mode) + " at v " + std::to_string(c.v) + " h " + std::to_string(c.h);
    EXPECT_EQ(test_mouse(), 0x80000000u | c.bits) << where;
    EXPECT_EQ(game::mouse_action_flags.get(), c.bits) << where;
    EXPECT_EQ(mouse_v(), c.parked_v) << where;
    EXPECT_EQ(mouse_h(), 320) << where;
    EXPECT_EQ(guest_read32(game::kLowMemMTemp), guest_read32(game::kLowMemRawMouse)) << where;
    EXPECT_EQ(guest_read16(game::kLowMemCrsrNew), 0xFFFFu) << where;
    EXPECT_EQ(game::last_mouse_tick.get(), int32_t(ticks())) << where;
  }
}

TEST_F(MouseSteeringTest, OneReadingPerSystemTickAndTheBitsRepeatOutsideTheBand) {
  game::mouse_mode.set(2);
  put_mouse(280, 330);
  set_ticks(2000);
  EXPECT_EQ(test_mouse(0), 0x00008004u);
  // Within the same tick: the same bits again, nothing read or moved.
  put_mouse(100, 100);
  // A fresh reading at 100, 100 would have given 0x4002.
  EXPECT_EQ(test_mouse(0), 0x00008004u);
  EXPECT_EQ(mouse_v(), 100);
  EXPECT_EQ(guest_read16(game::kLowMemCrsrNew), 0u);
  // The next tick reads again; parked just outside the band, the pointer keeps its bit.
  put_mouse(275, 320);
  set_ticks(2001);
  EXPECT_EQ(test_mouse(0), 0x00008000u);
  EXPECT_EQ(mouse_v(), 275);
}

TEST_F(MouseSteeringTest, TheTickTestIsSigned) {
  game::mouse_mode.set(1);
  // Taken as unsigned, -5 would lie far ahead of tick 3 and the reading would be skipped.
  game::last_mouse_tick.set(-5);
  put_mouse(200, 320);
  set_ticks(3);
  EXPECT_EQ(test_mouse(0), 0x200u);
  game::last_mouse_tick.set(INT32_MAX);
  // A reading here would give 0x400, so the old 0x200 shows that none was made.
  put_mouse(250, 320);
  set_ticks(4);
  EXPECT_EQ(test_mouse(0), 0x200u) << "a last tick ahead of now repeats the old bits";
}

TEST_F(MouseSteeringTest, AHookAnsweringOneTakesTheCall) {
  static uint32_t seen = 0;
  seen = 0;
  game::set_routine_hook(game::Hooked::test_mouse, [](GuestContext& c) -> uint32_t {
    seen = c.r[3];
    guest_write32(c.r[3], 0x1234);
    return 1;
  });
  game::mouse_mode.set(1);
  game::mouse_action_flags.set(0x4);
  put_mouse(100, 100);
  uint32_t word = new_global(4, 4);
  call(game::test_mouse, {word});
  EXPECT_EQ(seen, word);
  EXPECT_EQ(guest_read32(word), 0x1234u);
  EXPECT_EQ(mouse_v(), 100);
  EXPECT_EQ(game::last_mouse_tick.get(), 0);

  game::set_routine_hook(game::Hooked::test_mouse, [](GuestContext&) -> uint32_t { return 0; });
  // The pointer is still at 100, 100 and the last tick still 0, so the body reads it now: 0x200
  // for the height and 2 for the side.
  EXPECT_EQ(test_mouse(0), 0x202u) << "a hook answering 0 lets the body run";
}

TEST_F(MouseSteeringTest, EnterMouseTakesTheDeviceAndRecentres) {
  guest_write16(prefs, 2);
  game::mouse_action_flags.set(0x204);
  put_mouse(17, 33);
  call(game::enter_mouse);
  EXPECT_EQ(game::mouse_mode.get(), 2);
  EXPECT_EQ(game::mouse_action_flags.get(), 0u);
  EXPECT_EQ(mouse_v(), 240);
  EXPECT_EQ(mouse_h(), 320);
  // Vertical in the high half, horizontal in the low: 0x00F0 is 240 and 0x0140 is 320.
  EXPECT_EQ(guest_read32(game::kLowMemMTemp), 0x00F00140u);
  EXPECT_EQ(guest_read16(game::kLowMemCrsrNew), 0xFFFFu);
}

}  // namespace

}  // namespace VH_TEST_UNIT
