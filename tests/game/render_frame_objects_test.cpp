// Render objects of a real frame: the view's tree built and sorted by the game's own
// routines over a small map, then build_render_object_list places the objects of the
// visible polygons (the shape lookups stood in).
#include "support/log_capture.h"
#include "game/render/render_objects.h"
#include "game/world/objects.h"
#include "view_fixture.h"

namespace VH_TEST_UNIT {

namespace {

using game::load;
using game::store;
using RO = game::render_object;

struct FrameObjectsTest : ViewTest {
  void SetUp() override {
    ViewTest::SetUp();
    start(map_builder::grid(2, 1024));
    objects = new_global(game::map_object::kSize * 4, 4);
    guest_write32(set_toc_slot(31044, 4), objects);
    for (int p = 0; p < 4; ++p) store<int16_t>(polygon(p) + 60, -1);
    info = new_global(game::shape_information_data::kSize, 4);
    store<int16_t>(info + 16, -32);
    store<int16_t>(info + 18, 32);
    store<int16_t>(info + 20, 128);
    stand_in(game::get_light_intensity, [](GuestContext& c) { c.r[3] = 0x8000; });
    stand_in(game::get_object_shape_and_transfer_mode, [](GuestContext& c) { std::memset(guest_ptr(c.r[5]), 0, 10); });
    stand_in(game::extended_get_shape_information, [this](GuestContext& c) { c.r[3] = info; });
    record(game::extended_get_shape_bitmap_and_shading_table);
    record(game::instantiate_rectangle_transfer_mode);
  }
  // Object i standing at (x, y) in polygon p, first in its polygon's list.
  void put(int i, int16_t x, int16_t y, int p) {
    const uint32_t o = objects + game::map_object::kSize * uint32_t(i);
    store<int16_t>(o + 0, x);
    store<int16_t>(o + 2, y);
    store<int16_t>(o + 6, int16_t(p));
    store<uint16_t>(o + 14, 5);
    store<int16_t>(o + 26, load<int16_t>(polygon(p) + 60));
    store<int16_t>(o + 28, -1);
    store<int16_t>(polygon(p) + 60, int16_t(i));
  }
  uint32_t node_of(int p) const { return load<uint32_t>(game::sorted_node_by_polygon.get() + 4 * uint32_t(p)); }
  uint32_t objects = 0, info = 0;
};

TEST_F(FrameObjectsTest, ObjectsJoinTheirPolygonsNodesNearestMadeFirst) {
  put(0, 1500, 512, 1);  // ahead, in the next room
  put(1, 800, 512, 0);   // nearer, in the viewer's room, over it on the screen
  place(200, 512, 0, 0);
  frame();
  call(game::build_render_object_list, {view.address});
  ASSERT_EQ(game::render_object_count.get(), 2);
  const Ref<RO> near{game::render_objects.get()}, far{near.address + RO::kSize};
  EXPECT_EQ(near.get(RO::map_object_index), 1);  // the nearer node's objects are made first
  EXPECT_EQ(far.get(RO::map_object_index), 0);
  EXPECT_EQ(near.get(RO::depth), 600);
  EXPECT_EQ(far.get(RO::depth), 1300);
  EXPECT_EQ(near.get(RO::node), node_of(0));
  EXPECT_EQ(far.get(RO::node), node_of(1));
  EXPECT_EQ(load<uint32_t>(node_of(0) + 8), near.address);
  EXPECT_EQ(load<uint32_t>(node_of(1) + 8), far.address);
  EXPECT_EQ(near.get(RO::clipping_windows), load<uint32_t>(node_of(0) + 12));
  EXPECT_EQ(far.get(RO::clipping_windows), load<uint32_t>(node_of(1) + 12));
  EXPECT_LT(node_of(1), node_of(0)) << "the far room is drawn first";
}

// A polygon's list that damaged data made loop (0 -> 1 -> 0) ends after as many steps as
// there are slots, with a log line, and the frame's table of render objects is not overrun.
TEST_F(FrameObjectsTest, ALoopingListEndsTheWalk) {
  put(0, 1500, 512, 1);
  put(1, 1600, 600, 1);
  store<int16_t>(objects + game::map_object::kSize * 0 + 26, 1);
  place(200, 512, 0, 0);
  frame();
  std::string log = capture_log([&] { call(game::build_render_object_list, {view.address}); });
  EXPECT_EQ(game::render_object_count.get(), int32_t(game::kMaximumRenderObjects));
  EXPECT_NE(log.find("build_render_object_list walked 384 objects"), std::string::npos) << log;
}

}  // namespace

}  // namespace VH_TEST_UNIT
