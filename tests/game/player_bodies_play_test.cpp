// The players' bodies, both ways: every player's body is a monster of the players' type, and
// every monster of that type in use is a player's body. The program is brought up on the
// synthetic game folder in a child process.
//
// Valid play keeps the rule: a game played through a level change and back (the revisit
// record of the level left brings its monsters back), a player's death and the return to the
// saved game, and a level change of a dead player keep every world rule after every tick and
// right after each change.
//
// A body that no player holds, as only a damaged saved game brings it (a monster of the first
// level made of the players' type), reaches every routine that asks which player a monster of
// that type is: the answer is then the player count, and each treats the monster as a monster.
// No record past the players in the game is written, and the checked build, whose player
// accessor stops on that index, does not stop.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/actors/monsters.h"
#include "game/actors/player_life.h"
#include "game/actors/players.h"
#include "game/actors/projectiles.h"
#include "game/actors/weapon_play.h"
#include "game/files/saved_games.h"
#include "game/kit.h"
#include "game/render/overhead_map.h"
#include "game/shell/input.h"
#include "game/shell/main_menu.h"
#include "game/shell/shell.h"
#include "game/stand_ins.h"
#include "game/world/map.h"
#include "game/world/objects.h"
#include "game/world/physics.h"
#include "game/world/world.h"
#include "game/world/world_invariants.h"
#include "storage/vfs.h"
#include "synthetic_digest.h"
#include "support/child_test.h"
#include "support/in_process_game.h"

namespace VH_TEST_UNIT {

namespace {

namespace fs = std::filesystem;
using game::load;
using game::Ref;
using game::store;
using in_process_game::call;
using in_process_game::records;

constexpr uint32_t kForward = 0x00004000;

void bring_up(const fs::path& scratch) {
  fs::create_directories(scratch / "user");
  fs::copy(VH_SYNTHETIC_GAME, scratch / "game", fs::copy_options::recursive);
  in_process_game::bring_up_to_main_menu(scratch);
}

// What breaks the world's rules now, or "".
std::string rules_broken(const std::string& when) {
  std::string detail;
  if (const char* rule = game::first_broken_world_rule(game::kRuleAfterTick, detail))
    return when + ": \"" + rule + "\": " + detail + "\n";
  return "";
}

// One tick with the local player's action flags `word`, and its frame; "" or what went wrong.
std::string tick(uint32_t word) {
  const uint32_t word_at = records() + 1200;
  store<uint32_t>(word_at, word);
  const int32_t before = game::world().get(game::world_state_data::tick_count);
  call(game::queue_action_flags, {uint32_t(int32_t(game::local_player_index.get())), word_at, 1});
  game::heartbeat_count.set(before + 1);
  call(game::render_screen, {call(game::update_world)});
  if (game::world().get(game::world_state_data::tick_count) != before + 1)
    return "the world stopped at tick " + std::to_string(before) + "\n";
  return rules_broken("after tick " + std::to_string(before + 1));
}
std::string play(int ticks, uint32_t word) {
  for (int t = 0; t < ticks; ++t)
    if (std::string wrong = tick(word); !wrong.empty()) return wrong;
  return "";
}

Ref<game::player_data> player() { return game::get_player(0); }
Ref<game::monster_data> monster(int32_t m) { return game::get_monster(m); }
Ref<game::map_object> object_of(int32_t m) { return game::get_object(monster(m).get(game::monster_data::object)); }

// A damage definition in the caller's records: `base` of damage type `type`, unscaled.
uint32_t damage_of(int16_t type, int16_t base) {
  const uint32_t at = records() + 1300;
  Ref<game::damage_definition> d{at};
  d.set(game::damage_definition::type, type);
  d.set(game::damage_definition::flags, 0);
  d.set(game::damage_definition::base, base);
  d.set(game::damage_definition::random_range, 0);
  d.set(game::damage_definition::scale, 0x10000);
  return at;
}
// The place of a monster's object, as an epicentre.
uint32_t epicentre_at(int32_t m) {
  const uint32_t at = records() + 1340;
  for (uint32_t k = 0; k < 6; k += 2) store<int16_t>(at + k, load<int16_t>(object_of(m).address + k));
  return at;
}

// ---------------------------------------------------------------------------------------
// Valid play.

// An entry point to level `level` in the caller's records.
uint32_t entry_to(int16_t level) {
  const uint32_t at = records() + 1400;
  std::memset(guest_ptr(at), 0, game::entry_point::kSize);
  Ref<game::entry_point>{at}.set(game::entry_point::level_number, level);
  return at;
}

// Plays until the player's death has run its course (its animation over), at most `bound`
// ticks; "" or what went wrong.
std::string die(int bound) {
  call(game::damage_monster, {uint32_t(int32_t(player().get(game::player_data::monster_index))), uint32_t(-1),
                              uint32_t(-1), epicentre_at(player().get(game::player_data::monster_index)),
                              damage_of(0, 30000), 0});
  if (!(player().get(game::player_data::flags) & game::kPlayerIsDead)) return "the player did not die\n";
  for (int t = 0; t < bound; ++t) {
    if (player().get(game::player_data::flags) & game::kPlayerDeathSequenceDone) return "";
    if (std::string wrong = tick(0); !wrong.empty()) return wrong;
  }
  return "the player's death did not end in " + std::to_string(bound) + " ticks\n";
}

std::string valid_play_run(const fs::path& scratch) {
  bring_up(scratch);
  if (!in_process_game::start_new_game(0, records())) return "the new game did not start\n";
  if (std::string wrong = rules_broken("as the game started") + play(60, kForward | game::kActionTrigger); !wrong.empty())
    return wrong;

  // A level change, and back to the level left: its monsters come back from its revisit record.
  for (int16_t level : {1, 0}) {
    if ((call(game::goto_level, {entry_to(level), 0}) & 0xFF) == 0)
      return "the level change to level " + std::to_string(level) + " failed\n";
    if (game::world().get(game::world_state_data::level_number) != level) return "the level did not change\n";
    const std::string when = "after the level change to level " + std::to_string(level);
    if (std::string wrong = rules_broken(when) + play(60, kForward | game::kActionTrigger); !wrong.empty())
      return wrong;
  }

  // Saved; the player dies, and the game goes back to the save.
  const uint32_t spec = records() + 1024;
  HostFSSpec s = read_fsspec(game::physics_file_spec.address);
  s.name = "Bodies";
  write_fsspec(spec, s);
  if ((call(game::save_game_file, {spec}) & 0xFF) == 0) return "the game was not saved\n";
  if (std::string wrong = die(30 * 30); !wrong.empty()) return wrong;
  if (std::string wrong = play(30, game::kActionKey); !wrong.empty()) return wrong;
  if ((call(game::revert_game) & 0xFF) == 0) return "the return to the saved game failed\n";
  if (player().get(game::player_data::flags) & game::kPlayerIsDead) return "the saved game came back with a dead player\n";
  if (std::string wrong = rules_broken("right after the restore") + play(60, kForward); !wrong.empty()) return wrong;

  // A level change of a dead player: his new body dies on arrival.
  if (std::string wrong = die(30 * 30); !wrong.empty()) return wrong;
  if ((call(game::goto_level, {entry_to(1), 0}) & 0xFF) == 0) return "the dead player's level change failed\n";
  if (!(player().get(game::player_data::flags) & game::kPlayerIsDead)) return "the dead player arrived alive\n";
  return rules_broken("after the dead player's level change") + play(60, 0);
}

TEST(PlayerBodiesPlay, ValidPlayKeepsEveryBodyOfThePlayersTypeAPlayers) {
  EXPECT_EQ(child_test::run_in_scratch_child("vexhold-bodies-play", valid_play_run), "");
}

// ---------------------------------------------------------------------------------------
// A body of no player, met by each routine that asks for its player.

// The first level's world with one monster made of the players' type (`body`) beside the
// player, and another monster (`other`) of a type that bites.
struct Stray {
  int32_t body = -1, other = -1;
  std::vector<uint8_t> past_the_players;  // the player records past the players in the game
};

std::vector<uint8_t> records_past_the_players() {
  const uint32_t from = game::players.get() + uint32_t(game::players_in_game()) * game::player_data::kSize;
  const uint32_t to = game::players.get() + uint32_t(game::kMaximumPlayers) * game::player_data::kSize;
  return std::vector<uint8_t>(guest_ptr(from), guest_ptr(from) + (to - from));
}

using RowCheck = std::function<std::string(Stray&)>;
struct Row {
  const char* what;
  RowCheck run;  // after the stray is made: what went wrong, or ""
  bool before_the_stray = false;  // also run before the monster is made a stray (its own type)
};
void PrintTo(const Row& r, std::ostream* out) { *out << r.what; }

// Moves monster m's object to 200 units east of the player, in his polygon.
void beside_the_player(int32_t m) {
  const Ref<game::map_object> p = game::get_object(player().get(game::player_data::object_index));
  const uint32_t at = records() + 1360;
  store<int16_t>(at, int16_t(p.get(game::map_object::x) + 200));
  store<int16_t>(at + 2, p.get(game::map_object::y));
  store<int16_t>(at + 4, p.get(game::map_object::z));
  call(game::translate_map_object,
       {uint32_t(int32_t(monster(m).get(game::monster_data::object))), at, uint32_t(int32_t(p.get(game::map_object::polygon)))});
}

std::string stray_run(const fs::path& scratch, const Row& row) {
  bring_up(scratch);
  if (!in_process_game::start_new_game(0, records())) return "the new game did not start\n";
  if (std::string wrong = play(5, 0); !wrong.empty()) return wrong;
  Stray s;
  for (int32_t m = 0; m < game::kMaximumMonsters; ++m) {
    const Ref<game::monster_data> x = monster(m);
    if (!(x.get(game::monster_data::flags) & game::kMonsterUsed) || x.get(game::monster_data::type) == 0) continue;
    const bool bites = game::get_monster_definition(x.get(game::monster_data::type))
                           .get(game::monster_definition::melee_attack_type) != -1;
    if (bites && s.other == -1)
      s.other = m;
    else if (s.body == -1)
      s.body = m;
  }
  if (s.body == -1 || s.other == -1) return "the level has not two monsters to play with\n";
  beside_the_player(s.body);
  std::string problems;
  if (row.before_the_stray) problems += row.run(s);
  monster(s.body).set(game::monster_data::type, 0);
  s.past_the_players = records_past_the_players();
  problems += row.run(s);
  if (records_past_the_players() != s.past_the_players) problems += "a record past the players in the game changed\n";
  return problems;
}

std::string differs(const char* what, int32_t got, int32_t want) {
  return got == want ? "" : std::string(what) + " is " + std::to_string(got) + ", not " + std::to_string(want) + "\n";
}

// The overhead map drawn for a few ticks: the monsters and the players it draws.
struct Drawn {
  int monsters = 0, players = 0;
};
Drawn draw_the_map(bool open) {
  Drawn drawn;
  game::set_stand_in(game::entry::draw_overhead_thing, [&drawn](GuestContext& c) {
    if (int16_t(c.r[5]) == game::kThingMonster) ++drawn.monsters;
  });
  game::set_stand_in(game::entry::draw_overhead_player, [&drawn](GuestContext&) { ++drawn.players; });
  game::world().set(game::world_state_data::game_options,
                    uint16_t(game::world().get(game::world_state_data::game_options) | game::kOverheadMapShowsMonsters));
  for (int t = 0; t < 3; ++t) (void)tick(t == 0 && open ? game::kActionToggle : 0);
  game::clear_stand_ins();
  return drawn;
}

const Row kRows[] = {
    // Hit: it is hurt, and woken, as a monster.
    {"damage_monster_hits_it",
     [](Stray& s) {
       call(game::damage_monster, {uint32_t(s.body), uint32_t(-1), uint32_t(-1), epicentre_at(s.body), damage_of(0, 5), 0});
       return (monster(s.body).get(game::monster_data::flags) & game::kMonsterActive) ? std::string()
                                                                                   : std::string("it was not woken\n");
     }},
    // Its hits, and its kill, are a monster's: no player's tallies.
    {"damage_monster_by_it",
     [](Stray& s) {
       const int16_t vitality = monster(s.other).get(game::monster_data::vitality);
       call(game::damage_monster, {uint32_t(s.other), uint32_t(s.body), 0, epicentre_at(s.other), damage_of(0, 30000), 0});
       return monster(s.other).get(game::monster_data::vitality) == vitality ? std::string("the other took no harm\n")
                                                                             : std::string();
     }},
    {"get_monster_height_as_its_type",
     [](Stray& s) {
       const Ref<game::monster_definition> d = game::get_monster_definition(0);
       return differs("its height",
                      int16_t(call(game::get_monster_height, {monster(s.body).address, d.address, uint32_t(s.body)})),
                      d.get(game::monster_definition::height));
     }},
    // Where the other monster stands, away from the polygon the records past the players name.
    {"get_polygon_index_supporting_player_its_own",
     [](Stray& s) {
       const Ref<game::map_object> there = object_of(s.other);
       if (there.get(game::map_object::polygon) == 0) return std::string("the other monster stands in polygon 0\n");
       call(game::translate_map_object, {uint32_t(int32_t(monster(s.body).get(game::monster_data::object))),
                                         there.address, uint32_t(int32_t(there.get(game::map_object::polygon)))});
       return differs("the polygon supporting it", int16_t(call(game::get_polygon_index_supporting_player, {uint32_t(s.body)})),
                      object_of(s.body).get(game::map_object::polygon));
     }},
    // Standing on a floor that rises, it rises with it.
    {"adjust_player_for_polygon_height_change_rides_the_floor",
     [](Stray& s) {
       const int16_t polygon = object_of(s.body).get(game::map_object::polygon);
       const int16_t floor = game::get_polygon(polygon).get(game::polygon_data::floor_height);
       object_of(s.body).set(game::map_object::z, floor);
       call(game::adjust_player_for_polygon_height_change,
            {uint32_t(s.body), uint32_t(polygon), uint32_t(floor + 64),
             uint32_t(int32_t(game::get_polygon(polygon).get(game::polygon_data::ceiling_height)))});
       return differs("its height above the floor", object_of(s.body).get(game::map_object::z), floor + 64);
     }},
    // Pushed, its own object moves.
    {"accelerate_player_pushes_its_object",
     [](Stray& s) {
       const int32_t before = object_of(s.body).get(game::map_object::velocity_x);
       call(game::accelerate_player, {uint32_t(s.body), 0, 0, 512});
       return object_of(s.body).get(game::map_object::velocity_x) > before ? std::string()
                                                                             : std::string("its object was not pushed\n");
     }},
    // A biter about to shoot at it while it is frozen closes in instead, as on a frozen monster.
    {"try_monster_attack_on_it_frozen",
     [](Stray& s) {
       const Ref<game::monster_data> o = monster(s.other);
       call(game::activate_monster, {uint32_t(s.other)});
       o.set(game::monster_data::mode, game::kMonsterLocked);
       o.set(game::monster_data::target, int16_t(s.body));
       o.set(game::monster_data::action, game::kActionRangedAttack);
       monster(s.body).set(game::monster_data::action, game::kActionFrozen);
       call(game::try_monster_attack, {uint32_t(s.other)});
       return differs("the biter's action", o.get(game::monster_data::action), game::kActionMoving);
     }},
    // The ball it threw lands in a goal (of team 0, as the records past the players would
    // have it) in a game of evidence: having no team, it drops the ball, as a monster's would.
    {"move_projectile_drops_its_ball",
     [](Stray& s) {
       const Ref<game::map_object> at = object_of(s.body);
       const int16_t polygon = at.get(game::map_object::polygon);
       game::world().set(game::world_state_data::game_type, 1);
       game::get_polygon(polygon).set(game::polygon_data::type, 4);
       game::get_polygon(polygon).set(game::polygon_data::permutation, 0);
       const int16_t ball = load<int16_t>(game::physics_globals.get() + game::kPhysicsBallProjectileType);
       const Ref<game::projectile_definition> d = game::get_projectile_definition(ball);
       d.set(game::projectile_definition::flags, d.get(game::projectile_definition::flags) | game::kProjectileDropsItem);
       int dropped = 0, scored = 0;
       game::set_stand_in(game::entry::get_item_kind, [](GuestContext& c) { c.r[3] = 6; });
       game::set_stand_in(game::entry::new_item, [&dropped](GuestContext& c) { ++dropped, c.r[3] = uint32_t(-1); });
       game::set_stand_in(game::entry::player_recovered_evidence, [&scored](GuestContext&) { ++scored; });
       // Thrown straight down from above it.
       const uint32_t origin = records() + 1380, vector = origin + 8, sp = main_context.r[1];
       for (uint32_t k = 0; k < 6; k += 2) store<int16_t>(origin + k, load<int16_t>(at.address + k));
       store<int16_t>(origin + 4, int16_t(at.get(game::map_object::z) + 256));
       store<int16_t>(vector, 0), store<int16_t>(vector + 2, 0), store<int16_t>(vector + 4, -1024);
       store<int32_t>(sp + 56, 0x10000), store<int16_t>(sp + 66, -1);
       const int32_t shot = int32_t(call(game::new_projectile, {origin, uint32_t(polygon), vector, 0, uint32_t(ball),
                                                                uint32_t(s.body), 0, uint32_t(-1)}));
       if (shot < 0) return std::string("no ball was thrown\n");
       game::get_projectile(shot).set(game::projectile_data::permutation, 0);
       for (int t = 0; t < 60 && (game::get_projectile(shot).get(game::projectile_data::flags) & game::kProjectileUsed); ++t)
         call(game::move_projectile, {uint32_t(shot)});
       game::clear_stand_ins();
       return differs("the balls dropped", dropped, 1) + differs("the balls scored", scored, 0);
     }},
    // On the overhead map it is one of the monsters, as it was of its own type.
    {"overhead_map_shows_it_as_a_monster",
     [](Stray& s) {
       static Drawn first;
       const bool own_type = monster(s.body).get(game::monster_data::type) != 0;
       const Drawn d = draw_the_map(own_type);
       if (own_type) {
         first = d;
         return d.monsters > 0 ? std::string() : std::string("the map showed no monster\n");
       }
       return differs("the monsters shown", d.monsters, first.monsters) +
              differs("the players shown", d.players, first.players);
     },
     true},
};

struct StrayBodyTest : ::testing::TestWithParam<Row> {};

TEST_P(StrayBodyTest, IsTreatedAsAMonster) {
  const Row row = GetParam();
  EXPECT_EQ(child_test::run_in_scratch_child("vexhold-stray-body",
                                             [&](const fs::path& scratch) { return stray_run(scratch, row); }),
            "");
}

INSTANTIATE_TEST_SUITE_P(Callers, StrayBodyTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.what); });

}  // namespace

}  // namespace VH_TEST_UNIT
#endif
