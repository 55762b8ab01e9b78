// The render tables' limits: a level larger than the pools, and indexes past the tables,
// leave every block's neighbour untouched and the frame complete.
#include <random>

#include "runtime/log.h"
#include "support/log_capture.h"
#include "view_fixture.h"

namespace VH_TEST_UNIT {

namespace {

using game::render_node;
using game::sorted_node;
using map_builder::PolygonDef;

constexpr uint32_t kCanary = 0xCA11AB1Eu;

class RenderLimitsTest : public ViewTest {
 protected:
  struct Block {
    uint32_t address, size;
  };
  // A view at (x, y, z) in polygon 0 over render tables with canaries, its render flags
  // clear and its clip data initialised: ready to walk lines and polygons.
  void ready_for_clipping(int16_t x, int16_t y, int16_t z) {
    allocate_with_canaries();
    initialize();
    place(x, y, z, 0);
    update();
    std::memset(guest_ptr(game::render_flags.get()), 0, 16384);
    call(game::initialize_clip_data, {view.address});
  }
  // Each render table in a block of its own with a canary word just past it.
  void allocate_with_canaries() {
    auto block = [&](uint32_t size) {
      uint32_t b = new_global(size + 4, 4);
      guest_write32(b + size, kCanary);
      blocks.push_back({b, size});
      return b;
    };
    guest_write32(game::render_flags.slot, new_global(4));
    game::render_flags.set(block(16384));
    game::render_nodes.set(block(40960));
    game::polygon_queue.set(block(512));
    game::sorted_nodes.set(block(2048));
    game::render_objects.set(block(6624));
    game::endpoint_clips.set(block(768));
    game::line_clips.set(block(7168));
    game::line_clip_by_line.set(block(4000));
    game::clipping_windows.set(block(4608));
    game::endpoint_screen_columns.set(block(8000));
    game::sorted_node_by_polygon.set(block(2000));
  }
  void expect_canaries() const {
    for (const Block& b : blocks) EXPECT_EQ(guest_read32(b.address + b.size), kCanary) << "past the block of " << b.size;
  }
  std::vector<Block> blocks;
};

// A wide level of 22 by 22 squares of 512 units with steps and pillars everywhere, seen
// from a corner: more nodes, clips, sorted nodes and windows than the pools hold.
TEST_F(RenderLimitsTest, LargeLevelFillsThePoolsWithoutWritingPastThem) {
  std::mt19937 rng(7);
  std::vector<PolygonDef> cells;
  for (int r = 0; r < 22; ++r)
    for (int c = 0; c < 22; ++c) {
      if (r + c > 1 && rng() % 29 == 0) continue;
      PolygonDef p;
      int16_t x0 = int16_t(c * 512), y0 = int16_t(r * 512);
      p.vertices = {{x0, y0}, {int16_t(x0 + 512), y0}, {int16_t(x0 + 512), int16_t(y0 + 512)}, {x0, int16_t(y0 + 512)}};
      p.floor = int16_t(32 * (rng() % 8));
      p.ceiling = int16_t(2048 - 32 * (rng() % 8));
      cells.push_back(p);
    }
  load_map(map_builder::build(cells));
  allocate_with_canaries();
  initialize();
  place(100, 100, 700, 0, 64);
  std::string log = capture_log([&] { frame(); }, LOG_GFX);
  expect_canaries();
  EXPECT_EQ(game::next_render_node.get(), game::render_nodes.get() + 40960);
  EXPECT_LE(game::line_clip_count.get(), 256);
  EXPECT_LE(game::endpoint_clip_count.get(), 64);
  EXPECT_LE(game::sorted_node_count.get(), 128);
  EXPECT_LE(game::clipping_window_count.get(), 128);
  EXPECT_NE(log.find("render nodes"), std::string::npos) << log;
  EXPECT_NE(log.find("sorted nodes"), std::string::npos) << log;
  // Once per level: a second frame logs nothing new.
  std::string again = capture_log([&] { frame(); }, LOG_GFX);
  EXPECT_EQ(again, "");
  expect_canaries();
}

// The clip pools and the polygon queue stop at their last record.
TEST_F(RenderLimitsTest, ClipPoolsAndQueueStopAtTheirLastRecord) {
  std::vector<PolygonDef> cells = map_builder::grid(12, 256);
  for (size_t i = 0; i < cells.size(); ++i) cells[i].floor = int16_t(16 * (i % 5));
  map_builder::Map map = map_builder::build(cells);
  ASSERT_GT(map.lines.size(), 300u);
  load_map(map);
  ready_for_clipping(100, 100, 400);
  std::string log = capture_log(
      [&] {
        for (int l = 0; l < 300; ++l) call(game::calculate_line_clipping_information, {view.address, uint32_t(l), 0x000C});
        for (int e = 0; e < 100; ++e)
          EXPECT_EQ(int32_t(call(game::calculate_endpoint_clipping_information, {view.address, uint32_t(e), 1})),
                    e < 62 ? e + 2 : -1);
      },
      LOG_GFX);
  EXPECT_EQ(game::line_clip_count.get(), 256);
  EXPECT_EQ(game::endpoint_clip_count.get(), 64);
  EXPECT_TRUE(render_flag(254) & 0x0010);
  EXPECT_FALSE(render_flag(255) & 0x0010) << "no clip made, so none to look up";
  EXPECT_NE(log.find("line clips"), std::string::npos) << log;
  EXPECT_NE(log.find("endpoint clips"), std::string::npos) << log;

  // A full queue: the polygon is not queued (nor marked, so a later ray may queue it).
  game::polygon_queue_count.set(256);
  uint32_t current = new_global(8, 2), clip_endpoint = current + 2, clip_line = current + 4;
  game::store<int16_t>(current, 5);
  game::store<int16_t>(clip_endpoint, -1);
  uint32_t direction = point(1024, 0);
  capture_log([&] {
    call(game::next_polygon_along_line,
         {current, view.address + 24, direction, clip_endpoint, clip_line, 1});
  }, LOG_GFX);
  EXPECT_EQ(game::polygon_queue_count.get(), 256);
  EXPECT_FALSE(render_flag(5) & 0x0001);
  EXPECT_EQ(game::load<int16_t>(current), 6) << "the ray still goes on";
  expect_canaries();
}

// A see-through line with nothing beyond it (a broken window of one polygon) ends the ray as
// a wall does: nothing of the record before polygon 0 is read as the polygon beyond.
TEST_F(RenderLimitsTest, ASeeThroughLineWithNothingBeyondEndsTheRay) {
  load_map(map_builder::build(map_builder::grid(1, 1024)));
  for (int l = 0; l < 4; ++l) {
    Ref<game::line_data> line = game::get_line(l);
    line.set(game::line_data::flags, uint16_t((line.get(game::line_data::flags) & ~game::kLineSolid) | game::kLineTransparent));
  }
  const Ref<game::polygon_data> guard{guard_before_polygons()};
  guard.set(game::polygon_data::floor_height, -30000);
  guard.set(game::polygon_data::ceiling_height, 30000);
  ready_for_clipping(512, 512, 512);
  uint32_t current = new_global(8, 2), clip_endpoint = current + 2, clip_line = current + 4;
  game::store<int16_t>(current, 0);
  game::store<int16_t>(clip_endpoint, -1);
  const uint32_t flags = call(game::next_polygon_along_line, {current, view.address + 24, point(1024, 0), clip_endpoint,
                                                              clip_line, 1});
  EXPECT_EQ(game::load<int16_t>(current), -1);
  EXPECT_EQ(flags & 0x000C, 0u) << "clipped by the heights of the record before polygon 0";
  EXPECT_EQ(game::load<int16_t>(clip_line), -1);
  expect_canaries();
}

// The last clipping window is made; a pair past it makes none.
TEST_F(RenderLimitsTest, WindowPoolStopsAtItsLastRecord) {
  load_map(map_builder::build(map_builder::grid(1, 1024)));
  ready_for_clipping(512, 512, 512);
  Ref<render_node> root = node(0);
  root.set(render_node::polygon_index, 0);
  root.set(render_node::clipping_endpoint_count, 4);
  for (int k = 0; k < 4; ++k) {
    Ref<game::endpoint_clip> c = Ref<game::endpoint_clip>{game::endpoint_clips.get()}[2 + k];
    c.set(game::endpoint_clip::flags, uint16_t(k % 2 ? 2 : 1));
    c.set(game::endpoint_clip::x, 100 * (k + 1));
    root.set(render_node::clipping_endpoints, uint32_t(k), 2 + k);
  }
  uint32_t last = game::clipping_windows.get() + 127 * 36;
  game::next_clipping_window.set(last);
  game::clipping_window_count.set(127);
  std::string log = capture_log(
      [&] { EXPECT_EQ(call(game::build_clipping_windows, {view.address, put_words({root.address}), 1}), last); },
      LOG_GFX);
  EXPECT_EQ(game::clipping_window_count.get(), 128);
  EXPECT_EQ(Ref<game::clipping_window>{last}.get(game::clipping_window::x0), 100);
  EXPECT_EQ(Ref<game::clipping_window>{last}.get(game::clipping_window::next_window), 0u);
  EXPECT_NE(log.find("clipping windows"), std::string::npos) << log;
  expect_canaries();
}

// Indexes past the render tables: the ray does not enter such a polygon.
TEST_F(RenderLimitsTest, RaysDoNotEnterPolygonsPastTheTables) {
  struct Case {
    const char* what;
    uint32_t offset;  // of the 16-bit index in polygon 1's record, or of the adjacency in 0's
    int16_t value;
    bool in_polygon_0;
  } cases[] = {
      {"polygon index", 72 + 2 * 1, 600, true},  // polygon 0's neighbour across edge 1
      {"endpoint index", 8 + 2 * 2, 4005, false},
      {"line index", 24 + 2 * 2, 2100, false},
      {"side index", 96 + 2 * 2, 8200, false},
  };
  for (const Case& c : cases) {
    blocks.clear();
    load_map(map_builder::build(map_builder::grid(2, 1024)));
    allocate_with_canaries();
    initialize();
    uint32_t at = (c.in_polygon_0 ? polygon(0) : polygon(1)) + c.offset;
    game::store<int16_t>(at, c.value);
    place(512, 512, 512, 0, 0);  // looking at polygon 1 across the edge x = 1024
    capture_log([&] { frame(); }, LOG_GFX);
    expect_canaries();
    for (int i = 0; i < node_count(); ++i)
      EXPECT_NE(node(i).get(render_node::polygon_index), c.in_polygon_0 ? 600 : 1) << c.what;
    EXPECT_EQ(sorted(sorted_count() - 1).get(sorted_node::polygon_index), 0) << c.what;
  }
}

// A viewer's polygon past the tables: the frame is the root alone, emitted without a
// table entry.
TEST_F(RenderLimitsTest, ViewerPolygonPastTheTablesDrawsTheRootAlone) {
  std::vector<PolygonDef> cells = map_builder::grid(1, 1024);
  load_map(map_builder::build(cells));
  allocate_with_canaries();
  initialize();
  place(512, 512, 512, 0);
  update();
  view.set(game::view_data::origin_polygon_index, 0);
  game::store<int16_t>(polygon(0) + 8, 4001);  // an endpoint past the column table
  std::memset(guest_ptr(game::render_flags.get()), 0, 16384);
  call(game::build_render_tree, {view.address});
  call(game::sort_render_tree, {view.address});
  EXPECT_EQ(node_count(), 1);
  EXPECT_EQ(sorted_count(), 1);
  expect_canaries();
}

// The window lists and a node's line clips are bounded too.
TEST_F(RenderLimitsTest, WindowListsKeepToTheirRoom) {
  load_map(map_builder::build(map_builder::grid(1, 1024)));
  allocate_with_canaries();
  initialize();
  place(512, 512, 512, 0);
  update();
  call(game::initialize_clip_data, {view.address});
  std::memset(guest_ptr(game::render_flags.get()), 0, 16384);
  // A chain of 40 nodes, each with 4 endpoint clips and 6 line clips: every record of both
  // pools appears (more than a frame can make: its rays never reuse the right edge).
  uint32_t parent = 0;
  for (int i = 0; i < 40; ++i) {
    Ref<render_node> n = node(i);
    n.set(render_node::polygon_index, 0);
    n.set(render_node::parent, parent);
    n.set(render_node::clipping_endpoint_count, 4);
    for (uint32_t k = 0; k < 4; ++k) n.set(render_node::clipping_endpoints, k, 1 + (i * 4 + int(k)) % 63);
    n.set(render_node::clipping_line_count, 6);
    for (uint32_t k = 0; k < 6; ++k) n.set(render_node::clipping_lines, k, 1 + (i * 6 + int(k)) % 255);
    parent = n.address;
  }
  for (int k = 1; k < 64; ++k) {
    Ref<game::endpoint_clip> e = Ref<game::endpoint_clip>{game::endpoint_clips.get()}[k];
    e.set(game::endpoint_clip::flags, uint16_t(k % 2 ? 2 : 1));
    e.set(game::endpoint_clip::x, k * 10);
  }
  uint32_t list = put_words({parent});
  // The two lists fill the routine's frame up to the 8 bytes below the caller's stack
  // pointer: those stay as they were.
  guest_write32(kInitialStackPointer - 8, kCanary);
  guest_write32(kInitialStackPointer - 4, kCanary);
  std::string log = capture_log([&] { call(game::build_clipping_windows, {view.address, list, 1}); }, LOG_GFX);
  EXPECT_EQ(guest_read32(kInitialStackPointer - 8), kCanary);
  EXPECT_EQ(guest_read32(kInitialStackPointer - 4), kCanary);
  EXPECT_NE(log.find("endpoint clips in one window list"), std::string::npos) << log;
  EXPECT_NE(log.find("line clips in one window list"), std::string::npos) << log;
  expect_canaries();
  EXPECT_LE(game::clipping_window_count.get(), 128);
}

}  // namespace

}  // namespace VH_TEST_UNIT
