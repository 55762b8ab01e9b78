// Weapon choice through guest calls: readying a weapon, whether a weapon picked up replaces
// the one in hand, the next best weapon when one runs dry, and the check at level entry.
// The ammunition test and the environment test are stood in by sets the test controls.
#include <set>

#include "held_weapons_fixture.h"

namespace VH_TEST_UNIT {

namespace {

class WeaponChoiceTest : public HeldWeaponsTest {
 protected:
  void SetUp() override {
    HeldWeaponsTest::SetUp();
    std::vector<weapon_writer::Weapon> w(5, weapon_writer::rifle());
    for (int i = 0; i < 5; ++i) w[size_t(i)].item_type = int16_t(10 + i);
    install_weapons(w);
    for (int i = 0; i < 5; ++i) set_items(0, int16_t(10 + i), 1);
    stand_in(game::player_weapon_has_ammo, [this](GuestContext& c) {
      c.r[3] = (int16_t(c.r[3]) == 0 && loaded.count(int16_t(c.r[4]))) ? 1 : 0;
    });
    stand_in(game::item_valid_in_current_environment,
             [this](GuestContext& c) { c.r[3] = forbidden.count(int16_t(c.r[3])) ? 0 : 1; });
    dirty = &record(game::mark_weapon_display_as_dirty);
    picture = &record(game::mark_weapon_picture_display_as_dirty);
    view_player(0);
  }
  std::set<int16_t> loaded{0, 1, 2, 3, 4};
  std::set<int16_t> forbidden;  // item types
  Recorded* dirty = nullptr;
  Recorded* picture = nullptr;
};

TEST_F(WeaponChoiceTest, PowerIndexIsTheTypeInsideTheTableAndTheCountOutside) {
  for (auto [w, rank] : std::vector<std::pair<int16_t, int32_t>>{{-1, -1}, {0, 0}, {4, 4}, {5, 5}, {9, 5}, {-2, 5}}) {
    EXPECT_EQ(int32_t(call(game::find_weapon_power_index, {uint32_t(uint16_t(w))})), rank) << w;
  }
  EXPECT_EQ(call(game::weapon_works_in_current_environment, {0xFFFF}), 1u);
  forbidden = {12};
  EXPECT_EQ(call(game::weapon_works_in_current_environment, {2}), 0u);
  EXPECT_EQ(call(game::weapon_works_in_current_environment, {3}), 1u);
}

TEST_F(WeaponChoiceTest, ReadyingNeedsTheEnvironmentANewChoiceTheItemAndAmmunition) {
  set_desired(0, 1);
  forbidden = {12};
  set_items(0, 13, 0);
  loaded.erase(4);
  for (int16_t w : {1, 2, 3, 4}) {
    EXPECT_EQ(call(game::ready_weapon, {0, uint32_t(w)}), 0u) << w;
    EXPECT_EQ(desired(0), 1);
  }
  EXPECT_TRUE(dirty->calls.empty());
  EXPECT_TRUE(picture->calls.empty());

  EXPECT_EQ(call(game::ready_weapon, {0, 0}), 1u);
  EXPECT_EQ(desired(0), 0);
  ASSERT_EQ(dirty->calls.size(), 2u);
  EXPECT_EQ(int16_t(dirty->calls[0].r[3]), 1);  // the old desired weapon, then the new one
  EXPECT_EQ(int16_t(dirty->calls[1].r[3]), 0);
  EXPECT_EQ(picture->calls.size(), 1u);

  // The ball needs no item of its own; another player's choice redraws nothing.
  set_ball(3);
  loaded = {3};
  EXPECT_EQ(call(game::ready_weapon, {1, 3}), 0u);  // ammunition is asked of player 0 only
  EXPECT_EQ(call(game::ready_weapon, {0, 3}), 1u);
  EXPECT_EQ(desired(0), 3);
  EXPECT_EQ(dirty->calls.size(), 4u);
}

// A weapon of no item (-1, which the physics file holds as none) is forbidden by no
// environment and is never held through an item, whatever lies before the player's counts;
// the ball's weapon is still readied without one.
TEST_F(WeaponChoiceTest, AWeaponOfNoItemWorksEverywhereButIsHeldOnlyAsTheBall) {
  std::vector<weapon_writer::Weapon> w(5, weapon_writer::rifle());
  for (auto& d : w) d.item_type = -1;
  install_weapons(w);
  Recorded& environment = record(game::item_valid_in_current_environment, 1);
  set_items(0, -1, 1);  // the word before the counts
  set_desired(0, 1);
  EXPECT_EQ(call(game::weapon_works_in_current_environment, {2}), 1u);
  EXPECT_TRUE(environment.calls.empty());
  EXPECT_EQ(call(game::ready_weapon, {0, 2}), 0u);
  EXPECT_EQ(desired(0), 1);
  set_ball(3);
  EXPECT_EQ(call(game::ready_weapon, {0, 3}), 1u);
  EXPECT_EQ(desired(0), 3);
}

TEST_F(WeaponChoiceTest, ShouldSwitchToAWeaponPickedUp) {
  struct Case {
    const char* what;
    int16_t current, desired, state;
    uint16_t slot_flags;
    int16_t picked, ball;
    std::set<int16_t> loaded;
    std::set<int16_t> forbidden;
    uint32_t answer;
  };
  const std::vector<Case> cases = {
      {"better, nothing in hand", -1, -1, 0, 0, 2, -1, {2}, {}, 1},
      {"better, idle", 1, 1, 0, 0, 2, -1, {1, 2}, {}, 1},
      {"better while charging", 1, 1, 3, 0, 2, -1, {1, 2}, {}, 0},
      {"better while charged", 1, 1, 4, 0, 2, -1, {1, 2}, {}, 0},
      {"better with the trigger held", 1, 1, 5, 1, 2, -1, {1, 2}, {}, 0},
      {"the ball while charging", 1, 1, 3, 1, 2, 2, {1, 2}, {}, 1},
      {"weaker, the hand still loaded", 3, 1, 0, 0, 2, -1, {2, 3}, {}, 0},
      {"weaker, the hand empty", 3, 1, 0, 0, 2, -1, {2}, {}, 1},
      {"below the desired one, the hand empty", 3, 3, 0, 0, 2, -1, {2}, {}, 0},
      {"the ball below the desired one", 3, 3, 0, 0, 2, 2, {2}, {}, 1},
      {"no ammunition for it", -1, -1, 0, 0, 2, -1, {}, {}, 0},
      {"forbidden here", -1, -1, 0, 0, 2, -1, {2}, {12}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    set_current(0, k.current);
    set_desired(0, k.desired);
    if (k.current >= 0) {
      set_state(0, k.current, k.state, 5);
      guest_write16(slot_of(0, k.current) + 2, k.slot_flags);
    }
    set_ball(k.ball);
    loaded = k.loaded;
    forbidden = k.forbidden;
    EXPECT_EQ(call(game::should_switch_to_weapon, {0, uint32_t(k.picked)}), k.answer);
    EXPECT_EQ(desired(0), k.desired);
  }
}

TEST_F(WeaponChoiceTest, NextBestLooksUpwardFirstThenDownward) {
  // Weapon 3 runs dry: 4 is next.
  set_current(0, 3);
  set_desired(0, 3);
  loaded = {0, 1, 2, 4};
  call(game::select_next_best_weapon, {0});
  EXPECT_EQ(desired(0), 4);
  EXPECT_EQ(current(0), 3);
  // Weapon 4 runs dry: 3 when loaded, else 2, 1, 0 in that order.
  for (auto [have, next] : std::vector<std::pair<std::set<int16_t>, int16_t>>{
           {{0, 1, 2, 3}, 3}, {{0, 1, 2}, 2}, {{0}, 0}, {{}, 4}}) {
    set_current(0, 4);
    set_desired(0, 4);
    loaded = have;
    call(game::select_next_best_weapon, {0});
    EXPECT_EQ(desired(0), next);
  }
  // With nothing in hand the search starts at 0.
  set_current(0, -1);
  set_desired(0, -1);
  loaded = {2, 3};
  call(game::select_next_best_weapon, {0});
  EXPECT_EQ(desired(0), 2);
  // A current weapon outside the table ranks past the count: no search downward.
  set_current(0, 7);
  set_desired(0, -1);
  call(game::select_next_best_weapon, {0});
  EXPECT_EQ(desired(0), -1);
}

TEST_F(WeaponChoiceTest, LevelEntryDropsAForbiddenWeaponAndReadiesTheNextUsable) {
  Recorded& ticks = record(game::calculate_ticks_from_shapes);
  set_items(1, 10, 1);
  set_current(0, 2);
  set_desired(0, 2);
  guest_write16(slot_of(0, 2) + 2, 3);
  set_state(0, 2, 1, 7);
  set_current(1, 0);
  set_desired(1, 0);
  set_current(2, 2);  // beyond the world's two players
  forbidden = {12};
  call(game::check_player_weapons_for_environment_change);
  EXPECT_EQ(current(0), -1);
  EXPECT_EQ(desired(0), 0);  // with nothing in hand the search starts from the bottom
  EXPECT_EQ(guest_read16(slot_of(0, 2) + 2), 3u);  // slot and trigger left as they were
  EXPECT_EQ(guest_read16(trigger_of(0, 2) + 2), 7u);
  EXPECT_EQ(current(1), 0);
  EXPECT_EQ(current(2), 2);
  EXPECT_EQ(ticks.calls.size(), 1u);

  // No other weapon qualifies: the forbidden one stays desired.
  set_current(0, 2);
  set_desired(0, 2);
  loaded = {2};
  call(game::check_player_weapons_for_environment_change);
  EXPECT_EQ(current(0), -1);
  EXPECT_EQ(desired(0), 2);
}

}  // namespace

}  // namespace VH_TEST_UNIT
