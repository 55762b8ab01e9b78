// Shell casings through guest calls: ejection with the cosmetic generator's head start,
// a tick's motion and leaving the view sideways, the sprite record for the viewed player,
// and the burst-end sound that a liquid silences.
#include <vector>

#include "game/actors/weapons.h"
#include "game/network/network.h"
#include "support/game_fixture.h"
#include "support/weapon_writer.h"

namespace VH_TEST_UNIT {

namespace {

using game::load;
using game::store;

// Fixture that lays out the guest memory the casing routines read: the weapon block, eight player
// records, the viewed player's index, and two casing definitions with their count. Tests fill
// casing slots directly, call a guest routine, then read the same slots back.
class ShellCasingTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    block = new_global(game::kWeaponBlockSize);
    set_toc_word(28932, block);
    players = new_global(game::player_data::kSize * 8);
    guest_write32(set_toc_slot(31140, 4), players);
    current_player = set_toc_slot(30944, 2);
    weapon_writer::ShellCasing mirrored = weapon_writer::casing();
    // The second definition differs from the first in its shape alone, so a test can tell from the
    // shape requested which type was looked up.
    mirrored.shape = 4;
    std::vector<uint8_t> bytes = weapon_writer::write_shell_casings({weapon_writer::casing(), mirrored});
    casings = new_global(uint32_t(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i) guest_write8(casings + uint32_t(i), bytes[i]);
    guest_write32(set_toc_slot(30876, 4), casings);
    guest_write16(set_toc_slot(30880, 2), 2);
  }
  // A player's record is 312 bytes with four 22-byte casings at its end: 224 + 4 * 22 = 312.
  // Player 1, slot 1 is at block + 312 + 224 + 22 = block + 558.
  uint32_t casing_of(int32_t p, int32_t i) const { return block + 312 * uint32_t(p) + 224 + 22 * uint32_t(i); }
  // local_random answers these in turn.
  void random_answers(std::vector<uint32_t> answers) {
    // The position in the list is not rewound here, so a caller that sets new answers must zero
    // drawn first. One draw too many makes at() throw, which fails the test.
    randoms = std::move(answers);
    stand_in(game::local_random, [this](GuestContext& g) { g.r[3] = randoms.at(drawn++); });
  }
  // Writes a slot directly, without the ejection code. The frame at offset 2 is left as it was; a
  // test that depends on a particular one stores it itself. Bit 0x8000 of the flags marks the slot
  // as in use, and bit 1 mirrors the casing.
  void put_casing(int32_t p, int32_t i, uint16_t flags, int32_t x, int32_t y, int32_t vx, int32_t vy, int16_t type = 0) {
    uint32_t c = casing_of(p, i);
    store<int16_t>(c, type);
    store<uint16_t>(c + 4, flags);
    store<int32_t>(c + 6, x);
    store<int32_t>(c + 10, y);
    store<int32_t>(c + 14, vx);
    store<int32_t>(c + 18, vy);
  }

  uint32_t block = 0, players = 0, current_player = 0, casings = 0;
  std::vector<uint32_t> randoms;
  size_t drawn = 0;
};

TEST_F(ShellCasingTest, EjectionTakesTheFirstFreeSlotWithARandomFrameAndHeadStart) {
  const weapon_writer::ShellCasing def = weapon_writer::casing();
  // Slot 0 is taken, so the first ejection must land in slot 1 and the second, with slot 1 then
  // filled, in slot 2.
  put_casing(1, 0, 0x8000, 1, 1, 0, 0);
  struct Case {
    uint16_t flags;
    int32_t vx;
    int32_t x;  // after the head start
  };
  // The writer's casing starts at x 0x9000, y 0x4000 with vx 0x0A00, vy 0x0C00; the draws
  // give 0x80 for x and 0xFF for y. x: 0x0A00 * 0x80 = 0x50000, >> 9 = 0x280, so 0x9280, or
  // 0x9000 - 0x280 = 0x8D80 mirrored (-0x50000 >> 9 = -0x280). y: 0x0C00 * 0xFF = 783,360,
  // >> 9 = 1,530 = 0x5FA, so 0x45FA.
  ASSERT_EQ(def.x0, 0x9000);
  ASSERT_EQ(def.y0, 0x4000);
  ASSERT_EQ(def.vx0, 0x0A00);
  ASSERT_EQ(def.vy0, 0x0C00);
  int32_t slot = 1;
  for (const Case& k : {Case{0, 0x0A00, 0x9280}, Case{1, -0x0A00, 0x8D80}}) {
    drawn = 0;
    // The bits of 0x1280 above the low nine must be dropped: 0x1280 & 0x1FF = 0x80. Used whole,
    // the draw would give a head start of several ticks.
    random_answers({0xFFFD, 0x1280, 0x00FF});  // frame 5, 0x80/0x200 and 0xFF/0x200 of a tick
    EXPECT_EQ(int32_t(call(game::new_shell_casing, {1, 0, k.flags})), slot);
    uint32_t c = casing_of(1, slot);
    EXPECT_EQ(load<int16_t>(c), 0);
    EXPECT_EQ(load<int16_t>(c + 2), 5);
    EXPECT_EQ(load<uint16_t>(c + 4), 0x8000 | k.flags);
    EXPECT_EQ(load<int32_t>(c + 6), k.x);
    EXPECT_EQ(load<int32_t>(c + 10), 0x45FA);
    // Mirroring is applied to the stored horizontal velocity, not just to the head start; the
    // vertical velocity is the same in both cases.
    EXPECT_EQ(load<int32_t>(c + 14), k.vx);
    EXPECT_EQ(load<int32_t>(c + 18), def.vy0);
    ++slot;
  }
}

TEST_F(ShellCasingTest, AFifthCasingIsRefusedAndNothingChanges) {
  for (int i = 0; i < 4; ++i) put_casing(0, i, 0x8000, 0x100 * i, 0, 0, 0);
  std::vector<uint8_t> before(312);
  for (uint32_t i = 0; i < 312; ++i) before[i] = guest_read8(block + i);
  // Recording the generator shows that a refused ejection returns before drawing, so the random
  // sequence is not advanced by a casing that never appears.
  Recorded& random = record(game::local_random, 3);
  EXPECT_EQ(int32_t(call(game::new_shell_casing, {0, 0, 0})), -1);
  EXPECT_TRUE(random.calls.empty());
  for (uint32_t i = 0; i < 312; ++i) ASSERT_EQ(guest_read8(block + i), before[i]) << i;
}

// Four slots cover the cases in a single tick: below the bottom, mirrored, off the right and off
// the left.
TEST_F(ShellCasingTest, CasingsMoveATickAndAreFreedOnlyAtTheSides) {
  const weapon_writer::ShellCasing def = weapon_writer::casing();
  put_casing(2, 0, 0x8000, 0x8000, 0x1000, 0x0100, -0x2000);     // falls below the bottom
  put_casing(2, 1, 0x8001, 0x8000, 0x1000, -0x0100, 0x0100);     // mirrored
  put_casing(2, 2, 0x8000, 0xFF00, 0, 0x0100, 0);                // reaches 1.0: freed
  put_casing(2, 3, 0x8000, 0x0080, 0, -0x0100, 0);               // passes 0: freed
  call(game::update_shell_casings, {2});
  // Position moves by the old velocity, and the acceleration is added afterwards: x is 0x8000 +
  // 0x0100 = 0x8100 with no dvx in it. Swapping the two steps would shift both coordinates.
  EXPECT_EQ(load<int32_t>(casing_of(2, 0) + 6), 0x8100);
  EXPECT_EQ(load<int32_t>(casing_of(2, 0) + 10), 0x1000 - 0x2000);
  EXPECT_EQ(load<int32_t>(casing_of(2, 0) + 14), 0x0100 + def.dvx);
  EXPECT_EQ(load<int32_t>(casing_of(2, 0) + 18), -0x2000 + def.dvy);
  // A mirrored casing has its horizontal acceleration subtracted, which keeps its path the mirror
  // image of the normal one.
  EXPECT_EQ(load<int32_t>(casing_of(2, 1) + 14), -0x0100 - def.dvx);
  // Slot 2 reaches 0xFF00 + 0x0100 = 0x10000 and slot 3 reaches 0x0080 - 0x0100 = -0x80. Both lose
  // their whole flags word, while slot 0 keeps its own although its y is negative.
  const uint16_t flags[] = {0x8000, 0x8001, 0, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(load<uint16_t>(casing_of(2, i) + 4), flags[i]) << i;
  // One with no horizontal motion stays however long it falls.
  put_casing(2, 0, 0x8000, 0x8000, 0, 0, -0x10000);
  weapon_writer::ShellCasing still{};
  std::vector<uint8_t> bytes = weapon_writer::write_shell_casings({still});
  // Overwrites the first definition in place, the one that type 0 uses; the second stays as SetUp
  // wrote it.
  for (size_t i = 0; i < bytes.size(); ++i) guest_write8(casings + uint32_t(i), bytes[i]);
  for (int t = 0; t < 50; ++t) call(game::update_shell_casings, {2});
  EXPECT_EQ(load<uint16_t>(casing_of(2, 0) + 4), 0x8000u);
}

TEST_F(ShellCasingTest, DisplayDataCountsCasingsInUseAndStepsTheFrame) {
  guest_write16(current_player, 1);
  // Slots 1 and 3 are in use with gaps around them, so display index 0 must find slot 1, index 1
  // slot 3, and index 2 nothing.
  put_casing(1, 1, 0x8000, 0x6000, 0x2000, 0, 0, 1);
  put_casing(1, 3, 0x8001, 0x7000, 0x3000, 0, 0, 0);
  store<int16_t>(casing_of(1, 1) + 2, 5);  // a start frame above a 3-frame animation
  uint32_t animation = new_global(64);
  store<int16_t>(animation + 2, 3);  // frames per view
  for (int f = 0; f < 3; ++f) store<int16_t>(animation + 50 + 2 * f, int16_t(40 + f));
  Recorded& shapes = record(game::get_shape_animation_data, animation);
  // Asked without a record: nothing changes.
  EXPECT_EQ(call(game::get_shell_casing_display_data, {0, 1}), 1u);
  EXPECT_EQ(call(game::get_shell_casing_display_data, {0, 2}), 0u);
  EXPECT_TRUE(shapes.calls.empty());
  uint32_t info = new_global(24);
  // The fill makes a field that the routine skips show up as 0xAA bytes instead of passing as
  // zero. The fields checked below cover all 24 bytes.
  for (uint32_t i = 0; i < 24; ++i) guest_write8(info + i, 0xAA);
  EXPECT_EQ(call(game::get_shell_casing_display_data, {info, 0}), 1u);  // slot 1
  ASSERT_EQ(shapes.calls.size(), 1u);
  const weapon_writer::ShellCasing def = weapon_writer::casing();
  // Slot 1 has type 1, so the descriptor carries shape 4 from the second definition under the
  // collection number.
  EXPECT_EQ(shapes.calls[0].r[3], (uint32_t(def.collection) << 10) | 4u);
  // Frame 5 steps past the 3 frames and wraps to 0, which selects the first entry of the list at
  // offset 50, shape 40.
  EXPECT_EQ(load<int16_t>(casing_of(1, 1) + 2), 0);
  EXPECT_EQ(load<uint16_t>(info), def.collection);
  EXPECT_EQ(load<int16_t>(info + 2), 40);
  // The vertical coordinate is flipped for display, 0x10000 - 0x2000 = 0xE000, while the
  // horizontal one is passed through.
  EXPECT_EQ(load<int32_t>(info + 4), 0x10000 - 0x2000);
  EXPECT_EQ(load<int32_t>(info + 8), 0x6000);
  EXPECT_EQ(load<int16_t>(info + 12), 1);
  EXPECT_EQ(load<int16_t>(info + 14), 1);
  EXPECT_EQ(load<int16_t>(info + 16), 0);
  EXPECT_EQ(load<int32_t>(info + 18), 0);
  EXPECT_EQ(load<uint16_t>(info + 22), 0u);
  EXPECT_EQ(call(game::get_shell_casing_display_data, {info, 1}), 1u);  // slot 3, frame 0 -> 1
  EXPECT_EQ(load<int16_t>(casing_of(1, 3) + 2), 1);
  EXPECT_EQ(load<int16_t>(info + 2), 41);
  EXPECT_EQ(load<int32_t>(info + 8), 0x7000);
}

TEST_F(ShellCasingTest, BurstEndSoundPlaysAtTheEyeUnlessStandingInLiquid) {
  const uint32_t world = new_global(game::world_state_data::kSize);
  guest_write32(set_toc_slot(31136, 4), world);
  store<int16_t>(world + game::world_state_data::player_count.offset, 5);
  // Player 4 is the last of the five counted in the world state; records are 436 bytes apart.
  uint32_t p = players + 436 * 4;
  store<int16_t>(p + 48, 100);
  store<int16_t>(p + 50, -200);
  store<int16_t>(p + 52, 300);
  store<int16_t>(p + 54, 12);
  std::vector<int16_t> location;
  int calls = 0;
  stand_in(game::_play_sound, [&](GuestContext& g) {
    ++calls;
    EXPECT_EQ(g.r[3], 20u);
    EXPECT_EQ(int16_t(g.r[5]), -1);
    EXPECT_EQ(g.r[6], 0x10000u);
    location.clear();
    // The location is copied out during the call, while the caller's record is still valid. It is
    // nine words: four from the player, then five that must be zero.
    for (uint32_t i = 0; i < 18; i += 2) location.push_back(load<int16_t>(g.r[4] + i));
  });
  call(game::play_shell_casing_sound, {4, 20});
  ASSERT_EQ(calls, 1);
  EXPECT_EQ(location, (std::vector<int16_t>{100, -200, 300, 12, 0, 0, 0, 0, 0}));
  // With this flag set on the player the second call must play nothing, so the count stays at 1.
  store<uint16_t>(p + 348, 0x1000);
  call(game::play_shell_casing_sound, {4, 20});
  EXPECT_EQ(calls, 1);
}

}  // namespace

}  // namespace VH_TEST_UNIT
