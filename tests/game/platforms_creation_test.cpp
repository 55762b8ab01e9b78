// Platform creation: the record made from a description, the travel limits, the vertex
// lists, the refusal of a 65th platform, and the small lookups.
#include "platforms_fixture.h"

namespace VH_TEST_UNIT {

using game::platform_data;
using game::load;
using game::store;
namespace mb = map_builder;

namespace {


// Adds nothing to PlatformTest; it only gives the creation tests a suite name of their own.
struct CreationTest : PlatformTest {};

// Calls the limit calculation directly on a hand-made record 0 tied to polygon 1. A bottom or top
// of -1 leaves that end to be found from the level, and other values are taken as given. With 0x40
// alone the floor runs from 0 to 512 and the ceiling limits both stay at 1536. With 0xC0 the two
// halves meet midway: (0 + 2048) / 2 = 1024. Rounding down instead of toward zero would turn the
// -101 and 100 case's meeting height from 0 into -1.
TEST_F(CreationTest, TravelLimits) {
  struct Case {
    uint32_t flags;
    int16_t bottom, top;
    int16_t lowest_floor, highest_floor, lowest_ceiling, highest_ceiling;
  };
  // Neighbour floors 0 and 512, ceilings 1024 and 2048; the polygon's own 256 and 1536.
  const Case cases[] = {
      {0x40, -1, -1, 0, 512, 1536, 1536},
      {0x40, 128, -1, 128, 512, 1536, 1536},
      {0x40, -1, 300, 0, 300, 1536, 1536},
      {0x40 | 0x20000, -1, -1, 0, 256, 1536, 1536},          // its own floor is the top
      {0x40 | 0x20000 | 0x20, -1, -1, 256, 1536, 1536, 1536},  // its own floor the bottom, up to its ceiling
      {0x80, -1, -1, 256, 256, 1024, 2048},
      {0x80 | 0x20000, -1, -1, 256, 256, 1536, 2048},
      {0x80 | 0x20000 | 0x20, -1, -1, 256, 256, 256, 1536},
      {0, -1, -1, 256, 256, 1024, 2048},  // neither bit: as a ceiling platform
      {0xC0, -101, 100, -101, 0, 0, 100},  // -1 / 2 truncates toward zero
      {0xC0, -100, 101, -100, 0, 0, 101},
      {0xC0, -1, -1, 0, 1024, 1024, 2048},
  };
  for (const Case& c : cases) {
    // Rebuilt for each case, so the heights and the record start afresh and no case sees the
    // limits of the one before.
    level(row(0, 1024, 256, 1536, 512, 2048));
    store<int16_t>(platform_array + 18, 1);
    store<uint32_t>(platform_array + 2, c.flags);
    // The casts go through int32_t so that -1 arrives sign-extended as 0xFFFFFFFF; going through
    // uint16_t would pass 65535.
    call(game::calculate_platform_extrema, {0, uint32_t(int32_t(c.bottom)), uint32_t(int32_t(c.top))});
    // The four limits are compared as one list, so a failure prints them together.
    EXPECT_EQ((std::vector<int16_t>{platform(0).get(platform_data::lowest_floor), platform(0).get(platform_data::highest_floor),
                                    platform(0).get(platform_data::lowest_ceiling),
                                    platform(0).get(platform_data::highest_ceiling)}),
              (std::vector<int16_t>{c.lowest_floor, c.highest_floor, c.lowest_ceiling, c.highest_ceiling}))
        << std::hex << c.flags << std::dec << " " << c.bottom << " " << c.top;
  }
}

// Bit 0x2 of the static flags picks the end a new platform starts at, and bit 0x1 starts it
// active. The expected dynamic word follows from these: 0x0042 without 0x2 and 0x0020 with it,
// or'ed with 0x000D when 0x1 is set, so 0x0042 becomes 0x004F and 0x0020 becomes 0x002D.
TEST_F(CreationTest, NewPlatformStartsAtItsStartingEnd) {
  struct Case {
    uint32_t flags;
    int16_t floor, ceiling;
    uint16_t dynamic;
  };
  const Case cases[] = {
      {0x40, 0, 1536, 0x0042},
      {0x40 | 0x2, 512, 1536, 0x0020},
      {0x40 | 0x1, 0, 1536, 0x004F},
      {0x80 | 0x2 | 0x1, 256, 1024, 0x002D},
      {0xC0 | 0x2, 1024, 1024, 0x0020},
      {0xC0, 0, 2048, 0x0042},
  };
  for (const Case& c : cases) {
    level(row(0, 1024, 256, 1536, 512, 2048));
    // A count of zero makes the new platform take record 0, the one filled with old bytes below.
    game::world().set(game::world_state_data::platform_count, 0);
    // A platform of an earlier level lies in the record: its reserved bytes stay.
    std::vector<uint8_t> old(142, 0xA5);
    write(platform_array, old);
    pw::MapPlatform d;
    d.type = 1;
    d.speed = 30;
    d.delay = 45;
    d.static_flags = c.flags;
    d.tag = 6;
    d.access_level = 3;
    d.polygon = 1;
    ASSERT_EQ(make_platform(d, 1), 0);
    EXPECT_EQ(game::world().get(game::world_state_data::platform_count), 1);
    EXPECT_EQ(load<int16_t>(polygon(1)), 5);
    EXPECT_EQ(load<int16_t>(polygon(1) + 4), 0);
    pw::Platform expect;
    expect.type = 1;
    expect.static_flags = c.flags;
    expect.speed = 30;
    expect.delay = 45;
    expect.polygon = 1;
    // The record held 0xA5 bytes beforehand, so -1 here shows that creation writes the parent
    // itself. Any other compared field left unwritten would show up the same way.
    expect.parent = -1;
    expect.tag = 6;
    expect.access_level = 3;
    expect.dynamic_flags = c.dynamic;
    expect.floor = c.floor;
    expect.ceiling = c.ceiling;
    std::vector<uint8_t> got = bytes(platform_array, 142);
    std::vector<uint8_t> want = pw::platform_record(expect);
    // Cuts out the bytes from a up to but not including b, so {0, 10} covers bytes 0 to 9.
    auto range = [](const std::vector<uint8_t>& v, size_t a, size_t b) {
      return std::vector<uint8_t>(v.begin() + long(a), v.begin() + long(b));
    };
    // All but the limits (TravelLimits), the countdown (not set) and the vertex lists.
    for (auto [a, b] : {std::pair<size_t, size_t>{0, 10}, {18, 26}, {92, 98}})
      EXPECT_EQ(range(got, a, b), range(want, a, b)) << "+" << a << " " << std::hex << c.flags;
    EXPECT_EQ(range(got, 98, 142), std::vector<uint8_t>(44, 0xA5));
    // The heights must reach the map's polygon as well as the platform's record.
    EXPECT_EQ(floor_of(1), c.floor);
    EXPECT_EQ(ceiling_of(1), c.ceiling);
  }
}

// Each vertex's lists are runs in the map index table, given by a first entry and a count. The
// expected lists are built by scanning the whole map in ascending order, and comparing vectors
// checks that order too, not just the members.
TEST_F(CreationTest, NewPlatformListsEachVertexsPolygonsAndLinesAndCopiesTheHeights) {
  mb::Map m = mb::build(row(0, 1024, 0, 1024, 512, 1024));
  load_map(m);
  pw::MapPlatform d;
  d.static_flags = 0x40 | 0x2;  // starts with its floor up at 512
  ASSERT_EQ(make_platform(d, 1), 0);
  const mb::Polygon& p = m.polygons[1];
  for (size_t v = 0; v < 4; ++v) {
    game::Ref<game::vertex_owner_data> o = game::get_vertex_owner(platform(0), int32_t(v));
    std::vector<int16_t> polygons, lines;
    for (int j = 0; j < o.get(game::vertex_owner_data::polygon_entry_count); ++j)
      polygons.push_back(map_index(o.get(game::vertex_owner_data::first_polygon_entry) + j));
    for (int j = 0; j < o.get(game::vertex_owner_data::line_entry_count); ++j)
      lines.push_back(map_index(o.get(game::vertex_owner_data::first_line_entry) + j));
    std::vector<int16_t> want_polygons, want_lines;
    for (size_t q = 0; q < m.polygons.size(); ++q)
      for (int16_t e : m.polygons[q].endpoints)
        if (e == p.endpoints[v]) want_polygons.push_back(int16_t(q));
    for (size_t l = 0; l < m.lines.size(); ++l)
      if (m.lines[l].endpoint0 == p.endpoints[v] || m.lines[l].endpoint1 == p.endpoints[v])
        want_lines.push_back(int16_t(l));
    EXPECT_EQ(polygons, want_polygons) << v;
    EXPECT_EQ(lines, want_lines) << v;
    // Every endpoint of the polygon now stands at the raised floor.
    EXPECT_EQ(load<int16_t>(endpoint(p.endpoints[v]) + 2), 512) << v;
  }
  // The line to polygon 0 borders the platform: the raised floor leaves an opening.
  for (size_t v = 0; v < 4; ++v) {
    int16_t adjacent = p.adjacent[v];
    uint32_t l = line(p.lines[v]);
    // All four lines expect 512, whether the neighbour's floor is 0, as in polygon 0, or already
    // 512, as in polygon 2: the platform's raised floor is at least as high as either.
    EXPECT_EQ(load<int16_t>(l + 8), 512) << v;
    if (adjacent == 0) {
      EXPECT_EQ(load<uint16_t>(l + 4) & 0x6000, 0x2000);
    }
  }
}

// The floor starts at its given bottom of 0, since bit 0x2 is clear, with the liquid set to 100.
// Of the two bits under the mask 0x0300, only 0x0100 may come out set. Both sound recorders must
// stay empty, because creation records the state without playing an entry or exit.
TEST_F(CreationTest, NewPlatformInALiquidNotesWhereItLiesWithoutASound) {
  level(row(0, 1024, 0, 1024, 0, 1024, 0));
  set_media(0, 100);
  pw::MapPlatform d;
  d.static_flags = 0x40;
  d.bottom_level = 0;
  d.top_level = 512;
  ASSERT_EQ(make_platform(d, 1), 0);
  EXPECT_EQ(dynamic(0) & 0x0300, 0x0100);
  EXPECT_TRUE(media_sound->calls.empty());
  EXPECT_TRUE(polygon_sound->calls.empty());
}

TEST_F(CreationTest, ASixtyFifthPlatformIsRefusedAndItsPolygonMadeOrdinary) {
  level(row(0, 1024, 0, 1024, 0, 1024));
  game::world().set(game::world_state_data::platform_count, 64);
  // The whole array is kept, so a refusal that had already touched any of the 64 records would be
  // caught.
  std::vector<uint8_t> before = bytes(platform_array, game::kPlatformArraySize);
  pw::MapPlatform d;
  d.static_flags = 0x40;
  EXPECT_EQ(make_platform(d, 1), -1);
  EXPECT_EQ(game::world().get(game::world_state_data::platform_count), 64);
  EXPECT_EQ(load<int16_t>(polygon(1)), 0) << "nothing may take it for a platform";
  EXPECT_EQ(bytes(platform_array, game::kPlatformArraySize), before);
}

TEST_F(CreationTest, APolygonOfMoreThanEightVerticesFillsEightVertexLists) {
  level(row(0, 1024, 0, 1024, 0, 1024));
  // All eight slots name vertices of the level (the square's four again), and the count
  // claims a ninth that has no slot.
  using game::polygon_data;
  game::Ref<polygon_data> p = game::get_polygon(1);
  for (uint32_t k = 4; k < 8; ++k) {
    p.set(polygon_data::endpoint_indexes, k, p.get(polygon_data::endpoint_indexes, k - 4));
    p.set(polygon_data::line_indexes, k, p.get(polygon_data::line_indexes, k - 4));
    p.set(polygon_data::adjacent_polygon_indexes, k, p.get(polygon_data::adjacent_polygon_indexes, k - 4));
    p.set(polygon_data::side_indexes, k, p.get(polygon_data::side_indexes, k - 4));
  }
  // The vertex count is the word at +6 of the polygon.
  store<int16_t>(polygon(1) + 6, 9);
  pw::MapPlatform d;
  d.static_flags = 0x40;
  d.tag = 12;
  d.access_level = 4;
  ASSERT_EQ(make_platform(d, 1), 0);
  // Parent, tag and access level fill bytes 92 to 97 of the record, right behind the eight vertex
  // lists. A ninth list would be written over them, so their values show that the loop stopped at
  // eight.
  EXPECT_EQ(platform(0).get(platform_data::parent_index), -1);
  EXPECT_EQ(platform(0).get(platform_data::tag), 12);
  EXPECT_EQ(platform(0).get(platform_data::access_level), 4);
}

TEST_F(CreationTest, Lookups) {
  level(row(0, 1024, 0, 1024, 0, 1024));
  pw::Platform a, b, c;
  a.polygon = 2;
  b.polygon = 1;
  b.dynamic_flags = 0x0005;
  c.polygon = 1;
  // Record 0 names polygon 2, while records 1 and 2 both name polygon 1, so the search has a
  // duplicate to settle.
  write(platform_array, pw::chunk({pw::platform_record(a), pw::platform_record(b), pw::platform_record(c)}));
  game::world().set(game::world_state_data::platform_count, 3);
  EXPECT_EQ(int32_t(call(game::polygon_index_to_platform_index, {1})), 1) << "the lower of two";
  EXPECT_EQ(int32_t(call(game::polygon_index_to_platform_index, {2})), 0);
  // No record names polygon 0. The result comes back unsigned, hence the cast to compare it with
  // -1.
  EXPECT_EQ(int32_t(call(game::polygon_index_to_platform_index, {0})), -1);
  // Lowering the count leaves record 1 in memory, still naming polygon 1, so the next lookup fails
  // only if the search stops at the count.
  game::world().set(game::world_state_data::platform_count, 1);
  EXPECT_EQ(int32_t(call(game::polygon_index_to_platform_index, {1})), -1) << "only records in use count";
  EXPECT_EQ(call(game::platform_is_on, {1}), 1u);
  EXPECT_EQ(call(game::platform_is_on, {0}), 0u);
  EXPECT_EQ(int32_t(call(game::get_platform_moving_sound, {0})), kMoving);
  uint32_t block = toc_address(24752);
  // The definitions begin 16 bytes into the block and lie 60 bytes apart, so type 1 is at 16 + 60
  // = 76.
  EXPECT_EQ(call(game::get_defaults_for_platform_type, {0}), block + 16);
  EXPECT_EQ(call(game::get_defaults_for_platform_type, {1}), block + 76) << "past the one definition, as the game reads";
}

}  // namespace

}  // namespace VH_TEST_UNIT
