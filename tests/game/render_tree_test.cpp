// The render tree cast through small levels, and its sort into sorted nodes with windows.
#include <map>
#include <random>
#include <set>

#include "view_fixture.h"

namespace VH_TEST_UNIT {

namespace {

using game::clipping_window;
using game::line_clip;
using game::render_node;
using game::sorted_node;
using game::view_data;
using map_builder::PolygonDef;

// Builds one polygon from its corners, taking 0 and 1024 as the default floor and ceiling. A
// corner in the middle of a straight wall splits that wall into separate edges, which lets a
// neighbour share just one of them.
PolygonDef room(std::vector<map_builder::Vertex> v, int16_t floor = 0, int16_t ceiling = 1024) {
  PolygonDef p;
  p.vertices = std::move(v);
  p.floor = floor;
  p.ceiling = ceiling;
  return p;
}

// Readers for the structures that the cast and the sort leave in guest memory. They follow raw
// guest addresses, with 0 ending a list, and copy what they find into vectors.
class RenderTreeTest : public ViewTest {
 protected:
  // Starts at the first child and follows the sibling links, so the result keeps list order and
  // tests can compare it exactly. The sort unlinks nodes as it emits them, so the list describes
  // the cast tree only before the sort has run.
  std::vector<int32_t> children_of(Ref<render_node> n) const {
    std::vector<int32_t> out;
    for (uint32_t c = n.get(render_node::children); c != 0; c = Ref<render_node>{c}.get(render_node::siblings))
      out.push_back(Ref<render_node>{c}.get(render_node::polygon_index));
    return out;
  }
  // Scans the node array instead of the links, so it still finds nodes that the sort has unlinked.
  // A polygon reached along several paths gives one entry per path.
  std::vector<Ref<render_node>> nodes_of(int32_t polygon) const {
    std::vector<Ref<render_node>> out;
    for (int i = 0; i < node_count(); ++i)
      if (node(i).get(render_node::polygon_index) == polygon) out.push_back(node(i));
    return out;
  }
  // Reads the table of guest pointers, four bytes per polygon: polygon 3's entry is at offset 12.
  // Use it only for a polygon the sort has emitted, because the entry is not checked.
  Ref<sorted_node> sorted_of(int32_t polygon) const {
    return Ref<sorted_node>{game::load<uint32_t>(game::sorted_node_by_polygon.get() + 4 * uint32_t(polygon))};
  }
  // Takes both columns first and then both rows, so the full screen is 0, 640, 0, 480.
  void expect_window(Ref<clipping_window> w, int32_t x0, int32_t x1, int32_t y0, int32_t y1) const {
    EXPECT_EQ(w.get(clipping_window::x0), x0);
    EXPECT_EQ(w.get(clipping_window::x1), x1);
    EXPECT_EQ(w.get(clipping_window::y0), y0);
    EXPECT_EQ(w.get(clipping_window::y1), y1);
  }
};

TEST_F(RenderTreeTest, SolidRoomIsTheRootAlone) {
  start(map_builder::grid(1, 1024));
  place(512, 512, 0, 0, 40);
  frame();
  EXPECT_EQ(node_count(), 1);
  EXPECT_EQ(children_of(node(0)), std::vector<int32_t>{});
  EXPECT_EQ(sorted_polygons(), std::vector<int32_t>{0});
  // Nothing narrows the view inside a single closed room, so its one window is the whole screen
  // and carries the view's own four edge words.
  std::vector<Ref<clipping_window>> windows = windows_of(sorted(0));
  ASSERT_EQ(windows.size(), 1u);
  expect_window(windows[0], 0, 640, 0, 480);
  EXPECT_EQ(windows[0].get(clipping_window::left_word), view.get(view_data::left_edge));
  EXPECT_EQ(windows[0].get(clipping_window::right_word), view.get(view_data::right_edge));
  EXPECT_EQ(windows[0].get(clipping_window::top_word), view.get(view_data::top_edge));
  EXPECT_EQ(windows[0].get(clipping_window::bottom_word), view.get(view_data::bottom_edge));
  EXPECT_EQ(sorted_of(0).address, sorted(0).address);
  EXPECT_TRUE(render_flag(0) & 0x0001) << "the viewer's polygon was reached";
  EXPECT_EQ(game::load<uint8_t>(polygon_bits) & 1, 1) << "and marked on the automap";
  // The cone rays crossed the wall ahead: its side is drawn.
  int16_t ahead_side = game::get_polygon(0).get(game::polygon_data::side_indexes, 1);
  EXPECT_TRUE(render_flag(ahead_side) & 0x0008);
}

// A room seen through two openings either side of a pillar.
std::vector<PolygonDef> pillar_level() {
  // Polygon numbers follow this order: 0 is the viewer's room, 1 and 2 the openings, 3 the far
  // room. The pillar is the space no polygon covers, x 1024 to 2048 and y 1400 to 1672. Rooms 0
  // and 3 have extra corners at 1400 and 1672 so that their edges match the ends of the openings
  // exactly.
  return {
      room({{0, 0}, {1024, 0}, {1024, 1400}, {1024, 1672}, {1024, 3072}, {0, 3072}}),
      room({{1024, 0}, {2048, 0}, {2048, 1400}, {1024, 1400}}),
      room({{1024, 1672}, {2048, 1672}, {2048, 3072}, {1024, 3072}}),
      room({{2048, 0}, {3072, 0}, {3072, 3072}, {2048, 3072}, {2048, 1672}, {2048, 1400}}),
  };
}

TEST_F(RenderTreeTest, RoomSeenThroughTwoOpeningsHasTwoAliasesAndTwoWindows) {
  start(pillar_level());
  // The viewer stands level with the middle of the pillar, (1400 + 1672) / 2 = 1536, so both
  // openings are in view.
  place(100, 1536, 512, 0);
  frame();
  // The tree as cast (the sort unlinks it, but each node keeps its parent): the root,
  // the two openings under it, and the far room under each.
  EXPECT_EQ(node_count(), 5);
  ASSERT_EQ(nodes_of(1).size(), 1u);
  ASSERT_EQ(nodes_of(2).size(), 1u);
  EXPECT_EQ(nodes_of(1)[0].get(render_node::parent), node(0).address);
  EXPECT_EQ(nodes_of(2)[0].get(render_node::parent), node(0).address);
  ASSERT_EQ(nodes_of(3).size(), 2u);
  // Compared as a set, since the order in which the two far nodes were created does not matter
  // here.
  std::set<uint32_t> far_parents;
  for (Ref<render_node> n : nodes_of(3)) far_parents.insert(n.get(render_node::parent));
  EXPECT_EQ(far_parents, (std::set<uint32_t>{nodes_of(1)[0].address, nodes_of(2)[0].address}));

  std::vector<int32_t> order = sorted_polygons();
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order.front(), 3) << "the far room first";
  EXPECT_EQ(order.back(), 0) << "the viewer's room last";
  // Neither opening is seen through the other, so either may be emitted first; only the two ends
  // of the order are fixed.
  EXPECT_EQ(std::set<int32_t>(order.begin() + 1, order.end() - 1), (std::set<int32_t>{1, 2}));

  std::vector<Ref<clipping_window>> windows = windows_of(sorted_of(3));
  ASSERT_EQ(windows.size(), 2u);
  int32_t a0 = windows[0].get(clipping_window::x0), a1 = windows[0].get(clipping_window::x1);
  int32_t b0 = windows[1].get(clipping_window::x0), b1 = windows[1].get(clipping_window::x1);
  EXPECT_LT(a0, a1);
  EXPECT_LE(a1, b0) << "the pillar's columns lie between the windows";
  EXPECT_LT(b0, b1);
  EXPECT_EQ(a0, 0) << "the openings reach past the view's edges";
  EXPECT_EQ(b1, 640);
  // Each opening's window is its room's only one, and lies within the far room's.
  for (int32_t p : {1, 2}) {
    // Polygon 1 goes with the left window and polygon 2 with the right, hence the index p - 1. The
    // opening must start no later and end no earlier than the part of the far room seen through
    // it.
    std::vector<Ref<clipping_window>> w = windows_of(sorted_of(p));
    ASSERT_EQ(w.size(), 1u) << p;
    Ref<clipping_window> far = windows[p - 1];
    EXPECT_LE(w[0].get(clipping_window::x0), far.get(clipping_window::x0)) << p;
    EXPECT_GE(w[0].get(clipping_window::x1), far.get(clipping_window::x1)) << p;
  }
  // Two windows for the far room and one for each opening leave one for the viewer's room.
  EXPECT_EQ(game::clipping_window_count.get(), 5);
}

TEST_F(RenderTreeTest, RayThroughAVertexSplitsBothWays) {
  // The steps of a frame are done by hand here, so that a single chosen ray is cast instead of the
  // whole view. In this grid of three by three squares, 0 holds the viewer, 1 and 3 are its
  // neighbours, and 8 is the far corner.
  map_builder::Map map = map_builder::build(map_builder::grid(3, 1024));
  load_map(map);
  allocate();
  initialize();
  place(512, 512, 512, 0, 64);
  update();
  std::memset(guest_ptr(game::render_flags.get()), 0, 16384);
  Ref<render_node> root = node(0);
  root.set(render_node::polygon_index, 0);
  // New nodes are taken from this address onwards, so it must point just past the root or the cast
  // would overwrite it.
  game::next_render_node.set(root.address + render_node::kSize);
  call(game::initialize_clip_data, {view.address});
  // The map builder numbers the endpoints, so the target is looked up by its coordinates.
  int16_t target = -1;
  for (size_t e = 0; e < map.endpoints.size(); ++e)
    if (map.endpoints[e].x == 2048 && map.endpoints[e].y == 2048) target = int16_t(e);
  // The direction is relative to the viewer: 2048 - 512 = 1536 on both axes.
  uint32_t direction = point(1536, 1536);
  // Aimed at (2048, 2048), the ray meets (1024, 1024) exactly on its way out of the
  // first square: it goes on below that vertex (bias 1) and to its right (bias 2).
  call(game::cast_render_ray, {view.address, direction, uint32_t(target), root.address, 0});
  // Square 3 lies below the shared vertex and square 1 to its right. The list order is part of the
  // expectation.
  EXPECT_EQ(children_of(root), (std::vector<int32_t>{3, 1}));
  // Starts at 1 because the root has no parent. Each other node must appear in the child list of
  // the parent it names, so the links agree in both directions.
  for (int i = 1; i < node_count(); ++i) {
    Ref<render_node> n = node(i);
    Ref<render_node> parent{n.get(render_node::parent)};
    std::vector<int32_t> siblings = children_of(parent);
    EXPECT_NE(std::find(siblings.begin(), siblings.end(), n.get(render_node::polygon_index)), siblings.end());
  }
  // Both halves reach the target's corner square.
  EXPECT_GE(nodes_of(8).size(), 1u);
}

TEST_F(RenderTreeTest, StepIntoANarrowerRoomGivesALineClip) {
  start(map_builder::corridor());
  place(100, 512, 448, 0);
  frame();
  std::vector<Ref<render_node>> middle = nodes_of(1);
  ASSERT_EQ(middle.size(), 1u);
  ASSERT_EQ(middle[0].get(render_node::clipping_line_count), 1);
  int32_t li = middle[0].get(render_node::clipping_lines, 0);
  EXPECT_EQ(game::load<int16_t>(game::line_clip_by_line.get() + 2), li) << "line 1's clip";
  Ref<line_clip> clip = Ref<line_clip>{game::line_clips.get()}[li];
  // Both bits are set because the step cuts the view from above and from below.
  EXPECT_EQ(clip.get(line_clip::flags), 0x000C);
  EXPECT_TRUE(render_flag(1) & 0x0010);

  // The clip applies only to what is seen beyond the line, so the viewer's own room keeps the
  // whole screen.
  std::vector<Ref<clipping_window>> root_windows = windows_of(sorted_of(0));
  ASSERT_EQ(root_windows.size(), 1u);
  expect_window(root_windows[0], 0, 640, 0, 480);
  std::vector<Ref<clipping_window>> far = windows_of(sorted_of(2));
  ASSERT_EQ(far.size(), 1u);
  EXPECT_GE(far[0].get(clipping_window::y0), clip.get(line_clip::top_y)) << "hidden above by the step";
  EXPECT_LE(far[0].get(clipping_window::y1), clip.get(line_clip::bottom_y)) << "and below";
  // The two comparisons above would also hold for a clip as large as the screen; these show that
  // rows were really removed.
  EXPECT_GT(far[0].get(clipping_window::y0), 0);
  EXPECT_LT(far[0].get(clipping_window::y1), 480);
  EXPECT_EQ(sorted_polygons(), (std::vector<int32_t>{2, 1, 0}));
}

TEST_F(RenderTreeTest, TwentyFirstAliasEndsTheSortWithTheDebugMessage) {
  start(map_builder::grid(1, 1024));
  Recorded& message = record(game::dprintf);
  // The window builder is recorded and returns 0, so the handmade nodes need no clip data and the
  // calls can be counted.
  Recorded& windows = record(game::build_clipping_windows, 0);
  // A tree by hand: the root, 21 children, each with a child in polygon 50 (the first
  // child has polygon 99 before it).
  int made = 0;
  // Appends a node at the end of its parent's child list. Here link is the address of the cell
  // that will point to the node: the parent's first-child field at offset 76, or the last
  // sibling's link at offset 72. That address is kept in reference, which lets a node be unlinked
  // without searching the list. The root has no such cell and stores 0.
  auto make = [&](int32_t polygon, uint32_t parent) {
    Ref<render_node> n = node(made++);
    n.set(render_node::polygon_index, polygon);
    n.set(render_node::parent, parent);
    n.set(render_node::siblings, 0);
    n.set(render_node::children, 0);
    uint32_t link = parent ? parent + 76 : 0;
    while (link && game::load<uint32_t>(link) != 0) link = game::load<uint32_t>(link) + 72;
    if (link) game::store<uint32_t>(link, n.address);
    n.set(render_node::reference, link);
    return n.address;
  };
  uint32_t root = make(0, 0);
  std::vector<uint32_t> middle;
  for (int i = 1; i <= 21; ++i) middle.push_back(make(i, root));
  // Must be made before the nodes of polygon 50, so that it becomes the first child of the first
  // middle node and is emitted before the sort meets the 21 aliases.
  make(99, middle[0]);
  for (uint32_t m : middle) make(50, m);
  game::next_render_node.set(node(made).address);
  call(game::sort_render_tree, {view.address});
  // Polygon 99 is a leaf with one alias, so it is emitted. Polygon 50 then has 21 aliases against
  // a limit of 20, and the sort stops there.
  EXPECT_EQ(sorted_polygons(), std::vector<int32_t>{99});
  ASSERT_EQ(message.calls.size(), 1u);
  EXPECT_EQ(message.calls[0].r[3], game::too_many_aliases_format.address);
  EXPECT_EQ(message.calls[0].r[4], 20u);
  EXPECT_STREQ(reinterpret_cast<const char*>(guest_ptr(message.calls[0].r[3])), kTooManyAliasesText);
  EXPECT_EQ(windows.calls.size(), 1u);
  // There are 1 + 21 + 1 + 21 = 44 nodes, so node 44 - 21 = 23 is the first one in polygon 50. It
  // has moved up to be the first child now that polygon 99 is gone.
  EXPECT_EQ(Ref<render_node>{middle[0]}.get(render_node::children), node(made - 21).address)
      << "the emitted node was unlinked";
}

TEST_F(RenderTreeTest, WindowsPairLeftAndRightClipsInColumnOrder) {
  start(map_builder::grid(1, 1024));
  place(512, 512, 0, 0);
  update();
  std::memset(guest_ptr(game::render_flags.get()), 0, 16384);
  call(game::initialize_clip_data, {view.address});
  // Flag 0x0001 marks a left clip and 0x0002 a right clip. The vector word contains the clip's
  // index, so the words of a finished window show which clips it came from.
  auto clip = [&](int index, uint16_t flags, int32_t x) {
    Ref<game::endpoint_clip> c = Ref<game::endpoint_clip>{game::endpoint_clips.get()}[index];
    c.set(game::endpoint_clip::flags, flags);
    c.set(game::endpoint_clip::x, x);
    c.set(game::endpoint_clip::vector_word, 0x00010000u * uint32_t(index) + 7);
  };
  clip(3, 0x0002, 100);
  clip(6, 0x0001, 100);  // goes before the right clip at its column: no window 0..100
  clip(4, 0x0001, 300);
  clip(5, 0x0002, 500);
  Ref<render_node> root = node(0);
  root.set(render_node::polygon_index, 0);
  root.set(render_node::clipping_endpoint_count, 4);
  // The right clip at column 100 is listed before the left clip at the same column, so the builder
  // has to reorder them. In order they are left 100, right 100, left 300, right 500; the first
  // pair spans no columns and only 300 to 500 remains.
  const int order[] = {3, 6, 4, 5};
  for (uint32_t k = 0; k < 4; ++k) root.set(render_node::clipping_endpoints, k, order[k]);
  uint32_t first = call(game::build_clipping_windows, {view.address, put_words({root.address}), 1});
  ASSERT_NE(first, 0u);
  Ref<clipping_window> w{first};
  expect_window(w, 300, 500, 0, 480);
  // Clip 4 supplied the left edge and clip 5 the right one.
  EXPECT_EQ(w.get(clipping_window::left_word), 0x00040007u);
  EXPECT_EQ(w.get(clipping_window::right_word), 0x00050007u);
  EXPECT_EQ(w.get(clipping_window::next_window), 0u);
  EXPECT_EQ(game::clipping_window_count.get(), 1);
}

TEST_F(RenderTreeTest, VerticalClipIsChosenOverTheGivenColumns) {
  start(map_builder::grid(1, 1024));
  place(512, 512, 0, 0);
  update();
  call(game::initialize_clip_data, {view.address});
  // Entry 0 is the screen's own clip, set by the initialisation above; entry 1 is filled in by
  // hand as a step over columns 50 to 400.
  Ref<line_clip> screen{game::line_clips.get()}, step = screen[1];
  step.set(line_clip::flags, 0x000C);
  step.set(line_clip::x0, 50);
  step.set(line_clip::x1, 400);
  step.set(line_clip::top_y, 200);
  step.set(line_clip::bottom_y, 300);
  step.set(line_clip::top_vector_word, 0x11112222u);
  step.set(line_clip::bottom_vector_word, 0x33334444u);
  uint32_t list = put_words({screen.address, step.address});
  struct Case {
    int32_t x0, x1, y0, y1;
  } cases[] = {
      {100, 200, 200, 300},  // within the step's columns
      {0, 50, 0, 480},       // left of it: the screen's edges
      {300, 300, 0, 480},    // no columns: the screen's edges, not an older frame's rows
  };
  for (const Case& c : cases) {
    // The window starts with columns and rows that match none of the cases. An answer taken from
    // its own 0 to 640, or rows left unwritten at 123 and 321, would therefore show up.
    Ref<clipping_window> w{new_global(36, 4)};
    w.set(clipping_window::x0, 0);
    w.set(clipping_window::x1, 640);
    w.set(clipping_window::y0, 123);
    w.set(clipping_window::y1, 321);
    call(game::calculate_vertical_clip_data, {list, 2, w.address, uint32_t(c.x0), uint32_t(c.x1)});
    EXPECT_EQ(w.get(clipping_window::y0), c.y0) << c.x0;
    EXPECT_EQ(w.get(clipping_window::y1), c.y1) << c.x0;
    // A top row of 0 means the screen's clip was chosen, so the expected words follow from c.y0.
    EXPECT_EQ(w.get(clipping_window::top_word), c.y0 ? 0x11112222u : view.get(view_data::top_edge)) << c.x0;
    EXPECT_EQ(w.get(clipping_window::bottom_word), c.y0 ? 0x33334444u : view.get(view_data::bottom_edge)) << c.x0;
  }
}

// Random levels of squares with steps and holes: every polygon is emitted after all the
// polygons seen through it, and the viewer's last.
TEST_F(RenderTreeTest, SortEmitsEveryPolygonAfterThoseSeenThroughIt) {
  allocate();
  // The fixed seed gives the same levels on every run, so a failing round can be repeated.
  std::mt19937 rng(2026);
  for (int round = 0; round < 24; ++round) {
    int n = 3 + round % 3;
    std::vector<PolygonDef> cells;
    int viewer_cell = int(rng() % unsigned(n * n));
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) {
        // Leaves out about one square in five, but never the viewer's.
        if (r * n + c != viewer_cell && rng() % 5 == 0) continue;
        int16_t x0 = int16_t(c * 1024), y0 = int16_t(r * 1024);
        cells.push_back(room({{x0, y0}, {int16_t(x0 + 1024), y0}, {int16_t(x0 + 1024), int16_t(y0 + 1024)}, {x0, int16_t(y0 + 1024)}},
                                int16_t(64 * (rng() % 4)), int16_t(1024 - 64 * (rng() % 4))));
        // Left-out squares shift the polygon numbers, so the viewer's cell is replaced by its
        // polygon index, stored as -1 - index. Index 4 becomes -5, which no later r * n + c can
        // equal, and is turned back into 4 after the loops.
        if (r * n + c == viewer_cell) viewer_cell = -1 - int(cells.size() - 1);
      }
    int32_t viewer = -1 - viewer_cell;
    load_map(map_builder::build(cells));
    initialize();
    const PolygonDef& home = cells[size_t(viewer)];
    // The offsets run from 1 to 1022 in a square 1024 wide, so the viewer is never on an edge. The
    // highest floor is 192 and the lowest ceiling 832, so an eye 300 above the floor is always
    // inside the room.
    place(int16_t(home.vertices[0].x + 1 + rng() % 1022), int16_t(home.vertices[0].y + 1 + rng() % 1022),
          int16_t(home.floor + 300), viewer, int16_t(rng() % 512));
    frame();

    std::map<int32_t, int> position;
    for (int i = 0; i < sorted_count(); ++i) {
      int32_t p = sorted(i).get(sorted_node::polygon_index);
      // The insertion fails if the polygon already has a position, which is how a second emission
      // is caught.
      EXPECT_TRUE(position.emplace(p, i).second) << "round " << round << ": polygon " << p << " emitted twice";
      for (Ref<clipping_window> w : windows_of(sorted(i))) {
        EXPECT_LE(0, w.get(clipping_window::x0));
        EXPECT_LT(w.get(clipping_window::x0), w.get(clipping_window::x1));
        EXPECT_LE(w.get(clipping_window::x1), 640);
        EXPECT_LE(0, w.get(clipping_window::y0));
        EXPECT_LE(w.get(clipping_window::y1), 480);
      }
    }
    ASSERT_GT(sorted_count(), 0);
    EXPECT_EQ(sorted(sorted_count() - 1).get(sorted_node::polygon_index), viewer) << "round " << round;
    for (int i = 0; i < node_count(); ++i) {
      int32_t p = node(i).get(render_node::polygon_index);
      // Stops the test here, because reading a missing polygon with position[p] would quietly
      // insert it at position 0.
      ASSERT_TRUE(position.count(p)) << "round " << round << ": polygon " << p << " never emitted";
      // Checks every ancestor up to the root, whose parent is 0. The parent links can still be
      // followed because the sort leaves them in place.
      for (uint32_t a = node(i).get(render_node::parent); a != 0; a = Ref<render_node>{a}.get(render_node::parent)) {
        int32_t q = Ref<render_node>{a}.get(render_node::polygon_index);
        EXPECT_GT(position[q], position[p]) << "round " << round << ": " << p << " is seen through " << q;
      }
    }
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
