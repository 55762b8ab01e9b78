// Platform motion on built maps: arrival and restart, refused and obstructed steps, the
// quarter-speed contraction, closing on debris, the copies of the heights into lines,
// endpoints and wall textures, the liquid sounds, and a long deterministic run.
#include <algorithm>
#include <utility>

#include "platforms_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::map_object;
using game::platform_data;
using game::store;
namespace mb = map_builder;

namespace {


// Adds a standard floor lift to the fixture. floor() reads the height in the platform record,
// while floor_of(1) reads the copy in the polygon, so a test can check that both agree.
struct PlatformMotionTest : PlatformTest {
  // A floor lift in polygon 1 travelling from 0 to 512.
  int32_t lift(uint32_t flags, int16_t speed, int16_t delay) {
    // The description gives no levels; the top of the travel, 512, is the floor of polygon 2. A
    // fresh level also sets the platform count to 0, so a test may call lift again and still get
    // index 0.
    level(row(0, 1024, 0, 1024, 512, 1024));
    pw::MapPlatform d;
    d.static_flags = 0x40 | flags;
    d.speed = speed;
    d.delay = delay;
    return make_platform(d, 1);
  }
  void put_floor(int32_t i, int16_t floor) {
    platform(i).set(platform_data::floor_height, floor);
    store<int16_t>(polygon(1) + 48, floor);
  }
  int16_t floor() const { return platform(0).get(platform_data::floor_height); }
};

TEST_F(PlatformMotionTest, ArrivesExactlyAndRestartsOnTheDelaysLastTick) {
  ASSERT_EQ(lift(0x1, 8, 3), 0);
  // The floor is put 7 units below the end while a step is 8, so an unchecked step would reach
  // 513.
  put_floor(0, 505);
  tick();
  EXPECT_EQ(floor(), 512) << "lands on its end, not past it";
  EXPECT_EQ(floor_of(1), 512);
  // The bits are active (0x1), activated before (0x8), 0x10 from the step just made, and fully
  // extended (0x20). Moving (0x4) and extending (0x2) are clear, so the next travel goes down.
  EXPECT_EQ(dynamic(0), 0x0001 | 0x0008 | 0x0010 | 0x0020);
  EXPECT_EQ(polygon_sounds(), std::vector<int16_t>{kStopExtended});
  EXPECT_EQ(ambient->calls.size(), 1u);
  EXPECT_EQ(platform(0).get(platform_data::restart_countdown), 3);
  // The countdown goes from 3 to 2 to 1 in these two ticks.
  tick();
  tick();
  EXPECT_EQ(floor(), 512);
  EXPECT_EQ(polygon_sounds().size(), 1u);
  tick();  // the countdown reaches 0: it starts and moves in the same tick
  EXPECT_EQ(floor(), 504);
  EXPECT_EQ(polygon_sounds(), (std::vector<int16_t>{kStopExtended, kStartContracting}));
  EXPECT_EQ(dynamic(0) & 0x0076, 0x0014);
  ASSERT_EQ(polygon_sound->calls.back().r[3], 1u);
}

TEST_F(PlatformMotionTest, ARefusedLastStepStillEndsTheTravel) {
  ASSERT_EQ(lift(0x1, 8, 2), 0);
  put_floor(0, 505);
  tick();  // a good step first: moved in the last tick
  ASSERT_EQ(floor(), 512);
  put_floor(0, 505);
  // This sets active, extending, moving, 0x8 and 0x10 and clears the fully extended bit, so the
  // platform is back in mid-travel, 7 units short of its end.
  platform(0).set(platform_data::dynamic_flags, 0x001F);  // moving up again
  legal->result = 0;
  polygon_sound->calls.clear();
  tick();
  EXPECT_EQ(floor(), 505) << "the heights before the step";
  EXPECT_EQ(floor_of(1), 505);
  // A step of 8 from 505 would land on the end, so it counts as an arrival although it is refused.
  // The platform is marked fully extended while its floor is still at 505.
  EXPECT_EQ(dynamic(0) & 0x0066, 0x0020) << "stopped at the end it tried to reach, to contract next";
  EXPECT_EQ(polygon_sounds(), std::vector<int16_t>{kStopExtended}) << "the stop outranks the obstruction";
  legal->result = 1;
  // The delay of 2 applies after the refused arrival too: the first tick counts to 1, the second
  // to 0 and moves from 505 to 497.
  tick();
  tick();
  EXPECT_EQ(floor(), 497) << "turned back";
}

TEST_F(PlatformMotionTest, AnObstructedPlatformIsHeardOnceAndWaitsOrReverses) {
  // 0x8000 is the flag that makes a platform turn round when obstructed. Both passes of the loop
  // begin with the same good step from 100 to 108.
  for (uint32_t reverses : {0u, 0x8000u}) {
    polygon_sound->calls.clear();
    legal->result = 1;
    ASSERT_EQ(lift(0x1 | reverses, 8, 0), 0);
    put_floor(0, 100);
    tick();
    ASSERT_EQ(floor(), 108);
    legal->result = 0;
    tick();
    EXPECT_EQ(polygon_sounds(), std::vector<int16_t>{kObstructed});
    if (!reverses) {
      // These steps are refused as well, but the sound belongs to the change from moving to
      // blocked.
      for (int t = 0; t < 5; ++t) tick();
      EXPECT_EQ(polygon_sounds(), std::vector<int16_t>{kObstructed}) << "once per stop";
      EXPECT_EQ(floor(), 108);
      legal->result = 1;
      tick();
      EXPECT_EQ(floor(), 116) << "it goes on when the way is free";
      legal->result = 0;
      tick();
      EXPECT_EQ(polygon_sounds(), (std::vector<int16_t>{kObstructed, kObstructed})) << "a new stop is heard";
    } else {
      EXPECT_EQ(dynamic(0) & 0x0002, 0) << "reversed at once";
      legal->result = 1;
      tick();
      EXPECT_EQ(floor(), 100) << "and goes back";
    }
  }
}

// 0x400000 divides the speed by 4 as an integer when contracting, and 0x2 starts the lift at its
// top, 512. Over ten ticks speed 8 gives 10 steps of 2 and ends at 492, speed 4 gives 10 steps of
// 1 and ends at 502, and speed 3 gives steps of 0 and stays at 512.
TEST_F(PlatformMotionTest, QuarterSpeedContraction) {
  struct Case {
    int16_t speed;
    int16_t floor_after_ten;
  };
  for (const Case& c : {Case{3, 512}, Case{4, 502}, Case{8, 492}}) {
    polygon_sound->calls.clear();
    ASSERT_EQ(lift(0x1 | 0x2 | 0x400000, c.speed, 2), 0);
    ASSERT_EQ(floor(), 512);
    for (int t = 0; t < 10; ++t) tick();
    EXPECT_EQ(floor(), c.floor_after_ten) << c.speed;
    // With a delay of 2 the stops fall in ticks 1, 3, 5, 7 and 9, which makes five sounds. The
    // stop sound is heard in place of the start sound when both fall in one tick.
    if (c.speed == 3) {
      // Meets its extended end on every try: stops, waits its delay, and never leaves.
      EXPECT_EQ(polygon_sounds(), std::vector<int16_t>(5, kStopExtended));
    }
  }
}

TEST_F(PlatformMotionTest, ACrushingPlatformHandsOnItsDefinitionsDamage) {
  // 0x100 is the flag that passes damage on. A definition takes 60 bytes and its damage begins at
  // offset 48; without the flag the last argument is 0, as the second lift shows.
  ASSERT_EQ(lift(0x1 | 0x100, 8, 0), 0);
  tick();
  ASSERT_EQ(legal->calls.size(), 1u);
  EXPECT_EQ(legal->calls[0].r[3], 1u);
  EXPECT_EQ(int16_t(legal->calls[0].r[4]), 8);
  EXPECT_EQ(int16_t(legal->calls[0].r[5]), 1024);
  EXPECT_EQ(legal->calls[0].r[6], toc_address(24752) + 48);
  lift(0x1, 8, 0);
  tick();
  EXPECT_EQ(legal->calls.back().r[6], 0u);
}

TEST_F(PlatformMotionTest, ChangePolygonHeightMovesWhatRestsOnTheOldFloor) {
  level(row(0, 1024, 0, 1024, 0, 1024));
  record(game::orphan_sound);
  int32_t resting = place(5, 1, 1500, 500, 0);
  int32_t above = place(5, 1, 1500, 500, 100);
  int32_t hidden = place(5, 1, 1500, 500, 0);
  store<uint16_t>(object(hidden).address + 14, uint16_t(flags(hidden) | 0x0020));
  int32_t monster = place(2, 1, 1500, 500, 0);
  object(monster).set(map_object::owner_index, 33);
  legal->result = 0;
  // A refused change must leave the heights and objects as they were and must not reach the
  // monster routine. The last argument, 0xABC, is only a marker to follow into the legality check.
  EXPECT_EQ(call(game::change_polygon_height, {1, 64, 900, 0xABC}), 0u);
  EXPECT_EQ(floor_of(1), 0);
  EXPECT_EQ(object(resting).get(map_object::z), 0);
  EXPECT_TRUE(monster_adjust->calls.empty());
  legal->result = 1;
  EXPECT_EQ(call(game::change_polygon_height, {1, 64, 900, 0xABC}), 1u);
  ASSERT_EQ(legal->calls.size(), 2u);
  EXPECT_EQ(legal->calls[1].r[6], 0xABCu);
  EXPECT_EQ(floor_of(1), 64);
  EXPECT_EQ(ceiling_of(1), 900);
  EXPECT_EQ(object(resting).get(map_object::z), 64);
  EXPECT_EQ(object(above).get(map_object::z), 100);
  EXPECT_EQ(object(hidden).get(map_object::z), 0);
  EXPECT_EQ(object(monster).get(map_object::z), 0) << "a monster is moved by its own module";
  ASSERT_EQ(monster_adjust->calls.size(), 1u);
  // The adjustment gets the monster's owner_index, 33, and not its object index, then the polygon
  // and both new heights.
  EXPECT_EQ(monster_adjust->calls[0].r[3], 33u);
  EXPECT_EQ(monster_adjust->calls[0].r[4], 1u);
  EXPECT_EQ(monster_adjust->calls[0].r[5], 64u);
  EXPECT_EQ(monster_adjust->calls[0].r[6], 900u);
}

TEST_F(PlatformMotionTest, ClosingOnTheFloorRemovesOnlyDebris) {
  level(row(0, 1024, 0, 1024, 0, 1024));
  record(game::orphan_sound);
  pw::MapPlatform d;
  d.static_flags = 0x80 | 0x1;
  d.speed = 1024;
  d.bottom_level = 0;
  ASSERT_EQ(make_platform(d, 1), 0);
  std::vector<int32_t> debris;
  for (int k = 0; k < 5; ++k) debris.push_back(place(7, 1, int16_t(1100 + 50 * k), 500, 0));
  int32_t item = place(5, 1, 1500, 600, 0);
  int32_t scenery = place(1, 1, 1500, 700, 0);
  tick();
  EXPECT_EQ(ceiling_of(1), 0);
  std::vector<int32_t> left = polygon_list(1);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<int32_t>{item, scenery}));
  // Bit 0x8000 marks an object slot in use, so debris must be freed and not merely unlinked from
  // the polygon.
  for (int32_t o : debris) EXPECT_EQ(flags(o) & 0x8000, 0) << o;
}

TEST_F(PlatformMotionTest, LineAndEndpointFlagsFollowADoorClosingAndOpening) {
  std::vector<mb::PolygonDef> defs = mb::grid(3, 1024);
  defs[4].type = 5;
  mb::Map m = mb::build(defs);
  load_map(m);
  pw::MapPlatform d;
  d.static_flags = 0x80 | 0x1;
  d.speed = 1024;
  d.bottom_level = 0;
  ASSERT_EQ(make_platform(d, 4), 0);
  const mb::Polygon& p = m.polygons[4];
  // Every line at this corner is inside the map, and both of the polygon's lines there are
  // brought up to date before it (the first vertex's endpoint is judged before the last
  // line is, so it follows one adjustment later).
  int16_t corner = p.endpoints[3];
  // Keeps two line bits: 0x2000 is set while the passage is open, 0x4000 while it is closed.
  auto line_flags = [&] {
    std::vector<uint16_t> out;
    for (int16_t l : p.lines) out.push_back(load<uint16_t>(line(l) + 4) & 0x6000);
    return out;
  };
  EXPECT_EQ(line_flags(), std::vector<uint16_t>(4, 0x2000));
  EXPECT_EQ(load<uint16_t>(endpoint(corner)) & 0x0005, 0x0004);
  tick();  // closed
  EXPECT_EQ(ceiling_of(4), 0);
  EXPECT_EQ(line_flags(), std::vector<uint16_t>(4, 0x4000));
  EXPECT_EQ(load<uint16_t>(endpoint(corner)) & 0x0005, 0x0001);
  // Offset 4 of an endpoint and offset 10 of a line hold copies of the lowest ceiling around them.
  // The closed door brings both to 0, and the endpoint returns to 1024 when it opens.
  EXPECT_EQ(load<int16_t>(endpoint(corner) + 4), 0);
  for (int16_t l : p.lines) EXPECT_EQ(load<int16_t>(line(l) + 10), 0);
  tick();  // open again
  EXPECT_EQ(ceiling_of(4), 1024);
  EXPECT_EQ(line_flags(), std::vector<uint16_t>(4, 0x2000));
  EXPECT_EQ(load<uint16_t>(endpoint(corner)) & 0x0005, 0x0004);
  EXPECT_EQ(load<int16_t>(endpoint(corner) + 4), 1024);
  EXPECT_EQ(polygon_sounds(), (std::vector<int16_t>{kStopExtended, kStopContracted}));
}

TEST_F(PlatformMotionTest, WallTexturesSlideWithTheCeiling) {
  mb::Map m = mb::build(row(0, 1024, 0, 512, 256, 1024));
  load_map(m);
  pw::Platform rec;
  rec.static_flags = 0x80;
  rec.polygon = 1;
  write(platform_array, pw::platform_record(rec));
  game::world().set(game::world_state_data::platform_count, 1);
  store<int16_t>(polygon(1) + 50, 448);  // as change_polygon_height leaves it
  // The ceiling goes from 512 to 448. A neighbour's high side gets 448 - 512 = -64, a full wall
  // gets 512 - 448 = 64, and the low side towards polygon 2 gets -(448 - 256) = -192.
  call(game::adjust_platform_sides, {0, 512, 448});
  const mb::Polygon& p = m.polygons[1];
  int checked = 0;
  for (size_t v = 0; v < 4; ++v) {
    const mb::Line& l = m.lines[size_t(p.lines[v])];
    int16_t a = p.adjacent[v];
    if (a != -1) {
      int16_t s = l.clockwise_owner == a ? l.clockwise_side : l.counterclockwise_side;
      ASSERT_NE(s, -1);
      EXPECT_EQ(m.sides[size_t(s)].type, 1);
      EXPECT_EQ(load<int16_t>(side(s) + 6), -64) << "a neighbour's high side follows the ceiling";
      ++checked;
    }
    int16_t own = p.sides[v];
    if (own == -1) continue;
    int16_t type = m.sides[size_t(own)].type;
    EXPECT_EQ(load<int16_t>(side(own) + 6), type == 0 ? 64 : -(448 - 256)) << "own side of type " << type;
    ++checked;
  }
  // Five sides are met: the high sides of two neighbours, two outer walls of polygon 1, and its
  // low side towards polygon 2, whose floor is at 256.
  EXPECT_EQ(checked, 5);
}

// The liquid stands at 100. Bit 0x0100 records that the floor is under it and 0x0200 that the
// ceiling is; kind 7 is the sound of going under and 8 that of coming out. With 0x0100 before,
// floor 200 and ceiling 50, the floor comes out and the ceiling goes under, so 7 is played and
// 0x0200 is left.
TEST_F(PlatformMotionTest, CrossingTheLiquidsSurfacePlaysItsSound) {
  struct Case {
    uint16_t before;
    int16_t floor, ceiling;
    bool initializing;
    int32_t expect_kind;  // -1 none
    uint16_t after;
  };
  const Case cases[] = {
      {0x0100, 200, 1024, false, 8, 0x0000},  // the floor comes out
      {0x0000, 50, 1024, false, 7, 0x0100},   // the floor goes under
      {0x0100, 200, 50, false, 7, 0x0200},    // out and under at once: under wins
      {0x0300, 200, 50, false, 8, 0x0200},
      {0x0100, 50, 1024, false, -1, 0x0100},
      {0x0000, 50, 50, true, -1, 0x0300},
  };
  level(row(0, 1024, 0, 1024, 0, 1024, 0));
  set_media(0, 100);
  pw::Platform rec;
  rec.static_flags = 0x40;
  rec.polygon = 1;
  write(platform_array, pw::platform_record(rec));
  game::world().set(game::world_state_data::platform_count, 1);
  for (const Case& c : cases) {
    media_sound->calls.clear();
    polygon_sound->calls.clear();
    platform(0).set(platform_data::dynamic_flags, uint16_t(c.before | 0x0005));
    platform(0).set(platform_data::floor_height, c.floor);
    platform(0).set(platform_data::ceiling_height, c.ceiling);
    // While initializing, the bits are set from the heights without a sound.
    call(game::adjust_platform_for_media, {0, c.initializing ? 1u : 0u});
    EXPECT_EQ(dynamic(0), c.after | 0x0005) << c.before << " " << c.floor << " " << c.ceiling;
    if (c.expect_kind == -1) {
      EXPECT_TRUE(media_sound->calls.empty());
      EXPECT_TRUE(polygon_sound->calls.empty());
    } else {
      ASSERT_EQ(media_sound->calls.size(), 1u);
      EXPECT_EQ(media_sound->calls[0].r[3], 0u);
      EXPECT_EQ(int32_t(media_sound->calls[0].r[4]), c.expect_kind);
      EXPECT_EQ(polygon_sounds(), std::vector<int16_t>{500});
      EXPECT_EQ(polygon_sound->calls[0].r[3], 1u);
    }
  }
  // Without a liquid the two bits stay as they are.
  store<int16_t>(polygon(1) + 120, -1);
  platform(0).set(platform_data::dynamic_flags, 0x0300);
  platform(0).set(platform_data::floor_height, 500);
  call(game::adjust_platform_for_media, {0, 0});
  EXPECT_EQ(dynamic(0), 0x0300);
}

TEST_F(PlatformMotionTest, NeighboursChangedLaterInTheTickKeepTheirGuardUntilTheNext) {
  std::vector<mb::PolygonDef> defs = row(0, 1024, 0, 1024, 0, 1024);
  defs[0].type = 5;
  level(defs);
  record(game::assume_correct_switch_position);
  pw::MapPlatform a;  // polygon 0: inactive
  a.static_flags = 0x40;
  a.top_level = 512;
  pw::MapPlatform b;  // polygon 1: reaches its end in the first tick and wakes its neighbours
  b.static_flags = 0x40 | 0x1 | 0x800000;
  b.speed = 1024;
  b.top_level = 512;
  ASSERT_EQ(make_platform(a, 0), 0);
  ASSERT_EQ(make_platform(b, 1), 1);
  tick();
  // Platform 0 takes its turn before platform 1 wakes it, and bit 0x0080 is cleared in a
  // platform's own turn. Set after that turn, the bit lasts until the next tick and blocks a
  // second change.
  EXPECT_EQ(dynamic(0) & 0x0081, 0x0081) << "activated after its own turn in the tick";
  EXPECT_EQ(call(game::set_platform_state, {0, 0, uint32_t(-1)}), 1u) << "no second change in the tick";
  tick();
  EXPECT_EQ(dynamic(0) & 0x0080, 0);
}

TEST_F(PlatformMotionTest, NineHundredTicksOfLightsAndPlatformsAreReplayable) {
  level(mb::grid(5, 1024));
  record(game::assume_correct_switch_position);
  record(game::orphan_sound);
  int refusals = 0;
  // Calls 3, 10, 17 and so on are refused. The count is reset for each run, so both runs are
  // refused at the same places.
  stand_in(game::legal_polygon_height_change, [&refusals](GuestContext& c) { c.r[3] = (++refusals % 7) == 3 ? 0 : 1; });
  const uint32_t kinds[] = {0x40, 0x80, 0xC0};
  // Platforms cover the first 20 of 25 polygons: floor, ceiling and both in turn. 7 * i % 40 is
  // taken before the 1 is added, so speeds lie between 1 and 40, and delays between 0 and 30.
  for (int i = 0; i < 20; ++i) {
    pw::MapPlatform d;
    d.static_flags = kinds[i % 3] | 0x1 | (i % 4 == 0 ? 0x8000u : 0) | (i % 5 == 0 ? 0x400000u : 0) |
                     (i % 6 == 0 ? 0x800000u : 0) | (i % 7 == 0 ? 0x4u : 0) | (i % 3 == 1 ? 0x800u : 0);
    d.speed = int16_t(1 + 7 * i % 40);
    d.delay = int16_t(3 * i % 31);
    d.bottom_level = kinds[i % 3] == 0x80 ? 128 : 0;
    d.top_level = kinds[i % 3] == 0x40 ? 768 : 1024;
    ASSERT_EQ(make_platform(d, int16_t(i)), i);
  }
  for (int i = 0; i < 64; ++i) {
    pw::Light l;
    l.flags = uint16_t(i & 1);
    l.phase = int16_t(i % 9);
    for (int s = 0; s < 6; ++s)
      l.states[size_t(s)] = {int16_t((i + s) % 4), int16_t(1 + (i * 3 + s * 5) % 40), int16_t(i % 5),
                             0x4000 * (s % 3), 0x1000 * (i % 4)};
    ASSERT_EQ(make_light(l), i);
  }
  // Everything the two ticks write, region by region.
  const std::vector<std::pair<uint32_t, uint32_t>> regions = {
      {light_array, game::kLightArraySize},
      {platform_array, game::kPlatformArraySize},
      {polygons_address(), 25 * 132},
      {lines_address(), uint32_t(game::world().get(game::world_state_data::line_count)) * 32},
      {endpoints_address(), uint32_t(game::world().get(game::world_state_data::endpoint_count)) * 16},
      {game::random_seed.address, 2},
  };
  auto state = [&] {
    std::vector<uint8_t> s;
    for (auto [a, n] : regions) {
      std::vector<uint8_t> b = bytes(a, n);
      s.insert(s.end(), b.begin(), b.end());
    }
    return s;
  };
  auto restore = [&](const std::vector<uint8_t>& s) {
    // The regions lie end to end in the order in which state wrote them.
    size_t at = 0;
    for (auto [a, n] : regions) {
      write(a, std::vector<uint8_t>(s.begin() + long(at), s.begin() + long(at + n)));
      at += n;
    }
  };
  std::vector<uint8_t> start = state();
  auto run = [&] {
    refusals = 0;
    for (int t = 0; t < 900; ++t) {
      call(game::update_lights);
      call(game::update_platforms);
    }
    return state();
  };
  std::vector<uint8_t> first = run();
  // Without this check, ticks that changed nothing would pass the comparison.
  ASSERT_NE(first, start);
  restore(start);
  EXPECT_EQ(run(), first);
}

}  // namespace

}  // namespace VH_TEST_UNIT
