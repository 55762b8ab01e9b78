// The player's own motion: one tick of the physics block from the action flags, and the
// block applied to the body, the camera, the floor and the liquid.
#include <algorithm>
#include <cstring>
#include <string>

#include "physics_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::map_object;
using game::physics_variables;
using game::player_data;
using game::store;
namespace mb = map_builder;

namespace {

// Polygon types of the fixture's map: 0 ordinary, 1 slippery, 2 bouncing, 3 an elevator
// panel floor naming elevator 1.
struct PlayerMotionTest : PhysicsTest {
  void SetUp() override {
    PhysicsTest::SetUp();
    std::vector<mb::PolygonDef> defs = mb::grid(2, 1024);
    defs[1].type = 25;
    defs[2].type = 20;
    defs[3].type = 19;
    defs[3].permutation = 1;
    load_map(mb::build(defs));
    set_toc_double(29304, 0.75);
    local_variable = set_toc_slot(30948, 4);
    guest_write32(local_variable, player(1).address);  // another player is the local one
    game::world().set(game::world_state_data::player_count, 2);
    elevator_array = new_global(2 * 52);
    set_toc_word(16868, elevator_array);
    set_toc_half(16870, 2);
    set_networked(false);
    active = &record(game::get_overhead_map_active, 0);
    follow = &record(game::get_overhead_map_follow_mode, 0);
    scroll = &record(game::move_overhead_map_origin);
    panel = &record(game::CycleElevatorPanel);
    hurt = &record(game::damage_player);
    body = make_player(0, 512, 512);
  }
  void set_networked(bool on) { game::store<uint8_t>(toc_address(16192), on ? 1 : 0); }

  // Player 0's body (monster 3) standing in a polygon, the block at rest on the floor.
  int32_t make_player(int16_t polygon, int16_t x, int16_t y) {
    int32_t o = place_monster(3, polygon, x, y, 0);
    std::memset(guest_ptr(block(0).address), 0, game::physics_variables::kSize);
    player(0).set(player_data::monster_index, 3);
    player(0).set(player_data::object_index, int16_t(o));
    player(0).set(player_data::polygon, polygon);
    game::Ref<physics_variables> v = block(0);
    v.set(physics_variables::position_x, x * 64);
    v.set(physics_variables::position_y, y * 64);
    v.set(physics_variables::position_z, 0);
    v.set(physics_variables::floor_z, 0);
    v.set(physics_variables::ceiling_z, 1024 * 64);
    v.set(physics_variables::height, walking.standing_height);
    return o;
  }
  void move_body_to(int16_t polygon, int16_t x, int16_t y) {
    call(game::remove_map_object, {uint32_t(body)});
    body = make_player(polygon, x, y);
  }
  uint32_t flags_word(uint32_t value) {
    uint32_t w = new_global(4, 4);
    store<uint32_t>(w, value);
    return w;
  }
  void tick(uint32_t flags) { call(game::physics_update, {record_address(0), player(0).address, flags_word(flags)}); }
  template <class F>
  auto field(F f) const {
    return block(0).get(f);
  }
  template <class F, class V>
  void set(F f, V value) {
    block(0).set(f, value);
  }
  int32_t vz() const { return object(body).get(map_object::velocity_z); }

  uint32_t local_variable = 0, elevator_array = 0;
  int32_t body = -1;
  Recorded *active = nullptr, *follow = nullptr, *scroll = nullptr, *panel = nullptr, *hurt = nullptr;
};

TEST_F(PlayerMotionTest, TurningAndGlancing) {
  struct Case {
    uint32_t flags;
    int32_t turn, glance;        // before
    int32_t turn_after, glance_after, sidestep_after;
  } cases[] = {
      {0x00A1, 0, 0x50000, 16 << 16, 0x50000, 0},            // absolute yaw 80: the glance keys are not read
      {0x0004, -0x30000, 0, 0x10000, 0, 0},                   // a turn against the present one starts from 0
      {0x0002, 0x30000, 0, -0x10000, 0, 0},
      {0x0002, -0x78000, 0, -0x80000, 0, 0},                  // held at the limit
      {0x0006, 0x30000, 0, 0, 0, 0},                          // both keys: turning stops at once
      {0x0000, 0x30000, 0x50000, 0, 0x20000, 0},              // the glance returns by its rate
      {0x0000, 0, -0x10000, 0, 0, 0},                         // and stops at 0
      {0x0010, 0, 0, 0, -0x30000, 0},
      {0x0020, 0, 0x3F0000, 0, 0x400000, 0},                  // held at its limit
      {0x0030, 0, 0x50000, 0, 0x50000, 0},                    // both: held
      {0x000A, 0, 0, 0, 0, -0x100},                           // the turn key sidesteps instead
      {0x000C, 0, 0, 0, 0, 0x100},
  };
  for (const Case& c : cases) {
    set(physics_variables::turn_speed, c.turn);
    set(physics_variables::glance, c.glance);
    set(physics_variables::sidestep_speed, 0);
    set(physics_variables::heading, 100 << 16);
    tick(c.flags);
    std::string label = std::to_string(c.flags);
    EXPECT_EQ(field(physics_variables::turn_speed), c.turn_after) << label;
    EXPECT_EQ(field(physics_variables::glance), c.glance_after) << label;
    EXPECT_EQ(field(physics_variables::sidestep_speed), c.sidestep_after) << label;
    EXPECT_EQ(field(physics_variables::previous_heading), 100 << 16) << label;
    EXPECT_EQ(field(physics_variables::heading), (100 << 16) + c.turn_after) << label;
  }
}

TEST_F(PlayerMotionTest, AbsolutePitchAndTheHeadingWrap) {
  // (Value 4 has the recentering bit, 0x0800, which is not read.)
  for (auto [value, pitch] : {std::pair{0, -8}, {16, 0}, {31, 7}, {4, -6}}) {
    set(physics_variables::pitch_speed, 0x30000);
    set(physics_variables::elevation, 0);
    tick(0x0100 | uint32_t(value) << 9);
    EXPECT_EQ(field(physics_variables::pitch_speed), pitch << 16) << value;
    EXPECT_EQ(field(physics_variables::elevation), pitch << 16) << value;
    EXPECT_EQ(field(physics_variables::physics_flags) & 0x8000, 0);
  }
  // Absolute yaw values 66 and 62 turn by +2 and -2.
  set(physics_variables::heading, 511 << 16);
  tick(0x0001 | 66 << 1);
  EXPECT_EQ(field(physics_variables::heading), 1 << 16);
  EXPECT_EQ(field(physics_variables::previous_heading), 511 << 16);
  set(physics_variables::heading, 1 << 16);
  tick(0x0001 | 62 << 1);
  EXPECT_EQ(field(physics_variables::heading), 511 << 16);
}

TEST_F(PlayerMotionTest, MoveKeysWithinTheLimitsOnly) {
  struct Case {
    uint32_t flags;
    int32_t forward;
    int32_t after;
  } cases[] = {
      {0x4000, 0x0800, 0x0900},    // + acceleration
      {0x4000, 0x0FC0, 0x1000},    // capped
      {0x4000, -0x0400, -0x0100},  // against the motion: + deceleration too
      {0x4000, 0x1C00, 0x1A00},    // over the walking limit (running just ended): ignored, decays
      {0x8000, -0x0E00, -0x0C00},  // likewise backwards
      {0x8000, 0x0100, -0x0200},
      {0x0000, 0x0100, 0},
      {0x14000, 0x0800, 0x0900},   // the run bit alone chooses nothing here
  };
  for (const Case& c : cases) {
    set(physics_variables::forward_speed, c.forward);
    tick(c.flags);
    EXPECT_EQ(field(physics_variables::forward_speed), c.after) << c.flags << " " << c.forward;
  }
}

TEST_F(PlayerMotionTest, OnIceTheSpeedCreepsAndMovesOnlyTheBody) {
  move_body_to(1, 1536, 512);
  Recorded& friction = record(game::DecelerateObject);
  for (int t = 0; t < 300; ++t) tick(0x4000);
  // acceleration >> 6 = 4 a tick, held at a quarter of the limit.
  EXPECT_EQ(field(physics_variables::forward_speed), 0x1000 >> 2);
  // The own motion went into the body's velocity (heading 0: all along x), and only the
  // velocity moved the position.
  int32_t sum = 0;
  for (int t = 1; t <= 300; ++t) sum += std::min(4 * t, 0x400);
  EXPECT_EQ(object(body).get(map_object::velocity_x), sum);
  int32_t vx = object(body).get(map_object::velocity_x);
  int32_t before = field(physics_variables::position_x);
  tick(0x4000);
  EXPECT_EQ(field(physics_variables::position_x), before + vx + 0x400);
  ASSERT_FALSE(friction.calls.empty());
  EXPECT_EQ(friction.calls.back().r[3], object(body).address + 34);
  EXPECT_EQ(friction.calls.back().r[5], 1u) << "the slippery friction";

  move_body_to(0, 512, 512);
  tick(0x4000);
  EXPECT_EQ(friction.calls.back().r[5], 3u);
  EXPECT_EQ(field(physics_variables::position_x), 512 * 64 + 0x100) << "the own motion moves the position";
  EXPECT_EQ(object(body).get(map_object::velocity_x), 0);
}

TEST_F(PlayerMotionTest, InTheAirOnlyGravityActs) {
  struct Case {
    uint16_t environment, physics_flags;
    int32_t vz, vz_after;
  } cases[] = {
      {0, 0, 0, -0x200},
      {0x0008, 0, 0, -0x100},                  // low gravity halves it
      {0, 0x1000, -0x0D80, -0x0E00},            // feet in liquid: half gravity, half terminal speed
      {0, 0, -0x1B00, -0x1C00},                 // terminal speed
  };
  for (const Case& c : cases) {
    store<uint16_t>(map_info + 8, c.environment);
    set(physics_variables::position_z, 0x2000);
    set(physics_variables::forward_speed, 0x0800);
    set(physics_variables::sidestep_speed, 0x0100);
    set(physics_variables::physics_flags, c.physics_flags);
    object(body).set(map_object::velocity_z, c.vz);
    tick(0x4000 | 0x00080000);
    EXPECT_EQ(field(physics_variables::forward_speed), 0x0800) << c.vz;
    EXPECT_EQ(field(physics_variables::sidestep_speed), 0x0100) << c.vz;
    EXPECT_EQ(vz(), c.vz_after) << c.environment << " " << c.vz;
    EXPECT_EQ(field(physics_variables::motion_state), 4);
  }
}

TEST_F(PlayerMotionTest, MeetingTheFloor) {
  struct Case {
    int16_t polygon;
    int32_t vz;
    uint32_t hurts;
    int32_t vz_after, z_after;
    size_t impact_tests, damages;
    int16_t motion;
  } cases[] = {
      {0, -0x0100, 0, 0, 0, 1, 0, 0},                 // slow: lands at once
      {0, -0x0800, 1, 0x0400, 0x0400, 1, 1, 3},        // fast: hurts, bounces back at half speed
      {0, -0x0800, 0, 0x0400, 0x0400, 1, 0, 3},
      {2, -0x0800, 1, 0x0A00, 0x0A00, 0, 0, 4},        // a bouncing floor: 1.25 times, airborne
  };
  for (const Case& c : cases) {
    move_body_to(c.polygon, 512, c.polygon == 2 ? 1536 : 512);
    Recorded& impact = record(game::CalcObjectImpactDamage, c.hurts);
    hurt->calls.clear();
    object(body).set(map_object::velocity_z, c.vz);
    tick(0);
    std::string label = std::to_string(c.polygon) + " " + std::to_string(c.vz);
    EXPECT_EQ(vz(), c.vz_after) << label;
    EXPECT_EQ(field(physics_variables::position_z), c.z_after) << label;
    EXPECT_EQ(field(physics_variables::motion_state), c.motion) << label;
    ASSERT_EQ(impact.calls.size(), c.impact_tests) << label;
    ASSERT_EQ(hurt->calls.size(), c.damages) << label;
    if (c.impact_tests) {
      EXPECT_EQ(impact.calls[0].r[3], object(body).address);
      EXPECT_EQ(load<int16_t>(impact.calls[0].r[4]), 14) << "a fall's damage type";
    }
    if (c.damages) {
      EXPECT_EQ(hurt->calls[0].r[3], 3u);
      EXPECT_EQ(hurt->calls[0].r[4], 0xFFFFFFFFu);
      EXPECT_EQ(hurt->calls[0].r[5], 0xFFFFFFFFu);
      EXPECT_EQ(hurt->calls[0].r[6], impact.calls[0].r[4]);
    }
  }
}

TEST_F(PlayerMotionTest, JumpingAndTheHeadAtTheCeiling) {
  tick(0x00200000);
  EXPECT_EQ(field(physics_variables::position_z), 0x0600) << "the jump impulse, then the move";
  EXPECT_EQ(vz(), 0x0600);
  // In the air the jump key does nothing.
  tick(0x00200000);
  EXPECT_EQ(vz(), 0x0400);
  // Rising into the ceiling: bounced back at half speed, the height squeezed.
  set(physics_variables::position_z, 1000 * 64);
  set(physics_variables::floor_z, 990 * 64);
  object(body).set(map_object::velocity_z, 0x0600);
  tick(0);
  EXPECT_EQ(vz(), -0x0200);
  EXPECT_EQ(field(physics_variables::height), 24 * 64);
}

TEST_F(PlayerMotionTest, DuckingAndStandingUp) {
  struct Case {
    bool networked;
    uint32_t flags;
    int32_t height, ceiling;
    int32_t after;
  } cases[] = {
      {false, 0x00800000, 0x3333, 1024 * 64, 0x3333 - 2048},
      {false, 0x00800000, 10000, 1024 * 64, 9830},   // not below the ducked height, truncated
      {true, 0x00800000, 10000, 1024 * 64, 12048},   // a network game: no ducking, it recovers
      {false, 0, 10000, 1024 * 64, 12048},
      {false, 0, 0x3000, 1024 * 64, 0x3333},         // at most the standing height
      {false, 0, 10000, 11000, 11000},               // and no taller than the room
  };
  for (const Case& c : cases) {
    set_networked(c.networked);
    set(physics_variables::height, c.height);
    set(physics_variables::ceiling_z, c.ceiling);
    tick(c.flags);
    EXPECT_EQ(field(physics_variables::height), c.after) << c.networked << " " << c.height;
  }
}

TEST_F(PlayerMotionTest, Recentering) {
  // Level view: ends in its first tick.
  tick(0x0800);
  EXPECT_EQ(field(physics_variables::elevation), 0);
  EXPECT_EQ(field(physics_variables::pitch_speed), 0);
  EXPECT_EQ(field(physics_variables::physics_flags) & 0x8000, 0);
  // Looking up: brought down tick by tick, the keys ignored, until it passes level.
  set(physics_variables::elevation, 0x28000);
  player(0).set(player_data::camera_elevation, 2);
  tick(0x0800 | 0x0200);
  EXPECT_EQ(field(physics_variables::pitch_speed), -0x10000);
  EXPECT_EQ(field(physics_variables::elevation), 0x18000);
  EXPECT_EQ(field(physics_variables::physics_flags) & 0x8000, 0x8000);
  tick(0);
  EXPECT_EQ(field(physics_variables::elevation), 0) << "passed level: ended";
  EXPECT_EQ(field(physics_variables::physics_flags) & 0x8000, 0);
  // Looking down (camera elevation 256 and above): brought up.
  set(physics_variables::elevation, -0x8000);
  set(physics_variables::pitch_speed, 0);
  player(0).set(player_data::camera_elevation, 511);
  tick(0x0800);
  EXPECT_EQ(field(physics_variables::elevation), 0);
  // The pull-down timer pitches down.
  player(0).set(player_data::pitch_down_timer, 5);
  tick(0);
  EXPECT_EQ(field(physics_variables::pitch_speed), -0x10000);
}

TEST_F(PlayerMotionTest, ElevatorPanelKeysNeedAnElevatorOfTheLevel) {
  move_body_to(3, 1536, 1536);
  struct Case {
    int16_t elevator;
    uint32_t flags;
    int32_t step;  // 0: no call
  } cases[] = {
      {1, 0x0200, 1}, {1, 0x0400, -1}, {1, 0x0600, 1}, {0, 0x0400, -1}, {1, 0, 0},
      {2, 0x0200, 0},   // the count is 2: no elevator 2
      {-1, 0x0400, 0},
  };
  for (const Case& c : cases) {
    store<int16_t>(polygon(3) + 4, c.elevator);
    panel->calls.clear();
    set(physics_variables::pitch_speed, 0x5000);
    tick(c.flags);
    EXPECT_EQ(field(physics_variables::pitch_speed), 0x5000) << "the pitch stays";
    if (c.step == 0) {
      EXPECT_TRUE(panel->calls.empty()) << c.elevator << " " << c.flags;
      continue;
    }
    ASSERT_EQ(panel->calls.size(), 1u) << c.elevator << " " << c.flags;
    EXPECT_EQ(panel->calls[0].r[3], elevator_array + 52 * uint32_t(c.elevator));
    EXPECT_EQ(int32_t(panel->calls[0].r[4]), c.step);
  }
}

TEST_F(PlayerMotionTest, TheOverheadMapTakesTheKeysOfTheLocalPlayer) {
  tick(0x4006);
  EXPECT_TRUE(active->calls.empty()) << "not the local player";
  EXPECT_EQ(field(physics_variables::forward_speed), 0x100);

  guest_write32(local_variable, player(0).address);
  active->result = 1;
  set(physics_variables::forward_speed, 0);
  tick(0x4006);
  std::vector<std::pair<int32_t, int32_t>> moves;
  for (const GuestContext& g : scroll->calls) moves.emplace_back(int32_t(g.r[3]), int32_t(g.r[4]));
  EXPECT_EQ(moves, (std::vector<std::pair<int32_t, int32_t>>{{-400, 0}, {400, 0}, {0, -400}}));
  EXPECT_EQ(field(physics_variables::forward_speed), 0) << "the keys went to the map";
  EXPECT_EQ(field(physics_variables::turn_speed), 0);

  follow->result = 1;
  scroll->calls.clear();
  tick(0x4000);
  EXPECT_TRUE(scroll->calls.empty()) << "a map that follows the player";
  EXPECT_EQ(field(physics_variables::forward_speed), 0x100);
}

TEST_F(PlayerMotionTest, TheWalkingCycleComesToRest) {
  struct Case {
    int32_t forward, phase;
    int32_t phase_after;
    bool stepped;
  } cases[] = {
      {0x0300, 0xF800, 0x0800, true},  // moving: a step completes
      {0x0300, 0x1000, 0x2000, false},
      {0, 0x9000, 0xA000, false},      // stopped: on to the next rest point
      {0, 0xF800, 0, false},
      {0, 0x7800, 0x8000, false},
      {0, 0x2000, 0x3000, false},
      {0, 0x8000, 0x8000, false},
      {0, 0, 0, false},
  };
  for (const Case& c : cases) {
    set(physics_variables::forward_speed, c.forward);
    set(physics_variables::step_phase, c.phase);
    tick(0);
    EXPECT_EQ(field(physics_variables::step_phase), c.phase_after) << c.forward << " " << c.phase;
    EXPECT_EQ((field(physics_variables::physics_flags) & 0x0400) != 0, c.stepped) << c.phase;
    // The amplitude: the speed after this tick's deceleration, as a fraction of the limit.
    EXPECT_EQ(field(physics_variables::step_amplitude), c.forward ? 0x1000 : 0);
  }
}

TEST_F(PlayerMotionTest, MotionStates) {
  struct Case {
    uint32_t flags;
    int32_t vx;
    bool dead;
    int16_t state;
  } cases[] = {
      {0x4000, 0, false, 1}, {0x14000, 0, false, 2}, {0, 0x800, false, 3}, {0, 0, false, 0},
      {0, 0x800, true, 3},  // dead: the floor sinks 0x8000, still under the threshold
  };
  for (const Case& c : cases) {
    move_body_to(0, 512, 512);
    player(0).set(player_data::flags, c.dead ? 0x0020 : 0);
    object(body).set(map_object::velocity_x, c.vx);
    record(game::DecelerateObject);
    tick(c.flags);
    EXPECT_EQ(field(physics_variables::motion_state), c.state) << c.flags << " " << c.vx << " " << c.dead;
  }
  // The dead body falling forward looks down, and slowly (an eighth of the turn limit).
  EXPECT_EQ(field(physics_variables::pitch_speed), -0x10000);
  EXPECT_EQ(field(physics_variables::floor_z), -0x8000);
  EXPECT_LT(vz(), 0) << "it keeps sinking";
}

// ---------------------------------------------------------------------------------------
// The block applied to the world.

struct PlayerBodyTest : PlayerMotionTest {
  void SetUp() override {
    PlayerMotionTest::SetUp();
    changed = &record(game::changed_polygon);
    bumped = &record(game::bump_monster);
    moved = &record(game::monster_moved);
    stand_in(game::legal_player_move, [this](GuestContext& g) {
      ++legal_calls;
      if (support != -32768) store<int16_t>(g.r[5], support);
      g.r[3] = uint32_t(in_the_way);
    });
    rider = make(0);
    object(body).set(map_object::parasitic_object, int16_t(rider));
  }
  void apply(bool reset = false) {
    call(game::instantiate_physics_variables, {record_address(0), 0, reset ? 1u : 0u});
  }
  Recorded *changed = nullptr, *bumped = nullptr, *moved = nullptr;
  int16_t support = -32768;
  int32_t in_the_way = -1;
  int legal_calls = 0;
  int32_t rider = -1;
};

TEST_F(PlayerBodyTest, AFreeMoveKeepsItsFractionsABlockedOneSnaps) {
  struct Case {
    const char* what;
    int wall;         // 1: the wall clipping cuts the move
    int in_the_way;   // owner kind of an object in the way, -1 none
    bool snapped, bump;
  } cases[] = {
      {"free", 0, -1, false, false},   {"monster", 0, 2, true, true},  {"scenery", 0, 1, true, false},
      {"destroyed scenery", 0, 6, true, false}, {"an item", 0, 5, false, false},
      {"wall", 1, -1, true, false},  // last: its stand-in stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t other = -1;
    if (c.in_the_way != -1) {
      other = place(int16_t(c.in_the_way), 0, 300, 300);
      object(other).set(map_object::owner_index, 17);
    }
    in_the_way = other;
    bumped->calls.clear();
    if (c.wall) {
      stand_in(game::keep_line_segment_out_of_walls, [](GuestContext& g) {
        store<int16_t>(g.r[5], 500);  // the end point pulled back to x 500
        store<int16_t>(g.r[8], 0);
        store<int16_t>(g.r[9], 1024);
        g.r[3] = 1;
      });
    }
    object(body).set(map_object::velocity_x, 7);
    object(body).set(map_object::velocity_y, 9);
    set(physics_variables::position_x, 520 * 64 + 37);
    set(physics_variables::position_y, 512 * 64 + 5);
    apply();
    EXPECT_EQ(field(physics_variables::position_x), c.snapped ? (c.wall ? 500 : 520) * 64 : 520 * 64 + 37);
    EXPECT_EQ(field(physics_variables::position_y), c.snapped ? 512 * 64 : 512 * 64 + 5);
    EXPECT_EQ(object(body).get(map_object::velocity_x), c.wall ? 0 : 7);
    EXPECT_EQ(object(body).get(map_object::velocity_y), c.wall ? 0 : 9);
    EXPECT_EQ(object(body).get(map_object::x), c.wall ? 500 : 520);
    EXPECT_EQ(player(0).get(player_data::x), c.wall ? 500 : 520);
    ASSERT_EQ(bumped->calls.size(), c.bump ? 1u : 0u);
    if (c.bump) {
      EXPECT_EQ(bumped->calls[0].r[3], 3u);
      EXPECT_EQ(bumped->calls[0].r[4], 17u);
    }
    if (other != -1) call(game::remove_map_object, {uint32_t(other)});
  }
}

TEST_F(PlayerBodyTest, PolygonChangesAreReportedAfterAReset) {
  // The wall clipping reports the polygon the end point lies in.
  stand_in(game::keep_line_segment_out_of_walls, [](GuestContext& g) {
    store<int16_t>(g.r[8], 0);
    store<int16_t>(g.r[9], 1024);
    store<int16_t>(g.r[10], load<int16_t>(g.r[5]) >= 1024 ? 1 : 0);
    g.r[3] = 0;
  });
  apply(true);
  EXPECT_TRUE(changed->calls.empty());
  EXPECT_EQ(player(0).get(player_data::previous_polygon), -1);
  apply();
  ASSERT_EQ(changed->calls.size(), 1u);
  EXPECT_EQ(int32_t(changed->calls[0].r[3]), -1);
  EXPECT_EQ(changed->calls[0].r[4], 0u);
  EXPECT_EQ(changed->calls[0].r[5], 0u);
  EXPECT_EQ(player(0).get(player_data::previous_polygon), 0);
  apply();
  EXPECT_EQ(changed->calls.size(), 1u) << "no change, no report";
  // Walking into polygon 1: the body's polygon change is the monster's move.
  set(physics_variables::position_x, 1100 * 64);
  apply();
  EXPECT_EQ(object(body).get(map_object::polygon), 1);
  EXPECT_EQ(player(0).get(player_data::polygon), 1);
  ASSERT_EQ(moved->calls.size(), 1u);
  EXPECT_EQ(moved->calls[0].r[3], 3u);
  EXPECT_EQ(moved->calls[0].r[4], 0u);
  apply();
  ASSERT_EQ(changed->calls.size(), 2u) << "reported on the next tick";
  EXPECT_EQ(changed->calls[1].r[3], 0u);
  EXPECT_EQ(changed->calls[1].r[4], 1u);
}

TEST_F(PlayerBodyTest, TheCameraAndTheBody) {
  struct Case {
    int32_t z;
    int32_t phase, amplitude;
    int16_t camera_z;
  } cases[] = {
      {0, 0, 0, (0x3333 - 0x500) >> 6},
      {0, 0x4000, 0x10000, (67 + 0x3333 - 0x500) >> 6},  // the bob: 0x60 x sin 45 degrees
      {0, 0x8000, 0x8000, (48 + 0x3333 - 0x500) >> 6},   // the top of the bob at half amplitude
      {900 * 64, 0, 0, 1024 - 102},                       // kept 102 below the ceiling
  };
  for (const Case& c : cases) {
    set(physics_variables::position_z, c.z);
    set(physics_variables::step_phase, c.phase);
    set(physics_variables::step_amplitude, c.amplitude);
    apply();
    EXPECT_EQ(player(0).get(player_data::camera_z), c.camera_z) << c.z << " " << c.phase;
    EXPECT_EQ(player(0).get(player_data::z), c.z >> 6);
    EXPECT_EQ(object(body).get(map_object::z), c.z >> 6);
    EXPECT_EQ(player(0).get(player_data::camera_polygon), 0);
  }
  // Facing and elevation as 9-bit angles; the rider looks where the camera does.
  set(physics_variables::heading, 10 << 16);
  set(physics_variables::glance, -20 << 16);
  set(physics_variables::elevation, -3 << 16);
  apply();
  EXPECT_EQ(player(0).get(player_data::camera_facing), 502);
  EXPECT_EQ(player(0).get(player_data::camera_facing_copy), 502);
  EXPECT_EQ(object(rider).get(map_object::facing), 502);
  EXPECT_EQ(object(body).get(map_object::facing), 10);
  EXPECT_EQ(player(0).get(player_data::camera_elevation), 509);
  EXPECT_EQ(player(0).get(player_data::camera_elevation_copy), 509);
  // The monster's copy of the camera.
  game::Ref<game::monster_data> m = monster_record(3);
  EXPECT_EQ(m.get(game::monster_data::sound_x), player(0).get(player_data::camera_x));
  EXPECT_EQ(m.get(game::monster_data::sound_y), player(0).get(player_data::camera_y));
  EXPECT_EQ(m.get(game::monster_data::sound_z), player(0).get(player_data::camera_z));
  EXPECT_EQ(m.get(game::monster_data::sound_polygon), 0);
  // A body without a rider: no rider's facing is written (nor anything before the array).
  object(body).set(map_object::parasitic_object, -1);
  std::vector<uint8_t> before = bytes(objects_array - 50, 50);
  set(physics_variables::glance, -30 << 16);
  apply();
  EXPECT_EQ(player(0).get(player_data::camera_facing), 492);
  EXPECT_EQ(object(rider).get(map_object::facing), 502);
  EXPECT_EQ(bytes(objects_array - 50, 50), before);
}

TEST_F(PlayerBodyTest, ADeadBodyLiesAtTheFloor) {
  player(0).set(player_data::flags, 0x0020);
  set(physics_variables::position_z, -200 * 64);
  apply();
  EXPECT_EQ(legal_calls, 0) << "a dead body pushes nothing";
  EXPECT_EQ(player(0).get(player_data::z), 0);
  EXPECT_EQ(object(body).get(map_object::z), 0);
  EXPECT_EQ(player(0).get(player_data::camera_z), -200 + ((0x3333 - 0x500) >> 6)) << "the camera keeps the lower z";
}

TEST_F(PlayerBodyTest, FloorFromTheMapOrWhatThePlayerStandsOn) {
  for (auto [s, floor] : {std::pair{120, 120}, {-5, 0}, {-32768, 0}}) {
    support = int16_t(s);
    apply();
    EXPECT_EQ(field(physics_variables::floor_z), floor * 64) << s;
    EXPECT_EQ(field(physics_variables::ceiling_z), 1024 * 64);
  }
}

TEST_F(PlayerBodyTest, FeetAndHeadInLiquid) {
  struct Case {
    int16_t media, surface;
    uint16_t bits;
    int16_t ticks;
  } cases[] = {
      {-1, 0, 0, 0},
      {0, 100, 0x1000, 0},        // feet (z 0) under, camera (z 179) above
      {0, 300, 0x1800, 6},        // both: the camera's count goes on
      {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    store<int16_t>(polygon(0) + 120, c.media);
    if (c.media != -1) set_media(c.media, c.surface);
    player(0).set(player_data::head_in_media_ticks, 5);
    set(physics_variables::physics_flags, 0x1800);
    apply();
    EXPECT_EQ(field(physics_variables::physics_flags) & 0x1800, c.bits) << c.media << " " << c.surface;
    EXPECT_EQ(player(0).get(player_data::head_in_media_ticks), c.ticks);
  }
}

TEST_F(PlayerBodyTest, SteppingOnToIceCarriesTheOwnMotionOnce) {
  set(physics_variables::forward_speed, 0x0800);
  set(physics_variables::sidestep_speed, 0x0100);
  set(physics_variables::heading, 0);
  set(physics_variables::position_x, 1100 * 64);
  apply();
  EXPECT_EQ(object(body).get(map_object::polygon), 1);
  EXPECT_EQ(object(body).get(map_object::velocity_x), 0x0800);
  EXPECT_EQ(object(body).get(map_object::velocity_y), 0x0100);
  set(physics_variables::position_x, 1200 * 64);
  apply();
  EXPECT_EQ(object(body).get(map_object::velocity_x), 0x0800) << "already on the ice";
  // From one slippery polygon into another: no new momentum.
  store<int16_t>(polygon(3), 25);
  set(physics_variables::position_y, 1100 * 64);
  apply();
  EXPECT_EQ(object(body).get(map_object::polygon), 3);
  EXPECT_EQ(object(body).get(map_object::velocity_x), 0x0800);
}

// ---------------------------------------------------------------------------------------
// A scripted stream of action flags through the per-tick driver, twice from the same start,
// gives the same world byte for byte.

// A model's constants at their extremes: the walking cycle's phase stays within its turn
// while the player walks and stops, and the heading, however far one tick turns it, reads
// the sine and cosine tables inside them.
TEST_F(PlayerBodyTest, ConstantsAtTheirExtremesKeepTheWalkingCycleInItsTurn) {
  struct Case {
    const char* what;
    int32_t step_rate, turn;  // turn: the acceleration and the limit of turning
    bool every_constant;      // every other constant at 0x7FFFFFFF too
  } cases[] = {
      {"step rate 0x7FFFFFFF", 0x7FFFFFFF, 0x10000, false},
      {"step rate -2^31", INT32_MIN, 0x10000, false},
      {"step rate past a turn", 0x30000, 0x10000, false},
      {"turning at 0x7FFFFFFF", 0x1000, 0x7FFFFFFF, false},
      {"every constant 0x7FFFFFFF", 0x7FFFFFFF, 0x7FFFFFFF, true},
  };
  record(game::legal_player_move, uint32_t(-1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    physics_writer::Constants k = walking;
    if (c.every_constant) {
      int32_t* words = &k.forward_speed_limit;
      for (size_t i = 0; i < sizeof(k) / sizeof(int32_t); ++i) words[i] = 0x7FFFFFFF;
    }
    k.step_rate = c.step_rate;
    k.turn_acceleration = k.turn_speed_limit = c.turn;
    install_constants({k, k});
    move_body_to(0, 512, 512);
    for (int t = 0; t < 12; ++t) {
      tick(t < 8 ? 0x4004 : 0);  // walking and turning, then stopping
      const int32_t phase = field(physics_variables::step_phase);
      EXPECT_TRUE(phase >= 0 && phase < 0x10000) << "tick " << t << ": phase " << phase;
      apply();
    }
  }
}

// A phase or heading outside its turn (as a saved game may hold) reads the tables as the
// same one within its turn does: the bob from the phase, the own motion from the heading.
TEST_F(PlayerBodyTest, APhaseOrHeadingOutsideItsTurnActsAsWithinIt) {
  struct Case {
    bool heading;  // else the step phase
    int32_t outside, within;
  } cases[] = {
      {false, 0x7FFFFFFF, 0xFFFF}, {false, -0x4000, 0xC000}, {false, 0x14000, 0x4000}, {false, INT32_MIN, 0},
      {true, 0x7FFF0000, 0x1FF0000}, {true, -(3 << 16), 509 << 16}, {true, 0x2000000 + (100 << 16), 100 << 16},
  };
  record(game::legal_player_move, uint32_t(-1));
  auto observe = [&](bool heading, int32_t value) {
    move_body_to(0, 512, 512);
    if (heading) {
      set(physics_variables::forward_speed, 0x0800);
      set(physics_variables::heading, value);
      tick(0x4000);
      return std::vector<int32_t>{field(physics_variables::position_x), field(physics_variables::position_y)};
    }
    set(physics_variables::step_phase, value);
    set(physics_variables::step_amplitude, 0x10000);
    apply();
    return std::vector<int32_t>{player(0).get(player_data::camera_z)};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.heading ? "heading " : "phase ") << c.outside);
    const std::vector<int32_t> within = observe(c.heading, c.within);
    EXPECT_EQ(observe(c.heading, c.outside), within);
  }
}

TEST_F(PlayerBodyTest, SixHundredScriptedTicksAreReplayable) {
  auto run = [this]() {
    SetUp();
    record(game::legal_player_move, uint32_t(-1));
    store<int16_t>(polygon(1), 0);  // room to walk on ordinary floors and on ice
    store<int16_t>(polygon(3), 25);
    call(game::initialize_player_physics_variables, {0});
    std::vector<uint32_t> script;
    for (int t = 0; t < 600; ++t) {
      uint32_t f = 0;
      int phase = t / 50;
      if (phase % 2 == 0) f |= 0x4000;                    // walk
      if (phase % 3 == 1) f |= 0x00010000 | 0x4000;        // run
      if (phase == 3 || phase == 7) f |= 0x0004;           // turn
      if (phase == 5) f |= 0x0002 | 0x0008;                // slide sideways
      if (t % 97 == 0) f |= 0x00200000;                    // jump
      if (phase == 9) f |= 0x00800000;                     // duck
      if (phase == 10) f |= 0x0010 | 0x0200;               // glance and look up
      if (t % 150 == 149) f |= 0x0800;                     // recenter
      script.push_back(f);
    }
    uint32_t word = flags_word(0);
    for (uint32_t f : script) {
      store<uint32_t>(word, f);
      call(game::update_player_physics_variables, {0, word});
    }
    std::vector<uint8_t> state = bytes(block(0).address, 110);
    std::vector<uint8_t> objects = bytes(objects_array, 384 * 50);
    std::vector<uint8_t> monster = bytes(monster_record(3).address, 64);
    std::vector<uint8_t> camera = bytes(player(0).address, 240);
    state.insert(state.end(), objects.begin(), objects.end());
    state.insert(state.end(), monster.begin(), monster.end());
    state.insert(state.end(), camera.begin(), camera.end());
    return state;
  };
  std::vector<uint8_t> first = run();
  EXPECT_NE(field(physics_variables::position_x), 512 * 64) << "the script moved the player";
  EXPECT_NE(field(physics_variables::heading), 0) << "and turned it";
  std::vector<uint8_t> second = run();
  EXPECT_EQ(first, second);
}

}  // namespace

}  // namespace VH_TEST_UNIT
