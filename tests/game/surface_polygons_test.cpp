// Floors, ceilings and wall pieces made into screen polygons (render_node_floor_or_ceiling,
// render_node_side), through real guest calls: what reaches the mappers, and golden images
// of whole surfaces drawn through the clippers, transfer modes, mappers and fillers.
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "game/render/surfaces.h"
#include "game/world/world.h"
#include "runtime/memory_manager.h"
#include "support/game_fixture.h"
#include "support/golden_image.h"
#include "support/render_fixtures.h"

namespace VH_TEST_UNIT {

namespace {

using game::load;
using game::store;
using namespace render_test;
using P = game::textured_polygon;
using game::flat_surface;
using game::wall_piece;

constexpr int kWidth = 64, kHeight = 48;
constexpr uint32_t kShapeFloor = 0x0400 + 1, kShapeSky = 0x0400 + 3, kShapeWall = 0x0400 + 5;

struct SurfaceTest : GameTest {
  int depth = 8;
  uint32_t view = 0, destination = 0, endpoints = 0, polygons = 0, tables_at = 0;
  uint32_t floor_texture = 0, floor_texture_next = 0, wall_texture = 0, sky_texture = 0;
  int32_t light = 0x10000;
  // What the mapper was handed, at the time of its call.
  struct Handed {
    uint16_t flags;
    int32_t ambient;
    int mode;
    int origin[3], vector[3];
    std::vector<std::pair<int, int>> vertices;
  };
  std::vector<Handed> handed;

  void SetUp() override {
    GameTest::SetUp();
    make_mapper_tables();
    place_transfer_mode_tables();
    uint32_t sine = new_global(512 * 4), cosine = new_global(512 * 4);
    for (int i = 0; i < 512; ++i) {
      double angle = 2.0 * M_PI * i / 512.0;
      store<int32_t>(sine + 4 * uint32_t(i), int32_t(std::lround(1024.0 * std::sin(angle))));
      store<int32_t>(cosine + 4 * uint32_t(i), int32_t(std::lround(1024.0 * std::cos(angle))));
    }
    guest_write32(set_toc_slot(30800, 4), sine);
    guest_write32(set_toc_slot(30812, 4), cosine);
    endpoints = new_global(16 * 16, 4);
    polygons = new_global(132 * 4, 4);
    guest_write32(set_toc_slot(30968, 4), endpoints);
    guest_write32(set_toc_slot(31132, 4), polygons);
    view = new_global(game::view_data::kSize, 4);
    store<int32_t>(view + 34, 0x10000);
    store<int16_t>(view + 48, 64);  // a quarter turn across
    store<int32_t>(view + 64, 2 * kHeight);
    store<int32_t>(view + 68, kWidth);
    store<int32_t>(view + 72, kHeight);
    store<int32_t>(view + 84, kWidth / 2);
    store<int32_t>(view + 88, kHeight / 2);
    store<int32_t>(view + 92, kWidth / 2);
    store<int32_t>(view + 96, kWidth / 2);
    store<int32_t>(view + 124, -1);
    stand_in(game::get_light_intensity, [this](GuestContext& c) { c.r[3] = uint32_t(light); });
    stand_in(game::extended_get_shape_bitmap_and_shading_table, [this](GuestContext& c) {
      const uint32_t shape = c.r[4] & 0x3FF;
      const uint32_t bitmap = shape == (kShapeFloor & 0x3FF)       ? floor_texture
                              : shape == (kShapeFloor & 0x3FF) + 1 ? floor_texture_next
                              : shape == (kShapeSky & 0x3FF)       ? sky_texture
                                                                   : wall_texture;
      store<uint32_t>(c.r[5], bitmap);
      store<uint32_t>(c.r[6], tables_at);
    });
    use_depth(8);
    // The world record with the counts of the tables above, from the heap: a wall's phase
    // counts its window's address, so the scratch addresses the tests take stay as they were.
    const uint32_t world = heap_alloc(game::world_state_data::kSize, true);
    const uint32_t world_variable = heap_alloc(4, true);
    guest_write32(world_variable, world);
    set_toc_word(31136, world_variable);
    game::world().set(game::world_state_data::endpoint_count, 16);
    game::world().set(game::world_state_data::polygon_count, 4);
  }

  // Textures whose texel shows its place: base colour by 8-texel squares, darker rims.
  static uint8_t pattern(int u, int v, int salt) { return uint8_t(((u / 8) + 3 * (v / 8) + salt) % 7 + 1); }
  void use_depth(int d) {
    depth = d;
    set_pixel_depth(d);
    destination = make_destination(kWidth, kHeight, d, golden::pixel_of(0, 0, d));
    std::vector<uint8_t> shading = golden::shading_tables(d);
    tables_at = heap_alloc(uint32_t(shading.size()), false);
    std::memcpy(guest_ptr(tables_at), shading.data(), shading.size());
    auto texture = [](int w, int h, int salt) {
      std::vector<uint8_t> t(size_t(w * h));
      for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) t[size_t(r * w + c)] = pattern(c, r, salt);
      return make_row_texture(w, h, t);
    };
    floor_texture = texture(64, 64, 0);
    floor_texture_next = texture(64, 64, 3);
    wall_texture = texture(64, 64, 5);  // entry c is column c: the pattern transposed
    // The sky: 64 rows of 512 texels; the table lists rows.
    sky_texture = texture(512, 64, 1);
    store<int16_t>(sky_texture + 0, 64);   // width: the rows
    store<int16_t>(sky_texture + 2, 512);  // height: across the turn
  }
  void set_pitch(int pitch) { store<int32_t>(view + 100, pitch); }

  // A clipping window over columns x0..x1 and the whole height.
  uint32_t window(int x0 = 0, int x1 = kWidth) {
    uint32_t w = new_global(game::clipping_window::kSize, 4);
    const int half = kWidth / 2, scale = kWidth / 2, pitch = load<int32_t>(view + 100);
    // Column x's edge vector (ex, ey): points with ex x y - ey x depth > 0 lie right of it.
    store<int16_t>(w + 0, int16_t(scale));
    store<int16_t>(w + 2, int16_t(x0 - half));
    store<int16_t>(w + 4, int16_t(-scale));
    store<int16_t>(w + 6, int16_t(half - x1));
    store<int16_t>(w + 8, int16_t(-scale));
    store<int16_t>(w + 10, int16_t(-(kHeight / 2 + pitch)));
    store<int16_t>(w + 12, int16_t(scale));
    store<int16_t>(w + 14, int16_t(pitch - kHeight / 2));
    store<int32_t>(w + 16, x0);
    store<int32_t>(w + 20, x1);
    store<int32_t>(w + 24, 0);
    store<int32_t>(w + 28, kHeight);
    return w;
  }
  // Polygon `index` with view-space corners (depth, lateral).
  uint32_t polygon(int index, const std::vector<std::pair<int, int>>& corners) {
    const uint32_t p = polygons + 132 * uint32_t(index);
    // Four endpoints of the table of 16 to each of the four polygons.
    EXPECT_LE(corners.size(), 4u);
    store<int16_t>(p + 6, int16_t(corners.size()));
    for (size_t i = 0; i < corners.size(); ++i) {
      const uint32_t e = uint32_t(index * 4 + int(i));
      store<int16_t>(p + 8 + 2 * uint32_t(i), int16_t(e));
      store<int16_t>(endpoints + 16 * e + 10, int16_t(corners[i].first));
      store<int16_t>(endpoints + 16 * e + 12, int16_t(corners[i].second));
    }
    return p;
  }
  uint32_t surface(int height, uint32_t texture, int mode, int ox = 0, int oy = 0) {
    game::Ref<flat_surface> s{new_global(flat_surface::kSize, 4)};
    s.set(flat_surface::height, int16_t(height));
    s.set(flat_surface::lightsource_index, int16_t(2));
    s.set(flat_surface::texture, texture);
    s.set(flat_surface::transfer_mode, int16_t(mode));
    s.set(flat_surface::origin_x, int16_t(ox));
    s.set(flat_surface::origin_y, int16_t(oy));
    return s.address;
  }
  struct Piece {
    int length, bottom, top, ceiling, x0, y0, x1, y1, xo = 0, yo = 0;
    uint32_t texture = kShapeWall;
    int mode = 0;
    int32_t delta = 0;
  };
  uint32_t piece(const Piece& p) {
    game::Ref<wall_piece> w{new_global(wall_piece::kSize, 4)};
    const uint32_t t = new_global(8, 4);
    store<int16_t>(t, int16_t(p.xo));
    store<int16_t>(t + 2, int16_t(p.yo));
    store<uint32_t>(t + 4, p.texture);
    w.set(wall_piece::lightsource_index, 3);
    w.set(wall_piece::light_delta, p.delta);
    w.set(wall_piece::length, int16_t(p.length));
    w.set(wall_piece::bottom, int16_t(p.bottom));
    w.set(wall_piece::top, int16_t(p.top));
    w.set(wall_piece::ceiling, int16_t(p.ceiling));
    w.set(wall_piece::x0, int16_t(p.x0));
    w.set(wall_piece::y0, int16_t(p.y0));
    w.set(wall_piece::x1, int16_t(p.x1));
    w.set(wall_piece::y1, int16_t(p.y1));
    w.set(wall_piece::texture_definition, t);
    w.set(wall_piece::transfer_mode, p.mode);
    return w.address;
  }
  void flat(uint32_t w, uint32_t polygon_record, uint32_t s) {
    call(game::render_node_floor_or_ceiling, {view, destination, w, polygon_record, s});
  }
  void side(uint32_t w, uint32_t p) { call(game::render_node_side, {view, destination, w, p}); }

  // Keeps what reaches the mappers instead of drawing.
  void watch_mappers() {
    auto keep = [this](GuestContext& c) {
      game::Ref<P> p{c.r[3]};
      Handed h{p.get(P::flags),
               p.get(P::ambient_shade),
               p.get(P::mapper_mode),
               {p.get(P::origin_x), p.get(P::origin_y), p.get(P::origin_z)},
               {p.get(P::vector_x), p.get(P::vector_y), p.get(P::vector_z)},
               {}};
      for (int i = 0; i < p.get(P::vertex_count); ++i)
        h.vertices.push_back({p.get(P::vertices, uint32_t(2 * i)), p.get(P::vertices, uint32_t(2 * i + 1))});
      handed.push_back(h);
    };
    stand_in(game::texture_horizontal_polygon, keep);
    stand_in(game::texture_vertical_polygon, keep);
  }

  // Draws at 8, 16 and 32 bits, expects the three alike, and returns the 8-bit image.
  golden::Image at_every_depth(const std::function<void()>& draw) {
    golden::Image images[3];
    const int depths[3] = {8, 16, 32};
    for (int i = 0; i < 3; ++i) {
      use_depth(depths[i]);
      draw();
      images[i] = golden::capture(destination, depths[i]);
    }
    EXPECT_EQ(images[0].rgb, images[1].rgb);
    EXPECT_EQ(images[0].rgb, images[2].rgb);
    return images[0];
  }
  // A square floor or ceiling 2,048 units across around the viewer, as two polygons
  // ahead: drawn whole through one window.
  uint32_t big_square(int index) { return polygon(index, {{1024, -1024}, {1024, 1024}, {1, 1024}, {1, -1024}}); }
};

TEST_F(SurfaceTest, ACeilingIsHandedOverInReverse) {
  watch_mappers();
  const uint32_t w = window();
  const uint32_t square = polygon(0, {{200, -100}, {200, 100}, {100, 100}, {100, -100}});
  flat(w, square, surface(-64, kShapeFloor, 0));
  flat(w, square, surface(64, kShapeFloor, 0));
  ASSERT_EQ(handed.size(), 2u);
  // Floor: far left, far right, near right, near left (clockwise on the screen).
  EXPECT_EQ(handed[0].vertices, (std::vector<std::pair<int, int>>{{16, 34}, {48, 34}, {64, 44}, {0, 44}}));
  // Ceiling: the same points taken from the last.
  EXPECT_EQ(handed[1].vertices, (std::vector<std::pair<int, int>>{{0, 4}, {64, 4}, {48, 14}, {16, 14}}));
  EXPECT_EQ(handed[0].origin[2], -64);
  EXPECT_EQ(handed[1].origin[2], 64);
}

TEST_F(SurfaceTest, NoTextureOrNothingLeftDrawsNothing) {
  watch_mappers();
  Recorded& transfer = record(game::instantiate_polygon_transfer_mode);
  const uint32_t w = window();
  const uint32_t square = polygon(0, {{200, -100}, {200, 100}, {100, 100}, {100, -100}});
  for (int mode : {0, 9, 15, 40}) flat(w, square, surface(-64, game::kNoSurfaceTexture, mode));
  // Behind the viewer: every point cut by the side edges.
  flat(w, polygon(1, {{-100, -10}, {-100, 10}, {-50, 10}, {-50, -10}}), surface(-64, kShapeFloor, 0));
  side(w, piece({128, 0, 100, 200, 100, -50, 100, 50, 0, 0, game::kNoSurfaceTexture}));
  side(w, piece({128, 100, 100, 200, 100, -50, 100, 50}));  // bottom at the top
  side(w, piece({128, 50, 100, 40, 100, -50, 100, 50}));    // bottom above the ceiling
  side(w, piece({128, 0, 100, 200, -100, -50, -100, 50}));  // behind
  EXPECT_TRUE(handed.empty());
  EXPECT_TRUE(transfer.calls.empty());
}

// A 3D object's faces and the decals take the same path with their own points, their own
// frame of a two-frame texture, and a phase of the tick alone for tops.
TEST_F(SurfaceTest, ObjectFacesDrawLikeTheMapsWithTheirOwnFrameAndPhase) {
  watch_mappers();
  std::vector<uint32_t> shapes;
  stand_in(game::extended_get_shape_bitmap_and_shading_table,
           [&](GuestContext& c) { shapes.push_back(((c.r[3] & 0x3FFF) << 10) | (c.r[4] & 0x3FF)); });
  Recorded& transfer = record(game::instantiate_polygon_transfer_mode);
  const uint32_t w = window();
  const std::vector<std::pair<int, int>> corners = {{200, -100}, {200, 100}, {100, 100}, {100, -100}};
  const uint32_t square = polygon(2, corners);
  store<int32_t>(view + 38, 0x8);
  flat(w, square, surface(-64, kShapeFloor, 25));
  const uint32_t points = new_global(8 * 6, 4);
  for (uint32_t k = 0; k < 4; ++k) {
    store<int16_t>(points + 6 * k, int16_t(corners[k].first));
    store<int16_t>(points + 6 * k + 2, int16_t(corners[k].second));
    store<uint16_t>(points + 6 * k + 4, 0xFFFF);  // stale flags are cleared first
  }
  call(game::render_object_top_or_bottom, {view, destination, w, points, surface(-64, kShapeFloor, 25)});
  const uint32_t p = piece({128, 0, 100, 200, 100, -50, 100, 50, 0, 0, kShapeFloor, 25});
  side(w, p);
  call(game::render_object_side, {view, destination, w, p});
  ASSERT_EQ(handed.size(), 4u);
  EXPECT_EQ(handed[1].vertices, handed[0].vertices);
  EXPECT_EQ(handed[3].vertices, handed[2].vertices);
  EXPECT_EQ(shapes, (std::vector<uint32_t>{kShapeFloor + 1, kShapeFloor, kShapeFloor + 1, kShapeFloor}));
  ASSERT_EQ(transfer.calls.size(), 4u);
  EXPECT_EQ(transfer.calls[1].r[6], 0x8u);
  EXPECT_EQ(transfer.calls[1].r[7] & 0xFF, 1u);
  EXPECT_EQ(transfer.calls[3].r[6], 0x8u + w);
}

TEST_F(SurfaceTest, FramesPhasesLightsAndFlags) {
  watch_mappers();
  std::vector<uint32_t> shapes;
  stand_in(game::extended_get_shape_bitmap_and_shading_table, [&](GuestContext& c) {
    shapes.push_back(((c.r[3] & 0x3FFF) << 10) | (c.r[4] & 0x3FF));
    EXPECT_EQ(c.r[7], 0u);
  });
  Recorded& transfer = record(game::instantiate_polygon_transfer_mode);
  const uint32_t w = window();
  const uint32_t square = polygon(2, {{200, -100}, {200, 100}, {100, 100}, {100, -100}});
  struct Case {
    int mode;
    int32_t tick;
    uint32_t frame;
  };
  const Case cases[] = {{25, 0x8, kShapeFloor + 1}, {25, 0x7, kShapeFloor}, {26, 0x4, kShapeFloor + 1},
                        {26, 0x8, kShapeFloor}, {0, 0xC, kShapeFloor}};
  for (const Case& c : cases) {
    store<int32_t>(view + 38, c.tick);
    flat(w, square, surface(-64, kShapeFloor, c.mode));
    side(w, piece({128, 0, 100, 200, 100, -50, 100, 50, 0, 0, kShapeFloor, c.mode}));
  }
  ASSERT_EQ(shapes.size(), 10u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(shapes[2 * i], cases[i].frame) << i;
    EXPECT_EQ(shapes[2 * i + 1], cases[i].frame) << i;
  }
  ASSERT_EQ(transfer.calls.size(), 10u);
  // Floors: tick + 16 x the polygon's index, horizontal; walls: tick + the window's address.
  EXPECT_EQ(transfer.calls[0].r[5], 25u);
  EXPECT_EQ(transfer.calls[0].r[6], 0x8u + 32);
  EXPECT_EQ(transfer.calls[0].r[7] & 0xFF, 1u);
  EXPECT_EQ(transfer.calls[1].r[6], 0x8u + w);
  EXPECT_EQ(transfer.calls[1].r[7] & 0xFF, 0u);

  // A floor's light as the light gives it; a wall's after its delta, clamped.
  handed.clear();
  light = 0x18000;
  flat(w, square, surface(-64, kShapeFloor, 0));
  side(w, piece({128, 0, 100, 200, 100, -50, 100, 50, 0, 0, kShapeFloor, 0, -0x4000}));
  light = 0x2000;
  side(w, piece({128, 0, 100, 200, 100, -50, 100, 50, 0, 0, kShapeFloor, 0, -0x4000}));
  side(w, piece({128, 0, 100, 200, 100, -50, 100, 50, 0, 0, kShapeFloor, 0, 0x1000}));
  ASSERT_EQ(handed.size(), 4u);
  EXPECT_EQ(handed[0].ambient, 0x18000);
  EXPECT_EQ(handed[1].ambient, 0x10000);
  EXPECT_EQ(handed[2].ambient, 0);
  EXPECT_EQ(handed[3].ambient, 0x3000);
  EXPECT_EQ(handed[0].flags, 0);

  // Shading mode 1 marks every polygon.
  handed.clear();
  store<int32_t>(view + 104, 1);
  shapes.clear();
  stand_in(game::extended_get_shape_bitmap_and_shading_table, [&](GuestContext& c) { EXPECT_EQ(c.r[7], 1u); });
  flat(w, square, surface(-64, kShapeFloor, 0));
  side(w, piece({128, 0, 100, 200, 100, -50, 100, 50}));
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_EQ(handed[0].flags, 0x8000);
  EXPECT_EQ(handed[1].flags, 0x8000);
}

TEST_F(SurfaceTest, WallPieceGeometry) {
  watch_mappers();
  const uint32_t w = window();
  // A wall across the view at depth 128 from lateral -64 to 64, 100 high from 20 below
  // the eye, cut by a ceiling 30 above the eye; its texture offset by 16 across, 8 down.
  side(w, piece({128, -20, 80, 30, 128, -64, 128, 64, 16, 8}));
  ASSERT_EQ(handed.size(), 1u);
  const Handed& h = handed[0];
  EXPECT_EQ(h.vector[0], 0);
  EXPECT_EQ(h.vector[1], 1024);
  EXPECT_EQ(h.vector[2], -1024);
  EXPECT_EQ(h.origin[0], 128);
  EXPECT_EQ(h.origin[1], -64 - 16);
  EXPECT_EQ(h.origin[2], 80 + 8);  // anchored at the piece's own top, not the cut
  // Cut at the ceiling: 30 above the eye at depth 128 is row 24 - 30 x 32 / 128 = 17.
  EXPECT_EQ(h.vertices, (std::vector<std::pair<int, int>>{{16, 17}, {48, 17}, {48, 29}, {16, 29}}));
  // A piece of length 0: no direction, its origin at its first end.
  handed.clear();
  side(w, piece({0, -20, 80, 200, 128, -64, 128, 64, 16, 8}));
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].vector[0], 0);
  EXPECT_EQ(handed[0].vector[1], 0);
  EXPECT_EQ(handed[0].origin[0], 128);
  EXPECT_EQ(handed[0].origin[1], -64);
}

TEST_F(SurfaceTest, CutPointsLandOnTheWindowsEdges) {
  watch_mappers();
  // A floor wider than the window between columns 20 and 40: the cut points lie on the
  // window's edges exactly.
  flat(window(20, 40), polygon(0, {{200, -400}, {200, 400}, {100, 400}, {100, -400}}), surface(-64, kShapeFloor, 0));
  ASSERT_EQ(handed.size(), 1u);
  for (auto [x, y] : handed[0].vertices) EXPECT_TRUE(x == 20 || x == 40) << x << "," << y;
}

TEST_F(SurfaceTest, GoldenFloorAndCeilingMeetTheHorizon) {
  for (int pitch : {0, 8}) {
    SCOPED_TRACE(pitch);
    golden::Image image = at_every_depth([&] {
      set_pitch(pitch);
      store<int32_t>(view + 34, 0x8000);
      light = 0x4000;
      const uint32_t w = window();
      const uint32_t square = big_square(0);
      flat(w, square, surface(-48, kShapeFloor, 0, 5, 7));
      flat(w, square, surface(80, kShapeFloor, 0, 5, 7));
    });
    // The horizon's row stays unpainted between the two.
    const int horizon = kHeight / 2 + pitch;
    EXPECT_EQ(image.at(kWidth / 2, horizon), golden::shaded(0, 0));
    EXPECT_NE(image.at(kWidth / 2, horizon + 2), golden::shaded(0, 0));
    EXPECT_NE(image.at(kWidth / 2, horizon - 3), golden::shaded(0, 0));
    EXPECT_TRUE(golden::matches_golden(image, pitch == 0 ? "floor_ceiling_horizon" : "floor_ceiling_pitched"));
  }
}

TEST_F(SurfaceTest, GoldenWallRunsOnAcrossAClipCut) {
  const Piece wall{512, -64, 96, 200, 160, -256, 96, 256, 0, 0};
  golden::Image whole = at_every_depth([&] {
    light = 0x10000;
    side(window(), piece(wall));
  });
  golden::Image cut = at_every_depth([&] {
    light = 0x10000;
    side(window(0, 27), piece(wall));
    side(window(27, kWidth), piece(wall));
  });
  // Every pixel both draw shows the same texel; only the top and bottom edges may step
  // differently where the cut's new vertex lies.
  const golden::Rgb background = golden::shaded(0, 0);
  int both = 0, painted = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      if (whole.at(x, y) == background) continue;
      ++painted;
      if (cut.at(x, y) == background) continue;
      ++both;
      EXPECT_EQ(whole.at(x, y), cut.at(x, y)) << x << "," << y;
    }
  EXPECT_GT(painted, kWidth * kHeight / 3);
  EXPECT_GT(both, painted * 9 / 10);
  EXPECT_TRUE(golden::matches_golden(whole, "wall_across_clip_cut"));
}

TEST_F(SurfaceTest, GoldenLandscapeAtTwoYaws) {
  for (int yaw : {40, 500}) {  // the second across the turn's seam
    SCOPED_TRACE(yaw);
    golden::Image image = at_every_depth([&] {
      store<int16_t>(view + 42, int16_t(yaw));
      store<int32_t>(view + 34, 0);  // the sky ignores the view's light
      flat(window(), big_square(0), surface(80, kShapeSky, 9));
    });
    EXPECT_TRUE(golden::matches_golden(image, yaw == 40 ? "landscape_yaw_40" : "landscape_yaw_500"));
  }
}

TEST_F(SurfaceTest, GoldenSlidingAndPulsingTextures) {
  for (int32_t tick : {0, 12}) {
    SCOPED_TRACE(tick);
    const uint32_t w = window();  // one window: a wall's phase counts its address
    golden::Image image = at_every_depth([&] {
      store<int32_t>(view + 38, tick);
      flat(w, big_square(0), surface(-48, kShapeFloor, 15));  // sliding
      side(w, piece({512, -48, 40, 200, 200, -512, 200, 512, 0, 0, kShapeWall, 5}));  // pulsing
    });
    EXPECT_TRUE(golden::matches_golden(image, tick == 0 ? "sliding_pulsing_tick_0" : "sliding_pulsing_tick_12"));
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
