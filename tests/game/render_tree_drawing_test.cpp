// Render objects drawn (render_node_object, render_object_3d, render_object_door) and the
// sorted nodes rasterised (render_tree), through real guest calls with the surface and
// object drawers stood in: what is drawn, in which order, with which descriptors.
#include <string>

#include "game/render/render_objects.h"
#include "render_objects_fixture.h"

namespace VH_TEST_UNIT {

namespace {

using game::load;
using game::store;
using game::flat_surface;
using game::wall_piece;

struct DrawingTest : RenderObjectTest {
  // Each drawing call, as text, in order.
  std::vector<std::string> drawn;
  uint32_t destination = 0;

  void SetUp() override {
    RenderObjectTest::SetUp();
    destination = new_global(64, 4);
    stand_in(game::texture_rectangle, [this](GuestContext& c) {
      const uint32_t r = c.r[3];
      drawn.push_back("rect " + std::to_string(load<int16_t>(r + 14)) + " " + std::to_string(load<int16_t>(r + 16)) + " " +
                      std::to_string(load<int16_t>(r + 18)) + " " + std::to_string(load<int16_t>(r + 20)));
    });
    auto side = [this](const char* what) {
      return [this, what](GuestContext& c) {
        const Ref<wall_piece> w{c.r[6]};
        const uint32_t t = w.get(wall_piece::texture_definition);
        drawn.push_back(std::string(what) + " " + std::to_string(w.get(wall_piece::x0)) + "," + std::to_string(w.get(wall_piece::y0)) +
                        ">" + std::to_string(w.get(wall_piece::x1)) + "," + std::to_string(w.get(wall_piece::y1)) + " b" +
                        std::to_string(w.get(wall_piece::bottom)) + " t" + std::to_string(w.get(wall_piece::top)) + " c" +
                        std::to_string(w.get(wall_piece::ceiling)) + " l" + std::to_string(w.get(wall_piece::lightsource_index)) +
                        " m" + std::to_string(w.get(wall_piece::transfer_mode)) + " x" + std::to_string(load<int16_t>(t)) +
                        " tex" + std::to_string(load<uint32_t>(t + 4)) + " w" + std::to_string(c.r[5] != 0 ? window_number(c.r[5]) : -1));
      };
    };
    stand_in(game::render_object_side, side("oside"));
    stand_in(game::render_node_side, side("side"));
    auto flat = [this](const char* what) {
      return [this, what](GuestContext& c) {
        const uint32_t f = c.r[7];
        std::string s = std::string(what) + " h" + std::to_string(load<int16_t>(f)) + " l" + std::to_string(load<int16_t>(f + 2)) +
                        " tex" + std::to_string(load<uint32_t>(f + 4)) + " w" + std::to_string(window_number(c.r[5]));
        if (what[0] == 'o') {
          s += " pts";
          for (uint32_t k = 0; k < 4; ++k)
            s += " " + std::to_string(load<int16_t>(c.r[6] + 6 * k)) + "," + std::to_string(load<int16_t>(c.r[6] + 6 * k + 2));
          store<int16_t>(c.r[6], 9999);  // the clipper works in place
        }
        drawn.push_back(s);
      };
    };
    stand_in(game::render_node_floor_or_ceiling, flat("node-flat"));
    stand_in(game::render_object_top_or_bottom, flat("oflat"));
  }
  int window_number(uint32_t w) const { return int((w - windows) / CW::kSize); }
  std::vector<std::string> take_drawn() { return std::exchange(drawn, {}); }
};

struct ObjectDrawingTest : DrawingTest {
  Ref<RO> object_record(int index, const int (&c)[4][2], uint32_t first_window) {
    const Ref<RO> r = render_object(0);
    r.set(RO::map_object_index, index);
    r.set(RO::clipping_windows, first_window);
    r.set(RO::media_boundary, 32767);
    for (uint32_t k = 0; k < 4; ++k) {
      store<int16_t>(r.address + 60 + 6 * k, int16_t(c[k][0]));
      store<int16_t>(r.address + 62 + 6 * k, int16_t(c[k][1]));
    }
    return r;
  }
};

TEST_F(ObjectDrawingTest, ASpriteIsDrawnThroughEachWindowCutAtTheLiquid) {
  put_object(0, 0, 0);
  const uint32_t w2 = put_window(2, 300, 400, 20, 300), w1 = put_window(1, 200, 300, 10, 400, 0, 0, w2),
                 w0 = put_window(0, 0, 200, 0, 480, 0, 0, w1);
  const Ref<RO> r = render_object(0);
  r.set(RO::map_object_index, 0);
  r.set(RO::clipping_windows, w0);
  r.set(RO::media_boundary, 250);
  call(game::render_node_object, {view.address, destination, r.address});
  // Viewer above the surface: the sprite is cut from below.
  EXPECT_EQ(take_drawn(), (std::vector<std::string>{"rect 0 200 0 250", "rect 200 300 10 250", "rect 300 400 20 250"}));
  view.set(game::view_data::under_media_boundary, 1);
  call(game::render_node_object, {view.address, destination, r.address});
  EXPECT_EQ(take_drawn(), (std::vector<std::string>{"rect 0 200 250 480", "rect 200 300 250 400", "rect 300 400 250 300"}));
  // A boundary of 32767 while under a liquid clips the sprite away entirely.
  r.set(RO::media_boundary, 32767);
  call(game::render_node_object, {view.address, destination, r.address});
  EXPECT_EQ(take_drawn()[0], "rect 0 200 32767 480");
}

TEST_F(ObjectDrawingTest, ABoxDrawsItsFarFacesThenItsNearFacesThenItsTopBelowTheEye) {
  put_scenery(3, 0x0100, 256, 77);
  put_object(0, 1000, 100, 0, 0, 1, 3).set(game::map_object::facing, 0);
  polygon(0).set(polygon_data::floor_height, 40);
  polygon(0).set(polygon_data::floor_lightsource_index, 6);
  view.set(game::view_data::origin_z, 500);
  // In viewer space, corner 0 straight ahead: the sides 1 and 2 face away and a side seen
  // edge-on (3, along the line of sight) is not drawn at all.
  const int c[4][2] = {{300, 0}, {300, -256}, {812, -256}, {812, 0}};
  const uint32_t w1 = put_window(1, 300, 400), w0 = put_window(0, 0, 300, 0, 480, 0, 0, w1);
  const Ref<RO> r = object_record(0, c, w0);
  call(game::render_node_object, {view.address, destination, r.address});
  const std::string piece = " b-459 t-204 c-204 l6 m0";
  EXPECT_EQ(take_drawn(), (std::vector<std::string>{
                              // far: sides 2 and 3 (side 0, from corner 3 to corner 0, is seen
                              // edge-on: not drawn)
                              "oside 300,-256>812,-256" + piece + " x256 tex77 w0",
                              "oside 300,-256>812,-256" + piece + " x256 tex77 w1",
                              "oside 812,-256>812,0" + piece + " x768 tex77 w0",
                              "oside 812,-256>812,0" + piece + " x768 tex77 w1",
                              // near: side 1, from corner 1 to corner 0
                              "oside 300,-256>300,0" + piece + " x0 tex77 w0",
                              "oside 300,-256>300,0" + piece + " x0 tex77 w1",
                              "oflat h296 l6 tex77 w0 pts 300,0 300,-256 812,-256 812,0",
                              "oflat h296 l6 tex77 w1 pts 300,0 300,-256 812,-256 812,0",
                          }));
  EXPECT_EQ(load<int16_t>(r.address + 60), 300);  // the record's own corners are never clipped
  // The top at the eye or above is not drawn.
  view.set(game::view_data::origin_z, 296);
  call(game::render_node_object, {view.address, destination, r.address});
  for (const std::string& s : take_drawn()) EXPECT_EQ(s.rfind("oflat", 0), std::string::npos) << s;
}

TEST_F(ObjectDrawingTest, ADoorDrawsAllFourFacesAndItsTopWithLightZero) {
  put_scenery(2, 0x0010, 100, 55);
  put_object(0, 0x0C05, 0x0802, 0, 0, 1, 2);
  polygon(0).set(polygon_data::floor_lightsource_index, 6);
  view.set(game::view_data::origin_z, 200);
  const int c[4][2] = {{300, 0}, {300, -32}, {812, -32}, {812, 0}};
  const Ref<RO> r = object_record(0, c, put_window(0, 0, 640));
  call(game::render_node_object, {view.address, destination, r.address});
  const std::vector<std::string> d = take_drawn();
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d[0], "oside 300,0>812,0 b-199 t-100 c-100 l6 m0 x512 tex55 w0");
  EXPECT_EQ(d[1], "oside 300,-32>300,0 b-199 t-100 c-100 l6 m0 x496 tex55 w0");
  EXPECT_EQ(d[4], "oflat h100 l0 tex55 w0 pts 300,0 300,-32 812,-32 812,0");
}

struct RasteriseTest : DrawingTest {
  // Polygon 0, a square whose sides 0..3 are visible; one sorted node with `window_count`
  // windows.
  void SetUp() override {
    DrawingTest::SetUp();
    stand_in(game::render_node_object, [this](GuestContext& c) { drawn.push_back("object " + std::to_string((c.r[5] - table) / RO::kSize)); });
    lines = new_global(32 * 8, 4);
    guest_write32(set_toc_slot(31144, 4), lines);
    sides = new_global(70 * 8, 4);
    guest_write32(set_toc_slot(31148, 4), sides);
    game::world().set(game::world_state_data::line_count, 8);
    game::world().set(game::world_state_data::side_count, 8);
    stains = new_global(20 * 64, 4);
    guest_write32(set_toc_slot(30792, 4), stains);
    const Ref<polygon_data> p = polygon(0);
    p.set(polygon_data::vertex_count, 4);
    p.set(polygon_data::floor_height, 0);
    p.set(polygon_data::ceiling_height, 1024);
    p.set(polygon_data::floor_texture, 11);
    p.set(polygon_data::ceiling_texture, 12);
    p.set(polygon_data::floor_lightsource_index, 1);
    p.set(polygon_data::ceiling_lightsource_index, 2);
    for (int i = 0; i < 4; ++i) {
      p.set(polygon_data::endpoint_indexes, uint32_t(i), int16_t(i));
      p.set(polygon_data::line_indexes, uint32_t(i), int16_t(i));
      p.set(polygon_data::side_indexes, uint32_t(i), -1);
      store<int16_t>(endpoints + 16 * uint32_t(i) + 10, int16_t(100 * (i + 1)));
      store<int16_t>(endpoints + 16 * uint32_t(i) + 12, int16_t(i));
      store<int16_t>(lines + 32 * uint32_t(i) + 6, 1024);
      store<int16_t>(lines + 32 * uint32_t(i) + 8, 256);    // highest floor beside it
      store<int16_t>(lines + 32 * uint32_t(i) + 10, 768);   // lowest ceiling beside it
    }
    view.set(game::view_data::origin_z, 512);
    guest_write32(node(0) + 0, 0);
    set_toc_word(29200, node(1));
  }
  // Side s on edge i of polygon 0, of `type`, visible.
  Ref<game::side_data> put_side(int i, int s, int type, uint32_t transparent = 0xFFFFFFFF) {
    polygon(0).set(polygon_data::side_indexes, uint32_t(i), int16_t(s));
    const Ref<game::side_data> side{sides + 70 * uint32_t(s)};
    side.set(game::side_data::type, int16_t(type));
    store<uint32_t>(side.address + 8, 21);
    store<uint32_t>(side.address + 16, 22);
    side.set(game::side_data::transparent_texture_descriptor, transparent);
    side.set(game::side_data::primary_lightsource_index, 3);
    side.set(game::side_data::secondary_lightsource_index, 4);
    side.set(game::side_data::transparent_lightsource_index, 5);
    side.set(game::side_data::first_stain, -1);
    store<uint16_t>(flags + 2 * uint32_t(s), game::kSideIsVisible);
    return side;
  }
  void run() { call(game::render_tree, {view.address, destination}); }
  uint32_t lines = 0, sides = 0, stains = 0;
};

TEST_F(RasteriseTest, EachWindowDrawsCeilingSidesAndFloorThenTheObjectsOnce) {
  put_side(0, 0, game::kSideFull);
  put_side(2, 2, game::kSideSplit);
  put_side(3, 3, game::kSideComposite, 23);
  const uint32_t w1 = put_window(1, 300, 640);
  guest_write32(node(0) + 12, put_window(0, 0, 300, 0, 480, 0, 0, w1));
  guest_write32(node(0) + 8, render_object(0).address);
  render_object(0).set(RO::next_object, render_object(1).address);
  run();
  std::vector<std::string> expected;
  for (int w = 0; w < 2; ++w) {
    const std::string ws = " w" + std::to_string(w);
    expected.push_back("node-flat h1024 l2 tex12" + ws);
    expected.push_back("side 100,0>200,1 b-512 t512 c512 l3 m0 x0 tex21" + ws);
    expected.push_back("side 300,2>400,3 b-512 t-256 c512 l4 m0 x0 tex22" + ws);   // the lower piece first
    expected.push_back("side 300,2>400,3 b256 t512 c512 l3 m0 x0 tex21" + ws);
    expected.push_back("side 400,3>100,0 b-256 t256 c512 l5 m0 x0 tex23" + ws);    // only the transparent piece
    expected.push_back("node-flat h0 l1 tex11" + ws);
  }
  expected.push_back("object 0");
  expected.push_back("object 1");
  EXPECT_EQ(take_drawn(), expected);
}

TEST_F(RasteriseTest, LiquidsReplaceASurfaceAndHideWhatTheViewerCannotSee) {
  guest_write32(node(0) + 12, put_window(0, 0, 640));
  guest_write32(node(0) + 8, render_object(0).address);
  put_media(0, 200);
  polygon(0).set(polygon_data::media_index, 0);
  polygon(0).set(polygon_data::media_lightsource_index, 9);
  store<int32_t>(medias + 24, 33);
  run();
  EXPECT_EQ(take_drawn(), (std::vector<std::string>{"node-flat h1024 l2 tex12 w0", "node-flat h200 l9 tex33 w0", "object 0"}));
  // From inside the liquid its surface replaces the ceiling.
  view.set(game::view_data::under_media_boundary, 1);
  view.set(game::view_data::origin_z, 100);
  run();
  EXPECT_EQ(take_drawn(), (std::vector<std::string>{"node-flat h200 l9 tex33 w0", "node-flat h0 l1 tex11 w0", "object 0"}));
  // Under a liquid, a polygon without one draws nothing but its objects; so does one whose
  // ceiling is not above its floor.
  polygon(0).set(polygon_data::media_index, -1);
  run();
  EXPECT_EQ(take_drawn(), (std::vector<std::string>{"object 0"}));
  view.set(game::view_data::under_media_boundary, 0);
  polygon(0).set(polygon_data::ceiling_height, 0);
  run();
  EXPECT_EQ(take_drawn(), (std::vector<std::string>{"object 0"}));
  // A viewer exactly at the ceiling height draws no ceiling.
  polygon(0).set(polygon_data::ceiling_height, 512);
  view.set(game::view_data::origin_z, 512);
  run();
  EXPECT_EQ(take_drawn(), (std::vector<std::string>{"node-flat h0 l1 tex11 w0", "object 0"}));
}

// A liquid's surface seen from its other side (above the eye from a dry polygon, below it
// from under another liquid) is not drawn; had it replaced the floor or ceiling, the walls
// would stop at it and part of the window would be left undrawn, showing whatever the frame
// held before (after a restore, nothing the saved game knows). The polygon keeps its own
// floor, ceiling and whole walls then; a surface seen from its own side still replaces them.
TEST_F(RasteriseTest, ALiquidSeenFromItsOtherSideLeavesNoPartOfTheWindowUndrawn) {
  guest_write32(node(0) + 12, put_window(0, 0, 640));
  put_side(0, 0, game::kSideFull);
  put_media(0, 0);
  polygon(0).set(polygon_data::media_index, 0);
  polygon(0).set(polygon_data::media_lightsource_index, 9);
  store<int32_t>(medias + 24, 33);
  const std::string ceiling = "node-flat h1024 l2 tex12 w0", floor = "node-flat h0 l1 tex11 w0",
                    side = "side 100,0>200,1 b-512 t512 ";
  struct Case {
    int under, eye, height;
    std::vector<std::string> drawn;
  };
  const Case cases[] = {
      // Above the eye from a dry polygon, and level with it: the polygon as it is.
      {0, 512, 600, {ceiling, side + "c512 l3 m0 x0 tex21 w0", floor}},
      {0, 512, 512, {ceiling, side + "c512 l3 m0 x0 tex21 w0", floor}},
      // Below the eye: the surface in place of the floor, the wall standing on it.
      {0, 512, 300, {ceiling, "side 100,0>200,1 b-212 t512 c512 l3 m0 x0 tex21 w0", "node-flat h300 l9 tex33 w0"}},
      // From under a liquid: a surface below the eye is the polygon's ceiling no more; one
      // above it is.
      {1, 512, 300, {ceiling, side + "c512 l3 m0 x0 tex21 w0", floor}},
      {1, 512, 700, {"node-flat h700 l9 tex33 w0", side + "c188 l3 m0 x0 tex21 w0", floor}},
  };
  for (const Case& k : cases) {
    view.set(game::view_data::under_media_boundary, uint8_t(k.under));
    view.set(game::view_data::origin_z, k.eye);
    store<int16_t>(medias + 18, int16_t(k.height));
    run();
    EXPECT_EQ(take_drawn(), k.drawn) << "under " << k.under << ", surface at " << k.height;
  }
}

TEST_F(RasteriseTest, StainsAreDrawnOnTheirSurfacesAndStaleLinksCleared) {
  guest_write32(node(0) + 12, put_window(0, 0, 640));
  auto stain = [&](int i, uint32_t shape, int x0, int y0, int top, int x1, int y1, int bottom, int owner, int next) {
    const uint32_t s = stains + 20 * uint32_t(i);
    store<uint32_t>(s, shape);
    const int v[8] = {x0, y0, top, x1, y1, bottom, owner, next};
    for (uint32_t k = 0; k < 8; ++k) store<int16_t>(s + 4 + 2 * k, int16_t(v[k]));
  };
  // A floor stain chain: one at the floor's height, one left behind by a moved floor.
  stain(0, 40, 10, 20, 0, 30, 40, 0, 0, 1);
  stain(1, 41, 0, 0, 64, 5, 5, 0, 0, -1);
  polygon(0).set(polygon_data::first_stain, 0);
  // A wall stain on side 1, drawn before any piece of the frame: light source 0.
  put_side(1, 1, game::kSideComposite).set(game::side_data::first_stain, 2);
  stain(2, 42, 10, 20, 300, 30, 40, 100, -2, -1);
  run();
  EXPECT_EQ(take_drawn(), (std::vector<std::string>{"node-flat h1024 l2 tex12 w0",
                                                    "side 10,20>30,40 b-412 t-212 c512 l0 m0 x0 tex42 w0",
                                                    "node-flat h0 l1 tex11 w0",
                                                    "oflat h0 l1 tex40 w0 pts 10,20 10,40 30,40 30,20"}));
  // A chain whose first stain now belongs elsewhere is cut off.
  stain(0, 40, 10, 20, 0, 30, 40, 0, 5, 1);
  run();
  EXPECT_EQ(polygon(0).get(polygon_data::first_stain), -1);
  EXPECT_EQ(take_drawn().size(), 3u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
