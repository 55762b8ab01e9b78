// Death, revival and re-creation of players: what kill_player takes over, the items a dead
// player drops, the fresh body of a revived player, the body a new game or level gives, and
// the starting items.
#include "player_life_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::player_data;
using game::store;

namespace {

// Invincibility, invisibility, infravision, extravision and the head's ticks under a liquid.
constexpr uint32_t kTimersClearedAtRevival[] = {88, 86, 90, 92, 72};

struct PlayerDeathTest : PlayerLifeTest {
  void SetUp() override {
    PlayerLifeTest::SetUp();
    make_players(2);
  }
  // Writes straight into the definition table the fixture installed, at index times record size.
  // Leaving out per_pickup stores 0, so an ammunition test has to name its pack size.
  void set_item_kind(int t, int16_t kind, int16_t per_pickup = 0) {
    game::Ref<game::item_definition> d{item_table + uint32_t(t) * game::item_definition::kSize};
    d.set(game::item_definition::kind, kind);
    d.set(game::item_definition::count_per_pickup, per_pickup);
  }
  // random_point_on_circle finds a point on the first try, in polygon 3, unless told how
  // many tries fail first.
  int failing_tries = 0;
  // The answer comes back through memory: the point at the address in r6 and its polygon at the
  // address in r7. A failing try still writes the point but gives polygon -1. The handler reads
  // failing_tries at each call, so a test can change the count without registering again.
  void points_found() {
    log_call(game::random_point_on_circle, [this](GuestContext& c) {
      store<int16_t>(c.r[6], 500);
      store<int16_t>(c.r[6] + 2, 600);
      store<int16_t>(c.r[7], failing_tries > 0 ? int16_t(-1) : int16_t(3));
      if (failing_tries > 0) --failing_tries;
      return 0u;
    });
  }
};

// Kills player 1 first in a solo game, then player 0 in a network game. The body's object is 21,
// its monster 11 and its torso 41, by the fixture's numbering of 20 + i, 10 + i and 40 + i.
TEST_F(PlayerDeathTest, KillingTakesTheBodyOverInOrder) {
  log_calls({game::discharge_charged_weapons, game::reset_player_weapon_data, game::set_object_owner,
             game::monster_died, game::set_player_dead_shape, game::mark_access_display_as_dirty,
             game::CloseOpenScreenItem});
  player(1).set(player_data::stun_ticks, 9);
  player(1).set(player_data::pitch_stun_ticks, 9);
  // One flag that death must clear and one that must outlive it. The check below expects the dead
  // flag beside kPlayerToggled only.
  player(1).set(player_data::flags, game::kPlayerFlaggedDamage | game::kPlayerToggled);
  // The upper half of r3 is filled on purpose: the player index is a 16-bit argument, so
  // 0xFFFF0001 must still mean player 1.
  call(game::kill_player, {0xFFFF0001u, 6});
  std::vector<std::string> expected = {"discharge_charged_weapons", "reset_player_weapon_data", "set_object_owner",
                                       "monster_died", "set_player_dead_shape", "CloseOpenScreenItem"};
  EXPECT_EQ(call_names(), expected);
  // The indexes into calls follow the expected list above: 2 is set_object_owner, 3 is
  // monster_died and 4 is set_player_dead_shape. Moving a call in that list means renumbering
  // these.
  EXPECT_EQ(calls[2].regs.r[3], 21u);
  EXPECT_EQ(calls[2].regs.r[4], 0u);
  EXPECT_EQ(calls[3].regs.r[3], 11u);
  EXPECT_EQ(calls[4].regs.r[3], 1u);
  EXPECT_EQ(calls[4].regs.r[4], 1u);
  EXPECT_EQ(body(1).get(game::monster_data::action), 6);
  EXPECT_EQ(player(1).get(player_data::flags), game::kPlayerIsDead | game::kPlayerToggled);
  EXPECT_EQ(player(1).get(player_data::stun_ticks), 0);
  EXPECT_EQ(player(1).get(player_data::pitch_stun_ticks), 0);
  EXPECT_EQ(player(1).get(player_data::reincarnation_delay), 60);
  // The torso began as 0x8000, so the only change is the added bit 0x20; the object stays in use.
  EXPECT_EQ(game::get_object(41).get(game::map_object::flags), 0x8020);  // the torso hidden

  calls.clear();
  game::game_is_networked.set(1);
  call(game::kill_player, {0, 7});
  EXPECT_EQ(call_names().back(), "mark_access_display_as_dirty");
  EXPECT_EQ(calls.back().regs.r[3], 0u);
}

// The expected six objects are three of type 2, one for each weapon held, and three of type 7,
// since 25 rounds in packs of 10 round up to 3. Type 9 has a pack size of 0 and yields no object,
// and type 12 is kept out by the solo game.
TEST_F(PlayerDeathTest, DeadPlayersDropTheirItemsNearTheBody) {
  points_found();
  log_calls({game::new_item, game::mark_inventory_display_as_dirty});
  set_item_kind(2, game::kItemWeapon);
  set_item_kind(7, game::kItemAmmunition, 10);
  set_item_kind(9, game::kItemAmmunition, 0);
  set_item_kind(12, game::kItemInventory);
  player(0).set(player_data::x, 1000);
  player(0).set(player_data::polygon, 4);
  player(0).set(player_data::items, 2, 3);
  player(0).set(player_data::items, 7, 25);  // packs of 10: 3 objects
  player(0).set(player_data::items, 9, 4);   // packs of 0: none
  player(0).set(player_data::items, 12, 1);  // not in a solo game
  world().set(game::world_state_data::live_item_counts, 12, 5);
  call(game::remove_dead_player_items, {0});

  std::vector<GuestContext> items = calls_of("new_item");
  ASSERT_EQ(items.size(), 6u);
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(load<int16_t>(items[k].r[3]), 500);
    EXPECT_EQ(load<int16_t>(items[k].r[3] + 2), 600);
    EXPECT_EQ(load<int16_t>(items[k].r[3] + 4), 0);
    EXPECT_EQ(load<int16_t>(items[k].r[3] + 6), 3);
    EXPECT_EQ(load<int16_t>(items[k].r[3] + 8), 0);
    EXPECT_EQ(load<uint16_t>(items[k].r[3] + 12), 0u);
    // Types are dropped in ascending order, all objects of one type before the next.
    EXPECT_EQ(items[k].r[4], k < 3 ? 2u : 7u);
  }
  std::vector<GuestContext> circle = calls_of("random_point_on_circle");
  ASSERT_FALSE(circle.empty());
  EXPECT_EQ(circle[0].r[3], player(0).address + 42);
  EXPECT_EQ(circle[0].r[4], 4u);
  EXPECT_EQ(circle[0].r[5], 256u);
  EXPECT_EQ(live_items(12), 4);  // not dropped: the placement minimum may bring it back
  // Each count ends at -1, the empty mark, whether the item was dropped, had no pack size or was
  // held back.
  for (uint32_t t : {2u, 7u, 9u, 12u}) EXPECT_EQ(player(0).get(player_data::items, t), -1) << t;
  EXPECT_EQ(call_names().back(), "mark_inventory_display_as_dirty");
}

TEST_F(PlayerDeathTest, WhatIsNotDroppedGoesBackToThePlacementMinimum) {
  points_found();
  log_calls({game::new_item, game::mark_inventory_display_as_dirty});
  set_item_kind(2, game::kItemWeapon);
  set_item_kind(12, game::kItemInventory);
  // Starting both live counts at 10 tells the two outcomes apart: three withheld weapons bring
  // type 2 down to 7, while the dropped type 12 stays at 10.
  world().set(game::world_state_data::live_item_counts, 2, 10);
  world().set(game::world_state_data::live_item_counts, 12, 10);
  // Option 0x0080 keeps ordinary items, but a network game still drops inventory items.
  world().set(game::world_state_data::game_options, game::kOptionDeadDropNothing);
  game::game_is_networked.set(1);
  player(0).set(player_data::items, 2, 3);
  player(0).set(player_data::items, 12, 1);
  call(game::remove_dead_player_items, {0});
  EXPECT_EQ(live_items(2), 7);
  EXPECT_EQ(live_items(12), 10);
  ASSERT_EQ(calls_of("new_item").size(), 1u);
  EXPECT_EQ(calls_of("new_item")[0].r[4], 12u);

  // No valid polygon in five tries: the item goes back to the minimum too.
  calls.clear();
  world().set(game::world_state_data::game_options, 0);
  player(0).set(player_data::items, 2, 1);
  // Every try fails, so the search must give up after five calls. The live count, left at 7 by the
  // first part, falls to 6 for the one lost item.
  failing_tries = 5;
  call(game::remove_dead_player_items, {0});
  EXPECT_EQ(calls_of("random_point_on_circle").size(), 5u);
  EXPECT_TRUE(calls_of("new_item").empty());
  EXPECT_EQ(live_items(2), 6);
  // Four failures leave the last permitted try to succeed. The calls were not cleared in between,
  // so the single new_item also shows that the run before it added none.
  failing_tries = 4;  // the fifth try finds one
  player(0).set(player_data::items, 2, 1);
  call(game::remove_dead_player_items, {0});
  EXPECT_EQ(calls_of("new_item").size(), 1u);
}

// The loss comes before the drop: type 5 goes from 1 to none and leaves no object, and type 6 goes
// from 3 to 2 and leaves two. The list ends at the first -1, so type 8 behind it loses nothing and
// its one item is dropped.
TEST_F(PlayerDeathTest, ADyingPlayerLosesOneOfEachCarriedItem) {
  points_found();
  log_calls({game::new_item, game::mark_inventory_display_as_dirty});
  game::get_monster_definition(0).set(game::monster_definition::carried_item_types, 0, 5);
  game::get_monster_definition(0).set(game::monster_definition::carried_item_types, 1, 6);
  game::get_monster_definition(0).set(game::monster_definition::carried_item_types, 2, -1);
  game::get_monster_definition(0).set(game::monster_definition::carried_item_types, 3, 8);  // past the end
  player(0).set(player_data::items, 5, 1);
  player(0).set(player_data::items, 6, 3);
  player(0).set(player_data::items, 8, 1);
  call(game::remove_dead_player_items, {0});
  std::vector<uint32_t> types;
  for (const GuestContext& c : calls_of("new_item")) types.push_back(c.r[4]);
  EXPECT_EQ(types, (std::vector<uint32_t>{6, 6, 8}));
  for (uint32_t t : {5u, 6u, 8u}) EXPECT_EQ(player(0).get(player_data::items, t), -1);
}

TEST_F(PlayerDeathTest, RevivalGivesAFreshBodyAtAStartingPoint) {
  // Distinctive values, because revival has to copy them from the definition into the existing
  // monster record, where they are read back at +30 and +48.
  game::get_monster_definition(0).set(game::monster_definition::sound_pitch, 0x12345);
  game::get_monster_definition(0).set(game::monster_definition::mass, 77);
  log_call(game::calculate_player_team, [](GuestContext&) { return 3u; });
  log_call(game::get_random_player_starting_location_and_facing, [](GuestContext& c) {
    store<int16_t>(c.r[6] + 6, 5);
    store<int16_t>(c.r[6] + 8, 128);
    return 0u;
  });
  log_calls({game::remove_parasitic_object, game::remove_map_object, game::turn_object_to_shit,
             game::attach_parasitic_object, game::initialize_player_physics_variables, game::give_player_initial_items,
             game::set_player_shapes, game::try_and_strip_player_items, game::update_interface});
  log_call(game::new_map_object, [](GuestContext&) { return 33u; });
  game::Ref<player_data> p = player(0);
  // The low bits of 0x002B must all be gone afterwards, leaving kPlayerToggled alone.
  p.set(player_data::flags, 0x002B | game::kPlayerToggled);
  p.set(player_data::energy, 0);
  p.set(player_data::weapon_intensity_decay, 9);
  for (uint32_t timer : kTimersClearedAtRevival) store<int16_t>(p.address + timer, 7);
  p.set(player_data::access_mask, 0x11);
  body(0).set(game::monster_data::action, 7);
  call(game::revive_player, {0});

  std::vector<std::string> expected = {"calculate_player_team", "get_random_player_starting_location_and_facing",
                                       "remove_parasitic_object", "turn_object_to_shit", "new_map_object",
                                       "attach_parasitic_object", "initialize_player_physics_variables",
                                       "give_player_initial_items", "set_player_shapes", "try_and_strip_player_items",
                                       "update_interface"};
  EXPECT_EQ(call_names(), expected);
  EXPECT_EQ(calls[1].regs.r[3], 2u);  // every player's view counts
  EXPECT_EQ(calls[1].regs.r[4], 3u);
  EXPECT_EQ(calls[1].regs.r[5], 0u);
  // The torso is detached from old object 20 before that object is turned into remains, and only
  // then is the new object made.
  EXPECT_EQ(calls[2].regs.r[3], 20u);
  EXPECT_EQ(calls[3].regs.r[3], 20u);
  EXPECT_EQ(calls[4].regs.r[3], calls[1].regs.r[6]);  // the chosen location
  EXPECT_EQ(calls[4].regs.r[5], 2u);
  EXPECT_EQ(calls[5].regs.r[3], 33u);
  EXPECT_EQ(calls[5].regs.r[5], 128u);
  EXPECT_EQ(game::s16(calls[10].regs.r[3]), -1);
  EXPECT_EQ(body(0).get(game::monster_data::action), 2);
  // Monster and player record must both name the new object, and the object must name monster 10
  // as its owner. The monster slot itself is reused, unlike in re-creation.
  EXPECT_EQ(body(0).get(game::monster_data::object), 33);
  EXPECT_EQ(load<int32_t>(body(0).address + 30), 0x12345);
  EXPECT_EQ(load<int16_t>(body(0).address + 48), 77);
  EXPECT_EQ(p.get(player_data::object_index), 33);
  EXPECT_EQ(game::get_object(33).get(game::map_object::flags), game::kObjectSolid);
  EXPECT_EQ(game::get_object(33).get(game::map_object::owner_index), 10);
  EXPECT_EQ(p.get(player_data::flags), game::kPlayerToggled);
  EXPECT_EQ(p.get(player_data::energy), kMaximumEnergy);
  EXPECT_EQ(p.get(player_data::armor), 100);
  EXPECT_EQ(p.get(player_data::weapon_intensity_decay), 0);
  for (uint32_t timer : kTimersClearedAtRevival) EXPECT_EQ(load<int16_t>(p.address + timer), 0) << timer;
  EXPECT_EQ(p.get(player_data::reserved_418), -1);
  EXPECT_EQ(p.get(player_data::access_mask), 0x11u);

  // In a network game the old body vanishes; another player's revival redraws nothing here.
  calls.clear();
  game::game_is_networked.set(1);
  call(game::revive_player, {1});
  EXPECT_EQ(calls_of("remove_map_object").size(), 1u);
  EXPECT_TRUE(calls_of("turn_object_to_shit").empty());
  EXPECT_TRUE(calls_of("update_interface").empty());
}

TEST_F(PlayerDeathTest, RevivalWithoutAFreeObjectStops) {
  log_calls({game::calculate_player_team, game::get_random_player_starting_location_and_facing,
             game::remove_parasitic_object, game::turn_object_to_shit});
  log_call(game::new_map_object, [](GuestContext&) { return 0xFFFFFFFFu; });
  EXPECT_EXIT(call(game::revive_player, {1}), ::testing::ExitedWithCode(1), "no free map object for player 1");
}

// Unlike revival, re-creation asks for a new monster, so the player must end up pointing at
// monster 50 and object 70 instead of 11 and 21.
TEST_F(PlayerDeathTest, RecreationGivesANewBodyAndKillsAPlayerWhoWasDead) {
  log_call(game::calculate_player_team, [](GuestContext&) { return 0xFFFFFFFFu; });
  log_call(game::get_random_player_starting_location_and_facing, [](GuestContext& c) {
    store<int16_t>(c.r[6] + 8, 64);
    return 0u;
  });
  log_call(game::new_monster, [](GuestContext&) {
    game::get_monster(50).set(game::monster_data::object, 70);
    return 50u;
  });
  log_calls({game::attach_parasitic_object, game::mark_inventory_display_as_dirty,
             game::initialize_player_physics_variables, game::set_player_shapes, game::try_and_strip_player_items,
             game::kill_player});
  game::Ref<player_data> p = player(1);
  p.set(player_data::flags, 0x00FF);
  p.set(player_data::x, 5);
  p.set(player_data::camera_z, 5);
  // The filling covers offsets 240 to 349 and stops right before the marker stored at 350. This
  // pins both edges of the cleared range: 349 must become 0 and 350 must keep its value.
  std::memset(guest_ptr(p.address + 240), 0x77, 110);
  store<uint32_t>(p.address + 350, 0x12345678);
  call(game::recreate_player, {1, 0xFFFF0004u, 0x100});  // the flag is a byte: 0 here

  std::vector<std::string> expected = {"calculate_player_team", "get_random_player_starting_location_and_facing",
                                       "new_monster", "attach_parasitic_object", "mark_inventory_display_as_dirty",
                                       "initialize_player_physics_variables", "set_player_shapes",
                                       "try_and_strip_player_items", "kill_player"};
  EXPECT_EQ(call_names(), expected);
  EXPECT_EQ(calls[1].regs.r[3], 1u);  // only the players placed before this one
  EXPECT_EQ(game::s16(calls[1].regs.r[4]), -1);
  EXPECT_EQ(calls[1].regs.r[5], 4u);
  EXPECT_EQ(calls[2].regs.r[4], 0u);
  EXPECT_EQ(calls[3].regs.r[3], 70u);
  EXPECT_EQ(calls[3].regs.r[5], 64u);
  EXPECT_EQ(calls[8].regs.r[3], 1u);
  EXPECT_EQ(calls[8].regs.r[4], 7u);
  // kill_player is only logged here, so these are the flags re-creation itself leaves before the
  // killing.
  EXPECT_EQ(p.get(player_data::flags), 0x0003);
  EXPECT_EQ(p.get(player_data::monster_index), 50);
  EXPECT_EQ(p.get(player_data::object_index), 70);
  EXPECT_EQ(p.get(player_data::x), 0);
  EXPECT_EQ(p.get(player_data::camera_z), 0);
  for (uint32_t k = 240; k < 350; ++k) ASSERT_EQ(guest_read8(p.address + k), 0u) << k;
  EXPECT_EQ(load<uint32_t>(p.address + 350), 0x12345678u);  // the tallies stay
  EXPECT_EQ(p.get(player_data::reserved_418), -1);

  // A level change takes the starting points of team 9 by the key; a living player stays.
  calls.clear();
  // With the third argument's byte set, no team is calculated and the location search is the first
  // logged call. As the logged kill_player never marked the player dead again, this call finds a
  // living player.
  call(game::recreate_player, {1, 4, 1});
  EXPECT_EQ(calls[0].name, "get_random_player_starting_location_and_facing");
  EXPECT_EQ(calls[0].regs.r[4], 9u);
  EXPECT_TRUE(calls_of("kill_player").empty());
}

// The list holds 3, 4, 5, then -1, then 9. Type 3 goes from the empty mark -1 to 1, not to 0, and
// type 4 from 2 to 3. Type 9 stands behind the terminator and must not be given.
TEST_F(PlayerDeathTest, InitialItemsAreAddedAndReadied) {
  log_calls({game::process_new_item_for_reloading});
  for (int16_t k : {0, 1, 2}) store<int16_t>(physics + 48 + 2 * k, int16_t(3 + k));
  store<int16_t>(physics + 48 + 6, -1);
  store<int16_t>(physics + 48 + 8, 9);
  player(0).set(player_data::items, 4, 2);
  call(game::give_player_initial_items, {0});
  EXPECT_EQ(player(0).get(player_data::items, 3), 1);
  EXPECT_EQ(player(0).get(player_data::items, 4), 3);
  EXPECT_EQ(player(0).get(player_data::items, 5), 1);
  EXPECT_EQ(player(0).get(player_data::items, 9), -1);
  std::vector<uint32_t> readied;
  for (const GuestContext& c : calls_of("process_new_item_for_reloading")) readied.push_back(c.r[4]);
  EXPECT_EQ(readied, (std::vector<uint32_t>{3, 4, 5}));
}

// A starting item that names no item type (past the definitions, past the player's item
// counts, or negative) is passed over: nothing of the player's record or beside it is
// written, and the entries around it are given as ever.
TEST_F(PlayerDeathTest, StartingItemsNamingNoItemAreSkipped) {
  game::number_of_item_definitions.set(12);
  // 12 is the first index past the definitions and 64 the first past the player's counts. -2 is
  // negative without being the terminator -1, and the last two are the limits of the 16-bit type.
  for (int16_t bad : {int16_t(12), int16_t(64), int16_t(-2), int16_t(32767), int16_t(-32768)}) {
    SCOPED_TRACE(bad);
    // Clears what the previous round gave; otherwise types 3 and 5 would count up to 2 and miss
    // the expected bytes.
    for (int16_t t = 0; t < 64; ++t) player(0).set(player_data::items, uint32_t(t), -1);
    store<int16_t>(physics + 48, 3);
    store<int16_t>(physics + 50, bad);
    store<int16_t>(physics + 52, 5);
    const uint32_t players = game::players.get();
    // Copies all eight player records with 64 bytes on either side, so a stray write is caught in
    // the record too. An unchecked -2 would land at offset 102 of the record and 64 at offset 234,
    // next to the counts at 106 to 233.
    auto around_players = [&] {
      const uint8_t* at = guest_ptr(players - 64);
      return std::vector<uint8_t>(at, at + 8 * player_data::kSize + 128);
    };
    const std::vector<uint8_t> before = around_players();
    calls.clear();
    log_calls({game::process_new_item_for_reloading});
    call(game::give_player_initial_items, {0});
    std::vector<uint8_t> expected = before;
    // Builds the only permitted change by hand: the counts start at offset 106 behind the 64
    // leading bytes, two bytes each with the high byte first. For type 3 that is bytes 176 and
    // 177, which go from -1 to 1.
    for (uint32_t t : {3u, 5u}) expected[64 + 106 + 2 * t] = 0, expected[64 + 107 + 2 * t] = 1;
    EXPECT_EQ(around_players(), expected);
    std::vector<uint32_t> readied;
    for (const GuestContext& c : calls_of("process_new_item_for_reloading")) readied.push_back(c.r[4]);
    EXPECT_EQ(readied, (std::vector<uint32_t>{3, 5}));
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
