// Monster records: creation and the difficulty's drop rule, the resets of a game and of a
// level, the alternate graphics, heights and dimensions, sounds and collections, the count
// of live aliens and the random relocation.
#include <string>

#include "game/shell/shell.h"
#include "monster_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::map_object;
using game::monster_data;
using game::monster_definition;
using game::store;
using game::world_state_data;

namespace {

// Builds one placement location that the tests pass to new_monster: x and y at 0 and 2, the
// polygon at 6, the facing at 8 and the placement word at 12. The notice of a new object is
// recorded, and the search for a goal polygon answers 7, so a record holding 7 must have got it
// from that search.
struct MonsterRecordTest : MonsterTest {
  void SetUp() override {
    MonsterTest::SetUp();
    added = &record(game::object_was_just_added);
    goal = &record(game::nearest_goal_polygon_index, 7);
    location = new_global(14, 4);
    store<int16_t>(location, 512);
    store<int16_t>(location + 2, 512);
    store<int16_t>(location + 6, 0);
  }
  // Returns the new monster's index, or -1 when none is made. The placement word is written on
  // every call, so one call's bits do not leak into the next; the other fields of the location
  // stay as the test left them.
  int32_t make(int16_t type, uint16_t placement = 0) {
    store<uint16_t>(location + 12, placement);
    return int32_t(call(game::new_monster, {location, uint32_t(int32_t(type))}));
  }
  game::Ref<world_state_data> w() const { return game::world(); }
  Recorded *added = nullptr, *goal = nullptr;
  uint32_t location = 0;
  // One list for several routines, because separate recorders could not show the order of calls
  // across them.
  std::vector<std::pair<HostRoutine, GuestContext>> calls_in_order;
};

// The writer's records and the game's fields agree.
TEST_F(MonsterRecordTest, WrittenRecordsReadBackThroughTheGamesFields) {
  monster_writer::Monster f = monster_writer::flier();
  // The values at the far end of the arrays, index 4 here and index 8 of the morale changes, check
  // the element spacing as well as where each array starts.
  f.carried_items = {7, 8, -1, -1, 9};
  f.death_projectile_type = 13;
  f.morale_changes[8] = -40;
  ASSERT_EQ(monster_writer::write_mnpx({f, f}).size(), 2u * 266);
  // Two equal records are installed and the second is read, so a wrong record length would shift
  // every field checked below.
  install_definitions({f, f});
  game::Ref<monster_definition> d = definition(1);
  EXPECT_EQ(d.get(monster_definition::collection), 15);
  EXPECT_EQ(d.get(monster_definition::flags), 0x00006004u);
  EXPECT_EQ(d.get(monster_definition::sound_pitch), 0x10000);
  EXPECT_EQ(d.get(monster_definition::carried_item_types, 4), 9);
  EXPECT_EQ(d.get(monster_definition::falling_effect), 9);
  EXPECT_EQ(d.get(monster_definition::speed), 64);
  EXPECT_EQ(d.get(monster_definition::stationary_shape), 21);
  EXPECT_EQ(d.get(monster_definition::attack_frequency), 30);
  game::Ref<game::attack_definition> melee = d.at(monster_definition::melee_attack);
  game::Ref<game::attack_definition> ranged = d.at(monster_definition::ranged_attack);
  EXPECT_EQ(melee.get(game::attack_definition::type), 5);
  EXPECT_EQ(melee.get(game::attack_definition::range), 300);
  EXPECT_EQ(melee.get(game::attack_definition::muzzle_height), 150);
  EXPECT_EQ(ranged.get(game::attack_definition::error), 16);
  EXPECT_EQ(ranged.get(game::attack_definition::attack_shape), 24);
  EXPECT_EQ(d.get(monster_definition::ranged_attack_range), 4000);
  EXPECT_EQ(d.get(monster_definition::morale_changes, 8), -40);
  EXPECT_EQ(d.get(monster_definition::special_ability_shape), 30);
  EXPECT_EQ(d.get(monster_definition::mass), 50);
  EXPECT_EQ(d.get(monster_definition::death_projectile_type), 13);
  EXPECT_EQ(load<uint8_t>(d.address + 36), 0) << "big-endian";
}

// At difficulties 0 and 1 the counter goes up first and the alien is dropped when the new value is
// a multiple of 4 or of 8. At difficulty 1 a counter of 7 becomes 8, and 8 & 7 = 0 drops it; 3
// becomes 4, and 4 & 7 = 4 keeps it. The counter stands still where the rule does not apply, and a
// dropped alien sends no notice of a new object.
TEST_F(MonsterRecordTest, TheDifficultyDropsSomeAliens) {
  struct Case {
    int16_t type;
    int16_t difficulty;
    uint16_t options;
    int16_t counter;
    bool made;
    int16_t counter_after;
  } cases[] = {
      {kMeleeAlien, 0, 0x0010, 3, false, 4},     // 4 & 3 = 0: dropped
      {kMeleeAlien, 0, 0x0010, 4, true, 5},
      {kMeleeAlien, 1, 0x0010, 7, false, 8},     // one in eight at difficulty 1
      {kMeleeAlien, 1, 0x0010, 3, true, 4},
      {kMeleeAlien, 2, 0x0010, 7, true, 7},      // no drops from difficulty 2: no count
      {kMeleeAlien, 0, 0x0000, 3, false, 3},     // aliens switched off
      {kRangedMonster, 0, 0x0000, 3, true, 3},   // not an alien
      {kRangedMonster, 0, 0x0010, 3, true, 3},
      {kFlier + 1, 0, 0x0010, 3, true, 3},       // (a spare non-alien type)
  };
  for (const Case& c : cases) {
    w().set(world_state_data::difficulty_level, c.difficulty);
    w().set(world_state_data::game_options, c.options);
    w().set(world_state_data::monster_placement_counter, c.counter);
    added->calls.clear();
    int32_t i = make(c.type);
    std::string label = std::to_string(c.type) + " " + std::to_string(c.difficulty) + " " + std::to_string(c.counter);
    EXPECT_EQ(i != -1, c.made) << label;
    EXPECT_EQ(w().get(world_state_data::monster_placement_counter), c.counter_after) << label;
    EXPECT_EQ(added->calls.size(), c.made ? 1u : 0u) << label;
  }
  // An alien that is never dropped: made whatever the counter, but only with aliens on.
  monster_writer::Monster never = monster_writer::melee_alien();
  // Flag 0x20 takes the type out of the drop rule, but not out of the option that switches aliens
  // off.
  never.flags |= 0x20;
  install_definitions({monster_writer::melee_alien(), never});
  w().set(world_state_data::difficulty_level, 0);
  // An ordinary alien would be dropped here, as 3 + 1 = 4 and 4 & 3 = 0. The options still hold
  // 0x0010 from the last row of the table, so aliens are on until the test clears them.
  w().set(world_state_data::monster_placement_counter, 3);
  EXPECT_NE(make(1), -1);
  EXPECT_EQ(w().get(world_state_data::monster_placement_counter), 3);
  w().set(world_state_data::game_options, 0);
  EXPECT_EQ(make(1), -1);
}

// Creation fills the record, ties it to a new map object and then reports the object. The top four
// bits of the placement word are the activation bias, so 11 << 12 reads back as 11, and that bias
// starts no search for a goal.
TEST_F(MonsterRecordTest, ANewMonsterIsIdleAndInactive) {
  store<int16_t>(location + 8, 96);
  int32_t i = make(kFlier, uint16_t(11 << 12 | 0x0080 | 0x0040 | 0x0004));
  ASSERT_EQ(i, 0);
  game::Ref<monster_data> m = monster_record(i);
  EXPECT_EQ(m.get(monster_data::type), kFlier);
  EXPECT_EQ(m.get(monster_data::activation_bias), 11);
  EXPECT_EQ(m.get(monster_data::flags), 0x8000 | 0x0100 | 0x0020 | 0x0008 | 0x0004);
  EXPECT_EQ(m.get(monster_data::goal_polygon), -1);
  EXPECT_TRUE(goal->calls.empty());
  EXPECT_EQ(m.get(monster_data::vitality), -1);
  EXPECT_EQ(m.get(monster_data::morale_countdown), -1);
  EXPECT_EQ(m.get(monster_data::path), 0);
  EXPECT_EQ(m.get(monster_data::mode), 0);
  EXPECT_EQ(m.get(monster_data::action), 0);
  EXPECT_EQ(m.get(monster_data::target), 0);
  EXPECT_EQ(m.get(monster_data::projectile_lock_count), 0);
  EXPECT_EQ(m.get(monster_data::shot_clear), 0);
  EXPECT_EQ(m.get(monster_data::freeze), 0);
  int32_t o = m.get(monster_data::object);
  // The link runs both ways: the record names its object and the object names the record.
  EXPECT_EQ(object(o).get(map_object::owner_index), i);
  EXPECT_EQ(flags(o) & 0x0007, 2) << "a monster's object";
  EXPECT_EQ(flags(o) & 0x0210, 0x0210) << "solid, and weightless as the flier is";
  EXPECT_EQ(object(o).get(map_object::sound_pitch), 0x10000);
  EXPECT_EQ(object(o).get(map_object::mass), 50);
  EXPECT_EQ(object(o).get(map_object::shape), uint32_t(15 << 10 | 21)) << "standing";
  EXPECT_EQ(object(o).get(map_object::facing), 96);
  // The sound position starts as a copy of the object's own position and polygon.
  EXPECT_EQ(m.get(monster_data::sound_x), object(o).get(map_object::x));
  EXPECT_EQ(m.get(monster_data::sound_y), object(o).get(map_object::y));
  EXPECT_EQ(m.get(monster_data::sound_z), object(o).get(map_object::z));
  EXPECT_EQ(m.get(monster_data::sound_polygon), 0);
  ASSERT_EQ(added->calls.size(), 1u);
  EXPECT_EQ(added->calls[0].r[3], 2u);
  EXPECT_EQ(added->calls[0].r[4], uint32_t(kFlier));

  // With bias 2 the monster heads for the nearest goal polygon; a walker is not weightless.
  int32_t j = make(kRangedMonster, 2 << 12);
  ASSERT_EQ(j, 1);
  ASSERT_EQ(goal->calls.size(), 1u);
  // The search starts from the polygon of the location, which the fixture set to 0.
  EXPECT_EQ(goal->calls[0].r[3], 0u);
  EXPECT_EQ(monster_record(j).get(monster_data::goal_polygon), 7);
  // This monster was placed without low bits and still ends with 0x0004, so that flag does not
  // depend on the placement word.
  EXPECT_EQ(monster_record(j).get(monster_data::flags), 0x8004);
  EXPECT_EQ(flags(monster_record(j).get(monster_data::object)) & 0x0200, 0);
}

// The three refusals come from different steps: the type is checked before anything is written, a
// slot is looked for before an object is asked for, and the slot is claimed after the object
// exists.
TEST_F(MonsterRecordTest, RefusalsMakeNothing) {
  // A type without a definition (there are five).
  std::vector<uint8_t> before = bytes(monster_array, 64);
  // With five definitions the valid types are 0 to 4, so 5 is the first number past the end.
  EXPECT_EQ(make(5), -1);
  EXPECT_EQ(make(300), -1);
  EXPECT_TRUE(added->calls.empty());
  EXPECT_EQ(bytes(monster_array, 64), before);
  // No map object to be had: the slot stays free.
  record(game::new_map_object, uint32_t(-1));
  EXPECT_EQ(make(kRangedMonster), -1);
  // The slot would be lost if it were marked as used before the object was known to exist.
  EXPECT_EQ(monster_record(0).get(monster_data::flags), 0);
  EXPECT_TRUE(added->calls.empty());
  // Every slot taken (players' bodies count).
  for (int i = 0; i < 220; ++i) monster_record(i).set(monster_data::flags, 0x8000);
  Recorded& objects = record(game::new_map_object, 5);
  EXPECT_EQ(make(kRangedMonster), -1);
  // With no slot free the object must not be requested, since it would be left on the map without
  // an owner.
  EXPECT_TRUE(objects.calls.empty());
  // The last of the 220 slots is the one freed, so the search has to run to the very end to find
  // it.
  monster_record(219).set(monster_data::flags, 0);
  EXPECT_EQ(make(kRangedMonster), 219);
}

// A start draws two random numbers, the second of which becomes the placement counter. It then
// moves collections to the next number up where that one exists, first for the monsters and after
// them for the projectiles whose collection lies within the bounds.
TEST_F(MonsterRecordTest, AGameStartResetsTheCursorsAndSwitchesGraphics) {
  std::vector<uint32_t> draws = {1111, 2222};
  size_t next = 0;
  stand_in(game::random, [&](GuestContext& g) { g.r[3] = draws[next++ % 2]; });
  std::vector<int32_t> asked;
  stand_in(game::collection_exists, [&](GuestContext& g) {
    asked.push_back(int16_t(g.r[3]));
    g.r[3] = (int16_t(g.r[3]) == 11 || int16_t(g.r[3]) == 26 || int16_t(g.r[3]) == 21) ? 1 : 0;
  });
  // Collections: 10 (11 exists), 10 with colour table 2, 12, 15 (16 does not exist), 20.
  monster_writer::Monster a = monster_writer::melee_alien(), b = a, c = a, d = a, e = a;
  // The colour table sits above the low ten bits and has to survive the switch: 10 | 2 << 10
  // becomes 11 | 2 << 10.
  b.collection = 10 | 2 << 10;
  c.collection = 12;
  d.collection = 15;
  e.collection = 20;
  install_definitions({a, b, c, d, e});
  // Projectiles: 10 and 20 within the bounds 10..20, 25 (26 exists) outside them.
  store<int16_t>(physics_info + 40, 10);
  store<int16_t>(physics_info + 42, 20);
  // Projectile records are 62 bytes apart and begin with their collection.
  for (auto [k, collection] : {std::pair{0, 10}, {1, 25}, {2, 20 | 1 << 10}})
    store<uint16_t>(projectile_table + 62 * uint32_t(k), uint16_t(collection));
  store<int16_t>(game::number_of_projectile_definitions.address(), 3);
  // The cursors start from other values, so that the reset can be told from memory that was
  // already right.
  w().set(world_state_data::monster_target_cursor, 5);
  w().set(world_state_data::monster_path_cursor, 6);
  w().set(world_state_data::reserved_74, 9);

  call(game::initialize_monsters);
  EXPECT_EQ(w().get(world_state_data::reserved_74), 0);
  EXPECT_EQ(w().get(world_state_data::monster_target_cursor), -1);
  EXPECT_EQ(w().get(world_state_data::monster_path_cursor), -1);
  EXPECT_EQ(w().get(world_state_data::reserved_70), 1111) << "the first draw, read by nothing";
  EXPECT_EQ(w().get(world_state_data::monster_placement_counter), 2222);
  std::vector<uint16_t> monsters, projectiles;
  for (int k = 0; k < 5; ++k) monsters.push_back(definition(k).get(monster_definition::collection));
  for (int k = 0; k < 3; ++k) projectiles.push_back(load<uint16_t>(projectile_table + 62 * uint32_t(k)));
  EXPECT_EQ(monsters, (std::vector<uint16_t>{11, 11 | 2 << 10, 12, 15, 21}));
  EXPECT_EQ(projectiles, (std::vector<uint16_t>{11, 25, 21 | 1 << 10}));
  // The first four questions come from the monsters and the last two from the projectiles.
  // Collection 16 is asked about and refused, which is why the fourth monster keeps 15.
  EXPECT_EQ(asked, (std::vector<int32_t>{11, 11, 16, 21, 11, 21})) << "12 is never asked about; 25 is out of bounds";

  // A machine that uses the first collections changes nothing.
  install_definitions({a});
  // This flag stops the whole switch before the first question, but the random draws still happen,
  // which keeps the sequence of random numbers the same on both kinds of machine.
  game::system_info().set(game::system_information_data::memory_over_6656000, 1);
  asked.clear();
  call(game::initialize_monsters);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(definition(0).get(monster_definition::collection), 10);
  EXPECT_EQ(next, 4u) << "both draws even so";
}

// Each used slot loses its path and is set to mode 0 with target -1, in slot order. The mode
// routine is recorded here instead of run, so the cleared path is the work of the level reset
// itself.
TEST_F(MonsterRecordTest, ALevelStartUnlocksTheMonstersItBroughtBack) {
  for (int i : {2, 5}) {
    monster_record(i).set(monster_data::flags, 0x8000);
    monster_record(i).set(monster_data::path, 4);
  }
  // This slot is free, and its path must stay 4: the reset goes by the used flag 0x8000, not by
  // what else the record holds.
  monster_record(3).set(monster_data::path, 4);
  Recorded& mode = record(game::set_monster_mode);
  call(game::initialize_monsters_for_new_level);
  ASSERT_EQ(mode.calls.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(mode.calls[k].r[3], k == 0 ? 2u : 5u);
    EXPECT_EQ(mode.calls[k].r[4], 0u);
    EXPECT_EQ(mode.calls[k].r[5], 0xFFFFFFFFu);
  }
  EXPECT_EQ(monster_record(2).get(monster_data::path), -1);
  EXPECT_EQ(monster_record(3).get(monster_data::path), 4);
}

// A draw is reduced by the number of polygons and repeated while it names the monster's own
// polygon or one that is not ordinary. The first halfword of a polygon is its type, with 0 for
// ordinary, and the halfword at 48 is the floor height.
TEST_F(MonsterRecordTest, RelocationToAnotherOrdinaryPolygon) {
  // Nine polygons; the monster in 0; 4 is a platform.
  store<int16_t>(polygon(4), 5);
  store<int16_t>(polygon(2) + 48, 64);
  int32_t o = make_monster(1, kMeleeAlien, 0, 100, 100);
  std::vector<uint32_t> draws = {9, 13, 2};  // 9 % 9 = 0 (its own), 13 % 9 = 4 (a platform), then 2
  size_t next = 0;
  stand_in(game::random, [&](GuestContext& g) { g.r[3] = draws[next++]; });
  Recorded& changed = record(game::changed_polygon);
  // This routine takes the address of the record, not the monster's index.
  call(game::RandomizeMonsterLocation, {monster_record(1).address});
  EXPECT_EQ(next, 3u);
  EXPECT_EQ(object(o).get(map_object::polygon), 2);
  // The monster lands in the centre: polygon 2 begins at x = 2 * 1024 = 2048, and half a width
  // more gives 2560.
  EXPECT_EQ(object(o).get(map_object::x), 2560);
  EXPECT_EQ(object(o).get(map_object::y), 512);
  EXPECT_EQ(object(o).get(map_object::z), 64) << "at the floor";
  ASSERT_EQ(changed.calls.size(), 1u);
  EXPECT_EQ(changed.calls[0].r[3], 0u);
  EXPECT_EQ(changed.calls[0].r[4], 2u);
  EXPECT_EQ(changed.calls[0].r[5], 0xFFFFFFFFu);

  // No other ordinary polygon: it stays, without drawing for ever.
  for (int p = 0; p < 9; ++p) store<int16_t>(polygon(p), p == 2 ? 0 : 5);
  next = 0;
  draws = {2, 2, 2};
  call(game::RandomizeMonsterLocation, {monster_record(1).address});
  EXPECT_EQ(next, 0u);
  EXPECT_EQ(object(o).get(map_object::polygon), 2);
  EXPECT_EQ(changed.calls.size(), 1u);
}

TEST_F(MonsterRecordTest, HeightsDimensionsAndImpactEffects) {
  make_monster(4, kRangedMonster, 0, 300, 300);
  make_monster(6, kPlayerType, 0, 400, 400);
  player(2).at(game::player_data::physics).set(game::physics_variables::height, 163840);
  // The look-up answers player 2, so there have to be at least three players.
  game::world().set(game::world_state_data::player_count, 3);
  Recorded& lookup = record(game::monster_index_to_player_index, 2);
  stand_in(game::get_monster_dimensions, {});  // the routine itself, not the fixture's stand-in
  uint32_t out = new_global(4, 4);
  // The radius and the height are written as halfwords through the two addresses passed. An
  // ordinary monster's height comes from its definition; a player's comes from the physics
  // variables, shifted right by 6.
  call(game::get_monster_dimensions, {4, out, out + 2});
  EXPECT_EQ(load<int16_t>(out), 160);
  EXPECT_EQ(load<int16_t>(out + 2), 720);
  EXPECT_TRUE(lookup.calls.empty());
  call(game::get_monster_dimensions, {6, out, out + 2});
  EXPECT_EQ(load<int16_t>(out), 128) << "the players' type's radius";
  EXPECT_EQ(load<int16_t>(out + 2), 2560) << "163840 >> 6";
  ASSERT_EQ(lookup.calls.size(), 1u);
  EXPECT_EQ(lookup.calls[0].r[3], 6u);

  EXPECT_EQ(call(game::get_monster_impact_effect, {4}), 4u);
  EXPECT_EQ(call(game::get_monster_impact_effect, {6}), 3u);
  object(monster_record(6).get(monster_data::object)).set(map_object::transfer_mode, 7);
  EXPECT_EQ(call(game::get_monster_impact_effect, {6}), 0xFFFFFFFFu) << "a teleporting player shows none";
  object(monster_record(4).get(monster_data::object)).set(map_object::transfer_mode, 7);
  // Transfer mode 7 hides the effect for the player's body alone; the ranged monster keeps its 4.
  EXPECT_EQ(call(game::get_monster_impact_effect, {4}), 4u);
}

TEST_F(MonsterRecordTest, SoundsAndCollectionsOfAType) {
  calls_in_order.clear();
  for (HostRoutine r : {game::process_collection_sounds, game::load_projectile_sounds, game::load_sounds,
                        game::mark_collection, game::mark_projectile_collections})
    stand_in(r, [this, r](GuestContext& g) { calls_in_order.push_back({r, g}); });
  // Type -1 has to be turned away before it is used as an index into the definitions.
  call(game::load_monster_sounds, {uint32_t(-1)});
  call(game::mark_monster_collections, {uint32_t(-1), 1});
  EXPECT_TRUE(calls_in_order.empty());

  call(game::load_monster_sounds, {kFlier});
  ASSERT_EQ(calls_in_order.size(), 4u);
  EXPECT_EQ(calls_in_order[0].first, game::process_collection_sounds);
  EXPECT_EQ(calls_in_order[0].second.r[3], 15u);
  EXPECT_EQ(calls_in_order[0].second.r[4], game::load<uint32_t>(toc_address(30788)));
  EXPECT_EQ(calls_in_order[1].second.r[3], 6u) << "the ranged attack's projectile first";
  EXPECT_EQ(calls_in_order[2].second.r[3], 5u);
  EXPECT_EQ(calls_in_order[3].first, game::load_sounds);
  // The monster's own sounds are a run of eight entries inside its definition, passed by address
  // and count.
  EXPECT_EQ(calls_in_order[3].second.r[3], definition(kFlier).address + 56);
  EXPECT_EQ(calls_in_order[3].second.r[4], 8u);

  calls_in_order.clear();
  call(game::mark_monster_collections, {kRangedMonster, 0});
  ASSERT_EQ(calls_in_order.size(), 3u);
  EXPECT_EQ(calls_in_order[0].first, game::mark_collection);
  // Marking passes the collection with its colour table, 12 | 2 << 10 = 2060, where the look-up of
  // a collection's definition gets the bare number.
  EXPECT_EQ(calls_in_order[0].second.r[3], uint32_t(12 | 2 << 10));
  EXPECT_EQ(calls_in_order[0].second.r[4], 0u);
  EXPECT_EQ(calls_in_order[1].second.r[3], 2u);
  // The two attacks are passed on without a test for an absent one, so the routine that marks
  // projectiles receives -1 here.
  EXPECT_EQ(calls_in_order[2].second.r[3], 0xFFFFFFFFu) << "no melee attack: -1 passed on";
  EXPECT_EQ(calls_in_order[2].second.r[4], 0u);
}

// In an ordinary environment the answer is 1 from nine aliens up: eight aliens and five others
// still give 0. With environment bit 0x0004 a single monster of whatever kind is enough, as long
// as it is not a player's body.
TEST_F(MonsterRecordTest, LiveAliens) {
  auto fill = [this](int aliens, int others) {
    // Clearing the flags frees the slots but leaves the old types behind, so the count has to go
    // by the used flag first.
    for (int i = 0; i < 220; ++i) monster_record(i).set(monster_data::flags, 0);
    int i = 0;
    for (int k = 0; k < aliens; ++k, ++i) {
      monster_record(i).set(monster_data::flags, 0x8000);
      monster_record(i).set(monster_data::type, k % 2 ? kMeleeAlien : kFlier);
    }
    for (int k = 0; k < others; ++k, ++i) {
      monster_record(i).set(monster_data::flags, 0x8000);
      monster_record(i).set(monster_data::type, kRangedMonster);
    }
    // Players' bodies and free slots of alien types never count.
    monster_record(i).set(monster_data::flags, 0x8000);
    monster_record(i).set(monster_data::type, kPlayerType);
    // The flags of this slot stay 0, so its alien type must not be counted.
    monster_record(i + 1).set(monster_data::type, kMeleeAlien);
  };
  struct Case {
    int aliens, others;
    uint16_t environment;
    uint32_t result;
  } cases[] = {
      {8, 5, 0, 0}, {9, 0, 0, 1}, {0, 0, 0x0004, 0}, {0, 1, 0x0004, 1}, {1, 0, 0x0004, 1},
  };
  for (const Case& c : cases) {
    fill(c.aliens, c.others);
    store<uint16_t>(map_info + 8, c.environment);
    EXPECT_EQ(call(game::live_aliens_on_map), c.result) << c.aliens << " " << c.others << " " << c.environment;
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
