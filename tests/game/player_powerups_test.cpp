// What a player has: powerups, the inventory cursor, taking and stripping items, and the
// access levels.
#include "game/actors/player_shapes.h"
#include "player_body_fixture.h"

namespace VH_TEST_UNIT {

using game::player_data;

namespace {

// Fixture for calls that change one player's record. Calls to the five logged functions land in
// calls with their registers, so a test can check the changed field and also which display was
// marked and for which player.
struct PlayerPowerupsTest : PlayerBodyTest {
  void SetUp() override {
    PlayerBodyTest::SetUp();
    // The tests use players 0 and 1, so both have to be in the game.
    world().set(game::world_state_data::player_count, 2);
    log_calls({LOGGED(mark_health_display_as_dirty), LOGGED(mark_armor_display_as_dirty),
               LOGGED(start_extravision_effect), LOGGED(mark_inventory_display_as_dirty),
               LOGGED(reset_player_weapon_data)});
  }
  // Passes the player index and the bits as the first two arguments. The answer is 1 when at least
  // one bit acted and 0 when none did.
  uint32_t powerup(int i, uint32_t bits) { return call(game::process_player_powerup, {uint32_t(i), bits}); }
};

// A case with equal before and after is one where the condition fails: the field stays, the answer
// is 0 and no display is marked.
TEST_F(PlayerPowerupsTest, EachPowerupActsOnlyWhenItsConditionHolds) {
  const int16_t max = kMaximumEnergy;
  struct Case {
    uint32_t bits;
    uint32_t offset;  // the field the bit changes
    int16_t before, after;
    const char* call;  // the display marked for the current player, or nullptr
  };
  // The values sit at the edges of each condition. 0x01 adds 2100 while at most 2100 is left, so
  // 2100 becomes 4200 but 2101 stays. 0x10 adds 50 and stops at 100, so 20 becomes 70 and 80
  // becomes 100. 0x20 adds 10 and stops at max, while 0x40 fills up to max and 0x80 up to twice
  // max.
  const Case cases[] = {
      {0x01, 86, 2000, 4100, nullptr},
      {0x01, 86, 2100, 4200, nullptr},
      {0x01, 86, 2101, 2101, nullptr},
      {0x02, 88, 0, 1500, nullptr},
      {0x02, 88, 1, 1, nullptr},
      {0x04, 90, 0, 5400, nullptr},
      {0x04, 90, 7, 7, nullptr},
      {0x08, 92, 0, 600, "start_extravision_effect"},
      {0x08, 92, 3, 3, nullptr},
      {0x10, 70, 80, 100, "mark_armor_display_as_dirty"},
      {0x10, 70, 20, 70, "mark_armor_display_as_dirty"},
      {0x10, 70, 100, 100, nullptr},
      {0x20, 68, int16_t(max - 3), max, "mark_health_display_as_dirty"},
      {0x20, 68, 40, 50, "mark_health_display_as_dirty"},
      {0x20, 68, max, max, nullptr},
      {0x40, 68, 1, max, "mark_health_display_as_dirty"},
      {0x40, 68, max, max, nullptr},
      {0x80, 68, int16_t(max + max / 2), int16_t(2 * max), "mark_health_display_as_dirty"},
      {0x80, 68, int16_t(2 * max), int16_t(2 * max), nullptr},
  };
  for (const Case& c : cases) {
    for (int i : {0, 1}) {  // player 0 is the current player, player 1 is not
      SCOPED_TRACE(testing::Message() << "bits " << c.bits << " before " << c.before << " player " << i);
      calls.clear();
      // The field is a signed 16-bit value reached by its byte offset in the player record, which
      // lets one loop serve bits that change different fields.
      game::store<int16_t>(player(i).address + c.offset, c.before);
      const bool acts = c.before != c.after;
      EXPECT_EQ(powerup(i, c.bits), acts ? 1u : 0u);
      EXPECT_EQ(game::load<int16_t>(player(i).address + c.offset), c.after);
      // For player 1 the field changes and the answer is 1 just the same, but no display is marked
      // and no effect starts.
      if (c.call && i == 0) {
        ASSERT_EQ(call_names(), std::vector<std::string>{c.call});
        if (c.bits == 0x08) {
          // The flag is compared in the low byte of the argument; 1 starts the effect.
          EXPECT_EQ(calls[0].regs.r[3] & 0xFF, 1u);
        }
      } else {
        EXPECT_TRUE(calls.empty());
      }
    }
  }
}

// The order shows in the number of display marks. Starting 30 short, 0x20 leaves the energy 20
// short and 0x40 fills the rest, which makes two marks; with 0x40 first, 0x20 would find nothing
// to add and there would be one.
TEST_F(PlayerPowerupsTest, BitsActInTheTablesOrderEachOnItsOwn) {
  player(0).set(player_data::energy, kMaximumEnergy - 30);
  player(0).set(player_data::armor, 100);
  // A duration that is not 0 makes 0x02 refuse, as the armor of 100 does for 0x10. The call still
  // answers 1, because the two energy bits acted.
  player(0).set(player_data::invincibility_duration, 9);
  // 0x20 adds 10, then 0x40 still finds the energy short and fills it; 0x02 and 0x10 find
  // nothing to do.
  EXPECT_EQ(powerup(0, 0x02 | 0x10 | 0x20 | 0x40), 1u);
  EXPECT_EQ(player(0).get(player_data::energy), kMaximumEnergy);
  EXPECT_EQ(player(0).get(player_data::invincibility_duration), 9);
  EXPECT_EQ(call_names(), (std::vector<std::string>{"mark_health_display_as_dirty", "mark_health_display_as_dirty"}));
  // Bits above 0x80 mean nothing.
  EXPECT_EQ(powerup(1, 0xFFFFFF00u), 0u);
}

// Items 3 and 12 are inventory items (kinds 3 and 4), 5 ammunition, 10 an inventory item
// too; 20 is an inventory item the player does not hold. Items 12 and 3 have a screen
// display, 10 has none.
struct InventoryCursorTest : PlayerPowerupsTest {
  void SetUp() override {
    PlayerPowerupsTest::SetUp();
    // A count of -1 means the item is not held. The whole table has to be cleared before hold()
    // writes its counts of 1.
    for (int t = 0; t < 64; ++t) player(0).set(player_data::items, uint32_t(t), -1);
    hold(3, game::kItemInventory);
    hold(12, game::kItemInventoryMovie);
    hold(10, game::kItemInventory);
    hold(5, game::kItemAmmunition);
    item(20).set(game::item_definition::kind, game::kItemInventory);
    // The low 16 bits of this value are 0, so a check that read just the low half would take item
    // 3 for one without a display.
    item(3).set(game::item_definition::screen_display, 0x10000);
    item(12).set(game::item_definition::screen_display, 2);
    player(0).set(player_data::inventory_cursor, 10);
    player(0).set(player_data::open_item, -1);
  }
  void hold(int t, int16_t kind) {
    player(0).set(player_data::items, uint32_t(t), 1);
    item(t).set(game::item_definition::kind, kind);
  }
  int16_t cursor() const { return player(0).get(player_data::inventory_cursor); }
  int16_t open_item() const { return player(0).get(player_data::open_item); }
};

// Starts from item 10. Going forward gives 12, then 3 after the wrap; going back gives 12, 10 and
// 3 again.
TEST_F(InventoryCursorTest, TheCursorMovesToTheNextHeldInventoryItemAndWraps) {
  call(game::go_to_next_inventory_item);
  EXPECT_EQ(cursor(), 12);
  ASSERT_EQ(call_names(), std::vector<std::string>{"mark_inventory_display_as_dirty"});
  // The argument is the index of the player whose cursor moved, compared as 16 bits.
  EXPECT_EQ(calls[0].regs.r[3] & 0xFFFF, 0u);
  call(game::go_to_next_inventory_item);
  EXPECT_EQ(cursor(), 3);  // past the end, from 0 on; ammunition 5 is skipped
  call(game::go_to_previous_inventory_item);
  EXPECT_EQ(cursor(), 12);  // before the start, from 63 down
  call(game::go_to_previous_inventory_item);
  EXPECT_EQ(cursor(), 10);
  // Going down from 10 passes item 5, which is held but is ammunition, so the cursor comes to rest
  // on 3.
  call(game::go_to_previous_inventory_item);
  EXPECT_EQ(cursor(), 3);
  EXPECT_EQ(open_item(), -1);
}

// With 3 and 12 taken away, item 10 is the one held inventory item. The search comes round without
// finding another, so the cursor stays and the display is not marked.
TEST_F(InventoryCursorTest, TheCursorNeverLandsOnItselfNorMovesWhenUnset) {
  player(0).set(player_data::items, 3, -1);
  player(0).set(player_data::items, 12, -1);
  call(game::go_to_next_inventory_item);
  EXPECT_EQ(cursor(), 10);
  call(game::go_to_previous_inventory_item);
  EXPECT_EQ(cursor(), 10);
  EXPECT_TRUE(calls.empty());
  // A cursor of -1 stands on no item. Both directions leave it there, even though item 10 is still
  // held.
  player(0).set(player_data::inventory_cursor, -1);
  call(game::go_to_next_inventory_item);
  call(game::go_to_previous_inventory_item);
  EXPECT_EQ(cursor(), -1);
  EXPECT_TRUE(calls.empty());
}

TEST_F(InventoryCursorTest, TheLocalPlayerMovesItsCursorWhateverPlayerIsViewed) {
  // The local player is 1 and views player 0, which has no screen item open.
  for (int t = 0; t < 64; ++t) player(1).set(player_data::items, uint32_t(t), game::load<int16_t>(player(0).address + 106 + 2 * t));
  // Both cursors start on 3, so the one that moves to 10 shows whose record was used.
  player(1).set(player_data::inventory_cursor, 3);
  player(0).set(player_data::inventory_cursor, 3);
  set_local(1);
  call(game::go_to_next_inventory_item);
  EXPECT_EQ(player(1).get(player_data::inventory_cursor), 10);
  EXPECT_EQ(player(0).get(player_data::inventory_cursor), 3);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].regs.r[3] & 0xFFFF, 1u);
}

// The flag decides which field moves: open_item changes, the cursor stays and the inventory
// display is not marked. Items whose screen_display is 0 are passed over as well.
TEST_F(InventoryCursorTest, WithAScreenItemOpenOnlyTheOpenItemMovesAmongItemsWithADisplay) {
  player(0).set(player_data::flags, game::kPlayerHasScreenItemOpen);
  player(0).set(player_data::open_item, 3);
  call(game::go_to_next_inventory_item);
  EXPECT_EQ(open_item(), 12);
  EXPECT_EQ(cursor(), 10);
  call(game::go_to_previous_inventory_item);
  EXPECT_EQ(open_item(), 3);  // back from the cursor, which still stands on 10
  EXPECT_EQ(cursor(), 10);
  EXPECT_TRUE(calls.empty());
  // From the cursor on item 3, the next item with a display is 12: 10 has none.
  player(0).set(player_data::inventory_cursor, 3);
  call(game::go_to_next_inventory_item);
  EXPECT_EQ(open_item(), 12);
}

// An emptied item is stored as -1, not 0, so a count of 1 becomes -1. A count of 0 still passes
// for held: taking it answers 1 and leaves -1. Just -1 itself answers 0 and marks nothing.
TEST_F(PlayerPowerupsTest, SubtractingTakesOneItemAndAnswersWhetherThereWasOne) {
  struct Case {
    int16_t before, after;
    uint32_t result;
  };
  for (Case c : {Case{3, 2, 1}, Case{1, -1, 1}, Case{0, -1, 1}, Case{-1, -1, 0}}) {
    SCOPED_TRACE(c.before);
    calls.clear();
    player(1).set(player_data::items, 7, c.before);
    EXPECT_EQ(call(game::try_and_subtract_player_item, {1, 7}), c.result);
    EXPECT_EQ(player(1).get(player_data::items, 7), c.after);
    if (c.result) {
      ASSERT_EQ(call_names(), std::vector<std::string>{"mark_inventory_display_as_dirty"});
      EXPECT_EQ(calls[0].regs.r[3] & 0xFFFF, 1u);
    } else {
      EXPECT_TRUE(calls.empty());
    }
  }
}

TEST_F(PlayerPowerupsTest, AStrippingLevelTakesAllButItemZeroAndCutsTheEnergy) {
  // Counts of 0, 1 and 2 in turn; item 0 gets 0 and item 4 gets 1. Stripping must turn the zeros
  // of items such as 3 into -1 too.
  for (int t = 0; t < 64; ++t) player(1).set(player_data::items, uint32_t(t), int16_t(t % 3));
  player(1).set(player_data::energy, 100);
  call(game::try_and_strip_player_items, {1});  // the level does not strip
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(player(1).get(player_data::items, 4), 1);
  EXPECT_EQ(player(1).get(player_data::energy), 100);

  // Whether the level strips is read from this 16-bit word of the map's data, not from the player.
  game::store<uint16_t>(map_info + 8, 0x0004 | 0x0001);
  call(game::try_and_strip_player_items, {1});
  EXPECT_EQ(player(1).get(player_data::items, 0), 0);
  for (uint32_t t = 1; t < 64; ++t) EXPECT_EQ(player(1).get(player_data::items, t), -1) << t;
  // The energy is cut down to a quarter of the maximum, rounded down. It is a ceiling rather than
  // a division of what the player has: 100 becomes 37, and the 20 further down stays 20.
  EXPECT_EQ(player(1).get(player_data::energy), kMaximumEnergy / 4);  // 37
  EXPECT_EQ(call_names(), (std::vector<std::string>{"mark_inventory_display_as_dirty", "reset_player_weapon_data"}));
  for (const Call& c : calls) EXPECT_EQ(c.regs.r[3] & 0xFFFF, 1u);
  // Energy already at or below the quarter stays.
  player(1).set(player_data::energy, 20);
  call(game::try_and_strip_player_items, {1});
  EXPECT_EQ(player(1).get(player_data::energy), 20);
}

// Level n answers to bit n - 1, so level 1 is 0x00000001 and level 32 is 0x80000000.
TEST_F(PlayerPowerupsTest, AccessLevelsOneToThirtyTwoAreTheMasksBits) {
  auto has = [&](int level) { return call(game::player_has_access_level, {1, uint32_t(level)}); };
  auto grant = [&](int level) { call(game::set_player_access_level, {1, uint32_t(level)}); };
  auto mask = [&] { return player(1).get(player_data::access_mask); };
  // Level 0 and below always pass, even with no access at all.
  EXPECT_EQ(has(0), 1u);
  EXPECT_EQ(has(-5), 1u);
  EXPECT_EQ(has(1), 0u);
  grant(1);
  EXPECT_EQ(mask(), 0x00000001u);
  grant(32);
  EXPECT_EQ(mask(), 0x80000001u);
  EXPECT_EQ(has(1), 1u);
  EXPECT_EQ(has(32), 1u);
  EXPECT_EQ(has(2), 0u);
  // Levels 33 to 64 and level 0 are never granted; 65 wraps round to bit 0.
  for (int level : {0, 33, 64}) grant(level);
  EXPECT_EQ(mask(), 0x80000001u);
  // With every bit set, a refusal of 33 or 64 can't come from a missing bit. The results match a
  // shift count taken modulo 64 where 32 to 63 give zero: level 33 shifts by 32 and finds no bit,
  // level 65 by 64, which counts as 0. A plain 32-bit C++ shift by 32 or more is undefined, so it
  // can't be relied on for this.
  player(1).set(player_data::access_mask, 0xFFFFFFFFu);
  EXPECT_EQ(has(33), 0u);
  EXPECT_EQ(has(64), 0u);
  player(1).set(player_data::access_mask, 1);
  EXPECT_EQ(has(65), 1u);
  // All the grants went to player 1, so player 0's mask has to be untouched.
  EXPECT_EQ(player(0).get(player_data::access_mask), 0u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
