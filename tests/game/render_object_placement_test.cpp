// Render objects placed into the sorted nodes: their clipping windows, their depth order and
// their place in a node's drawing list, through real guest calls.
#include "game/render/render_objects.h"
#include "render_objects_fixture.h"

namespace VH_TEST_UNIT {

namespace {

using game::load;
using game::store;

struct RenderObjectPlacementTest : RenderObjectTest {
  // A render object taken from the table: a sprite at (x, y) with distance d, or (corners
  // given) a 3D object with its nearest and farthest corners.
  Ref<RO> take(int d, int x0, int x1, int y0 = 0, int y1 = 100) {
    const Ref<RO> r{game::next_render_object.get()};
    game::next_render_object.set(r.address + RO::kSize);
    game::render_object_count.set(game::render_object_count.get() + 1);
    r.set(RO::depth, int16_t(d));
    r.set(RO::x0, int16_t(x0));
    r.set(RO::x1, int16_t(x1));
    r.set(RO::y0, int16_t(y0));
    r.set(RO::y1, int16_t(y1));
    r.set(RO::nearest_corner, -1);
    r.set(RO::farthest_corner, -1);
    r.set(RO::next_object, 0);
    return r;
  }
  Ref<RO> sprite(int d, int x, int y) {
    Ref<RO> r = take(d, 0, 10);
    r.set(RO::location_x, int16_t(x));
    r.set(RO::location_y, int16_t(y));
    return r;
  }
  Ref<RO> box(int d, const int (&c)[4][2], int nearest, int farthest) {
    Ref<RO> r = take(d, 0, 10);
    for (uint32_t k = 0; k < 4; ++k) {
      store<int16_t>(r.address + 60 + 6 * k, int16_t(c[k][0]));
      store<int16_t>(r.address + 62 + 6 * k, int16_t(c[k][1]));
    }
    r.set(RO::nearest_corner, nearest);
    r.set(RO::farthest_corner, farthest);
    return r;
  }
  bool deeper(Ref<RO> a, Ref<RO> b) { return call(game::object_is_deeper, {a.address, b.address}) != 0; }

  uint32_t base_list(std::initializer_list<int> node_indexes) {
    const uint32_t list = new_global(24, 4);
    uint32_t k = 0;
    for (int i : node_indexes) guest_write32(list + 4 * k++, node(i));
    return list;
  }
  std::vector<uint32_t> drawing_list(int i) const {
    std::vector<uint32_t> out;
    for (uint32_t o = load<uint32_t>(node(i) + 8); o != 0 && out.size() < 20; o = Ref<RO>{o}.get(RO::next_object)) out.push_back(o);
    return out;
  }
};

TEST_F(RenderObjectPlacementTest, OneBaseNodeGivesThatNodesWindows) {
  const uint32_t w = put_window(0, 0, 640);
  windows_in_use(1);
  guest_write32(node(0) + 12, w);
  Ref<RO> r = take(500, 0, 10);
  call(game::build_aggregate_render_object_clipping_window, {r.address, base_list({0}), 1});
  EXPECT_EQ(r.get(RO::clipping_windows), w);
  EXPECT_EQ(game::clipping_window_count.get(), 1);
}

TEST_F(RenderObjectPlacementTest, NearerOccludersMakeWindowsOverTheSpansBetweenThem) {
  struct Case {
    std::vector<std::pair<int, int>> edges;  // each base node's window: left, right
    int left_vector = 0;                     // first component of the later nodes' left edge vectors
    std::vector<std::pair<int, int>> made;   // new windows, the chain's first first
  } cases[] = {
      {{{10, 50}, {30, 70}}, 0, {{30, 50}}},
      {{{40, 25}, {30, 35}, {20, 45}}, 0, {{40, 45}, {30, 35}, {20, 25}}},  // lefts sorted 20, 30, 40
      {{{60, 50}, {70, 40}}, 0, {}},                                        // no left before a right
      {{{10, 50}, {30, 70}}, 500, {{10, 50}}},  // a left edge as far as the object is ignored
  };
  for (const Case& k : cases) {
    set_toc_word(29220, table);
    set_toc_word(29212, 0);
    std::vector<uint32_t> w;
    for (size_t i = 0; i < k.edges.size(); ++i)
      w.push_back(put_window(int(i), k.edges[i].first, k.edges[i].second, 10 * int(i), 400 + int(i), i == 0 ? 0 : k.left_vector, 0));
    windows_in_use(int(w.size()));
    std::initializer_list<int> three = {0, 1, 2}, two = {0, 1};
    for (size_t i = 0; i < w.size(); ++i) guest_write32(node(int(i)) + 12, w[i]);
    Ref<RO> r = take(500, 0, 10);
    Ref<RO> parasite = take(500, 0, 10);
    r.set(RO::next_object, parasite.address);
    call(game::build_aggregate_render_object_clipping_window,
         {r.address, base_list(w.size() == 3 ? three : two), uint32_t(w.size())});
    std::vector<uint32_t> chain = chain_of_windows(r.get(RO::clipping_windows));
    ASSERT_EQ(chain.size(), k.made.size() + 1);
    for (size_t i = 0; i < k.made.size(); ++i) {
      const Ref<CW> x{chain[i]};
      EXPECT_EQ(x.get(CW::x0), k.made[i].first);
      EXPECT_EQ(x.get(CW::x1), k.made[i].second);
      EXPECT_EQ(x.get(CW::y0), 0);  // the highest top and lowest bottom of the nodes
      EXPECT_EQ(x.get(CW::y1), 400 + int(w.size()) - 1);
    }
    EXPECT_EQ(chain.back(), w[0]);
    EXPECT_EQ(parasite.get(RO::clipping_windows), r.get(RO::clipping_windows));
    EXPECT_EQ(game::clipping_window_count.get(), int32_t(w.size() + k.made.size()));
  }
}

TEST_F(RenderObjectPlacementTest, AFullWindowTableLeavesTheChainTheWindowsItHas) {
  const uint32_t a = put_window(0, 10, 50), b = put_window(1, 30, 70);
  windows_in_use(int(game::kMaximumClippingWindows));
  guest_write32(node(0) + 12, a);
  guest_write32(node(1) + 12, b);
  Ref<RO> r = take(500, 0, 10);
  call(game::build_aggregate_render_object_clipping_window, {r.address, base_list({0, 1}), 2});
  EXPECT_EQ(r.get(RO::clipping_windows), a);
  EXPECT_EQ(game::clipping_window_count.get(), int32_t(game::kMaximumClippingWindows));
}

TEST_F(RenderObjectPlacementTest, DepthOrderOfSpritesAndThreeDObjects) {
  // A box whose nearest corner is 1 at (400, 0): its next corner 2 lies at y -300 (a wide
  // front edge on the left), its previous corner 0 at y 50 (a narrow one on the right).
  const int corners[4][2] = {{420, 50}, {400, 0}, {700, -300}, {800, 100}};
  Ref<RO> b = box(400, corners, 1, 3);
  Ref<RO> far = sprite(900, 900, 0), near = sprite(300, 300, 0), same = sprite(300, 300, 5);
  EXPECT_TRUE(deeper(far, near));
  EXPECT_FALSE(deeper(near, far));
  EXPECT_FALSE(deeper(near, same));  // equal distances are not ordered
  EXPECT_FALSE(deeper(same, near));
  EXPECT_FALSE(deeper(near, b));  // nearer than the box's nearest corner
  EXPECT_TRUE(deeper(b, near));
  EXPECT_TRUE(deeper(far, b));  // beyond its farthest corner
  EXPECT_FALSE(deeper(b, far));
  // Within the box's depth range, on its narrow right side: the sprite counts as deeper.
  Ref<RO> right = sprite(500, 500, 20);
  EXPECT_TRUE(deeper(right, b));
  EXPECT_FALSE(deeper(b, right));
  // On the wide left side, the side of the front edge decides.
  Ref<RO> behind_edge = sprite(550, 600, -100), before_edge = sprite(450, 420, -250);
  EXPECT_TRUE(deeper(behind_edge, b));
  EXPECT_FALSE(deeper(b, behind_edge));
  EXPECT_FALSE(deeper(before_edge, b));
  EXPECT_TRUE(deeper(b, before_edge));
}

TEST_F(RenderObjectPlacementTest, ChainsAreLinkedDeepestFirstAsOneBlock) {
  set_toc_word(29200, node(4));
  const uint32_t list = base_list({1, 0});
  // A first sprite alone on node 1.
  Ref<RO> a = sprite(300, 300, 0);
  call(game::sort_render_object_into_tree, {a.address, list, 2});
  EXPECT_EQ(a.get(RO::node), node(1));  // the latest of its base nodes
  // A second at the same distance goes in front of it (neither is deeper).
  Ref<RO> b = sprite(300, 300, 5);
  call(game::sort_render_object_into_tree, {b.address, list, 2});
  EXPECT_EQ(drawing_list(1), (std::vector<uint32_t>{b.address, a.address}));
  // A host whose parasite heads the chain, farther than both: linked as one block first.
  Ref<RO> host = sprite(600, 600, 0), parasite = sprite(600, 600, 0);
  parasite.set(RO::next_object, host.address);
  call(game::sort_render_object_into_tree, {parasite.address, list, 2});
  EXPECT_EQ(drawing_list(1), (std::vector<uint32_t>{parasite.address, host.address, b.address, a.address}));
  EXPECT_EQ(host.get(RO::node), node(1));
}

TEST_F(RenderObjectPlacementTest, AnObjectMovesToTheNodeOfAnOverlappingNearerOneDrawnNoLater) {
  set_toc_word(29200, node(4));
  Ref<RO> near = sprite(200, 200, 0);
  call(game::sort_render_object_into_tree, {near.address, base_list({1}), 1});
  // Its own latest node (2) is drawn after the nearer object's: it moves to node 1.
  Ref<RO> far = sprite(800, 800, 0);
  call(game::sort_render_object_into_tree, {far.address, base_list({2}), 1});
  EXPECT_EQ(far.get(RO::node), node(1));
  EXPECT_EQ(drawing_list(1), (std::vector<uint32_t>{far.address, near.address}));
  // A nearer neighbour on a later node than the object's own: the object stays.
  Ref<RO> late_near = sprite(100, 100, 0);
  call(game::sort_render_object_into_tree, {late_near.address, base_list({3}), 1});
  Ref<RO> stays = sprite(700, 700, 0);
  stays.set(RO::x0, 500);  // overlaps only the late one
  stays.set(RO::x1, 600);
  late_near.set(RO::x0, 550);
  late_near.set(RO::x1, 650);
  call(game::sort_render_object_into_tree, {stays.address, base_list({0}), 1});
  EXPECT_EQ(stays.get(RO::node), node(0));
}

}  // namespace

}  // namespace VH_TEST_UNIT
