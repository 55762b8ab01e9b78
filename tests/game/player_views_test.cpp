// How a player is seen: transfer modes and their flicker, the body's shapes and animation,
// the dead shapes, the players' collections, the viewed player, and the two cameras.
#include "game/world/objects.h"
#include "player_body_fixture.h"
#include "support/back_edge_bound.h"
#include "support/disagreeing_maps.h"
#include "support/map_builder.h"

namespace VH_TEST_UNIT {

using game::map_object;
using game::monster_data;
using game::player_data;

namespace {

struct PlayerViewsTest : PlayerBodyTest {
  // get_player_transfer_mode for player 0: {mode, period}.
  std::pair<int16_t, int16_t> transfer_mode() {
    uint32_t out = new_global(4);
    game::store<uint32_t>(out, 0x55555555u);
    call(game::get_player_transfer_mode, {0, out, out + 2});
    return {game::load<int16_t>(out), game::load<int16_t>(out + 2)};
  }
  void set_timers(int16_t invincibility, int16_t invisibility) {
    player(0).set(player_data::invincibility_duration, invincibility);
    player(0).set(player_data::invisibility_duration, invisibility);
  }
};

TEST_F(PlayerViewsTest, TransferModesByDisplayModeAndPowerupWithTheirFlicker) {
  // The synthetic flicker table blinks the effect off in entries with an odd index
  // (timer / 5).
  struct Case {
    uint16_t flags;
    int16_t counter_b, counter_a, invincibility, invisibility;
    int16_t mode, period;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, -1, 1},
      {0x0002, 1, 5, 0, 0, 14, 3},
      {0x0002, 2, 0, 0, 0, 13, 3},
      {0x0001, 0, 1, 0, 0, 14, 3},
      {0x0001, 0, 2, 0, 0, 13, 3},
      {0x0003, 5, 0, 0, 0, 13, 3},    // flag 0x0002 reads its own counter first
      {0x0002, 0, 0, 100, 2200, 14, 3},  // a display mode hides the powerups
      {0, 0, 0, 300, 0, 7, 1},
      {0, 0, 0, 299, 0, 7, 1},        // entry 59 does not exist: no flicker before 235
      {0, 0, 0, 240, 0, 7, 1},
      {0, 0, 0, 234, 0, 7, 1},        // entry 46 keeps
      {0, 0, 0, 229, 0, -1, 1},       // entry 45 blinks off
      {0, 0, 0, 229, 2200, 3, 1},     // ... showing the invisibility under it
      {0, 0, 0, 229, 500, 2, 1},
      {0, 0, 0, 5, 0, -1, 1},
      {0, 0, 0, 4, 0, 7, 1},
      {0, 0, 0, 0, 2200, 3, 1},
      {0, 0, 0, 0, 2101, 3, 1},
      {0, 0, 0, 0, 2100, 2, 1},
      {0, 0, 0, 0, 100, 2, 1},        // entry 20 keeps
      {0, 0, 0, 0, 99, -1, 1},        // entry 19 blinks off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " invincible " << c.invincibility << " invisible "
                                    << c.invisibility);
    player(0).set(player_data::flags, c.flags);
    player(0).set(player_data::display_counter_b, c.counter_b);
    player(0).set(player_data::display_counter_a, c.counter_a);
    set_timers(c.invincibility, c.invisibility);
    EXPECT_EQ(transfer_mode(), std::make_pair(c.mode, c.period));
  }
}

TEST_F(PlayerViewsTest, OnlyTimersFromZeroToTwoHundredAndThirtyFourReachTheTable) {
  // A table whose every entry blinks the effect off.
  for (uint32_t k = 0; k < 47; ++k) game::store<uint32_t>(game::kPlayerFlickerTable.address + 4 * k, game::kFlickerReplacesMode);
  // -3 / 5 truncates to entry 0; -7 / 5 is -1, above 46 taken unsigned.
  const std::pair<int16_t, int16_t> cases[] = {{-3, -1}, {-7, 7}, {234, -1}, {235, 7}, {0, -1}};
  for (auto [timer, mode] : cases) {
    SCOPED_TRACE(timer);
    set_timers(timer, 0);
    EXPECT_EQ(transfer_mode().first, mode);
  }
}

bool flicker_case_ran = false;
void flicker_case(GuestContext& c) {
  flicker_case_ran = true;
  c.r[3] = 0;
}

TEST_F(PlayerViewsTest, AnUnknownFlickerEntryIsAnIndirectBranch) {
  add_routine(kTestCode, flicker_case, "flicker_case");
  game::store<uint32_t>(game::kPlayerFlickerTable.address + 4 * 2, kTestCode);
  flicker_case_ran = false;
  set_timers(12, 0);  // entry 2
  EXPECT_EQ(transfer_mode(), std::make_pair(int16_t(7), int16_t(1)));
  EXPECT_TRUE(flicker_case_ran);
}

// Player 0 with its body (monster 2), team 5, colour 9, running (motion state 2), holding
// weapon 3 while charging it.
struct PlayerShapesTest : PlayerViewsTest {
  int32_t legs = 0, torso = 0;
  int16_t weapon_type = 3, weapon_mode = 1;
  void SetUp() override {
    PlayerViewsTest::SetUp();
    legs = give_body(0, 2);
    torso = object(legs).get(map_object::parasitic_object);
    player(0).set(player_data::team, 5);
    player(0).set(player_data::color, 9);
    player(0).set(player_data::motion_state, 2);
    log_call(game::get_player_weapon_mode_and_type, "get_player_weapon_mode_and_type", [this](GuestContext& c) {
      game::store<int16_t>(c.r[4], weapon_type);
      game::store<int16_t>(c.r[5], weapon_mode);
      return 0u;
    });
    log_calls({LOGGED(animate_object), LOGGED(set_player_dead_shape), LOGGED(remove_dead_player_items)});
  }
  void shapes(bool animate) { call(game::set_player_shapes, {0, animate ? 1u : 0u}); }
  static uint32_t descriptor(uint32_t color_table, int16_t shape) {
    return (color_table << 20) | (uint32_t(player_tables::kCollection) << 10) | uint32_t(shape);
  }
};

TEST_F(PlayerShapesTest, LegsAndTorsoTakeTheirShapesColoursAndTransferMode) {
  set_timers(0, 2200);  // invisible: mode 3, period 1
  for (int32_t o : {legs, torso}) {
    object(o).set(map_object::transfer_mode, 0);
    object(o).set(map_object::transfer_phase, 7);
    object(o).set(map_object::transfer_period, 9);
    object(o).set(map_object::sequence, 0x1234);
  }
  shapes(false);
  EXPECT_EQ(object(legs).get(map_object::shape), descriptor(5, player_tables::legs_shape(2)));
  EXPECT_EQ(object(torso).get(map_object::shape), descriptor(9, player_tables::torso_shape(1, 3)));
  for (int32_t o : {legs, torso}) {
    EXPECT_EQ(object(o).get(map_object::transfer_mode), 3);
    EXPECT_EQ(object(o).get(map_object::transfer_period), 1);
    EXPECT_EQ(object(o).get(map_object::transfer_phase), 0);
    EXPECT_EQ(object(o).get(map_object::sequence), 0);
  }
  EXPECT_EQ(call_names(), std::vector<std::string>{"get_player_weapon_mode_and_type"});

  // Unchanged shapes and modes keep their animation and phase.
  for (int32_t o : {legs, torso}) {
    object(o).set(map_object::sequence, 0x2005);
    object(o).set(map_object::transfer_phase, 4);
  }
  shapes(false);
  for (int32_t o : {legs, torso}) {
    EXPECT_EQ(object(o).get(map_object::sequence), 0x2005);
    EXPECT_EQ(object(o).get(map_object::transfer_phase), 4);
  }

  // A stunned player is drawn in colour table 8; a weapon mode the table does not have
  // shows the idle torso.
  player(0).set(player_data::stun_ticks, 3);
  weapon_mode = -1;
  shapes(false);
  EXPECT_EQ(object(legs).get(map_object::shape), descriptor(8, player_tables::legs_shape(2)));
  EXPECT_EQ(object(torso).get(map_object::shape), descriptor(8, player_tables::torso_shape(0, 3)));
  EXPECT_EQ(object(legs).get(map_object::sequence), 0);
  weapon_mode = 2;
  player(0).set(player_data::stun_ticks, 0);
  shapes(false);
  EXPECT_EQ(object(torso).get(map_object::shape), descriptor(9, player_tables::torso_shape(2, 3)));
}

TEST_F(PlayerShapesTest, TheBodyAnimatesUnlessAirborneOrItsDeathIsOver) {
  struct Case {
    int16_t motion_state;
    uint16_t flags;
    bool animates;
  };
  for (Case c : {Case{2, 0, true}, Case{4, 0, false}, Case{4, 0x0001, true}, Case{4, 0x0002, true},
                 Case{2, 0x0008, false}}) {
    SCOPED_TRACE(testing::Message() << c.motion_state << " " << c.flags);
    calls.clear();
    player(0).set(player_data::motion_state, c.motion_state);
    player(0).set(player_data::flags, c.flags);
    shapes(true);
    std::vector<std::string> expected{"get_player_weapon_mode_and_type"};
    if (c.animates) expected.push_back("animate_object");
    ASSERT_EQ(call_names(), expected);
    if (c.animates) {
      EXPECT_EQ(calls[1].regs.r[3] & 0xFFFF, uint32_t(legs));
    }
  }
  calls.clear();
  player(0).set(player_data::flags, 0);
  shapes(false);
  EXPECT_EQ(call_names(), std::vector<std::string>{"get_player_weapon_mode_and_type"});
}

TEST_F(PlayerShapesTest, ADyingPlayerWhoseAnimationEndsGetsItsDeadShapeAndDropsItsItemsOnce) {
  object(legs).set(map_object::shape, 0x777);
  object(legs).set(map_object::transfer_mode, 5);
  player(0).set(player_data::flags, game::kPlayerIsDead);
  shapes(true);  // the animation has not ended
  EXPECT_EQ(call_names(), std::vector<std::string>{"animate_object"});
  EXPECT_EQ(object(legs).get(map_object::shape), 0x777u);  // a dead body's shapes are not set here
  EXPECT_EQ(object(legs).get(map_object::transfer_mode), 5);

  // The animation passes its last frame in this tick's animate_object.
  calls.clear();
  log_call(game::animate_object, "animate_object", [this](GuestContext&) {
    object(legs).set(map_object::flags, uint16_t(object(legs).get(map_object::flags) | game::kObjectLastFrame));
    return 0u;
  });
  shapes(true);
  EXPECT_EQ(call_names(), (std::vector<std::string>{"animate_object", "set_player_dead_shape", "remove_dead_player_items"}));
  EXPECT_EQ(calls[1].regs.r[3] & 0xFFFF, 0u);
  EXPECT_EQ(calls[1].regs.r[4] & 0xFF, 0u);  // the still dead shape
  EXPECT_EQ(calls[2].regs.r[3] & 0xFFFF, 0u);
  EXPECT_EQ(player(0).get(player_data::flags), game::kPlayerIsDead | game::kPlayerDeathSequenceDone);
  // Done once: the body no longer animates and nothing more is dropped.
  calls.clear();
  shapes(true);
  EXPECT_TRUE(calls.empty());

  // A player in display mode 0x0002 is never marked so.
  calls.clear();
  player(0).set(player_data::flags, game::kPlayerIsDead | game::kPlayerDisplayModeB);
  shapes(true);
  EXPECT_EQ(call_names(), std::vector<std::string>{"animate_object"});
  EXPECT_EQ(player(0).get(player_data::flags), game::kPlayerIsDead | game::kPlayerDisplayModeB);
}

TEST_F(PlayerViewsTest, DeadShapesByDyingAction) {
  const int32_t legs = give_body(0, 2);
  player(0).set(player_data::team, 5);
  auto descriptor = [](uint32_t color_table, int16_t shape) {
    return (color_table << 20) | (uint32_t(player_tables::kCollection) << 10) | uint32_t(shape);
  };
  log_calls({LOGGED(set_object_shape_and_transfer_mode), LOGGED(randomize_object_sequence)});
  for (uint32_t k = 0; k < 6; ++k) game::store<uint32_t>(physics_info + 4 * k, 0x00A00000u + k);
  struct Case {
    int16_t action;
    bool dying;
    uint32_t descriptor;
  };
  const Case cases[] = {
      {6, true, descriptor(5, player_tables::kHardDyingShape)},
      {6, false, descriptor(5, player_tables::kHardDeadShape)},
      {7, true, descriptor(5, player_tables::kDyingShape)},
      {7, false, descriptor(5, player_tables::kDeadShape)},
      {2, false, descriptor(5, player_tables::kDeadShape)},
      {8, true, 0x00A00000u},
      {8, false, 0x00A00001u},
      {11, true, 0x00A00002u},
      {11, false, 0x00A00003u},
      {9, true, 0x00A00004u},
      {9, false, 0x00A00005u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.action << (c.dying ? " dying" : " dead"));
    calls.clear();
    monster(2).set(monster_data::action, c.action);
    call(game::set_player_dead_shape, {0, c.dying ? 1u : 0u});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, c.dying ? "set_object_shape_and_transfer_mode" : "randomize_object_sequence");
    EXPECT_EQ(calls[0].regs.r[3] & 0xFFFF, uint32_t(legs));
    EXPECT_EQ(calls[0].regs.r[4], c.descriptor);
    if (c.dying) {
      EXPECT_EQ(calls[0].regs.r[5] & 0xFFFF, 0xFFFFu);
    }
  }
}

TEST_F(PlayerViewsTest, ThePlayersCollectionsAreStrippedInAGameForOne) {
  log_calls({LOGGED(mark_collection), LOGGED(strip_collection), LOGGED(mark_weapon_collections),
             LOGGED(mark_item_collections), LOGGED(mark_interface_collections)});
  struct Case {
    int16_t players;
    uint32_t load;
    bool strips;
  };
  for (Case c : {Case{1, 1, true}, Case{2, 1, false}, Case{1, 0, false}}) {
    SCOPED_TRACE(testing::Message() << c.players << " " << c.load);
    calls.clear();
    world().set(game::world_state_data::player_count, c.players);
    call(game::mark_player_collections, {c.load});
    std::vector<std::string> expected{"mark_collection"};
    if (c.strips) expected.push_back("strip_collection");
    for (const char* n : {"mark_weapon_collections", "mark_item_collections", "mark_interface_collections"})
      expected.push_back(n);
    ASSERT_EQ(call_names(), expected);
    EXPECT_EQ(calls[0].regs.r[3] & 0xFFFF, uint32_t(player_tables::kCollection));
    if (c.strips) {
      EXPECT_EQ(calls[1].regs.r[3] & 0xFFFF, uint32_t(player_tables::kCollection));
    }
    for (const Call& k : calls) {
      if (k.name != "strip_collection") {
      EXPECT_EQ(k.regs.r[k.name == "mark_collection" ? 4 : 3] & 0xFF, c.load) << k.name;
    }
    }
  }
}

TEST_F(PlayerViewsTest, TheViewWalksToTheNextPlayerOfTheLocalTeamUnlessAnyTeamMayBeWatched) {
  log_calls({LOGGED(update_interface)});
  world().set(game::world_state_data::player_count, 4);
  const int16_t teams[4] = {0, 1, 0, 1};
  for (int i = 0; i < 4; ++i) player(i).set(player_data::team, teams[i]);
  auto walk = [&] {
    call(game::walk_player_list);
    return game::current_player_index.get();
  };
  EXPECT_EQ(walk(), 2);
  ASSERT_EQ(call_names(), std::vector<std::string>{"update_interface"});
  EXPECT_EQ(calls[0].regs.r[3] & 0xFFFF, 0xFFFFu);
  EXPECT_EQ(game::current_player.get(), player(2).address);
  EXPECT_EQ(walk(), 0);
  set_current(1);  // watching another team's player: back to the local team
  EXPECT_EQ(walk(), 2);
  world().set(game::world_state_data::game_options, game::kGameOptionWatchAnyTeam);
  EXPECT_EQ(walk(), 3);
  EXPECT_EQ(walk(), 0);
  EXPECT_EQ(walk(), 1);
  // Alone, the view stays and nothing is redrawn.
  calls.clear();
  world().set(game::world_state_data::player_count, 1);
  set_current(0);
  EXPECT_EQ(walk(), 0);
  EXPECT_TRUE(calls.empty());
}

TEST_F(PlayerViewsTest, ARoundOfThePlayersThatMeetsNoneOfTheLocalTeamLeavesTheView) {
  // A local player past the count, as a damaged saved game may give it: no player of the
  // count is of its team.
  log_calls({LOGGED(update_interface)});
  world().set(game::world_state_data::player_count, 2);
  player(0).set(player_data::team, 1);
  player(1).set(player_data::team, 1);
  // Record 5 lies past the players in the game: reached through the capacity's form.
  const game::Ref<player_data> past = game::player_record_of_capacity(5);
  past.set(player_data::team, 0);
  game::local_player_index.set(5);
  game::local_player.set(past.address);
  set_current(1);
  BackEdgeBound bound;
  ASSERT_TRUE(bound.ends([&] { call(game::walk_player_list); })) << "the walk went on";
  EXPECT_EQ(game::current_player_index.get(), 1);
  EXPECT_TRUE(calls.empty());
}

TEST_F(PlayerViewsTest, TheMonsterCameraLooksFromTheFirstMonsterHuntingThePlayer) {
  player(0).set(player_data::monster_index, 2);
  player(0).set(player_data::x, 100);
  player(0).set(player_data::y, 200);
  player(0).set(player_data::z, 20);
  player(0).set(player_data::camera_x, 100);
  player(0).set(player_data::camera_y, 200);
  player(0).set(player_data::camera_z, 470);
  player(0).set(player_data::camera_polygon, 1);
  player(0).set(player_data::camera_facing_copy, 99);
  player(0).set(player_data::camera_elevation_copy, 33);
  auto hunter = [&](int m, uint16_t flags, int16_t type, int16_t mode, int16_t target) {
    monster(m).set(monster_data::flags, flags);
    monster(m).set(monster_data::type, type);
    monster(m).set(monster_data::mode, mode);
    monster(m).set(monster_data::target, target);
    int32_t o = make(2);
    monster(m).set(monster_data::object, int16_t(o));
    return o;
  };
  hunter(1, game::kMonsterUsed, 3, 1, 7);  // hunting someone else
  hunter(3, game::kMonsterUsed, 0, 1, 2);  // another player's body
  hunter(4, 0, 3, 1, 2);                   // a free slot
  hunter(5, game::kMonsterUsed, 3, 0, 2);  // not in a hunting mode
  const std::vector<uint8_t> before = bytes(player(0).address, player_data::kSize);
  call(game::SetMonsterCamera, {player(0).address});
  EXPECT_EQ(bytes(player(0).address, player_data::kSize), before);

  int32_t o = hunter(6, game::kMonsterUsed, 3, 2, 2);
  hunter(8, game::kMonsterUsed, 3, 1, 2);  // a later hunter is not taken
  object(o).set(map_object::x, 1100);
  object(o).set(map_object::y, 200);
  object(o).set(map_object::z, 30);
  object(o).set(map_object::polygon, 4);
  call(game::SetMonsterCamera, {player(0).address});
  EXPECT_EQ(player(0).get(player_data::camera_x), 1100);
  EXPECT_EQ(player(0).get(player_data::camera_y), 200);
  EXPECT_EQ(player(0).get(player_data::camera_z), 30 + 450);
  EXPECT_EQ(player(0).get(player_data::camera_polygon), 4);
  EXPECT_EQ(player(0).get(player_data::camera_elevation_copy), 0);
  EXPECT_EQ(player(0).get(player_data::camera_facing_copy), 256);  // west, towards the player
}

// Three rooms along x, 1024 deep: the west room (0..1024), a door (1024..1280) with the
// given floor and ceiling, and the east room (1280..4096) where the player stands looking
// east (facing 0), its eye at (3000, 512, 400).
struct TrailerCameraTest : PlayerViewsTest {
  void load_rooms(int16_t door_floor, int16_t door_ceiling) {
    auto rect = [](int16_t x0, int16_t x1, int16_t floor, int16_t ceiling) {
      map_builder::PolygonDef s;
      s.vertices = {{x0, 0}, {x1, 0}, {x1, 1024}, {x0, 1024}};
      s.floor = floor;
      s.ceiling = ceiling;
      return s;
    };
    load_map(map_builder::build({rect(0, 1024, 0, 1024), rect(1024, 1280, door_floor, door_ceiling),
                                 rect(1280, 4096, 0, 1024)}));
  }
  struct Camera {
    int16_t x, y, z, polygon;
    bool operator==(const Camera&) const = default;
  };
  Camera trail(int16_t x, int16_t z, int16_t polygon = 2) {
    player(0).set(player_data::facing, 0);
    player(0).set(player_data::camera_x, x);
    player(0).set(player_data::camera_y, 512);
    player(0).set(player_data::camera_z, z);
    player(0).set(player_data::camera_polygon, polygon);
    player(0).set(player_data::camera_facing_copy, 77);
    call(game::SetTrailerCamera, {player(0).address});
    EXPECT_EQ(player(0).get(player_data::camera_elevation_copy), 500);
    EXPECT_EQ(player(0).get(player_data::camera_facing_copy), 77);
    return {player(0).get(player_data::camera_x), player(0).get(player_data::camera_y),
            player(0).get(player_data::camera_z), player(0).get(player_data::camera_polygon)};
  }
};
void PrintTo(const TrailerCameraTest::Camera& c, std::ostream* os) {
  *os << "(" << c.x << ", " << c.y << ", " << c.z << ") in " << c.polygon;
}

TEST_F(TrailerCameraTest, InOpenSpaceTheCameraIsBehindAboveAndLookingDown) {
  load_rooms(0, 1024);
  EXPECT_EQ(trail(3500, 400), (Camera{1452, 512, 808, 2}));
  // Under the ceiling by 102 at most.
  EXPECT_EQ(trail(3500, 700), (Camera{1452, 512, 922, 2}));
  // Through the open door into the west room.
  EXPECT_EQ(trail(3000, 400), (Camera{952, 512, 808, 0}));
}

TEST_F(TrailerCameraTest, AWallStopsTheCameraAtTheCrossingPoint) {
  load_rooms(0, 1024);
  EXPECT_EQ(trail(1000, 400, 0), (Camera{0, 512, 808, 0}));
}

TEST_F(TrailerCameraTest, ALowOpeningPullsTheCameraUnderItsCeiling) {
  load_rooms(0, 600);
  EXPECT_EQ(trail(3000, 400), (Camera{952, 512, 498, 0}));
}

TEST_F(TrailerCameraTest, TheWalkBackEndsOnALevelWhoseLinesDisagree) {
  BackEdgeBound bound;
  for (const disagreeing_maps::Damaged& d : disagreeing_maps::of_grid()) {
    SCOPED_TRACE(d.what);
    load_map(d.map);
    // Looking back along the way: the camera goes out along it.
    player(0).set(player_data::facing, int16_t((d.facing + 256) & 511));
    player(0).set(player_data::camera_x, d.x);
    player(0).set(player_data::camera_y, d.y);
    player(0).set(player_data::camera_z, 400);
    player(0).set(player_data::camera_polygon, d.polygon);
    if (!bound.ends([&] { call(game::SetTrailerCamera, {player(0).address}); })) {
      ADD_FAILURE() << "the walk went on";
      continue;
    }
    EXPECT_GE(player(0).get(player_data::camera_polygon), 0);
    EXPECT_LT(player(0).get(player_data::camera_polygon), 9);
  }
}

TEST_F(TrailerCameraTest, APassableLineWithNothingBeyondStopsTheCameraAsAWallDoes) {
  // Every line passable, as a damaged map may give them: the west room's west wall has no
  // polygon beyond it. The record before polygon 0 would let the camera through it.
  load_rooms(0, 1024);
  for (int i = 0; i < game::world().get(game::world_state_data::line_count); ++i)
    game::get_line(i).set(game::line_data::flags, uint16_t(game::get_line(i).get(game::line_data::flags) & ~game::kLineSolid));
  const game::Ref<game::polygon_data> guard{guard_before_polygons()};
  guard.set(game::polygon_data::floor_height, -16384);
  guard.set(game::polygon_data::ceiling_height, 16384);
  EXPECT_EQ(trail(1000, 400, 0), (Camera{0, 512, 808, 0}));
}

TEST_F(TrailerCameraTest, AnOpeningOfHeadroomOrLessStopsTheCameraAtItsLine) {
  // A closed door and an opening of 102 stop the walk on the door's line in the east room;
  // 103 units are room enough to pass.
  struct Case {
    int16_t floor, ceiling;
    Camera camera;
  };
  for (Case c : {Case{0, 0, {1280, 512, 808, 2}}, Case{0, 102, {1280, 512, 808, 2}}, Case{300, 300, {1280, 512, 808, 2}},
                 Case{0, 103, {952, 512, 1, 0}}}) {
    SCOPED_TRACE(testing::Message() << c.floor << ".." << c.ceiling);
    load_rooms(c.floor, c.ceiling);
    EXPECT_EQ(trail(3000, 400), c.camera);
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
