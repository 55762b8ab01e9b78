// The per-tick player update and teleporting: ticks of update_players with its neighbours
// stood in (the liquid and teleporter steps and drowning damage run for real), the liquid's
// sounds, the two player queries, and TeleportPlayer within the level and out of it.
#include <functional>

#include "player_life_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::player_data;
using game::store;

namespace {

// The bit in a tick's flags word that makes update_action_key receive 1 for a living player and
// lets a dead one ask to be revived.
constexpr uint32_t kActionKey = 0x00400000;

// Fixture that runs update_players against recorded neighbours. A test queues flags words in
// action_flags, one per player and tick, and may set physics to change the player in the middle of
// a tick. Afterwards it reads the order of calls, their arguments and the words that physics and
// weapons were handed.
struct PlayerUpdateTest : PlayerLifeTest {
  // The tick's flags word as the weapons saw it, per call (-1: handed no word).
  std::vector<int64_t> weapon_flags;
  // What the physics does each tick, besides recording the flags it was handed.
  std::function<void(int)> physics;
  // One entry per player updated, in player order, running on over the ticks until a test clears
  // it.
  std::vector<uint32_t> physics_flags;

  void SetUp() override {
    PlayerLifeTest::SetUp();
    log_calls({game::set_fade_effect, game::SetTrailerCamera, game::SetMonsterCamera, game::start_extravision_effect,
               game::set_game_state, game::revive_player, game::update_action_key, game::swipe_nearby_items,
               game::set_player_shapes, game::play_object_sound, game::start_fade, game::mark_health_display_as_dirty,
               game::set_change_level_destination, game::damage_objects_in_radius, game::translate_map_object,
               game::initialize_player_physics_variables, game::accelerate_player, game::get_game_controller});
    // The fourth register holds a pointer to the flags word, so the word is copied during the
    // call, before the hook runs; later steps may change what it points to.
    log_call(game::update_player_physics_variables, [this](GuestContext& c) {
      physics_flags.push_back(load<uint32_t>(c.r[4]));
      if (physics) physics(game::s16(c.r[3]));
      return 0u;
    });
    // The pointer is null when the player has no word. Entries are 64 bits wide so that -1 differs
    // from every 32-bit word, 0xFFFFFFFF included.
    log_call(game::update_player_weapons, [this](GuestContext& c) {
      weapon_flags.push_back(c.r[4] == 0 ? -1 : int64_t(load<uint32_t>(c.r[4])));
      return 0u;
    });
    // Answers 50 plus the kind of sound asked for, so the id that reaches play_object_sound tells
    // which kind it was.
    log_call(game::get_media_sound, [](GuestContext& c) { return 50 + c.r[4]; });
    log_call(game::get_media_damage, [](GuestContext&) { return 0u; });
    // A tint of 9 can't be mistaken for the -1, 0 and 2 that the other steps set in these tests.
    log_call(game::get_media_submerged_fade_effect, [](GuestContext&) { return 9u; });
  }
  void tick(int n = 1) {
    for (int k = 0; k < n; ++k) call(game::update_players);
  }
  // Collects one argument from each call of the named function, in call order, as a signed 16-bit
  // value, so that 0xFFFF reads as -1.
  std::vector<int32_t> args_of(const std::string& name, int reg) {
    std::vector<int32_t> out;
    for (const GuestContext& c : calls_of(name)) out.push_back(game::s16(c.r[reg]));
    return out;
  }
};

// Fixes the order of a whole tick, first for a living player and then for a dead one, for whom
// swipe_nearby_items drops out.
TEST_F(PlayerUpdateTest, OneTickCallsTheNeighboursInOrder) {
  make_players(1);
  action_flags[0] = {kActionKey | 0x5};
  tick();
  std::vector<std::string> expected = {"set_fade_effect",    "update_player_physics_variables",
                                       "swipe_nearby_items", "update_player_weapons",
                                       "update_action_key",  "set_player_shapes"};
  EXPECT_EQ(call_names(), expected);
  EXPECT_EQ(game::s16(calls[0].regs.r[3]), -1);  // no tint
  // Physics and weapons receive the same address, so a change made to the word before or during
  // the physics step is seen by the weapons too.
  EXPECT_EQ(calls[1].regs.r[4], calls[3].regs.r[4]) << "the same frame word";
  EXPECT_EQ(weapon_flags, std::vector<int64_t>{kActionKey | 0x5});
  EXPECT_EQ(calls[4].regs.r[4], 1u);
  EXPECT_EQ(calls[5].regs.r[4], 1u);  // animate

  // A dead player's weapons get no word and the action key is not down for it.
  calls.clear();
  weapon_flags.clear();
  player(0).set(player_data::flags, game::kPlayerIsDead | game::kPlayerToggled);
  action_flags[0] = {kActionKey};
  tick();
  expected = {"set_fade_effect", "update_player_physics_variables", "update_player_weapons", "update_action_key",
              "set_player_shapes"};
  EXPECT_EQ(call_names(), expected);
  EXPECT_EQ(weapon_flags, std::vector<int64_t>{-1});
  EXPECT_EQ(calls[3].regs.r[4], 0u);
  EXPECT_EQ(player(0).get(player_data::flags), game::kPlayerIsDead);  // the toggle cleared
}

// Player 0's physics raises the count from 1 to 2 in the middle of the tick, and player 1 is still
// updated in that tick. A loop that read the count once at the start would stop after player 0.
TEST_F(PlayerUpdateTest, ThePlayerCountIsReadAfterEachPlayer) {
  make_players(2);
  world().set(game::world_state_data::player_count, 1);
  physics = [this](int i) {
    if (i == 0) world().set(game::world_state_data::player_count, 2);
  };
  tick();
  EXPECT_EQ(args_of("set_player_shapes", 3), (std::vector<int32_t>{0, 1}));
  // With no players, player 0 is updated whatever; the checked build stops on that record,
  // past the players in the game.
  world().set(game::world_state_data::player_count, 0);
  physics = nullptr;
  calls.clear();
#ifdef VH_CHECKED_TABLES
  // EXPECT_EXIT runs the tick in a child process, so the exit does not end the test program.
  EXPECT_EXIT(tick(), ::testing::ExitedWithCode(1),
              ::testing::HasSubstr("get_player: index 0 outside its table of 0 in update_players"));
#else
  tick();
  EXPECT_EQ(args_of("set_player_shapes", 3), (std::vector<int32_t>{0}));
#endif
}

// A stun replaces the word with 0 instead of withholding it, so the weapons see 0 and not the -1
// of a dead player. With a timer of 3 the controls are gone for three ticks, including the one
// that brings it to 0, and are back on the fourth.
TEST_F(PlayerUpdateTest, StunsTakeTheControlsForTheirTicks) {
  struct Case {
    uint32_t timer;  // +94 or +96
    int32_t tint;
  } cases[] = {{94, 0}, {96, 2}};
  for (const Case& c : cases) {
    make_players(2);
    calls.clear();
    weapon_flags.clear();
    player(0).set(player_data::flags, 0);
    store<int16_t>(player(0).address + c.timer, 3);
    for (int k = 0; k < 4; ++k) {
      action_flags[0].push_back(kActionKey | 0x10000000);
      action_flags[1].push_back(0x7);
    }
    tick(4);
    std::vector<int64_t> p0;
    // The weapons are called for player 0 and then player 1 in each tick, so the even entries
    // belong to player 0.
    for (size_t k = 0; k < weapon_flags.size(); k += 2) p0.push_back(weapon_flags[k]);
    EXPECT_EQ(p0, (std::vector<int64_t>{0, 0, 0, kActionKey | 0x10000000})) << c.timer;
    EXPECT_EQ(weapon_flags[1], 7) << "the other player keeps control";
    // The tint only for the player whose view is shown.
    EXPECT_EQ(args_of("set_fade_effect", 3), (std::vector<int32_t>{c.tint, c.tint, c.tint, -1}));
    EXPECT_EQ(load<int16_t>(player(0).address + c.timer), 0);
    EXPECT_EQ(player(0).get(player_data::flags), game::kPlayerToggled);  // toggled once, in control
  }
}

// The timers in the table count down just while they are above 0, so 2 becomes 1 and -3 stays.
// Extravision has its own rule: it runs on below 0, and reaching 0 switches the effect off.
TEST_F(PlayerUpdateTest, TimersRunDownAndExtravisionEnds) {
  make_players(1);
  game::Ref<player_data> p = player(0);
  struct Timer {
    uint32_t offset;
    int16_t before, after;
  } timers[] = {{86, 2, 1}, {88, 0, 0}, {90, -3, -3}, {416, 1, 0}, {94, 0, 0}, {96, 0, 0}};
  for (const Timer& t : timers) store<int16_t>(p.address + t.offset, t.before);
  p.set(player_data::extravision_duration, 1);
  // The flagged damage lasts a single tick: it gives the tint once, then both the flag and the
  // stored value are cleared.
  p.set(player_data::flags, game::kPlayerFlaggedDamage);
  p.set(player_data::flagged_damage, 44);
  tick();
  for (const Timer& t : timers) EXPECT_EQ(load<int16_t>(p.address + t.offset), t.after) << t.offset;
  EXPECT_EQ(p.get(player_data::extravision_duration), 0);
  EXPECT_EQ(p.get(player_data::flags), 0);
  EXPECT_EQ(p.get(player_data::flagged_damage), 0);
  ASSERT_EQ(calls_of("start_extravision_effect").size(), 1u);
  // An argument of 0 ends the effect; the powerup that begins it passes 1.
  EXPECT_EQ(calls_of("start_extravision_effect")[0].r[3], 0u);
  // Both stun timers are 0 here, so the tint of 2 can't come from the stun at +96, which sets the
  // same one.
  EXPECT_EQ(args_of("set_fade_effect", 3), std::vector<int32_t>{2}) << "the flagged damage's tint";
  // A negative extravision timer runs on (only 0 stops it).
  p.set(player_data::extravision_duration, -2);
  tick();
  EXPECT_EQ(p.get(player_data::extravision_duration), -3);
}

// In game type 3 the player named by game_player loses bit 0x00010000 before the physics sees the
// word: 0x00010003 becomes 0x00000003. The other player's word passes unchanged.
TEST_F(PlayerUpdateTest, TheBallCarrierMayNotRun) {
  make_players(2);
  world().set(game::world_state_data::game_type, 3);
  world().set(game::world_state_data::game_player, 1);
  action_flags[0] = {0x00010003};
  action_flags[1] = {0x00010003};
  tick();
  EXPECT_EQ(physics_flags, (std::vector<uint32_t>{0x00010003, 0x00000003}));
  world().set(game::world_state_data::game_type, 4);  // another type singles the player out for no running
  action_flags[1] = {0x00010003};
  action_flags[0] = {0};
  tick();
  // The record still holds the first tick's two words, so the last entry is player 1's word from
  // the second tick.
  EXPECT_EQ(physics_flags.back(), 0x00010003u);
}

// The mode is a 16-bit preference read on each tick: 1 calls the trailer camera, 2 the monster
// camera, 0 and 3 neither. Both functions take the address of the player's record, not its index.
TEST_F(PlayerUpdateTest, TheCameraModeAppliesToEveryPlayer) {
  make_players(2);
  for (int16_t mode : {0, 1, 2, 3}) {
    calls.clear();
    store<int16_t>(preferences + 44, mode);
    tick();
    std::vector<uint32_t> trailer, monster;
    for (const GuestContext& c : calls_of("SetTrailerCamera")) trailer.push_back(c.r[3]);
    for (const GuestContext& c : calls_of("SetMonsterCamera")) monster.push_back(c.r[3]);
    std::vector<uint32_t> both = {player(0).address, player(1).address};
    EXPECT_EQ(trailer, mode == 1 ? both : std::vector<uint32_t>{}) << mode;
    EXPECT_EQ(monster, mode == 2 ? both : std::vector<uint32_t>{}) << mode;
  }
}

// With two players the action key revives the dead one, once the delay is over and the body lies
// still. Alone, the key sets game state 12 instead; the delay still holds it back, but a body in
// motion does not.
TEST_F(PlayerUpdateTest, DeadPlayersReviveOrEndTheSoloGame) {
  struct Case {
    int16_t players;
    uint16_t flags;
    uint32_t action;
    int16_t delay, motion;
    const char* expected;  // the call it brings, or "" for none
  } cases[] = {
      {2, 0x0028, kActionKey, 0, 0, "revive_player"},
      {2, 0x0028, kActionKey, 1, 0, "revive_player"},  // the delay runs out earlier in the tick
      {2, 0x0028, kActionKey, 2, 0, ""},
      {2, 0x0028, kActionKey, 0, 1, ""},  // the body still moves
      {2, 0x0028, 0, 0, 0, ""},           // no action key
      {2, 0x0020, kActionKey, 0, 0, ""},  // dying, not dead yet
      {1, 0x0028, kActionKey, 0, 1, "set_game_state"},
      {1, 0x0028, kActionKey, 2, 0, ""},
  };
  for (const Case& c : cases) {
    make_players(c.players);
    calls.clear();
    player(0).set(player_data::flags, c.flags);
    player(0).set(player_data::reincarnation_delay, c.delay);
    player(0).set(player_data::motion_state, c.motion);
    action_flags[0] = {c.action};
    call(game::update_players);
    std::vector<GuestContext> revived = calls_of("revive_player"), state = calls_of("set_game_state");
    EXPECT_EQ(revived.size(), std::string(c.expected) == "revive_player" ? 1u : 0u) << c.players << " " << c.delay;
    EXPECT_EQ(state.size(), std::string(c.expected) == "set_game_state" ? 1u : 0u) << c.players << " " << c.delay;
    if (!revived.empty()) {
      EXPECT_EQ(revived[0].r[3], 0u);
    }
    if (!state.empty()) {
      EXPECT_EQ(state[0].r[3], 12u);
    }
  }
}

// The real physics is stood in, so the hook does its part: it keeps feet and head under the liquid
// and counts head_in_media_ticks up by one. The flags are the same before and now, so no sound of
// entering or surfacing mixes with the drowning sounds.
TEST_F(PlayerUpdateTest, HeadUnderALiquidDrownsFromTheTickAfter150) {
  make_players(1);
  game::get_polygon(0).set(game::polygon_data::media_index, 0);
  physics = [this](int i) {
    player(i).set(player_data::physics_flags, 0x1800);
    player(i).set(player_data::previous_physics_flags, 0x1800);
    player(i).set(player_data::head_in_media_ticks, int16_t(player(i).get(player_data::head_in_media_ticks) + 1));
  };
  std::vector<int> losses;
  for (int t = 1; t <= 165; ++t) {
    int16_t before = player(0).get(player_data::energy);
    tick();
    if (player(0).get(player_data::energy) != before) losses.push_back(t);
  }
  // The first point goes on tick 151 and another every 5 ticks after it. The run stops at 165, one
  // tick before the next would be due at 166, which leaves three losses of 1.
  EXPECT_EQ(losses, (std::vector<int>{151, 156, 161}));
  EXPECT_EQ(player(0).get(player_data::energy), kMaximumEnergy - 3);
  EXPECT_EQ(args_of("play_object_sound", 4), (std::vector<int32_t>{115, 115, 115}));
  // Under the liquid the tint is the liquid's, set after the step's own.
  EXPECT_EQ(args_of("set_fade_effect", 3).back(), 9);
  // A dead player does not drown.
  player(0).set(player_data::flags, game::kPlayerIsDead);
  // The hook raises this to 201, which is 151 + 10 * 5 and so a tick on which the rhythm above
  // would cost a living player a point.
  player(0).set(player_data::head_in_media_ticks, 200);
  tick();
  EXPECT_EQ(player(0).get(player_data::energy), kMaximumEnergy - 3);
}

// Polygon type 18 is the level teleporter, and its permutation is the number of the level to go
// to. State 13 and the destination, with a second argument of 0, are both set within the first
// tick.
TEST_F(PlayerUpdateTest, ALevelTeleporterAsksForTheLevelChangeOnTheFirstTick) {
  make_players(1);
  game::get_polygon(0).set(game::polygon_data::type, 18);
  game::get_polygon(0).set(game::polygon_data::permutation, 5);
  tick();
  EXPECT_EQ(args_of("set_game_state", 3), std::vector<int32_t>{13});
  ASSERT_EQ(calls_of("set_change_level_destination").size(), 1u);
  EXPECT_EQ(calls_of("set_change_level_destination")[0].r[3], 5u);
  EXPECT_EQ(calls_of("set_change_level_destination")[0].r[4], 0u);
  EXPECT_TRUE(calls_of("translate_map_object").empty()) << "the player stays until the shell changes the level";
}

// Calls update_player_media directly with flags from before and now. In these words 0x1000 means
// the feet are in the liquid, 0x0800 the head is under and 0x0400 a step. The sounds are 50 for
// entering, 51 leaving, 52 going under, 53 coming up and 54 wading.
TEST_F(PlayerUpdateTest, LiquidSoundsAndCurrent) {
  make_players(1);
  // Drowning lets damage_player run for real; here it is logged, so that its arguments can be
  // checked.
  log_calls({game::damage_player});
  game::get_polygon(0).set(game::polygon_data::media_index, 2);
  game::get_media(2).set(game::media_data::current_direction, 100);
  game::get_media(2).set(game::media_data::current_magnitude, 33);
  struct Case {
    uint16_t before, now;
    int16_t media;
    std::vector<int32_t> sounds;
  } cases[] = {
      {0x0000, 0x1000, 2, {50}},      // entered
      {0x0000, 0x1800, 2, {52}},      // went under at once: the later rule wins
      {0x1800, 0x1000, 2, {53}},      // came up
      {0x1000, 0x1000, 2, {}},
      {0x1000, 0x0000, 2, {51}},      // left
      {0x1000, 0x0000, -1, {}},       // no liquid here to leave
      {0x1000, 0x1400, 2, {54}},      // wading, stepping
      {0x1800, 0x1C00, 2, {}},        // stepping under: no wading sound
      {0x0000, 0x1400, 2, {50, 54}},
  };
  for (const Case& c : cases) {
    calls.clear();
    game::get_polygon(0).set(game::polygon_data::media_index, c.media);
    player(0).set(player_data::previous_physics_flags, c.before);
    player(0).set(player_data::physics_flags, c.now);
    // Object 20 is the one the sounds are played on. Its velocity_x starts at 99 so that the reset
    // to 0 with the feet in the liquid, and its absence otherwise, can both be seen.
    game::get_object(20).set(game::map_object::velocity_x, 99);
    call(game::update_player_media, {0});
    EXPECT_EQ(args_of("play_object_sound", 4), c.sounds) << std::hex << c.before << " " << c.now;
    for (const GuestContext& s : calls_of("play_object_sound")) EXPECT_EQ(s.r[3], 20u);
    bool feet = c.now & 0x1000;
    EXPECT_EQ(game::get_object(20).get(game::map_object::velocity_x), feet ? 0 : 99);
    ASSERT_EQ(calls_of("accelerate_player").size(), feet ? 1u : 0u);
    if (feet) {
      GuestContext a = calls_of("accelerate_player")[0];
      EXPECT_EQ(a.r[3], 10u);
      EXPECT_EQ(a.r[4], 0u);
      // The current's direction is turned back by 256, half of a 512-unit circle, and kept within
      // it: 100 - 256 is -156, which becomes 356.
      EXPECT_EQ(a.r[5], uint32_t((100 - 256) & 511));
      EXPECT_EQ(a.r[6], 33u);
      // The scale handed to get_media_damage is 0x10000 with the head under and 0x4000, a quarter
      // of that, with just the feet in.
      EXPECT_EQ(calls_of("get_media_damage")[0].r[4], (c.now & 0x0800) ? 0x10000u : 0x4000u);
    }
    EXPECT_EQ(args_of("set_fade_effect", 3), (c.now & 0x0800) ? std::vector<int32_t>{9} : std::vector<int32_t>{});
  }
  // A liquid that hurts hurts the player, unless he is dead.
  uint32_t hurt = damage(7, 3);
  // Replaces the fixture's answer of 0, which stands for a liquid that does no harm.
  log_call(game::get_media_damage, [hurt](GuestContext&) { return hurt; });
  calls.clear();
  player(0).set(player_data::physics_flags, 0x1000);
  call(game::update_player_media, {0});
  ASSERT_EQ(calls_of("damage_player").size(), 1u);
  EXPECT_EQ(calls_of("damage_player")[0].r[3], 10u);
  // The second argument is -1, since no monster deals this damage.
  EXPECT_EQ(game::s16(calls_of("damage_player")[0].r[4]), -1);
  EXPECT_EQ(calls_of("damage_player")[0].r[6], hurt);
  calls.clear();
  player(0).set(player_data::flags, game::kPlayerIsDead);
  call(game::update_player_media, {0});
  EXPECT_TRUE(calls_of("damage_player").empty());
  // For a dead player the damage is not even looked up.
  EXPECT_TRUE(calls_of("get_media_damage").empty());
}

// The first query goes by camera_polygon and stops at the first player found there. Polygon 1
// holds living player 1 and dead player 2, so it answers 0 and not 256. Just the low 16 bits of
// the argument count, which is why 0xFFFF0003 finds player 0 in polygon 3.
TEST_F(PlayerUpdateTest, DeadPlayersKeepRoomInTheirPolygonAndMonstersFindTheirPolygon) {
  make_players(3);
  for (int i = 0; i < 3; ++i) player(i).set(player_data::camera_polygon, int16_t(i == 2 ? 1 : 3 + i));
  player(1).set(player_data::camera_polygon, 1);
  player(2).set(player_data::flags, game::kPlayerIsDead);
  player(0).set(player_data::flags, game::kPlayerIsDead);
  struct Case {
    uint32_t polygon, height;
  } cases[] = {{3, 256}, {1, 0} /* the living player is found first */, {7, 0}, {0xFFFF0003, 256}};
  for (const Case& c : cases) EXPECT_EQ(call(game::dead_player_minimum_polygon_height, {c.polygon}), c.height);
  world().set(game::world_state_data::player_count, 0);
  EXPECT_EQ(call(game::dead_player_minimum_polygon_height, {3}), 0u);

  world().set(game::world_state_data::player_count, 3);
  player(2).set(player_data::polygon, 9);
  // Monster 10 is player 0's, so 12 leads to player 2. The answer is that player's polygon, 9, not
  // its camera_polygon, 1.
  EXPECT_EQ(call(game::get_polygon_index_supporting_player, {12}), 9u);
}

// Fixture for teleporting player 0 out of polygon 1, where it stands 100 right of the centre in x
// and 50 below it in y. Polygon 3's centre lies close to the 16-bit limits, so that adding an
// offset can overflow.
struct TeleportTest : PlayerUpdateTest {
  void SetUp() override {
    PlayerUpdateTest::SetUp();
    make_players(3);
    auto centre = [](int p, int16_t x, int16_t y) {
      game::get_polygon(p).at(game::polygon_data::center).set(game::point2d::x, x);
      game::get_polygon(p).at(game::polygon_data::center).set(game::point2d::y, y);
    };
    centre(1, 1000, 2000);
    centre(2, 4000, 5000);
    centre(3, 32000, -32000);
    game::get_polygon(2).set(game::polygon_data::floor_height, 300);
    game::get_polygon(3).set(game::polygon_data::floor_height, -100);
    player(0).set(player_data::polygon, 1);
    player(0).set(player_data::x, 1100);
    player(0).set(player_data::y, 1950);
  }
  // The destination is sign-extended, so that -1 to -3 arrive as negative numbers. The keep flag
  // travels in the low byte with 0xFF above it: a callee that tested the whole word would read
  // false as true.
  void teleport(int i, int16_t destination, int16_t second, bool keep, bool all, bool level) {
    call(game::TeleportPlayer, {uint32_t(i), uint32_t(int32_t(destination)), uint32_t(int32_t(second)),
                                keep ? 0xFF01u : 0xFF00u, all ? 1u : 0u, level ? 1u : 0u});
  }
};

TEST_F(TeleportTest, WithinTheLevelThePlayerKeepsItsOffsetFromTheCentre) {
  std::vector<int16_t> hit;
  // The location and the damage definition are passed by pointer, so their contents are copied
  // while the call runs. The definition is read as four 16-bit fields and then a 32-bit one at +8.
  log_call(game::damage_objects_in_radius, [&hit](GuestContext& c) {
    for (uint32_t k = 0; k < 3; ++k) hit.push_back(load<int16_t>(c.r[5] + 2 * k));
    for (uint32_t k = 0; k < 4; ++k) hit.push_back(load<int16_t>(c.r[8] + 2 * k));
    hit.push_back(int16_t(load<int32_t>(c.r[8] + 8)));
    return 0u;
  });
  std::vector<int16_t> arrival;
  log_call(game::translate_map_object, [&arrival](GuestContext& c) {
    for (uint32_t k = 0; k < 3; ++k) arrival.push_back(load<int16_t>(c.r[4] + 2 * k));
    return 0u;
  });
  // The flag for all players is set, yet the expected calls hold no get_game_controller: within a
  // level the other players are not considered.
  teleport(0, 2, 0, true, true, false);
  std::vector<std::string> expected = {"damage_objects_in_radius", "translate_map_object",
                                       "initialize_player_physics_variables"};
  EXPECT_EQ(call_names(), expected);
  // The hit comes before the player: location, then the type-8 definition of amount 0.
  EXPECT_EQ(hit, (std::vector<int16_t>{4100, 4950, 300, 8, 0, 0, 0, 0}));
  GuestContext d = calls_of("damage_objects_in_radius")[0];
  EXPECT_EQ(game::s16(d.r[3]), -1);
  EXPECT_EQ(game::s16(d.r[4]), -1);
  EXPECT_EQ(d.r[6], 2u);
  EXPECT_EQ(d.r[7], 1024u);
  // The offset from the old centre is added to the new one: 4000 + (1100 - 1000) is 4100 and 5000
  // + (1950 - 2000) is 4950. The height is polygon 2's floor, 300.
  EXPECT_EQ(arrival, (std::vector<int16_t>{4100, 4950, 300}));
  EXPECT_EQ(calls_of("translate_map_object")[0].r[3], 20u);
  EXPECT_EQ(calls_of("translate_map_object")[0].r[5], 2u);
  EXPECT_EQ(calls_of("initialize_player_physics_variables")[0].r[3], 0u);

  arrival.clear();
  teleport(0, 2, 0, false, false, false);
  EXPECT_EQ(arrival, (std::vector<int16_t>{4000, 5000, 300}));
  arrival.clear();
  // The move itself is stood in, so the player is still recorded in polygon 1 and the offset is
  // now 1000 and -1000. Added to polygon 3's centre that gives 33000 and -33000, which wrap to
  // -32536 and 32536.
  player(0).set(player_data::x, 2000);
  player(0).set(player_data::y, 1000);
  teleport(0, 3, 0, true, false, false);  // the sums are 16-bit
  EXPECT_EQ(arrival, (std::vector<int16_t>{int16_t(32000 + 1000 - 65536), int16_t(-32000 - 1000 + 65536), -100}));
}

// Destinations from 0 up are level numbers and give state 13 with a stored destination. Of the
// negative ones, -2 gives state 4, -1 gives 11 and -3 sets no state. The player is not moved in
// any of these cases.
TEST_F(TeleportTest, ALevelChangeAsksTheShell) {
  struct Case {
    int16_t destination;
    std::vector<int32_t> states;
  } cases[] = {{-2, {4}}, {-1, {11}}, {-3, {}}, {5, {13}}};
  for (const Case& c : cases) {
    calls.clear();
    teleport(0, c.destination, 7, true, false, true);
    EXPECT_EQ(args_of("set_game_state", 3), c.states) << c.destination;
    EXPECT_EQ(calls_of("set_change_level_destination").size(), c.destination >= 0 ? 1u : 0u);
    EXPECT_TRUE(calls_of("translate_map_object").empty());
  }
  // Reads the calls left by the last case, so the case with destination 5 has to stay at the end
  // of the table.
  EXPECT_EQ(calls_of("set_change_level_destination")[0].r[3], 5u);
  EXPECT_EQ(calls_of("set_change_level_destination")[0].r[4], 7u);
}

// Player 1 teleports in a game of three. Just when the controller is player 1 as well and all
// players are asked for do three level changes follow; with controller 0 or 2 there is one.
TEST_F(TeleportTest, TheControllerTakesTheOtherPlayersAlong) {
  struct Case {
    uint32_t controller;
    bool all;
    size_t changes;
  } cases[] = {{1, true, 3}, {0, true, 1}, {2, true, 1}, {1, false, 1}};
  for (const Case& c : cases) {
    calls.clear();
    log_call(game::get_game_controller, [c](GuestContext&) { return c.controller; });
    teleport(1, 4, 0, false, c.all, true);
    EXPECT_EQ(calls_of("set_game_state").size(), c.changes) << c.controller << c.all;
    EXPECT_EQ(calls_of("get_game_controller").size(), c.all ? 1u : 0u) << "asked only for all players";
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
