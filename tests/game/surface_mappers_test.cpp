// texture_horizontal_polygon, texture_vertical_polygon and their set-up passes, through real
// guest calls; the fillers run where a test looks at pixels.
#include <cmath>
#include <cstring>
#include <vector>

#include "game/render/surfaces.h"
#include "runtime/memory_manager.h"
#include "support/game_fixture.h"
#include "support/render_fixtures.h"

namespace VH_TEST_UNIT {

namespace {

using game::load;
using game::store;
using namespace render_test;
using P = game::textured_polygon;

struct MapperTest : GameTest {
  MapperTables tables{};
  uint32_t view = 0, destination = 0, shading = 0;
  game::Ref<P> poly{0};

  void SetUp() override {
    GameTest::SetUp();
    set_pixel_depth(8);
    tables = make_mapper_tables();
    uint32_t sine = new_global(512 * 4), cosine = new_global(512 * 4);
    for (int i = 0; i < 512; ++i) {
      double angle = 2.0 * M_PI * i / 512.0;
      store<int32_t>(sine + 4 * uint32_t(i), int32_t(std::lround(1024.0 * std::sin(angle))));
      store<int32_t>(cosine + 4 * uint32_t(i), int32_t(std::lround(1024.0 * std::cos(angle))));
    }
    guest_write32(set_toc_slot(30800, 4), sine);
    guest_write32(set_toc_slot(30812, 4), cosine);
    view = new_global(game::view_data::kSize, 4);
    store<int32_t>(view + 34, 0x10000);
    store<int32_t>(view + 84, 8);
    store<int32_t>(view + 88, 8);
    store<int32_t>(view + 92, 8);
    store<int32_t>(view + 96, 8);
    destination = make_destination(16, 16, 8);
    // One table of 32 (texel t shows as t + 10), used itself under flag 0x8000.
    shading = heap_alloc(32 * 256, true);
    for (int level = 0; level < 32; ++level)
      for (int t = 0; t < 256; ++t) guest_write8(shading + uint32_t(level * 256 + t), uint8_t(t + 10 + level));
    poly = game::Ref<P>{new_global(P::kSize, 4)};
    poly.set(P::flags, game::kShadeWithTableItself);
    poly.set(P::shading_tables, shading);
    poly.set(P::ambient_shade, 0x10000);
    poly.set(P::mapper_mode, int16_t(3));
    texture(16, 0);
  }
  void texture(int width, uint16_t flags) {
    int w = width == 0 ? 1 : width;
    poly.set(P::texture, make_row_texture(w, w, std::vector<uint8_t>(size_t(w * w), 1), flags));
    store<int16_t>(poly.get(P::texture), int16_t(width));
  }
  void vertices(const std::vector<std::pair<int, int>>& v) {
    poly.set(P::vertex_count, int16_t(v.size()));
    for (size_t i = 0; i < v.size(); ++i) {
      poly.set(P::vertices, uint32_t(2 * i), int16_t(v[i].first));
      poly.set(P::vertices, uint32_t(2 * i + 1), int16_t(v[i].second));
    }
  }
  // The drawn area: pixels that are not 0.
  std::vector<std::pair<int, int>> drawn() {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        if (read_pixel(destination, x, y, 8) != 0) out.push_back({x, y});
    return out;
  }
  static std::vector<std::pair<int, int>> box(int x0, int y0, int x1, int y1) {
    std::vector<std::pair<int, int>> out;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) out.push_back({x, y});
    return out;
  }
  void horizontal() { call(game::texture_horizontal_polygon, {poly.address, destination, view}); }
  void vertical() { call(game::texture_vertical_polygon, {poly.address, destination, view}); }
};

TEST_F(MapperTest, TenByTenSquaresInBothWindings) {
  for (bool wall : {false, true}) {
    SCOPED_TRACE(wall ? "vertical" : "horizontal");
    destination = make_destination(16, 16, 8);
    vertices({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    wall ? vertical() : horizontal();
    EXPECT_EQ(drawn(), box(0, 0, 10, 10));
    EXPECT_EQ(read_pixel(destination, 3, 3, 8), 11u);
    destination = make_destination(16, 16, 8);
    vertices({{0, 10}, {10, 10}, {10, 0}, {0, 0}});
    wall ? vertical() : horizontal();
    EXPECT_TRUE(drawn().empty());
  }
}

TEST_F(MapperTest, VerticesOnTheDestinationsEdgeAreAcceptedPastItRejected) {
  for (bool wall : {false, true}) {
    SCOPED_TRACE(wall ? "vertical" : "horizontal");
    destination = make_destination(16, 16, 8);
    vertices({{0, 0}, {16, 0}, {16, 16}, {0, 16}});
    wall ? vertical() : horizontal();
    EXPECT_EQ(drawn(), box(0, 0, 16, 16));
    destination = make_destination(16, 16, 8);
    Recorded& edges = record(wall ? game::build_y_table : game::build_x_table);
    for (auto v : std::vector<std::vector<std::pair<int, int>>>{{{0, 0}, {17, 0}, {17, 10}, {0, 10}},
                                                                {{0, 0}, {10, 0}, {10, 17}, {0, 17}},
                                                                {{-1, 0}, {10, 0}, {10, 10}, {-1, 10}}}) {
      vertices(v);
      wall ? vertical() : horizontal();
    }
    EXPECT_TRUE(edges.calls.empty());
    EXPECT_TRUE(drawn().empty());
  }
}

// A polygon of one vertex, whose record still holds a second vertex from an earlier polygon
// (as a damaged level's one-vertex polygon reaches the mappers after clipping), has no edge
// to walk and draws nothing. The edge routine here answers "upward" after a bound, so that a
// walk going round the one vertex ends and shows rather than hangs the test.
TEST_F(MapperTest, APolygonOfOneVertexHasNoEdgesAndDrawsNothing) {
  for (bool wall : {false, true})
    for (auto pair : std::vector<std::vector<std::pair<int, int>>>{{{2, 2}, {12, 12}}, {{12, 12}, {2, 2}}}) {
      SCOPED_TRACE(testing::Message() << (wall ? "vertical" : "horizontal") << ", first vertex " << pair[0].first);
      destination = make_destination(16, 16, 8);
      vertices(pair);
      poly.set(P::vertex_count, int16_t(1));
      int edges = 0;
      stand_in(wall ? game::build_y_table : game::build_x_table, [&edges](GuestContext& c) {
        c.r[3] = ++edges < 1000 ? 1 : 0;
      });
      wall ? vertical() : horizontal();
      EXPECT_EQ(edges, 0);
      EXPECT_TRUE(drawn().empty());
    }
}

// Polygons on the destination's edges and past them on every side, in a destination whose
// rows lie inside a larger block: the edges' polygon covers the destination exactly, the
// others draw nothing, and no pixel of the block outside the destination is written.
TEST_F(MapperTest, NothingIsWrittenOutsideTheDestination) {
  constexpr uint32_t kGuard = 0xEE;
  const std::vector<std::vector<std::pair<int, int>>> outside = {
      {{2, -3}, {12, -3}, {12, 10}, {2, 10}},      // rows above the top
      {{2, 4}, {12, 4}, {12, 30}, {2, 30}},        // rows below the bottom
      {{-9, 2}, {10, 2}, {10, 12}, {-9, 12}},      // columns left
      {{4, 2}, {40, 2}, {40, 12}, {4, 12}},        // columns right
      {{-5, -5}, {21, -5}, {21, 21}, {-5, 21}},    // every side
      {{8, -20}, {30, 8}, {8, 36}, {-14, 8}},      // a diamond round it
  };
  for (bool wall : {false, true}) {
    SCOPED_TRACE(wall ? "vertical" : "horizontal");
    const FramedDestination framed = make_framed_destination(16, 16, 8, 24, kGuard, 0);
    destination = framed.bitmap;
    vertices({{0, 0}, {16, 0}, {16, 16}, {0, 16}});
    wall ? vertical() : horizontal();
    EXPECT_EQ(drawn(), box(0, 0, 16, 16));
    EXPECT_EQ(framed.changed_guard(kGuard), "");
    const FramedDestination clean = make_framed_destination(16, 16, 8, 24, kGuard, 0);
    destination = clean.bitmap;
    for (const auto& v : outside) {
      vertices(v);
      wall ? vertical() : horizontal();
    }
    EXPECT_TRUE(drawn().empty());
    EXPECT_EQ(clean.changed_guard(kGuard), "");
  }
}

TEST_F(MapperTest, EachMapperHandsTheOthersModeOver) {
  Recorded& walls = record(game::texture_vertical_polygon);
  poly.set(P::mapper_mode, int16_t(5));
  poly.set(P::vertex_count, int16_t(0));  // before any check
  horizontal();
  ASSERT_EQ(walls.calls.size(), 1u);
  EXPECT_EQ(walls.calls[0].r[3], poly.address);
  EXPECT_EQ(walls.calls[0].r[4], destination);
  EXPECT_EQ(walls.calls[0].r[5], view);
}

TEST_F(MapperTest, TheVerticalMapperSetsItsShiftsBeforeHandingTheSkyOver) {
  Recorded& floors = record(game::texture_horizontal_polygon);
  for (auto [width, texel, coordinate] : {std::tuple{64, 26u, 17u}, {256, 24u, 15u}, {100, 25u, 16u}, {2, 31u, 22u}}) {
    texture(width, 0);
    poly.set(P::mapper_mode, int16_t(2));
    vertical();
    EXPECT_EQ(game::vertical_texel_shift.get(), texel) << width;
    EXPECT_EQ(game::vertical_coordinate_shift.get(), coordinate) << width;
  }
  EXPECT_EQ(floors.calls.size(), 4u);
}

TEST_F(MapperTest, StaticWallsAndTexturesOfWidthZeroDrawNothing) {
  Recorded& setup = record(game::_pretexture_vertical_polygon_lines);
  Recorded& floor_setup = record(game::_pretexture_horizontal_polygon_lines);
  vertices({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  poly.set(P::mapper_mode, int16_t(5));
  vertical();
  poly.set(P::mapper_mode, int16_t(3));
  texture(0, 0);
  vertical();
  horizontal();
  EXPECT_TRUE(setup.calls.empty());
  EXPECT_TRUE(floor_setup.calls.empty());
  EXPECT_TRUE(drawn().empty());
}

TEST_F(MapperTest, FloorLinesShadeByLightAndDepth) {
  // 32 tables of 256 bytes at 8 bits: an intensity of 0x8000 picks table 16.
  poly.set(P::flags, uint16_t(0));
  poly.set(P::origin_z, int16_t(-50));
  for (int i = 0; i < 6; ++i) store<int16_t>(tables.scan_start + 2 * uint32_t(i), int16_t(i));
  struct Case {
    int32_t view_light, ambient;
  };
  for (Case c : {Case{0, 0x8000}, Case{0, -0x8000}, Case{0x10000, -0x8000}}) {
    store<int32_t>(view + 34, c.view_light);
    poly.set(P::ambient_shade, c.ambient);
    call(game::_pretexture_horizontal_polygon_lines, {poly.address, view, tables.lines, uint32_t(10), tables.scan_start, 6});
    for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(load<uint32_t>(tables.lines + 20 * k + 16), shading + 16 * 256) << k;
  }
}

TEST_F(MapperTest, TheHorizonLineIsTakenAsOneAbove) {
  // The horizon is at y = 8 + 0; a line at 8 has h = 0, one at 7 has h = 1.
  poly.set(P::origin_z, int16_t(-50));
  store<int16_t>(tables.scan_start, 3);
  store<int16_t>(tables.scan_start + 2, 3);
  call(game::_pretexture_horizontal_polygon_lines, {poly.address, view, tables.lines, 8u, tables.scan_start, 1});
  std::vector<uint8_t> on(guest_ptr(tables.lines), guest_ptr(tables.lines) + 20);
  call(game::_pretexture_horizontal_polygon_lines, {poly.address, view, tables.lines, 7u, tables.scan_start, 1});
  std::vector<uint8_t> above(guest_ptr(tables.lines), guest_ptr(tables.lines) + 20);
  EXPECT_EQ(on, above);
}

TEST_F(MapperTest, FloorLinesStepInPerspective) {
  // Looking along +x (yaw 0) at a floor 64 below the eye, scale 8: line h rows below the
  // horizon lies at depth 64 x 8 / h; its first pixel 4 left of the centre at lateral -4 x
  // depth / 8. Texture fractions: world units x 1024 << 12 (a texture 128 wide).
  texture(128, 0);
  poly.set(P::origin_z, int16_t(-64));
  poly.set(P::origin_x, int16_t(100));
  poly.set(P::origin_y, int16_t(-20));
  game::horizontal_coordinate_shift.set(12);
  for (int k = 0; k < 4; ++k) store<int16_t>(tables.scan_start + 2 * uint32_t(k), 4);
  call(game::_pretexture_horizontal_polygon_lines, {poly.address, view, tables.lines, 16u, tables.scan_start, 4});
  for (uint32_t k = 0; k < 4; ++k) {
    const int h = 8 - 16 - int(k);  // rows above the horizon: negative below it
    const double depth = -64.0 * 8 / h, lateral = -4.0 * depth / 8;
    const auto fraction = [](double world) { return uint32_t(int64_t(std::llround(world * 1024)) << 12); };
    EXPECT_NEAR(double(int32_t(load<uint32_t>(tables.lines + 20 * k) - fraction(100 + depth))), 0, double(1u << 12) * 1024)
        << k;
    EXPECT_NEAR(double(int32_t(load<uint32_t>(tables.lines + 20 * k + 4) - fraction(-20 + lateral))), 0,
                double(1u << 12) * 1024)
        << k;
    // Along the line one pixel is depth / 8 world units sideways.
    EXPECT_NEAR(double(int32_t(load<uint32_t>(tables.lines + 20 * k + 12))), double(fraction(depth / 8)), double(1u << 12) * 8)
        << k;
    EXPECT_EQ(load<uint32_t>(tables.lines + 20 * k + 8), 0u) << k;
  }
}

TEST_F(MapperTest, LandscapeRowsOutsideThePanoramaShowRowZero) {
  // A panorama of 8 rows, 512 high; half cone 64, extent 960: a = (64 << 17) / 960 = 8738.
  poly.set(P::texture, make_row_texture(8, 8, std::vector<uint8_t>(64, 1)));
  store<int16_t>(poly.get(P::texture) + 2, 512);
  store<int16_t>(view + 48, 64);
  store<int32_t>(view + 64, 960);
  store<int16_t>(view + 42, 3);
  store<int32_t>(view + 88, 240);
  for (int k = 0; k < 3; ++k) store<int16_t>(tables.scan_start + 2 * uint32_t(k), int16_t(10 * k));
  store<uint32_t>(tables.lines + 12, 0xDEADBEEF);
  const int top_lines[] = {0, 240, 480};  // far above, on, far below the horizon
  const uint32_t rows[] = {0, 3, 0};
  for (int i = 0; i < 3; ++i) {
    call(game::_prelandscape_horizontal_polygon_lines, {poly.address, view, tables.lines, uint32_t(top_lines[i]), tables.scan_start, 1});
    EXPECT_EQ(load<uint32_t>(tables.lines + 4), rows[i]) << top_lines[i];
  }
  EXPECT_EQ(load<uint32_t>(tables.lines + 0), uint32_t((3 << 16) + 0 * 8738) << 7);
  EXPECT_EQ(load<uint32_t>(tables.lines + 8), uint32_t(8738) << 7);
  EXPECT_EQ(load<uint32_t>(tables.lines + 12), 0xDEADBEEFu);
  // Always the brightest table, whatever the view's light.
  poly.set(P::flags, uint16_t(0));
  store<int32_t>(view + 34, 0);
  call(game::_prelandscape_horizontal_polygon_lines, {poly.address, view, tables.lines, 240u, tables.scan_start, 1});
  EXPECT_EQ(load<uint32_t>(tables.lines + 16), shading + 31 * 256);
}

TEST_F(MapperTest, WallColumnsAtOneDepthShareTableAndStep) {
  // A wall straight across the view at depth 100 (vx = 0), running along +y.
  poly.set(P::flags, uint16_t(0));
  poly.set(P::ambient_shade, 0);
  poly.set(P::origin_x, int16_t(100));
  poly.set(P::origin_y, int16_t(-50));
  poly.set(P::origin_z, int16_t(40));
  poly.set(P::vector_x, int16_t(0));
  poly.set(P::vector_y, int16_t(1024));
  poly.set(P::vector_z, int16_t(-1024));
  texture(64, 0);
  game::vertical_texel_shift.set(26);
  game::vertical_coordinate_shift.set(17);
  store<int32_t>(view + 34, 0x10000);
  for (int k = 0; k < 6; ++k) store<int16_t>(tables.scan_start + 2 * uint32_t(k), int16_t(k));
  call(game::_pretexture_vertical_polygon_lines, {poly.address, view, tables.lines, 2u, tables.scan_start, 6});
  EXPECT_EQ(load<int16_t>(tables.lines + 0), 26);
  EXPECT_EQ(load<int16_t>(tables.lines + 2), 2);
  EXPECT_EQ(load<int16_t>(tables.lines + 4), 6);
  const uint32_t first = tables.lines + 8;
  for (uint32_t k = 0; k < 6; ++k) {
    EXPECT_EQ(load<uint32_t>(first + 16 * k), load<uint32_t>(first)) << k;
    EXPECT_EQ(load<uint32_t>(first + 16 * k + 12), load<uint32_t>(first + 12)) << k;
  }
  // The view's light dimmed by 8 x 100 depth units: 0x10000 - 800 > 0, ambient 0: half of 0.
  EXPECT_EQ(load<uint32_t>(first), shading + uint32_t(((0x10000 - 800) >> 11) * 256));
  // Column 2 is 6 pixels left of the centre (8): lateral -6 x 100 / 8 = -75, 25 world units
  // before the wall's start: texture column (200 << 7) / -8192, truncated to -3, & 63 = 61.
  EXPECT_EQ(load<uint32_t>(first + 4), bitmap_entry(poly.get(P::texture), 61));
  // The same with the depth behind the viewer negated.
  poly.set(P::origin_x, int16_t(-100));
  call(game::_pretexture_vertical_polygon_lines, {poly.address, view, tables.lines, 2u, tables.scan_start, 1});
  EXPECT_EQ(load<uint32_t>(first), shading + uint32_t(((0x10000 - 800) >> 11) * 256));
}

}  // namespace

}  // namespace VH_TEST_UNIT
