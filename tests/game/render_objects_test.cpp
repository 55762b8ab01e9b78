// Render objects made from map objects (build_render_object, rescale_shape_information,
// build_base_node_list), through real guest calls with the shape lookups stood in.
#include <cstring>

#include "game/render/render_objects.h"
#include "render_objects_fixture.h"
#include "runtime/memory_manager.h"

namespace VH_TEST_UNIT {

namespace {

using game::load;
using game::store;

struct BuildRenderObjectTest : RenderObjectTest {
  // Shape information by shape index (the stand-in of the object's shape gives the object
  // index as the shape index).
  uint32_t info[kObjects] = {};
  Recorded* bitmaps = nullptr;
  Recorded* transfer = nullptr;

  void SetUp() override {
    RenderObjectTest::SetUp();
    for (int i = 0; i < kObjects; ++i) info[i] = shape(-32, 32, 64, 0);
    stand_in(game::get_object_shape_and_transfer_mode, [](GuestContext& c) {
      store<int16_t>(c.r[5] + 0, 5);
      store<int16_t>(c.r[5] + 2, int16_t(c.r[4]));
      store<int16_t>(c.r[5] + 4, 0);
      store<int32_t>(c.r[5] + 6, 0);
    });
    stand_in(game::extended_get_shape_information, [this](GuestContext& c) { c.r[3] = info[c.r[4] & 0xF]; });
    bitmaps = &record(game::extended_get_shape_bitmap_and_shading_table);
    transfer = &record(game::instantiate_rectangle_transfer_mode);
  }
  uint32_t shape(int left, int right, int top, int bottom, uint16_t shape_flags = 0, int32_t light = 0, int kx = 0, int ky = 0) {
    Ref<SI> s{new_global(SI::kSize, 4)};
    s.set(SI::flags, shape_flags);
    s.set(SI::minimum_light_intensity, light);
    s.set(SI::world_left, int16_t(left));
    s.set(SI::world_right, int16_t(right));
    s.set(SI::world_top, int16_t(top));
    s.set(SI::world_bottom, int16_t(bottom));
    s.set(SI::world_x0, int16_t(kx));
    s.set(SI::world_y0, int16_t(ky));
    return s.address;
  }
  uint32_t build(int index, int32_t light = 0x8000, uint32_t base_nodes = 0, uint32_t count_at = 0) {
    return call(game::build_render_object, {view.address, 0, uint32_t(light), base_nodes, count_at, uint32_t(index)});
  }
};

TEST_F(BuildRenderObjectTest, SpritesNearerThan52AreNotMade) {
  put_object(0, 52, 0);
  const uint32_t r = build(0, 0x8000);
  ASSERT_EQ(r, table);
  EXPECT_EQ(count(), 1);
  const Ref<RO> o{r};
  // The rectangle: hw + (y + extent) x sx / depth; hh - (z + extent) x sy / depth + po.
  EXPECT_EQ(o.get(RO::x0), 320 + (-32 * 320) / 52);
  EXPECT_EQ(o.get(RO::x1), 320 + (32 * 320) / 52);
  EXPECT_EQ(o.get(RO::y0), 240 - (64 * 320) / 52);
  EXPECT_EQ(o.get(RO::y1), 240);
  EXPECT_EQ(o.get(RO::depth), 52);
  EXPECT_EQ(o.get(RO::location_x), 52);
  EXPECT_EQ(o.get(RO::nearest_corner), -1);
  EXPECT_EQ(o.get(RO::farthest_corner), -1);
  EXPECT_EQ(o.get(RO::media_boundary), 32767);
  EXPECT_EQ(o.get(RO::ambient_shade), 0x8000);
  EXPECT_EQ(o.get(RO::map_object_index), 0);
  EXPECT_EQ(o.get(RO::next_object), 0u);
  ASSERT_EQ(bitmaps->calls.size(), 1u);
  EXPECT_EQ(bitmaps->calls[0].r[5], r + 14);
  EXPECT_EQ(bitmaps->calls[0].r[6], r + 40);
  ASSERT_EQ(transfer->calls.size(), 1u);
  EXPECT_EQ(transfer->calls[0].r[4], r + 12);

  put_object(1, 51, 0);
  EXPECT_EQ(build(1), 0u);
  EXPECT_EQ(count(), 1);
}

TEST_F(BuildRenderObjectTest, AnEmptyRectangleIsNotMadeButItsBaseNodesAreCounted) {
  put_object(0, 200, 0);
  info[0] = shape(10, 10, 64, 0);
  Recorded& base = record(game::build_base_node_list, 3);
  const uint32_t list = new_global(24, 4), n = new_global(4, 4);
  EXPECT_EQ(build(0, 0, list, n), 0u);
  EXPECT_EQ(count(), 0);
  ASSERT_EQ(base.calls.size(), 1u);
  EXPECT_EQ(int32_t(base.calls[0].r[6]), 10);
  EXPECT_EQ(int32_t(base.calls[0].r[7]), 10);
  EXPECT_EQ(load<uint32_t>(n), 3u);
}

TEST_F(BuildRenderObjectTest, SizeFlagsRescaleExtentsAndKeyPoint) {
  const uint32_t in = shape(-3, 100, 64, -8, 0x8000, 0x1234, 7, -5);
  struct Case {
    uint16_t size;
    std::vector<int> expected;  // left, right, top, bottom, key x, key y
  } cases[] = {{0x0100, {-2, 50, 32, -4, 3, -3}},
               {0x0200, {-4, 125, 80, -10, 8, -7}},
               {0x0300, {-4, 125, 80, -10, 8, -7}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.size);
    const uint32_t buffer = new_global(SI::kSize, 4);
    ASSERT_EQ(call(game::rescale_shape_information, {in, buffer, k.size}), buffer);
    const Ref<SI> out{buffer};
    EXPECT_EQ(out.get(SI::flags), 0x8000);
    EXPECT_EQ(out.get(SI::minimum_light_intensity), 0x1234);
    std::vector<int> got;
    for (uint32_t off = 16; off <= 26; off += 2) got.push_back(load<int16_t>(buffer + off));
    EXPECT_EQ(got, k.expected);
  }
  EXPECT_EQ(call(game::rescale_shape_information, {in, new_global(SI::kSize, 4), 0}), in);
}

TEST_F(BuildRenderObjectTest, AParasiteHeadsItsChainUnlessTheHostIsDrawnFirst) {
  for (const bool over_host : {false, true}) {
    SCOPED_TRACE(over_host);
    set_toc_word(29220, table);
    set_toc_word(29212, 0);
    put_object(0, 300, 0).set(map_object::parasitic_object, 1);
    put_object(1, 0, 0);
    info[0] = shape(-32, 32, 64, 0, over_host ? 0x2000 : 0, 0x2000, 10, 40);
    info[1] = shape(-8, 8, 16, 0, 0, 0x9000);
    const uint32_t head = build(0, 0x4000);
    const Ref<RO> host = render_object(0), parasite = render_object(1);
    ASSERT_EQ(count(), 2);
    // The parasite stands at the host's key point.
    EXPECT_EQ(parasite.get(RO::location_x), 300);
    EXPECT_EQ(parasite.get(RO::location_y), 10);
    EXPECT_EQ(parasite.get(RO::y1), 240 - (40 * 320) / 300);
    EXPECT_EQ(host.get(RO::ambient_shade), 0x9000);
    EXPECT_EQ(parasite.get(RO::ambient_shade), 0x9000);
    if (over_host) {
      EXPECT_EQ(head, host.address);
      EXPECT_EQ(host.get(RO::next_object), parasite.address);
      EXPECT_EQ(parasite.get(RO::next_object), 0u);
    } else {
      EXPECT_EQ(head, parasite.address);
      EXPECT_EQ(parasite.get(RO::next_object), host.address);
      EXPECT_EQ(host.get(RO::next_object), 0u);
    }
  }
}

// A parasite with a parasite of its own (only a damaged saved game makes one): every record
// made is in the chain, each drawn behind the one it rides on, or over it.
TEST_F(BuildRenderObjectTest, AChainOfThreeIsKeptWhole) {
  for (const bool over_host : {false, true}) {
    SCOPED_TRACE(over_host);
    set_toc_word(29220, table);
    set_toc_word(29212, 0);
    put_object(0, 300, 0).set(map_object::parasitic_object, 1);
    put_object(1, 0, 0).set(map_object::parasitic_object, 2);
    put_object(2, 0, 0);
    const uint16_t first = over_host ? 0x2000 : 0;
    info[0] = shape(-32, 32, 64, 0, first, 0, 10, 40);
    info[1] = shape(-16, 16, 32, 0, first, 0, 0, 20);
    info[2] = shape(-8, 8, 16, 0);
    const uint32_t head = build(0, 0x4000);
    ASSERT_EQ(count(), 3);
    const Ref<RO> host = render_object(0), parasite = render_object(1), last = render_object(2);
    std::vector<uint32_t> chain;
    for (uint32_t r = head; r != 0 && chain.size() < 4; r = Ref<RO>{r}.get(RO::next_object)) chain.push_back(r);
    if (over_host) EXPECT_EQ(chain, std::vector<uint32_t>({host.address, parasite.address, last.address}));
    else EXPECT_EQ(chain, std::vector<uint32_t>({last.address, parasite.address, host.address}));
  }
}

TEST_F(BuildRenderObjectTest, TheLiquidBoundaryFollowsTheViewersOrTheObjectsLiquid) {
  put_media(0, -50);
  put_media(1, 100);
  polygon(1).set(polygon_data::media_index, 1);
  struct Case {
    int poly;
    bool under;
    uint16_t flags;
    int32_t expected;
  } cases[] = {
      {0, false, 5, 32767},                           // no liquid, viewer above
      {1, false, 5, 240 - (100 * 320) / 200},          // the object's polygon's liquid
      {0, true, 5, 240 + (50 * 320) / 200},            // the viewer's liquid for every object
      {1, true, 5 | 0x0080, 32767},                    // never cut
  };
  for (const Case& k : cases) {
    set_toc_word(29220, table);
    set_toc_word(29212, 0);
    view.set(game::view_data::under_media_boundary, k.under ? 1 : 0);
    view.set(game::view_data::media_index, k.under ? 0 : -1);
    put_object(0, 200, 0, 0, k.poly, k.flags);
    ASSERT_EQ(build(0), table);
    EXPECT_EQ(render_object(0).get(RO::media_boundary), k.expected) << k.poly << " " << k.under;
  }
}

TEST_F(BuildRenderObjectTest, TheTableHoldsSeventyTwoObjectsAFrame) {
  put_object(0, 200, 0);
  for (int i = 0; i < 72; ++i) ASSERT_NE(build(0), 0u) << i;
  EXPECT_EQ(build(0), 0u);
  EXPECT_EQ(count(), 72);
  EXPECT_EQ(game::next_render_object.get(), table + 72 * RO::kSize);
}

TEST_F(BuildRenderObjectTest, ADoorSlabHasNoDepthTest) {
  put_scenery(2, 0x0010, 100);
  put_object(0, 0, 0, 0, 0, 1, 2);  // at the viewer: depth 0
  const uint32_t r = build(0, 0x3000);
  ASSERT_EQ(r, table);
  const Ref<RO> o{r};
  // The slab's corners from its own point: 32 to the right of the facing, 512 along it.
  const int expected[4][2] = {{0, 0}, {0, -32}, {512, -32}, {512, 0}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(load<int16_t>(r + 60 + 6 * uint32_t(k)), expected[k][0]) << k;
    EXPECT_EQ(load<int16_t>(r + 62 + 6 * uint32_t(k)), expected[k][1]) << k;
  }
  EXPECT_EQ(o.get(RO::nearest_corner), 0);  // ties keep the lower index
  EXPECT_EQ(o.get(RO::farthest_corner), 2);
  // Every quotient by the depth 0 is 0.
  EXPECT_EQ(o.get(RO::x0), 320);
  EXPECT_EQ(o.get(RO::x1), 320);
  EXPECT_EQ(o.get(RO::y0), 240);
  EXPECT_EQ(o.get(RO::depth), 0);
  EXPECT_EQ(o.get(RO::ambient_shade), 0x3000);
}

TEST_F(BuildRenderObjectTest, ABoxIsRefusedAt51AndSpansItsLateralExtremes) {
  put_scenery(3, 0x0100, 256);
  put_object(0, 51, 0, 0, 0, 1, 3);
  Recorded& base = record(game::build_base_node_list, 2);
  const uint32_t list = new_global(24, 4), n = new_global(4, 4);
  EXPECT_EQ(build(0, 0, list, n), 0u);
  EXPECT_TRUE(base.calls.empty());
  put_object(0, 300, 0, 0, 0, 1, 3);
  const uint32_t r = build(0, 0, list, n);
  ASSERT_EQ(r, table);
  const Ref<RO> o{r};
  EXPECT_EQ(o.get(RO::nearest_corner), 0);
  EXPECT_EQ(o.get(RO::farthest_corner), 2);
  EXPECT_EQ(o.get(RO::x0), 320 + (-256 * 320) / 300);
  EXPECT_EQ(o.get(RO::x1), 320);
  EXPECT_EQ(o.get(RO::y0), 240 - (256 * 320) / 300);
  EXPECT_EQ(o.get(RO::depth), 300);
  ASSERT_EQ(base.calls.size(), 1u);
  EXPECT_EQ(int32_t(base.calls[0].r[6]), -256);
  EXPECT_EQ(int32_t(base.calls[0].r[7]), 0);
  EXPECT_EQ(load<uint32_t>(n), 2u);
}

// Polygon 0 spans (0..1024, 0..1024); polygon 1 lies beyond its edge y = 0.
struct BaseNodeTest : RenderObjectTest {
  void SetUp() override {
    RenderObjectTest::SetUp();
    const int corners[8][2] = {{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}, {0, -1024}, {1024, -1024}, {1024, 0}, {0, 0}};
    for (int e = 0; e < 8; ++e) {
      store<int16_t>(endpoints + 16 * uint32_t(e) + 6, int16_t(corners[e][0]));
      store<int16_t>(endpoints + 16 * uint32_t(e) + 8, int16_t(corners[e][1]));
    }
    for (int p = 0; p < 2; ++p) {
      polygon(p).set(polygon_data::vertex_count, 4);
      for (int i = 0; i < 4; ++i) {
        polygon(p).set(polygon_data::endpoint_indexes, uint32_t(i), int16_t(4 * p + i));
        polygon(p).set(polygon_data::adjacent_polygon_indexes, uint32_t(i), -1);
      }
    }
    polygon(0).set(polygon_data::adjacent_polygon_indexes, 0, 1);
    polygon(1).set(polygon_data::adjacent_polygon_indexes, 2, 0);
    put_object(0, 512, 100);
    list = new_global(24, 4);
  }
  uint32_t base_nodes(int left, int right) {
    return call(game::build_base_node_list, {view.address, 0, object(0).address, uint32_t(left), uint32_t(right), list});
  }
  uint32_t list = 0;
};

TEST_F(BaseNodeTest, ExtentsReachIntoVisibleNeighboursOnly) {
  EXPECT_EQ(base_nodes(-50, 50), 1u);  // inside its polygon
  EXPECT_EQ(load<uint32_t>(list), node(0));
  EXPECT_EQ(base_nodes(-200, 200), 1u);  // the neighbour is not in the tree
  store<uint16_t>(flags + 2, game::kPolygonIsVisible);
  EXPECT_EQ(base_nodes(-200, 200), 2u);
  EXPECT_EQ(load<uint32_t>(list + 4), node(1));
  // A neighbour whose floor hides the object from a viewer above it.
  polygon(1).set(polygon_data::floor_height, 600);
  view.set(game::view_data::origin_z, 100);
  EXPECT_EQ(base_nodes(-200, 200), 1u);
}

// Two neighbours wound against each other (a damaged map): each hands the walk back to the
// other through the same edge, beyond which the extent's end always lies. The walk ends
// once it has entered more polygons than the level has, with the nodes it found.
TEST_F(BaseNodeTest, AWalkBetweenNeighboursWoundTheWrongWayEnds) {
  const uint32_t world = new_global(game::world_state_data::kSize, 4);
  guest_write32(set_toc_slot(31136, 4), world);
  game::world().set(game::world_state_data::polygon_count, 2);
  game::world().set(game::world_state_data::endpoint_count, kEndpoints);
  const int corners[4][2] = {{0, 0}, {1024, 0}, {1024, -1024}, {0, -1024}};
  for (int e = 0; e < 4; ++e) {
    store<int16_t>(endpoints + 16 * uint32_t(4 + e) + 6, int16_t(corners[e][0]));
    store<int16_t>(endpoints + 16 * uint32_t(4 + e) + 8, int16_t(corners[e][1]));
  }
  polygon(1).set(polygon_data::adjacent_polygon_indexes, 2, -1);
  polygon(1).set(polygon_data::adjacent_polygon_indexes, 0, 0);
  store<uint16_t>(flags + 0, game::kPolygonIsVisible);
  store<uint16_t>(flags + 2, game::kPolygonIsVisible);
  EXPECT_EQ(base_nodes(-200, 200), 4u);
  for (const uint32_t k : {0u, 1u, 2u, 3u}) EXPECT_EQ(load<uint32_t>(list + 4 * k), node(k % 2)) << k;
}

// A neighbour with no room in the per-polygon tables: one past the sorted nodes' table
// (500 polygons), and one past the flag table too (8,192). The tables' neighbours read as
// "visible" and as a node: the walk takes neither for visible, and ends.
TEST_F(BaseNodeTest, ANeighbourWithNoRoomInTheTablesIsNotVisible) {
  constexpr uint32_t kGuardWords = 16, kNodeGuard = 0x0BAD0BADu;
  const uint32_t flag_table = new_global(2 * (game::kRenderFlagsCount + kGuardWords), 4);
  for (uint32_t w = 0; w < game::kRenderFlagsCount + kGuardWords; ++w)
    store<uint16_t>(flag_table + 2 * w, game::kPolygonIsVisible);
  game::render_flags.set(flag_table);
  const uint32_t node_table = new_global(4 * (game::kSortedNodeByPolygonCount + kGuardWords), 4);
  for (uint32_t p = 0; p < game::kSortedNodeByPolygonCount + kGuardWords; ++p)
    guest_write32(node_table + 4 * p, p < 2 ? node(int(p)) : kNodeGuard);
  set_toc_word(29228, node_table);
  for (const int32_t neighbour : {600, 8200}) {
    SCOPED_TRACE(neighbour);
    // The level's polygons up to the neighbour, which lies where polygon 1 lay.
    const uint32_t level = heap_alloc(uint32_t(neighbour + 1) * polygon_data::kSize, true);
    ASSERT_NE(level, 0u);
    std::memcpy(guest_ptr(level), guest_ptr(polygons), 2 * polygon_data::kSize);
    std::memcpy(guest_ptr(level + uint32_t(neighbour) * polygon_data::kSize), guest_ptr(polygon(1).address),
                polygon_data::kSize);
    game::polygons.set(level);
    game::world().set(game::world_state_data::polygon_count, int16_t(neighbour + 1));
    game::get_polygon(0).set(polygon_data::adjacent_polygon_indexes, 0, int16_t(neighbour));
    EXPECT_EQ(base_nodes(-200, 200), 1u);
    EXPECT_EQ(load<uint32_t>(list), node(0));
    game::polygons.set(polygons);
    heap_free(level);
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
