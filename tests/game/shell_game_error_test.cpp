// The pending game error: one type and one code, pending while the code is not 0.
#include "shell_fixture.h"

namespace VH_TEST_UNIT {

namespace {

struct GameErrorTest : ShellTest {
  int16_t type() const { return int16_t(guest_read16(toc_address(29472))); }
  int16_t code() const { return int16_t(guest_read16(toc_address(29474))); }
};

TEST_F(GameErrorTest, SetGetPendingAndClear) {
  call(game::set_game_error, {0, uint32_t(-43)});
  EXPECT_EQ(type(), 0);
  EXPECT_EQ(code(), -43);
  EXPECT_EQ(call(game::error_pending), 1u);
  uint32_t out = new_global(2);
  guest_write16(out, 0x7777);
  EXPECT_EQ(call(game::get_game_error, {out}), uint32_t(-43)) << "a negative result code comes back sign-extended";
  EXPECT_EQ(int16_t(guest_read16(out)), 0);

  // A second error replaces both fields; the type alone makes nothing pending.
  call(game::set_game_error, {1, 0});
  EXPECT_EQ(type(), 1);
  EXPECT_EQ(code(), 0);
  EXPECT_EQ(call(game::error_pending), 0u);

  call(game::set_game_error, {1, 7});
  guest_write16(out, 0x7777);
  EXPECT_EQ(call(game::get_game_error, {out}), 7u);
  EXPECT_EQ(guest_read16(out), 1u);
  // Without a place for the type only the code is answered; nothing is written at 0.
  uint32_t low_memory = guest_read32(0);
  EXPECT_EQ(call(game::get_game_error, {0}), 7u);
  EXPECT_EQ(guest_read32(0), low_memory);

  call(game::clear_game_error);
  EXPECT_EQ(type(), 0);
  EXPECT_EQ(code(), 0);
  EXPECT_EQ(call(game::error_pending), 0u);
}

TEST_F(GameErrorTest, OnlyTheLowHalvesOfTheArgumentsAreStored) {
  call(game::set_game_error, {0x12340001, 0xFFFF0005});
  EXPECT_EQ(type(), 1);
  EXPECT_EQ(code(), 5);
  EXPECT_EQ(guest_read16(toc_address(29470)), 0u) << "nothing beside the two fields";
}

}  // namespace

}  // namespace VH_TEST_UNIT
