// Platform states: activation and deactivation with their side effects, neighbours and the
// parent rule, the guarded entries, touching with the action key, entering, and the
// monsters' judgement of platforms.
#include <string>

#include "platforms_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::platform_data;
using game::store;
namespace mb = map_builder;

namespace {

// n 1024-unit squares in a row, all platform polygons except the first and the last.
std::vector<mb::PolygonDef> strip(int n) {
  std::vector<mb::PolygonDef> defs;
  for (int i = 0; i < n; ++i) {
    mb::PolygonDef s;
    int16_t x0 = int16_t(1024 * i);
    s.vertices = {{x0, 0}, {int16_t(x0 + 1024), 0}, {int16_t(x0 + 1024), 1024}, {x0, 1024}};
    s.type = (i == 0 || i == n - 1) ? 0 : 5;
    // Each polygon gets two lights of its own: polygon 1 has floor light 2 and ceiling light 3,
    // which lets a test tell whose lights a call changes.
    s.floor_light = int16_t(2 * i);
    s.ceiling_light = int16_t(2 * i + 1);
    defs.push_back(s);
  }
  return defs;
}

// Drives floor platforms in a strip and replaces the routine that corrects switches with a
// recorder. A test that changes the same platform twice must call new_tick or tick in between, or
// bit 0x0080 refuses the second change.
struct StatesTest : PlatformTest {
  void SetUp() override {
    PlatformTest::SetUp();
    switches = &record(game::assume_correct_switch_position);
  }
  // A floor platform in polygon `polygon` of a strip.
  int32_t floor_platform(int16_t polygon, uint32_t flags, int16_t delay = 0, int16_t tag = 0) {
    pw::MapPlatform d;
    d.static_flags = 0x40 | flags;
    d.delay = delay;
    d.speed = 16;
    d.top_level = 512;
    d.tag = tag;
    return make_platform(d, polygon);
  }
  // Every platform may change again, as at the start of a tick.
  void new_tick() {
    for (int i = 0; i < game::world().get(game::world_state_data::platform_count); ++i)
      platform(i).set(platform_data::dynamic_flags, uint16_t(dynamic(i) & ~0x0080));
  }
  bool active(int32_t i) const { return dynamic(i) & 1; }
  Recorded* switches = nullptr;
};

TEST_F(StatesTest, ActivationAndDeactivationDoTheirSideEffectsInOrder) {
  level(strip(3));
  int32_t x = floor_platform(1, 0x800 | 0x1000 | 0x80000 | 0x100000 | 0x10 | 0x200000 | 0x40000, 25);
  std::vector<std::string> log;
  auto logged = [&](HostRoutine r, const char* name) {
    // The routines are replaced by loggers that share one list, since separate recorders would not
    // show the order between different routines.
    stand_in(r, [&log, name](GuestContext& c) {
      log.push_back(std::string(name) + " " + std::to_string(int32_t(c.r[3])) + " " + std::to_string(int32_t(c.r[4])) +
                    (std::string(name) == "assume" ? " " + std::to_string(c.r[5]) : ""));
      c.r[3] = 1;
    });
  };
  logged(game::set_light_status, "light");
  logged(game::set_adjacent_platform_states, "adjacent");
  logged(game::assume_correct_switch_position, "assume");
  logged(game::play_platform_sound, "sound");
  // The moving bit is set by hand so that the check below shows activation clearing it; the
  // platform then waits out its delay.
  platform(x).set(platform_data::dynamic_flags, uint16_t(dynamic(x) | 0x0004));
  // The 7 is only a marker that must end up in parent_index. The neighbour routine is replaced
  // here, so no platform of that index is needed.
  EXPECT_EQ(call(game::set_platform_state, {uint32_t(x), 1, 7}), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"light 2 1", "light 3 1", "adjacent 0 1", "adjacent 0 0", "assume 3 1 1"}));
  EXPECT_EQ(dynamic(x) & 0x008D, 0x0089) << "active, activated, changed this tick, standing";
  EXPECT_EQ(platform(x).get(platform_data::restart_countdown), 25) << "waits its delay";
  EXPECT_EQ(platform(x).get(platform_data::parent_index), 7);
  log.clear();
  // The answer is the state the platform has afterwards, so a refused deactivation gives 1 and has
  // no side effects.
  EXPECT_EQ(call(game::set_platform_state, {uint32_t(x), 0, uint32_t(-1)}), 1u) << "once per tick";
  EXPECT_TRUE(log.empty());
  new_tick();
  // The moving bit is set again so that deactivation meets a platform in travel: the sound is
  // logged last, and the bit is kept.
  platform(x).set(platform_data::dynamic_flags, uint16_t(dynamic(x) | 0x0004));
  EXPECT_EQ(call(game::set_platform_state, {uint32_t(x), 0, uint32_t(-1)}), 0u);
  EXPECT_EQ(log, (std::vector<std::string>{"light 2 0", "light 3 0", "adjacent 0 1", "adjacent 0 0", "assume 3 1 0",
                                           "sound 0 2"}));
  EXPECT_EQ(dynamic(x) & 0x0005, 0x0004) << "frozen where it is, still moving when woken";
  log.clear();
  new_tick();
  EXPECT_EQ(call(game::set_platform_state, {uint32_t(x), 0, uint32_t(-1)}), 0u) << "inactive already";
  EXPECT_TRUE(log.empty());
}

TEST_F(StatesTest, NeighboursActivateEachOtherOnce) {
  level(strip(4));
  int32_t a = floor_platform(1, 0x80000);
  // b carries the flag as well, so its activation reaches back to a, which must not change a
  // second time or the two would call each other without end.
  int32_t b = floor_platform(2, 0x80000);
  EXPECT_EQ(call(game::try_and_change_platform_state, {uint32_t(a), 1}), 1u);
  EXPECT_TRUE(active(a));
  EXPECT_TRUE(active(b));
  EXPECT_EQ(platform(b).get(platform_data::parent_index), a);
  EXPECT_EQ(platform(a).get(platform_data::parent_index), -1);
  ASSERT_EQ(switches->calls.size(), 2u) << "each changed once";
  // b's switches, in polygon 2, come before a's, in polygon 1, because a changes its neighbours
  // before it handles its own switches.
  EXPECT_EQ(switches->calls[0].r[4], 2u);
  EXPECT_EQ(switches->calls[1].r[4], 1u);
}

TEST_F(StatesTest, APlatformKeepingItsParentsChangesPassesItsOwnToTheOthers) {
  // 0x200 spares the parent when a platform passes its change on, and 0x200000 passes deactivation
  // to the neighbours. The middle platform was woken by parent, so switching it off stops other in
  // both runs, but stops parent just when 0x200 is missing.
  for (uint32_t keeps : {0x200u, 0u}) {
    level(strip(5));
    int32_t parent = floor_platform(1, 0x80000);
    int32_t middle = floor_platform(2, keeps | 0x200000);
    int32_t other = floor_platform(3, 0x1);
    ASSERT_EQ(call(game::try_and_change_platform_state, {uint32_t(parent), 1}), 1u);
    ASSERT_EQ(platform(middle).get(platform_data::parent_index), parent);
    new_tick();
    EXPECT_EQ(call(game::try_and_change_platform_state, {uint32_t(middle), 0}), 1u);
    EXPECT_EQ(active(parent), keeps != 0) << keeps;
    EXPECT_FALSE(active(other)) << keeps;
  }
}

TEST_F(StatesTest, GuardedChangesFromOutside) {
  level(strip(5));
  // 0x10000 forbids deactivation from outside and 0x400 allows one activation. The first two
  // platforms share tag 5 so that one tagged call meets a refusal and a success.
  int32_t fixed = floor_platform(1, 0x1 | 0x10000, 0, 5);
  int32_t once = floor_platform(2, 0x400, 0, 5);
  int32_t plain = floor_platform(3, 0, 0, 6);
  Recorded& states = record(game::set_platform_state, 0);
  EXPECT_EQ(call(game::try_and_change_platform_state, {uint32_t(fixed), 0}), 0u);
  EXPECT_TRUE(states.calls.empty()) << "refused before asking";
  stand_in(game::set_platform_state, {});  // the routine itself from here on
  EXPECT_TRUE(active(fixed));
  EXPECT_EQ(call(game::try_and_change_platform_state, {uint32_t(fixed), 1}), 1u) << "already where asked";
  EXPECT_EQ(call(game::try_and_change_platform_state, {uint32_t(once), 1}), 1u);
  new_tick();
  EXPECT_EQ(call(game::try_and_change_platform_state, {uint32_t(once), 0}), 1u);
  new_tick();
  EXPECT_EQ(call(game::try_and_change_platform_state, {uint32_t(once), 1}), 0u) << "spent";
  EXPECT_FALSE(active(once));
  // By tag: any success counts; tag 0 names none.
  new_tick();
  // fixed stays on, while once is already off and so counts as a success; one success is enough
  // for the answer 1.
  EXPECT_EQ(call(game::try_and_change_tagged_platform_states, {5, 0}), 1u) << "one refuses, the other ends off as asked";
  EXPECT_TRUE(active(fixed));
  EXPECT_EQ(call(game::try_and_change_tagged_platform_states, {6, 1}), 1u);
  EXPECT_TRUE(active(plain));
  new_tick();
  size_t before = switches->calls.size();
  EXPECT_EQ(call(game::try_and_change_tagged_platform_states, {0, 0}), 0u);
  EXPECT_EQ(switches->calls.size(), before);
  EXPECT_TRUE(active(plain));
  // The refusal is for outsiders: at an end of travel with static 0x4 it deactivates itself.
  platform(fixed).set(platform_data::static_flags, 0x40 | 0x1 | 0x10000 | 0x4);
  // A step of 1024 reaches the end at 512 in one tick, where 0x4 takes effect in spite of 0x10000.
  platform(fixed).set(platform_data::speed, 1024);
  tick();
  EXPECT_FALSE(active(fixed));
}

// Each row sets a door's state by hand, touches it once and checks three bits: active (0x1),
// extending (0x2) and moving (0x4). From 0x0007 to 0x0005 the door was extending and turns to
// contract, so kStartContracting is heard. A standing door that accepts the touch has its
// countdown set to 0 instead, so that the next update moves it.
TEST_F(StatesTest, TouchingWithTheActionKey) {
  struct Case {
    uint32_t flags;
    uint16_t dynamic;
    int16_t countdown;
    int16_t player;
    std::vector<int16_t> sounds;
    uint16_t expect_dynamic;  // & 0x0007
    int16_t expect_countdown;
  };
  const Case cases[] = {
      {0x04000000, 0x0000, 5, 0, {kUncontrollable}, 0x0000, 5},                     // players may not
      {0x04002000 | 0x8000, 0x0007, 5, 0, {kStartContracting}, 0x0005, 5},           // reverses, new direction heard
      {0x04002000 | 0x8000, 0x0005, 5, 0, {kStartExtending}, 0x0007, 5},
      {0x04002000, 0x0007, 5, 0, {kUncontrollable}, 0x0007, 5},                       // cannot reverse
      {0x04002000 | 0x10000, 0x0003, 5, 0, {kUncontrollable}, 0x0003, 5},            // not from outside
      {0x04002000, 0x0003, 20, 0, {}, 0x0003, 0},                                     // standing: restarts
      {0x04002000, 0x0002, 5, 1, {}, 0x0003, 0},                                      // has access level 3
      {0x04002000, 0x0002, 5, 2, {kUncontrollable}, 0x0002, 5},                       // has not
  };
  level(strip(3));
  // Player 1's access mask has bit 2 (level 3); player 2's only bit 1.
  Recorded& access = record(game::player_has_access_level);
  stand_in(game::player_has_access_level, [&access](GuestContext& c) {
    access.calls.push_back(c);
    uint32_t mask = c.r[3] == 1 ? 0x4 : 0x2;
    int32_t level = int32_t(c.r[4]);
    c.r[3] = level <= 0 ? 1 : (mask >> (level - 1)) & 1;
  });
  for (const Case& c : cases) {
    game::world().set(game::world_state_data::platform_count, 0);
    pw::MapPlatform d;
    d.static_flags = 0x40 | c.flags;
    d.top_level = 512;
    d.access_level = 3;
    ASSERT_EQ(make_platform(d, 1), 0);
    platform(0).set(platform_data::dynamic_flags, c.dynamic);
    platform(0).set(platform_data::restart_countdown, c.countdown);
    polygon_sound->calls.clear();
    access.calls.clear();
    call(game::player_touch_platform_state, {uint32_t(c.player), 0});
    EXPECT_EQ(polygon_sounds(), c.sounds) << std::hex << c.flags << " " << c.dynamic;
    EXPECT_EQ(dynamic(0) & 0x0007, c.expect_dynamic) << std::hex << c.flags << " " << c.dynamic;
    EXPECT_EQ(platform(0).get(platform_data::restart_countdown), c.expect_countdown) << std::hex << c.flags;
    if (c.dynamic == 0x0002 && (c.flags & 0x2000)) {
      ASSERT_EQ(access.calls.size(), 1u);
      EXPECT_EQ(access.calls[0].r[4], 3u);
    }
  }
  // A standing door touched moves in the next update, without a sound from the touch.
  game::world().set(game::world_state_data::platform_count, 0);
  pw::MapPlatform d;
  d.static_flags = 0x40 | 0x04002000;
  d.top_level = 512;
  d.speed = 16;
  ASSERT_EQ(make_platform(d, 1), 0);
  // 0x000B is active, extending and activated before, but not moving, with 90 ticks left to wait.
  // The touch brings the countdown to 0, and the tick both starts the door and moves it by 16.
  platform(0).set(platform_data::dynamic_flags, 0x000B);
  platform(0).set(platform_data::restart_countdown, 90);
  polygon_sound->calls.clear();
  call(game::player_touch_platform_state, {0, 0});
  EXPECT_TRUE(polygon_sounds().empty());
  tick();
  EXPECT_EQ(floor_of(1), 16);
}

TEST_F(StatesTest, EnteringAndLegalTargets) {
  struct Case {
    uint32_t flags;
    bool by_player;
    bool activates;
  };
  // 0x2000 lets players start the platform by entering and 0x4000 lets monsters. With the door
  // flag 0x04000000 a player who enters has no effect, even when both are set.
  const Case cases[] = {
      {0x2000, true, true},   {0x2000, false, false}, {0x4000, false, true},
      {0x4000, true, false},  {0x6000, true, true},   {0x04006000, true, false},  // a door: only by the action key
  };
  level(strip(3));
  for (const Case& c : cases) {
    game::world().set(game::world_state_data::platform_count, 0);
    ASSERT_EQ(floor_platform(1, c.flags), 0);
    call(game::platform_was_entered, {0, c.by_player ? 1u : 0u});
    EXPECT_EQ(active(0), c.activates) << std::hex << c.flags << " " << c.by_player;
  }
  struct Target {
    uint32_t flags;
    uint16_t dynamic;
    int16_t uncontrollable_sound;
    uint32_t expect;
  };
  // A door is a target when a touch would have an effect or would at least be answered: one that
  // players may not control still counts if its uncontrollable sound is not -1. A once-only door
  // (0x400) with bit 0x0008 has used up its activation.
  const Target targets[] = {
      {0x2000, 0, 16, 0},                     // not a door
      {0x04002000, 0, 16, 1},
      {0x04000000, 0, 16, 1},                 // refused, but heard
      {0x04000000, 0, -1, 0},                 // refused in silence: no target
      {0x04002400, 0x0008, 16, 0},            // spent once-only door
      {0x04002400, 0x0000, 16, 1},
  };
  for (const Target& t : targets) {
    pw::PlatformDefinition def;
    def.uncontrollable_sound = t.uncontrollable_sound;
    set_platform_definition(0, def);
    pw::Platform rec;
    rec.static_flags = t.flags;
    rec.dynamic_flags = t.dynamic;
    rec.polygon = 1;
    write(platform_array, pw::platform_record(rec));
    EXPECT_EQ(call(game::platform_is_legal_player_target, {0}), t.expect) << std::hex << t.flags << " " << t.dynamic;
  }
}

TEST_F(StatesTest, MonstersJudgePlatforms) {
  // The step between the two floors must lie between lo and hi, and the opening must be at least
  // height. From 0 up to 300 is more than 128, so an inactive platform cannot be entered; an
  // active one that travels between 0 and 512 will come down to 0, so it can be entered later.
  // Leaving from 300 to 512 is a step of 212, so that has to wait too.
  struct Case {
    bool entering;
    uint32_t flags;
    uint16_t dynamic;
    int16_t delay;
    int16_t floor, ceiling;       // the platform polygon's now
    int16_t other_floor;          // the polygon the monster comes from or goes to (ceiling 1024)
    int16_t height, lo, hi;
    // The answer is a set of bits: 0x1 for possible at some time, 0x2 for possible now, and 0x4,
    // which is in every leaving answer. So entering gives 0, 1 or 3 and leaving gives 4, 5 or 7.
    uint32_t expect;
  };
  // Limits: floors 0 to 512, ceilings 1024.
  const Case cases[] = {
      {true, 0x40, 0x0000, 0, 64, 1024, 0, 200, -128, 128, 3},          // inactive, a step up: now
      {true, 0x40, 0x0000, 0, 300, 1024, 0, 200, -128, 128, 0},         // too high a step
      {true, 0x40, 0x0001, 0, 300, 1024, 0, 200, -128, 128, 1},         // active, will come down to 0
      {true, 0x40, 0x0001, 0, 0, 1024, 0, 200, -128, 128, 3},           // active and there
      {true, 0x40, 0x0001, 0, 300, 1024, 512, 200, -128, 128, 1},       // will come up to 512
      {true, 0xC0, 0x0001, 0, 300, 1024, 0, 200, -128, 128, 0},         // moves the ceiling too: as it is now
      {true, 0x04004000, 0x0000, 30, 0, 0, 0, 200, -128, 128, 1},       // closed door that will open
      {true, 0x04004000, 0x0040, 30, 0, 0, 0, 200, -128, 128, 3},       // fully contracted: open
      {true, 0x04004000, 0x0000, 29, 0, 0, 0, 200, -128, 128, 0},       // delay 29: as it is now
      {true, 0x04004000, 0x0000, 29, 0, 1024, 0, 200, -128, 128, 3},
      {true, 0x40, 0x0000, 0, 0, 150, 0, 200, -128, 128, 0},            // too low an opening
      {false, 0x40, 0x0000, 0, 64, 1024, 0, 200, -128, 128, 7},
      {false, 0x40, 0x0001, 0, 300, 1024, 512, 200, -128, 128, 5},      // wait for it to reach 512
      {false, 0x40, 0x0001, 0, 512, 1024, 512, 200, -128, 128, 7},
      {false, 0x40, 0x0000, 0, 300, 1024, 0, 200, -128, 128, 4},        // a drop too deep
      {false, 0x04000000, 0x0000, 0, 0, 0, 0, 200, -128, 128, 7},       // a door: as if open
  };
  level(strip(3));
  for (const Case& c : cases) {
    pw::Platform rec;
    rec.static_flags = c.flags;
    rec.dynamic_flags = c.dynamic;
    // The delay matters for closed doors: with 30 a monster counts on the door opening and gets 1,
    // with 29 the door is judged as it stands and gives 0.
    rec.delay = c.delay;
    rec.polygon = 1;
    rec.lowest_floor = 0;
    rec.highest_floor = 512;
    rec.lowest_ceiling = 1024;
    rec.highest_ceiling = 1024;
    rec.floor = c.floor;
    rec.ceiling = c.ceiling;
    write(platform_array, pw::platform_record(rec));
    store<int16_t>(polygon(1) + 48, c.floor);
    store<int16_t>(polygon(1) + 50, c.ceiling);
    store<int16_t>(polygon(0) + 48, c.other_floor);
    store<int16_t>(polygon(0) + 50, 1024);
    uint32_t r = call(c.entering ? game::monster_can_enter_platform : game::monster_can_leave_platform,
                      {0, 0, uint32_t(c.height), uint32_t(int32_t(c.lo)), uint32_t(c.hi)});
    EXPECT_EQ(r, c.expect) << c.entering << " " << std::hex << c.flags << std::dec << " " << c.floor << " "
                           << c.other_floor;
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
