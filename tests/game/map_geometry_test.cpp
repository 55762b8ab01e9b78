// The geometry records' lookups and the load-time precalculation, on maps from the test map
// builder.
#include <string>

#include "support/map_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::store;
namespace mb = map_builder;

namespace {

// Vertices alone are given; the rest of the definition keeps its defaults, so a test that needs
// particular heights sets them afterwards, as the midpoint case does with floor and ceiling.
mb::PolygonDef shape(std::vector<mb::Vertex> vertices) {
  mb::PolygonDef s;
  s.vertices = std::move(vertices);
  return s;
}

struct MapGeometryTest : MapTest {
  // The result register is narrowed to 16 bits and sign-extended, so a 0xFFFF answer compares
  // equal to -1, the value for two polygons without a common line.
  int16_t shared_line(int a, int b) { return int16_t(call(game::find_shared_line, {uint32_t(a), uint32_t(b)})); }
  int32_t s(uint32_t v) { return int16_t(uint16_t(v)); }
};

TEST_F(MapGeometryTest, AdjacencyLookupsFollowTheLineOwners) {
  mb::Map map = mb::build(mb::corridor());
  load_map(map);
  int16_t shared01 = shared_line(0, 1), shared12 = shared_line(1, 2);
  ASSERT_GE(shared01, 0);
  // The endpoint checks further down rest on this: polygon 0, the clockwise owner, goes along the
  // line from endpoint0 to endpoint1, and polygon 1 goes from endpoint1 to endpoint0.
  EXPECT_EQ(map.lines[shared01].clockwise_owner, 0);
  EXPECT_EQ(shared_line(0, 2), -1);
  EXPECT_EQ(s(call(game::find_adjacent_polygon, {0, uint32_t(shared01)})), 1);
  EXPECT_EQ(s(call(game::find_adjacent_polygon, {1, uint32_t(shared01)})), 0);
  // A wall with one owner: -1 from that owner, the owner from any other polygon.
  int16_t wall = map.polygons[0].lines[0];
  ASSERT_EQ(map.lines[wall].counterclockwise_owner, -1);
  EXPECT_EQ(s(call(game::find_adjacent_polygon, {0, uint32_t(wall)})), -1);
  EXPECT_EQ(s(call(game::find_adjacent_polygon, {2, uint32_t(wall)})), 0);
  EXPECT_EQ(s(call(game::find_adjacent_side, {0, uint32_t(wall)})), map.lines[wall].clockwise_side);
  EXPECT_EQ(s(call(game::find_adjacent_side, {2, uint32_t(shared12)})), map.lines[shared12].counterclockwise_side);
  // Endpoints in a polygon's clockwise order; `which` is not checked.
  EXPECT_EQ(s(call(game::clockwise_endpoint_in_line, {1, uint32_t(shared01), 0})), map.lines[shared01].endpoint1);
  // Any check on `which` would show here: 5 selects the second endpoint in polygon 1's order,
  // which is endpoint0.
  EXPECT_EQ(s(call(game::clockwise_endpoint_in_line, {1, uint32_t(shared01), 5})), map.lines[shared01].endpoint0);
  EXPECT_EQ(s(call(game::clockwise_endpoint_in_line, {0, uint32_t(shared01), 1})), map.lines[shared01].endpoint1);
}

TEST_F(MapGeometryTest, CentresTruncateTowardZeroAndMidpointsShiftDown) {
  struct Case {
    std::vector<mb::Vertex> vertices;
    int16_t x, y;
  } cases[] = {
      {{{0, 0}, {3, 0}, {0, 3}}, 1, 1},
      {{{0, 0}, {0, -2}, {-3, 0}}, -1, 0},
  };
  // The second triangle tells the roundings apart. Its y sum is -2, and -2 / 3 truncates to 0
  // where rounding down would give -1. Its x sum, -3, divides evenly to -1.
  for (const Case& c : cases) {
    load_map(mb::build({shape(c.vertices)}));
    // Filled with 99 so that an expected 0 can come only from a write by the routine.
    uint32_t out = point(99, 99);
    call(game::find_center_of_polygon, {0, out});
    EXPECT_EQ(half(out), c.x);
    EXPECT_EQ(half(out + 2), c.y);
  }
  // A polygon without vertices has the centre (0, 0).
  store<int16_t>(polygon(0) + 6, 0);
  uint32_t out = point(99, 99);
  call(game::find_center_of_polygon, {0, out});
  EXPECT_EQ(half(out), 0);
  EXPECT_EQ(half(out + 2), 0);

  mb::PolygonDef tri = shape({{-3, 0}, {0, 0}, {0, 3}});
  tri.floor = -5;
  tri.ceiling = 2;
  mb::Map map = mb::build({tri});
  load_map(map);
  // The third coordinate makes room for the height at +4. Both odd sums are negative, -3 in x and
  // height, so the shift gives -2 where a division would give -1.
  uint32_t mid = point(0, 0, 0);
  call(game::calculate_line_midpoint, {0, mid});
  EXPECT_EQ(half(mid), -2);                       // (-3 + 0) >> 1
  EXPECT_EQ(half(mid + 2), 0);
  EXPECT_EQ(half(mid + 4), -2);                   // (2 + -5) >> 1
}

TEST_F(MapGeometryTest, VariableHeightLinesBorderAPlatform) {
  mb::Map map = mb::build(mb::grid_2x2());
  load_map(map);
  for (size_t l = 0; l < map.lines.size(); ++l) {
    const mb::Line& line = map.lines[l];
    // The platform is polygon 1 of this grid, so the expected answer follows from the owners
    // alone, whichever side of the line it is on.
    bool platform = (line.clockwise_owner == 1) || (line.counterclockwise_owner == 1);
    EXPECT_EQ(call(game::line_has_variable_height, {uint32_t(l)}), platform ? 1u : 0u) << "line " << l;
  }
  // Without a clockwise owner the other owner does not count.
  int16_t l = shared_line(0, 1);
  // Clears the clockwise owner at +16. Polygon 1, the platform, is still the other owner at +18,
  // yet the line must now report a fixed height.
  store<int16_t>(line(l) + 16, -1);
  EXPECT_EQ(call(game::line_has_variable_height, {uint32_t(l)}), 0u);
}

TEST_F(MapGeometryTest, LandscapedByTheTextureDrawnAtTheHeight) {
  mb::Map map = mb::build(mb::corridor());
  load_map(map);
  int16_t l = shared_line(0, 1);  // opening 128..768
  int16_t side_index = map.lines[l].clockwise_side;
  ASSERT_GE(side_index, 0);
  uint32_t sd = side(side_index);
  // Primary, secondary, transparent transfer modes: only one of them is the landscape.
  struct Case {
    int16_t type;
    int16_t landscaped_texture;  // 0 primary, 1 secondary, 2 transparent
    int16_t z;
    bool expected;
  } cases[] = {
      {0, 0, 500, true},   {0, 2, 500, false},
      {1, 0, 769, true},   {1, 0, 768, false}, {1, 2, 768, true},
      {2, 0, 127, true},   {2, 2, 128, true},  {2, 0, 128, false},
      {4, 1, 127, true},   {4, 1, 128, false}, {4, 2, 128, true},  // at the floor: not below it
      {4, 0, 769, true},   {4, 2, 768, true},
      {3, 0, 500, false},  {-1, 0, 500, false}, {7, 0, 500, false},
  };
  // The type and height pick one texture, and the answer is whether that texture's mode is 9. For
  // type 1, height 769 is above the opening's 768 and picks the primary; 768 itself is still in
  // the opening and picks the transparent one. Type 2 does the same below 128, and type 4 has the
  // primary above and the secondary below. Types 3, -1 and 7 give false even with a landscaped
  // primary.
  for (const Case& c : cases) {
    store<int16_t>(sd, c.type);
    // The three transfer modes are consecutive halfwords at +48, +50 and +52. All are rewritten in
    // each case, so no 9 is left over from the one before.
    for (int t = 0; t < 3; ++t) store<int16_t>(sd + 48 + 2 * t, t == c.landscaped_texture ? 9 : 0);
    EXPECT_EQ(call(game::line_is_landscaped, {0, uint32_t(l), uint32_t(int32_t(c.z))}), c.expected ? 1u : 0u)
        << "type " << c.type << " z " << c.z;
  }
  // No side facing the polygon.
  store<int16_t>(line(l) + 12, -1);
  EXPECT_EQ(call(game::line_is_landscaped, {0, uint32_t(l), 500}), 0u);
}

// --- the precalculation --------------------------------------------------------------

struct PrecalculationTest : MapGeometryTest {
  // Overwrites every field the precalculation derives, so that nothing passes by being left
  // as the builder wrote it.
  void scramble(const mb::Map& map) {
    for (size_t p = 0; p < map.polygons.size(); ++p) {
      uint32_t a = polygon(int(p));
      // Stops at the polygon's own vertex count. Slots past it keep the builder's bytes, which the
      // whole-array comparison later expects to find unchanged.
      for (size_t i = 0; i < map.polygons[p].endpoints.size(); ++i) {
        store<int16_t>(a + 8 + 2 * i, 0x5A5A);
        store<int16_t>(a + 72 + 2 * i, 0x5A5A);
        store<int16_t>(a + 96 + 2 * i, 0x5A5A);
      }
      store<int32_t>(a + 56, 0x5A5A5A5A);
      store<int32_t>(a + 92, 0x5A5A5A5A);
    }
    for (size_t l = 0; l < map.lines.size(); ++l) {
      uint32_t a = line(int(l));
      // Flipping the bits guarantees that each of the four is wrong whatever it was, which a fixed
      // pattern would not. The other flags, such as 0x4000, are read by the precalculation and
      // must survive.
      store<uint16_t>(a + 4, uint16_t(load<uint16_t>(a + 4) ^ 0x1E00));
      for (int f : {6, 8, 10}) store<int16_t>(a + f, 0x5A5A);
    }
    for (size_t s = 0; s < map.sides.size(); ++s) {
      uint32_t a = side(int(s));
      // Eight halfwords, the four corner points of the side's zone: the two pushed-in points from
      // +28 and the line's own endpoints from +36. The polygon and line indexes follow at +54 and
      // +56.
      for (int f = 28; f < 44; f += 2) store<int16_t>(a + f, 0x5A5A);
      store<int16_t>(a + 54, 0x5A5A);
      store<int16_t>(a + 56, 0x5A5A);
    }
    for (size_t e = 0; e < map.endpoints.size(); ++e) {
      uint32_t a = endpoint(int(e));
      // The low three bits are flipped for the same reason as the line flags; the rest of the word
      // stays as loaded.
      store<uint16_t>(a, uint16_t(load<uint16_t>(a) ^ 0x0007));
      for (int f : {2, 4, 14}) store<int16_t>(a + f, 0x5A5A);
    }
  }
  void expect_builder_bytes(const mb::Map& map, const char* what) {
    // Whole arrays are compared as raw bytes, so a stray write to a field that is not derived
    // fails as well as a wrong derived value.
    EXPECT_EQ(bytes(polygons_address(), uint32_t(map.poly.size())), map.poly) << what << ": polygons";
    EXPECT_EQ(bytes(lines_address(), uint32_t(map.lins.size())), map.lins) << what << ": lines";
    EXPECT_EQ(bytes(sides_address(), uint32_t(map.sids.size())), map.sids) << what << ": sides";
    EXPECT_EQ(bytes(endpoints_address(), uint32_t(map.epnt.size())), map.epnt) << what << ": endpoints";
  }
};

TEST_F(PrecalculationTest, DerivesWhatTheBuilderKnowsAndIsStable) {
  const std::pair<const char*, std::vector<mb::PolygonDef>> maps[] = {
      {"corridor", mb::corridor()}, {"2x2 grid", mb::grid_2x2()}, {"20x20 grid", mb::grid(20, 1024)}};
  for (const auto& [name, defs] : maps) {
    mb::Map map = mb::build(defs);
    load_map(map);
    // Must come after load_map, which puts the builder's correct values in memory, and before the
    // pass that has to restore them.
    scramble(map);
    recalculate_redundant_map();
    expect_builder_bytes(map, name);
    // The second pass reads records the first has already filled in. A derivation that accumulated
    // or depended on its own earlier output would differ here.
    recalculate_redundant_map();
    expect_builder_bytes(map, name);
  }
}

TEST_F(PrecalculationTest, InvariantsOfTheRecords) {
  mb::Map map = mb::build(mb::grid_2x2());
  load_map(map);
  scramble(map);
  recalculate_redundant_map();
  for (int p = 0; p < 4; ++p) {
    uint32_t a = polygon(p);
    int n = half(a + 6);
    for (int i = 0; i < n; ++i) {
      int16_t l = half(a + 24 + 2 * i);
      int16_t cw = half(line(l) + 16), ccw = half(line(l) + 18);
      ASSERT_TRUE(cw == p || ccw == p);
      // The neighbour is whichever owner is not this polygon. On an outer wall that owner is -1,
      // so the same expression covers the missing neighbour.
      EXPECT_EQ(half(a + 72 + 2 * i), cw == p ? ccw : cw);
      EXPECT_EQ(half(a + 96 + 2 * i), half(line(l) + (cw == p ? 12 : 14)));
      // Consecutive lines share the next clockwise endpoint.
      int16_t next = half(a + 24 + 2 * ((i + 1) % n));
      int16_t e = half(a + 8 + 2 * ((i + 1) % n));
      EXPECT_TRUE(half(line(next)) == e || half(line(next) + 2) == e);
      EXPECT_TRUE(half(line(l)) == e || half(line(l) + 2) == e);
    }
  }
  // Equal floors under different ceilings: no variable elevation; the platform's borders
  // that are not solid get 0x0400.
  EXPECT_EQ(load<uint16_t>(line(shared_line(0, 2)) + 4) & 0x0800, 0);
  EXPECT_EQ(load<uint16_t>(line(shared_line(0, 1)) + 4) & 0x0C00, 0x0C00);
  // The border is not solid, which is the condition for the 0x0400 expected just above.
  EXPECT_EQ(load<uint16_t>(line(shared_line(0, 1)) + 4) & 0x4000, 0);
  // A side's zone lies 146 units into its polygon.
  for (size_t s = 0; s < map.sides.size(); ++s) {
    uint32_t a = side(int(s));
    int16_t l = half(a + 56);
    bool clockwise = half(line(l) + 12) == int16_t(s);
    // A side runs in its own polygon's clockwise direction: endpoint0 to endpoint1 for the
    // clockwise owner, reversed for the other.
    uint32_t first = endpoint(half(line(l) + (clockwise ? 0 : 2))), second = endpoint(half(line(l) + (clockwise ? 2 : 0)));
    EXPECT_EQ(half(a + 36), half(first + 6));
    EXPECT_EQ(half(a + 40), half(second + 6));
    int dx = half(a + 28) - half(a + 36), dy = half(a + 30) - half(a + 38);
    // Exact equality works because these lines are parallel to an axis: the offset is 146 in one
    // coordinate and 0 in the other, so nothing is truncated. A line of slope 30 by 40 would give
    // (-116, 87) and fall short of 146 squared.
    EXPECT_EQ(dx * dx + dy * dy, 146 * 146);
    EXPECT_EQ(half(a + 54), clockwise ? half(line(l) + 16) : half(line(l) + 18));
  }
}

TEST_F(PrecalculationTest, OneOwnerLinesAndUnusedEndpoints) {
  std::vector<mb::PolygonDef> defs = mb::grid_2x2();
  mb::Map map = mb::build(defs);
  load_map(map);
  // A wall of the platform made passable in the file, and one endpoint no line uses.
  int16_t wall = map.polygons[1].lines[0];
  store<uint16_t>(line(wall) + 4, 0);
  // The spare lies in the room the fixture leaves past the loaded endpoints.
  game::world().set(game::world_state_data::endpoint_count, int16_t(map.endpoints.size() + 1));
  uint32_t spare = endpoint(int(map.endpoints.size()));
  store<uint16_t>(spare, 0x8000);
  store<int16_t>(spare + 6, 5000);
  scramble(map);
  recalculate_redundant_map();
  // Scrambling turned the stored 0 into 0x1E00, so this also shows that 0x1000 and 0x0200 are
  // cleared. With a single owner, the floor and ceiling limits that follow come from the platform
  // alone.
  EXPECT_EQ(load<uint16_t>(line(wall) + 4), 0x0800 | 0x0400);
  EXPECT_EQ(half(line(wall) + 8), 256);
  EXPECT_EQ(half(line(wall) + 10), 1024);
  // Bit 0x0004 is added and 0x8000 is kept. No line contributes a height, so the two limits stay
  // at the 16-bit extremes from which a running maximum and minimum start, and the polygon index
  // is -1.
  EXPECT_EQ(load<uint16_t>(spare), 0x8004);
  EXPECT_EQ(half(spare + 2), -32768);
  EXPECT_EQ(half(spare + 4), 32767);
  EXPECT_EQ(half(spare + 14), -1);
}

TEST_F(PrecalculationTest, AreaEitherWayRound) {
  for (const auto& vertices : {std::vector<mb::Vertex>{{0, 0}, {10, 0}, {0, 10}},
                               std::vector<mb::Vertex>{{0, 0}, {0, 10}, {10, 0}}}) {
    // Both orders enclose 10 * 10 / 2 = 50. A signed sum would come out as -50 for one of them, so
    // the result must be the magnitude. Two vertices enclose nothing and give 0.
    load_map(mb::build({shape(vertices)}));
    EXPECT_EQ(call(game::calculate_polygon_area, {0}), 50u);
  }
  store<int16_t>(polygon(0) + 6, 2);
  EXPECT_EQ(call(game::calculate_polygon_area, {0}), 0u);
}

TEST_F(PrecalculationTest, ListBuildersWriteAtMostEightEntries) {
  load_map(mb::build(mb::corridor()));
  store<int16_t>(polygon(0) + 6, 12);  // a count the record cannot hold
  // The builder filled four line slots; the other four repeat the first line, so the eight entries
  // that may be read all name a real line.
  for (int k = 4; k < 8; ++k) store<int16_t>(polygon(0) + 24 + 2 * k, half(polygon(0) + 24));
  for (auto routine : {game::calculate_clockwise_endpoints, game::calculate_adjacent_polygons,
                       game::calculate_adjacent_sides}) {
    // Room for twelve halfwords, as many as the false count asks for, so an overrun lands in the
    // marked slots 8 to 11 instead of in other data. Slot 7, at +14, must still be written.
    uint32_t out = new_global(24);
    for (int k = 0; k < 12; ++k) store<int16_t>(out + 2 * k, 0x7777);
    call(routine, {0, out});
    EXPECT_NE(half(out + 14), 0x7777);
    for (int k = 8; k < 12; ++k) EXPECT_EQ(half(out + 2 * k), 0x7777) << k;
  }
}

TEST_F(PrecalculationTest, PushOutLine) {
  struct Case {
    int16_t x0, y0, x1, y1, length;
    int16_t ex0, ey0, ex1, ey1;
  } cases[] = {
      {5, 5, 5, 5, 0, 5, 5, 5, 5},            // zero length: no push
      {0, 0, 10, 0, 0, 0, 146, 10, 146},      // length measured when 0
      {0, 0, 0, 10, 10, -146, 0, -146, 10},   // offsets from the points on entry
      {0, 0, 30, 40, 50, -116, 87, -86, 127}, // truncated toward zero
  };
  for (const Case& c : cases) {
    // The routine moves its points in place, so each case needs a fresh pair.
    uint32_t e0 = point(c.x0, c.y0), e1 = point(c.x1, c.y1);
    // A length of 0 makes the routine measure the line itself. For the 30 by 40 line of length 50
    // the offsets are -146 * 40 / 50 = -116.8 and 146 * 30 / 50 = 87.6, cut to -116 and 87 and
    // added to both points.
    call(game::push_out_line, {e0, e1, 146, uint32_t(c.length)});
    EXPECT_EQ(std::vector<int16_t>({half(e0), half(e0 + 2), half(e1), half(e1 + 2)}),
              std::vector<int16_t>({c.ex0, c.ey0, c.ex1, c.ey1}));
  }
}

TEST_F(PrecalculationTest, SideLightsByType) {
  mb::Map map = mb::build(mb::corridor());
  load_map(map);
  // Has to run before the loop: it derives the line's lowest ceiling at +10, and would overwrite
  // the values the cases store there.
  recalculate_redundant_map();
  int16_t l = shared_line(1, 0);
  int16_t sd = map.lines[l].clockwise_side;  // faces polygon 0; opening 128..768 (640)
  uint32_t a = side(sd);
  store<int16_t>(polygon(0) + 52, 10);  // floor light
  store<int16_t>(polygon(0) + 54, 20);  // ceiling light
  struct Case {
    int16_t type, opening_ceiling;
    int16_t primary, secondary, transparent;
  } cases[] = {
      {0, 768, 20, 7, 20},  {1, 768, 20, 7, 20},   {2, 768, 10, 7, 20},
      {4, 1153, 20, 10, 20}, {4, 1152, 20, 20, 20},  // opening 1025 vs exactly 1024
      {3, 768, 7, 7, 20},   {-2, 768, 7, 7, 20},
  };
  for (const Case& c : cases) {
    store<int16_t>(a, c.type);
    store<int16_t>(line(l) + 10, c.opening_ceiling);
    // 7 marks a light the routine leaves alone. It survives in the secondary slot for the types
    // other than 4, and in the primary slot for types 3 and -2.
    for (int f : {58, 60, 62}) store<int16_t>(a + f, 7);
    // Type 4 lights its lower texture by the height of the opening above the floor at 128: 1153
    // gives 1025 and the floor light 10, 1152 gives exactly 1024 and the ceiling light 20.
    call(game::guess_side_lightsource_indexes, {uint32_t(sd)});
    EXPECT_EQ(std::vector<int16_t>({half(a + 58), half(a + 60), half(a + 62)}),
              std::vector<int16_t>({c.primary, c.secondary, c.transparent}))
        << "type " << c.type << " ceiling " << c.opening_ceiling;
  }
}

TEST_F(PrecalculationTest, PassesCallTheirPartsInOrder) {
  mb::Map map = mb::build(mb::corridor());
  load_map(map);
  std::vector<std::string> calls;
  auto note = [&](HostRoutine r, const char* name) {
    stand_in(r, [&calls, name](GuestContext& c) {
      calls.push_back(std::string(name) + " " + std::to_string(int16_t(c.r[3])));
      c.r[3] = 0;
    });
  };
  note(game::calculate_clockwise_endpoints, "endpoints");
  note(game::calculate_adjacent_polygons, "polygons");
  note(game::calculate_polygon_area, "area");
  note(game::find_center_of_polygon, "centre");
  note(game::calculate_adjacent_sides, "sides");
  call(game::recalculate_redundant_polygon_data, {1});
  EXPECT_EQ(calls, std::vector<std::string>({"endpoints 1", "polygons 1", "area 1", "centre 1", "sides 1"}));

  calls.clear();
  note(game::distance2d, "length");
  note(game::recalculate_redundant_side_data, "side");
  int16_t l = int16_t(call(game::find_shared_line, {0, 1}));
  store<int16_t>(line(l) + 14, 3);  // a side on each face
  call(game::recalculate_redundant_line_data, {uint32_t(l)});
  // The log holds the first argument cut to 16 bits, so the length call shows the low half of the
  // address of endpoint0's coordinates, at +6. The clockwise side is then handled before the
  // other.
  EXPECT_EQ(calls, std::vector<std::string>({"length " + std::to_string(int16_t(endpoint(map.lines[l].endpoint0) + 6)),
                                             "side " + std::to_string(map.lines[l].clockwise_side),
                                             "side 3"}));
}

TEST_F(PrecalculationTest, DetachedPolygonsAreLeftAlone) {
  mb::Map map = mb::build(mb::corridor());
  load_map(map);
  // Flag 0x4000 in the polygon's flags at +2 marks it as detached.
  store<uint16_t>(polygon(1) + 2, 0x4000);
  scramble(map);
  // Taken after scrambling, so the reference holds wrong derived values: recomputing even one of
  // them would change the 132-byte record and fail the comparison.
  std::vector<uint8_t> before = bytes(polygon(1), 132);
  call(game::recalculate_redundant_polygon_data, {1});
  EXPECT_EQ(bytes(polygon(1), 132), before);
}

}  // namespace

}  // namespace VH_TEST_UNIT
