// Stains: the ring of 64 and the surfaces' lists, floor and wall decals, and breaking a
// breakable line instead of staining it.
#include <vector>

#include "game/actors/revisits.h"
#include "game/render/render_objects.h"
#include "game/world/world.h"
#include "support/guest.h"
#include "support/map_fixture.h"

namespace VH_TEST_UNIT {

using game::line_data;
using game::load;
using game::stain_data;
using game::store;
namespace mb = map_builder;

namespace {

constexpr int16_t kCollection = 0x25, kShapeIndex = 7;
constexpr uint32_t kShape = (uint32_t(kCollection) << 10) | kShapeIndex;

struct Corners {
  int16_t x0, y0, top, x1, y1, bottom;
  bool operator==(const Corners&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Corners& c) {
  return o << "(" << c.x0 << "," << c.y0 << "," << c.top << ")-(" << c.x1 << "," << c.y1 << "," << c.bottom << ")";
}

struct StainTest : MapTest {
  void SetUp() override {
    MapTest::SetUp();
    // The world record behind its pointer variable.
    guest_write32(world_record, new_global(game::world_state_data::kSize));
    build_trig_tables();
    stain_array = new_global(game::kStainArraySize);
    guest_write32(set_toc_slot(30792, 4), stain_array);
    set_toc_half(16190, 0);
    shape_definition = new_global(24);
    // Polygon 0: floor 0, ceiling 1024. Polygon 1 east of it: floor 128, ceiling 2048, so
    // that both sides of the line between them show.
    map = mb::build({{{{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}}, 0, 1024},
                     {{{1024, 0}, {2048, 0}, {2048, 1024}, {1024, 1024}}, 128, 2048}});
    load_map(map);
    shared = line_of({1024, 0}, {1024, 1024});
    north = line_of({0, 0}, {1024, 0});
    set_extents(-32, 32, 16, -16);  // 64 wide, 32 high
    stand_in(game::get_low_level_shape_definition, [this](GuestContext& c) {
      shape_requests.push_back({int16_t(c.r[3]), int16_t(c.r[4])});
      c.r[3] = shape_definition;
    });
    stand_in(game::CreateShrapnel, [this](GuestContext& c) {
      Shrapnel s;
      for (int k = 0; k < 8; ++k) s.words[k] = c.r[3 + k];
      s.words[8] = load<uint32_t>(c.r[1] + 56);
      shrapnel.push_back(s);
    });
    movie_stops = &record(game::stop_texture_movie);
  }

  int16_t line_of(mb::Vertex a, mb::Vertex b) const {
    for (size_t l = 0; l < map.lines.size(); ++l) {
      const mb::Endpoint &e0 = map.endpoints[map.lines[l].endpoint0], &e1 = map.endpoints[map.lines[l].endpoint1];
      if ((e0.x == a.x && e0.y == a.y && e1.x == b.x && e1.y == b.y) ||
          (e0.x == b.x && e0.y == b.y && e1.x == a.x && e1.y == a.y))
        return int16_t(l);
    }
    ADD_FAILURE() << "no such line";
    return -1;
  }
  int16_t cw_side(int16_t l) const { return map.lines[size_t(l)].clockwise_side; }
  int16_t ccw_side(int16_t l) const { return map.lines[size_t(l)].counterclockwise_side; }

  void set_extents(int16_t left, int16_t right, int16_t top, int16_t bottom) {
    store<int16_t>(shape_definition + 16, left);
    store<int16_t>(shape_definition + 18, right);
    store<int16_t>(shape_definition + 20, top);
    store<int16_t>(shape_definition + 22, bottom);
  }

  game::Ref<stain_data> stain(int i) const { return game::Ref<stain_data>{stain_array}[i]; }
  Corners corners(int i) const {
    auto s = stain(i);
    return {s.get(stain_data::x0), s.get(stain_data::y0), s.get(stain_data::top),
            s.get(stain_data::x1), s.get(stain_data::y1), s.get(stain_data::bottom)};
  }
  int16_t next_of(int i) const { return stain(i).get(stain_data::next_stain); }
  int16_t next_index() const { return int16_t(guest_read16(toc_address(16190))); }
  int16_t polygon_head(int p) const { return load<int16_t>(polygon(p) + 130); }
  int16_t side_head(int s) const { return load<int16_t>(side(s) + 68); }

  void floor(int16_t p, int16_t x, int16_t y, int16_t z, uint32_t shape = kShape) {
    call(game::stain_the_floor_or_ceiling, {uint32_t(p), shape, point(x, y, z)});
  }
  uint32_t wall(int16_t s, int16_t x, int16_t y, int16_t z, uint32_t shape = kShape) {
    uint32_t hit = point(x, y, z);
    call(game::stain_the_wall, {uint32_t(s), shape, hit});
    return hit;
  }

  uint32_t line_flags(int l) const { return load<uint16_t>(line(l) + 4); }
  void make_breakable(int16_t l) { store<uint16_t>(line(l) + 4, uint16_t(line_flags(l) | 0x0040)); }
  uint32_t primary(int s) const { return load<uint32_t>(side(s) + 8); }
  uint32_t transparent(int s) const { return load<uint32_t>(side(s) + 24); }
  uint32_t revisit(int level) const { return game::revisit_records.address + uint32_t(level) * game::kRevisitRecordSize; }
  int32_t broken_count(int level) const { return load<int32_t>(revisit(level) + 9224); }

  struct Shrapnel {
    uint32_t words[9];
  };
  mb::Map map;
  uint32_t stain_array = 0;
  uint32_t shape_definition = 0;
  int16_t shared = -1, north = -1;
  std::vector<std::pair<int16_t, int16_t>> shape_requests;
  std::vector<Shrapnel> shrapnel;
  Recorded* movie_stops = nullptr;
};

TEST_F(StainTest, FloorStainIsTheShapesRectangleAroundTheHit) {
  floor(0, 100, 100, 0);
  EXPECT_EQ(corners(0), (Corners{68, 116, 0, 132, 84, 0}));
  EXPECT_EQ(stain(0).get(stain_data::shape), kShape);
  EXPECT_EQ(stain(0).get(stain_data::owner), 0);
  ASSERT_EQ(shape_requests.size(), 1u);
  EXPECT_EQ(shape_requests[0], std::make_pair(kCollection, kShapeIndex));

  // Half extents truncate toward zero, whatever their sign: 3 high gives 1, -3 wide -1.
  set_extents(0, -3, 1, -2);
  floor(1, 100, 100, 1500);
  EXPECT_EQ(corners(1), (Corners{101, 101, 1500, 99, 99, 1500}));
}

TEST_F(StainTest, AnOwnersListRunsFromItsOldestStain) {
  floor(0, 100, 100, 0);
  floor(1, 1500, 100, 128);
  floor(0, 200, 200, 1024);  // the ceiling: the same list
  EXPECT_EQ(polygon_head(0), 0);
  EXPECT_EQ(next_of(0), 2);
  EXPECT_EQ(next_of(2), -1);
  EXPECT_EQ(polygon_head(1), 1);
  EXPECT_EQ(next_of(1), -1);
  EXPECT_EQ(next_index(), 3);
}

TEST_F(StainTest, The65thStainTakesSlot0OffItsOwnersList) {
  floor(0, 100, 100, 0);
  floor(0, 200, 100, 0);
  for (int i = 2; i < 64; ++i) floor(1, 1500, 500, 128);
  EXPECT_EQ(next_index(), 0);
  const int16_t s = cw_side(north);
  wall(s, 500, 0, 512);  // a wall stain reuses the floor's slot 0
  EXPECT_EQ(polygon_head(0), 1);
  EXPECT_EQ(side_head(s), 0);
  EXPECT_EQ(stain(0).get(stain_data::owner), -s - 1);
  EXPECT_EQ(next_of(0), -1);
  EXPECT_EQ(next_index(), 1);
  // The 66th takes slot 1, the last stain of polygon 0, to the end of polygon 1's list.
  floor(1, 1600, 600, 128);
  EXPECT_EQ(polygon_head(0), -1);
  EXPECT_EQ(polygon_head(1), 2);
  EXPECT_EQ(next_of(63), 1);
  EXPECT_EQ(next_of(1), -1);
}

TEST_F(StainTest, WallDecalsArePinnedToTheWallsEnds) {
  // The north wall runs east from (0,0) for its side; the shared line's far side runs north
  // from (1024,1024) to (1024,0).
  struct Case {
    const char* what;
    bool far_side;
    int16_t x, y, z;
    Corners expected;
  } cases[] = {
      {"10 from the first end", false, 10, 0, 512, {0, 0, 528, 32, 0, 496}},
      {"10 from the second end", false, 1014, 0, 512, {992, 0, 528, 1024, 0, 496}},
      {"in the middle", false, 500, 0, 512, {468, 0, 528, 532, 0, 496}},
      {"counter-clockwise side, 10 from its first end", true, 1024, 1014, 600, {1024, 1024, 616, 1024, 992, 584}},
  };
  int slot = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int16_t s = c.far_side ? ccw_side(shared) : cw_side(north);
    ASSERT_NE(s, -1);
    wall(s, c.x, c.y, c.z);
    EXPECT_EQ(corners(slot), c.expected);
    EXPECT_EQ(stain(slot).get(stain_data::owner), -s - 1);
    ++slot;
  }
  const int16_t s = cw_side(north);
  EXPECT_EQ(side_head(s), 0);
  EXPECT_EQ(next_of(0), 1);
  EXPECT_EQ(next_of(1), 2);
  EXPECT_EQ(next_of(2), -1);
  EXPECT_TRUE(shrapnel.empty());
}

TEST_F(StainTest, ABreakableLineBreaksOnlyWithinItsOpening) {
  // The shared line's opening runs from 128 (polygon 1's floor) to 1024 (polygon 0's
  // ceiling), both included; a hit on one side throws shrapnel into the polygon across.
  struct Case {
    int16_t z;
    bool from_west;  // the clockwise side, polygon 0's
    bool breaks;
  } cases[] = {{127, true, false}, {128, true, true}, {1024, false, true}, {1025, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    shrapnel.clear();
    map = mb::build({{{{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}}, 0, 1024},
                     {{{1024, 0}, {2048, 0}, {2048, 1024}, {1024, 1024}}, 128, 2048}});
    load_map(map);
    make_breakable(shared);
    const uint16_t flags = uint16_t(line_flags(shared));
    const int16_t s = c.from_west ? cw_side(shared) : ccw_side(shared);
    const int16_t before = next_index();
    const uint32_t hit = wall(s, 1024, 500, c.z);
    if (c.breaks) {
      EXPECT_EQ(line_flags(shared), uint32_t((flags & ~0x4040) | 0x2300));
      ASSERT_EQ(shrapnel.size(), 1u);
      EXPECT_EQ(int16_t(shrapnel[0].words[4]), c.from_west ? 1 : 0);
      EXPECT_EQ(shrapnel[0].words[8], hit);
      EXPECT_EQ(next_index(), before);
      EXPECT_EQ(side_head(s), -1);
    } else {
      EXPECT_EQ(line_flags(shared), flags);
      EXPECT_TRUE(shrapnel.empty());
      EXPECT_EQ(next_index(), before + 1);
      EXPECT_EQ(side_head(s), before);
    }
  }
}

TEST_F(StainTest, BreakingClearsTheGlassStopsTheMovieAndIsRemembered) {
  make_breakable(shared);
  store<int16_t>(line(shared) + 20, 2);  // a texture movie runs on the line
  store<int16_t>(line(shared) + 22, 9);  // its shrapnel
  const int16_t west = cw_side(shared), east = ccw_side(shared);
  store<uint32_t>(side(west) + 24, 0x00120005);  // glass over a primary texture
  const uint32_t west_primary = primary(west);
  ASSERT_NE(primary(east), 0xFFFFFFFFu);
  store<int16_t>(game::world_state.get() + 588, 3);

  const uint32_t hit = wall(west, 1024, 500, 600);
  EXPECT_EQ(transparent(west), 0xFFFFFFFFu);
  EXPECT_EQ(primary(west), west_primary);
  EXPECT_EQ(primary(east), 0xFFFFFFFFu);
  EXPECT_EQ(load<int16_t>(line(shared) + 20), 0);
  EXPECT_EQ(movie_stops->calls.size(), 1u);
  ASSERT_EQ(shrapnel.size(), 1u);
  // Type 9, 4 x 896 / 102 pieces, no owner, into polygon 1, random facing and elevation,
  // 256 out from the hit.
  const uint32_t expected[9] = {9, 35, 0xFFFFFFFF, 0xFFFFFFFF, 1, 0xFFFFFFFF, 0xFFFFFFFF, 256, hit};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(shrapnel[0].words[k], expected[k]) << "word " << k;
  EXPECT_EQ(broken_count(3), 1);
  EXPECT_EQ(load<int16_t>(revisit(3) + 9228), shared);
  EXPECT_TRUE(shape_requests.empty());

  // The line is no longer breakable: a second hit stains it, and no movie is stopped.
  wall(west, 1024, 500, 600);
  EXPECT_EQ(shrapnel.size(), 1u);
  EXPECT_EQ(movie_stops->calls.size(), 1u);
  EXPECT_EQ(side_head(west), 0);
}

TEST_F(StainTest, TheRevisitRecordTakesAtMost50LinesAndOnlyForItsLevels) {
  struct Case {
    int16_t level;
    int32_t count_before;
  } cases[] = {{27, 50}, {28, 0}, {-1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    load_map(map);
    make_breakable(shared);
    store<int16_t>(game::world_state.get() + 588, c.level);
    const uint32_t count_at = revisit(c.level) + 9224;
    if (c.level == 27) store<int32_t>(count_at, c.count_before);
    std::vector<uint8_t> before(guest_ptr(count_at), guest_ptr(count_at) + 8);
    shrapnel.clear();
    wall(cw_side(shared), 1024, 500, 600);
    EXPECT_EQ(shrapnel.size(), 1u);  // the line still breaks
    EXPECT_EQ(std::vector<uint8_t>(guest_ptr(count_at), guest_ptr(count_at) + 8), before);
  }
}

TEST_F(StainTest, ABreakableLineMissingASideBreaksTheOtherAlone) {
  make_breakable(shared);
  const int16_t west = cw_side(shared);
  store<int16_t>(line(shared) + 14, -1);
  std::vector<uint8_t> before_sides(guest_ptr(sides_address() - 70), guest_ptr(sides_address()));
  wall(west, 1024, 500, 600);
  EXPECT_EQ(primary(west), 0xFFFFFFFFu);
  EXPECT_EQ(std::vector<uint8_t>(guest_ptr(sides_address() - 70), guest_ptr(sides_address())), before_sides);
  EXPECT_EQ(shrapnel.size(), 1u);
}

TEST_F(StainTest, ABreakableLineWithNothingBeyondBreaksWithoutShrapnel) {
  // The north wall is polygon 0's alone, as a map made by hand may hold a breakable line.
  make_breakable(north);
  const int16_t s = cw_side(north) != -1 ? cw_side(north) : ccw_side(north);
  const uint16_t flags = uint16_t(line_flags(north));
  store<int16_t>(game::world_state.get() + 588, 2);
  wall(s, 500, 0, 600);
  EXPECT_EQ(line_flags(north), uint32_t((flags & ~0x4040) | 0x2300));
  EXPECT_EQ(primary(s), 0xFFFFFFFFu);
  EXPECT_TRUE(shrapnel.empty()) << "shrapnel thrown into polygon " << int16_t(shrapnel[0].words[4]);
  EXPECT_EQ(broken_count(2), 1);
  EXPECT_EQ(next_index(), 0);
}

TEST_F(StainTest, ASideNamingNoLineOrPolygonOfTheLevelMakesNoStainAndBreaksNothing) {
  // A map that carries its own indexes keeps its sides' fields as they stand.
  struct Case {
    const char* what;
    uint32_t field;  // of the side
    int16_t value;
  };
  const Case cases[] = {{"line -1", 56, -1},
                        {"line past the lines", 56, int16_t(map.lines.size())},
                        {"polygon -1", 54, -1},
                        {"polygon past the polygons", 54, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shrapnel.clear();
    load_map(map);
    make_breakable(shared);
    const int16_t s = cw_side(shared);
    store<int16_t>(side(s) + c.field, c.value);
    const std::vector<uint8_t> lines_before = bytes(lines_address(), uint32_t(map.lins.size()));
    const std::vector<uint8_t> sides_before = bytes(sides_address(), uint32_t(map.sids.size()));
    const std::vector<uint8_t> endpoints_before = bytes(endpoints_address(), uint32_t(map.epnt.size()));
    wall(s, 1024, 500, 600);  // within the opening
    wall(s, 1024, 500, 50);   // below it
    EXPECT_EQ(next_index(), 0);
    EXPECT_TRUE(shrapnel.empty());
    EXPECT_EQ(bytes(lines_address(), uint32_t(map.lins.size())), lines_before);
    EXPECT_EQ(bytes(sides_address(), uint32_t(map.sids.size())), sides_before);
    EXPECT_EQ(bytes(endpoints_address(), uint32_t(map.epnt.size())), endpoints_before);
  }
}

TEST_F(StainTest, ShapeZeroMakesNoStain) {
  floor(0, 100, 100, 0, 0);
  wall(cw_side(north), 500, 0, 512, 0);
  EXPECT_EQ(next_index(), 0);
  EXPECT_EQ(polygon_head(0), -1);
  EXPECT_EQ(side_head(cw_side(north)), -1);
  EXPECT_EQ(stain(0).get(stain_data::shape), 0u);
}

// A damaged physics file's stain shape whose collection code (bits 10 and up, taken as a
// signed 16-bit number) lies outside the collection headers: its extents are not asked for,
// and no stain is made on a floor or a wall. Codes inside the table are unchanged.
TEST_F(StainTest, AShapeOfNoCollectionMakesNoStain) {
  for (const uint32_t shape : {0xFFFF0000u | kShapeIndex, 0x7FFF0000u | kShapeIndex, 0x02000000u | kShapeIndex,
                               (1024u << 10) | kShapeIndex, (uint32_t(kCollection) | 0x400u) << 10}) {
    SCOPED_TRACE(shape);
    floor(0, 100, 100, 0, shape);
    wall(cw_side(north), 500, 0, 512, shape);
    EXPECT_TRUE(shape_requests.empty());
    EXPECT_EQ(next_index(), 0);
    EXPECT_EQ(polygon_head(0), -1);
    EXPECT_EQ(side_head(cw_side(north)), -1);
  }
  floor(0, 100, 100, 0, (1023u << 10) | kShapeIndex);
  ASSERT_EQ(shape_requests.size(), 1u);
  EXPECT_EQ(shape_requests[0], std::make_pair(int16_t(1023), kShapeIndex));
  EXPECT_EQ(polygon_head(0), 0);
}

TEST_F(StainTest, AListThatNeverEndsStartsAgainWithTheNewStain) {
  // Heads a map left at 0 and at 3: free slots whose next is 0 loop on slot 0.
  store<int16_t>(polygon(0) + 130, 0);
  floor(0, 100, 100, 0);  // slot 0 is the head itself: no loop through it
  EXPECT_EQ(polygon_head(0), 0);
  EXPECT_EQ(next_of(0), -1);
  floor(0, 100, 100, 0);
  EXPECT_EQ(next_of(0), 1);

  store<int16_t>(polygon(1) + 130, 3);
  store<int16_t>(stain_array + 20 * 3 + 18, 4);
  store<int16_t>(stain_array + 20 * 4 + 18, 3);  // 3 -> 4 -> 3 ...
  floor(1, 1500, 500, 128);
  EXPECT_EQ(polygon_head(1), 2);
  EXPECT_EQ(next_of(2), -1);
  EXPECT_EQ(next_index(), 3);
}

}  // namespace

}  // namespace VH_TEST_UNIT
