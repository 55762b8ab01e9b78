// The per-polygon lists of the map-index buffer, built on maps from the test map builder.
#include <algorithm>
#include <set>

#include "support/map_fixture.h"
#include "support/wad_writer.h"

namespace VH_TEST_UNIT {

using game::load;
using game::store;
namespace mb = map_builder;

namespace {

struct MapIndexesTest : MapTest {
  void precalculate(const mb::Map& map, int32_t capacity = -1) {
    load_map(map, capacity);
    recalculate_redundant_map();
    call(game::precalculate_map_indexes);
  }
  std::vector<int16_t> run(int start, int count) {
    std::vector<int16_t> v;
    for (int i = 0; i < count; ++i) v.push_back(map_index(start + i));
    return v;
  }
  std::vector<int16_t> lines_of(int p) { return run(half(polygon(p) + 62), half(polygon(p) + 64)); }
  std::vector<int16_t> endpoints_of(int p) {
    return run(half(polygon(p) + 62) + half(polygon(p) + 64), half(polygon(p) + 66));
  }
  std::vector<int16_t> neighbours_of(int p) { return run(half(polygon(p) + 88), half(polygon(p) + 90)); }
  std::vector<int16_t> sounds_of(int p) {
    std::vector<int16_t> v;
    for (int i = half(polygon(p) + 124); i < map_index_count() && map_index(i) != -1; ++i) v.push_back(map_index(i));
    return v;
  }
  static std::set<int16_t> decoded(const std::vector<int16_t>& entries) {
    std::set<int16_t> s;
    for (int16_t e : entries) s.insert(e >= 0 ? e : int16_t(-e - 1));
    return s;
  }
  std::set<int16_t> lines_between(std::initializer_list<std::pair<int, int>> pairs) {
    std::set<int16_t> s;
    for (auto [a, b] : pairs) s.insert(int16_t(call(game::find_shared_line, {uint32_t(a), uint32_t(b)})));
    return s;
  }
};

TEST_F(MapIndexesTest, OpeningsOfFullHeightAreNoObstacles) {
  // 3 x 3 equal squares: the middle one sees only openings, a corner its two walls and the
  // walls of its neighbours that meet its corners.
  mb::Map map = mb::build(mb::grid(3, 1024));
  precalculate(map);
  EXPECT_TRUE(lines_of(4).empty());
  std::vector<int16_t> own(map.polygons[4].endpoints.begin(), map.polygons[4].endpoints.end());
  EXPECT_EQ(endpoints_of(4), own);
  std::vector<int16_t> n4 = neighbours_of(4);
  ASSERT_EQ(n4.size(), 9u);
  EXPECT_EQ(n4[0], 4);
  EXPECT_EQ(std::set<int16_t>(n4.begin(), n4.end()).size(), 9u);

  std::set<int16_t> walls;
  for (size_t l = 0; l < map.lines.size(); ++l) {
    const mb::Line& line = map.lines[l];
    if (line.counterclockwise_owner != -1) continue;
    auto near_corner = [&](int16_t e) {
      return std::find(map.polygons[0].endpoints.begin(), map.polygons[0].endpoints.end(), e) !=
             map.polygons[0].endpoints.end();
    };
    if (near_corner(line.endpoint0) || near_corner(line.endpoint1)) walls.insert(int16_t(l));
  }
  EXPECT_EQ(walls.size(), 4u);
  EXPECT_EQ(decoded(lines_of(0)), walls);
  // The map's outer walls all have the polygon's centre on their positive side.
  for (int16_t e : lines_of(0)) EXPECT_GE(e, 0);
  EXPECT_EQ(neighbours_of(0)[0], 0);
}

TEST_F(MapIndexesTest, SteppedAndPlatformOpeningsAreListed) {
  mb::Map map = mb::build(mb::grid_2x2());
  precalculate(map);
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(neighbours_of(p).at(0), p);
    EXPECT_EQ(endpoints_of(p).size(), 4u + 0u) << p;
  }
  // 0-1 borders the platform, 0-2 lowers the ceiling: both obstacles to polygon 0.
  std::set<int16_t> l0 = decoded(lines_of(0));
  for (int16_t l : lines_between({{0, 1}, {0, 2}})) EXPECT_TRUE(l0.count(l)) << l;
  // A line entry is the line when the polygon's centre lies on its positive side (the side
  // of its clockwise owner), else its complement.
  int16_t l01 = int16_t(call(game::find_shared_line, {0, 1}));
  std::vector<int16_t> e0 = lines_of(0), e1 = lines_of(1);
  EXPECT_NE(std::find(e0.begin(), e0.end(), l01), e0.end());
  EXPECT_NE(std::find(e1.begin(), e1.end(), int16_t(-l01 - 1)), e1.end());
  // From the liquid polygon 2 (ceiling 512) the opening to 3 (ceiling 1024) spans its
  // whole height; that to 0 too.
  std::set<int16_t> l2 = decoded(lines_of(2));
  EXPECT_FALSE(l2.count(int16_t(call(game::find_shared_line, {2, 3}))));
  EXPECT_FALSE(l2.count(int16_t(call(game::find_shared_line, {2, 0}))));
}

TEST_F(MapIndexesTest, NeighboursAboveTheCeilingAreNotEntered) {
  std::vector<mb::PolygonDef> defs = mb::corridor();
  defs[1].floor = 2000;
  defs[1].ceiling = 3000;
  mb::Map map = mb::build(defs);
  precalculate(map);
  EXPECT_EQ(neighbours_of(0), std::vector<int16_t>({0}));
  EXPECT_EQ(decoded(lines_of(0)), std::set<int16_t>(map.polygons[0].lines.begin(), map.polygons[0].lines.end()));
  EXPECT_EQ(endpoints_of(0).size(), 4u);
  // A polygon whose floor is above its ceiling lists nothing, not even itself.
  store<int16_t>(polygon(2) + 48, 1500);
  store<int16_t>(polygon(2) + 50, 1000);
  game::world().set(game::world_state_data::map_index_count, 0);
  call(game::precalculate_map_indexes);
  EXPECT_TRUE(neighbours_of(2).empty());
  EXPECT_TRUE(lines_of(2).empty());
}

TEST_F(MapIndexesTest, SoundSourcesNearAVertexOrAWall) {
  mb::PolygonDef hall;
  hall.vertices = {{0, 0}, {30000, 0}, {30000, 1024}, {0, 1024}};
  int16_t a = add_sound_source(-10239, 0);   // 10,239 from a vertex: near
  add_sound_source(-10240, 0);               // 10,240: not
  add_sound_source(15000, -200);             // 200 from the wall, far from every vertex
  int16_t d = add_sound_source(15000, -100); // 100 from the wall: 10,000 squared is below 10240
  int16_t scenery = add_sound_source(0, 0);  // on a vertex, but a scenery placement
  store<int16_t>(saved_object_array + 16u * uint32_t(scenery), 1);
  mb::PolygonDef far;
  far.vertices = {{-30000, 20000}, {-29000, 20000}, {-29000, 21000}, {-30000, 21000}};
  precalculate(mb::build({hall, far}));
  EXPECT_EQ(sounds_of(0), std::vector<int16_t>({a, d}));
  EXPECT_TRUE(sounds_of(1).empty());
  EXPECT_EQ(map_index(half(polygon(1) + 124)), -1);
}

TEST_F(MapIndexesTest, AFullBufferStillEndsEverySoundList) {
  mb::Map map = mb::build(mb::grid(20, 1024));
  for (int i = 0; i < 5; ++i) add_sound_source(int16_t(100 + 4000 * i), 100);
  game::world().set(game::world_state_data::saved_object_count, saved_object_count);
  const int32_t capacity = 2000;  // far less than the lists need
  precalculate(map, capacity);
  EXPECT_LE(map_index_count(), capacity);
  int ended = 0;
  for (int p = 0; p < 400; ++p) {
    int i = half(polygon(p) + 124);
    ASSERT_GE(i, 0);
    while (i < capacity && map_index(i) != -1) ++i;
    ASSERT_LT(i, capacity) << "polygon " << p << "'s sound list runs off the buffer";
    ++ended;
  }
  EXPECT_EQ(ended, 400);
  // The lists that no longer fitted start where the stored ones end, with no entries.
  EXPECT_EQ(half(polygon(399) + 62), half(polygon(399) + 88));
  EXPECT_EQ(half(polygon(399) + 90), 0);
  EXPECT_EQ(half(polygon(399) + 64), 0);
}

TEST_F(MapIndexesTest, AddMapIndexDropsWhenFull) {
  load_map(mb::build(mb::corridor()), 2);
  uint32_t count = new_global(2);
  for (int16_t v : {7, 8, 9}) call(game::add_map_index, {uint32_t(v), count});
  EXPECT_EQ(map_index_count(), 2);
  EXPECT_EQ(half(count), 2);
  EXPECT_EQ(run(0, 2), std::vector<int16_t>({7, 8}));
  EXPECT_EQ(load<int16_t>(game::map_indexes.get() + 4), 0);  // the entry past the buffer's end, untouched
}

// The count of entries is 16-bit: a buffer sized for 993 polygons or more holds more entries
// than it can count, and the list ends at 32,767 entries rather than coming round to a
// negative count that names an entry 64 KB before the buffer.
TEST_F(MapIndexesTest, TheCountNeverPassesItsSixteenBits) {
  load_map(mb::build(mb::corridor()), 1000 * 32 + 1024);
  const uint32_t below = game::map_indexes.get() - 0x10000;
  const uint32_t before = load<uint32_t>(below);
  game::world().set(game::world_state_data::map_index_count, int16_t(32766));
  uint32_t count = new_global(2);
  for (int16_t v : {7, 8, 9}) call(game::add_map_index, {uint32_t(v), count});
  EXPECT_EQ(map_index_count(), 32767);
  EXPECT_EQ(half(count), 1);
  EXPECT_EQ(map_index(32766), 7);
  EXPECT_EQ(map_index(32767), 0);
  EXPECT_EQ(load<uint32_t>(below), before);
}

TEST_F(MapIndexesTest, EndpointOwners) {
  mb::Map map = mb::build(mb::grid_2x2());
  load_map(map);
  recalculate_redundant_map();
  // The middle endpoint of the grid belongs to all four polygons and four lines.
  int16_t middle = map.polygons[0].endpoints[2];
  uint32_t first = new_global(2), count = new_global(2);
  game::world().set(game::world_state_data::map_index_count, 3);
  call(game::calculate_endpoint_polygon_owners, {uint32_t(middle), first, count});
  EXPECT_EQ(half(first), 3);
  EXPECT_EQ(run(3, half(count)), std::vector<int16_t>({0, 1, 2, 3}));
  call(game::calculate_endpoint_line_owners, {uint32_t(middle), first, count});
  EXPECT_EQ(half(first), 7);
  std::vector<int16_t> lines = run(7, half(count));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
  for (int16_t l : lines) EXPECT_TRUE(map.lines[l].endpoint0 == middle || map.lines[l].endpoint1 == middle);
}

}  // namespace

namespace {

TEST_F(MapIndexesTest, TheSearchRecordOnTheStack) {
  mb::Map map = mb::build(mb::corridor());
  load_map(map);
  recalculate_redundant_map();
  std::vector<uint8_t> record;
  std::vector<GuestContext> floods;
  stand_in(game::flood_map, [&](GuestContext& c) {
    if (floods.empty()) record = bytes(c.r[7], 28);
    floods.push_back(c);
    c.r[3] = floods.size() < 3 ? 1u : uint32_t(-1);
  });
  uint32_t lines = new_global(128), ends = new_global(128), polys = new_global(128), counts = new_global(6);
  call(game::find_intersecting_endpoints_and_lines, {1, 146, lines, counts, ends, counts + 2, polys, counts + 4});
  ASSERT_EQ(floods.size(), 3u);
  // First from the polygon, then from -1 until the flood is exhausted; always mode 1,
  // no cost limit, the search's cost function, the record.
  EXPECT_EQ(int16_t(floods[0].r[3]), 1);
  EXPECT_EQ(int16_t(floods[1].r[3]), -1);
  for (const GuestContext& c : floods) {
    EXPECT_EQ(c.r[4], 0x7FFFFFFFu);
    EXPECT_EQ(c.r[5], guest_read32(toc_address(30296)));
    EXPECT_EQ(c.r[6], 1u);
    EXPECT_GE(c.r[7], 0x0F000000u);  // on the guest stack
  }
  auto word = [&](int at) { return wad_file::get_u32(record, size_t(at)); };
  auto half_at = [&](int at) { return int16_t(wad_file::get_u16(record, size_t(at))); };
  EXPECT_EQ(word(0), lines);
  EXPECT_EQ(half_at(4), 0);
  EXPECT_EQ(word(6), ends);
  EXPECT_EQ(half_at(10), 0);
  EXPECT_EQ(word(12), polys);
  EXPECT_EQ(half_at(16), 0);
  EXPECT_EQ(half_at(18), 1);
  EXPECT_EQ(half_at(20), map.polygons[1].center.x);
  EXPECT_EQ(half_at(22), map.polygons[1].center.y);
  EXPECT_EQ(word(24), 146u * 146u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
