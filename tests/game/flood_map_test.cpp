// The flood search over the polygons, with cost functions reached through transition
// vectors as the game's callers pass them.
#include <functional>

#include "support/map_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::store;
namespace mb = map_builder;

namespace {

struct CostCall {
  int16_t source, line, destination;
  uint32_t data, r2;
};
std::vector<CostCall> g_calls;
std::function<int32_t(const CostCall&)> g_cost;

// A cost function as the game would hand one on: a routine at a code address of its own.
void test_cost(GuestContext& c) {
  CostCall call{int16_t(c.r[3]), int16_t(c.r[4]), int16_t(c.r[5]), c.r[6], c.r[2]};
  g_calls.push_back(call);
  c.r[3] = uint32_t(g_cost(call));
}

struct FloodTest : MapTest {
  void SetUp() override {
    MapTest::SetUp();
    g_calls.clear();
    g_cost = [](const CostCall&) { return 1; };
    add_routine(kTestCode, test_cost, "test_cost");
    cost_vector = new_vector(kTestCode);
  }
  int32_t flood(int first, int mode, uint32_t data = 0, int32_t max = 0x7FFFFFFF, bool with_cost = true) {
    return int16_t(call(game::flood_map, {uint32_t(first), uint32_t(max), with_cost ? cost_vector : 0u,
                                          uint32_t(mode), data}));
  }
  std::vector<int32_t> flood_all(int first, int mode, uint32_t data = 0) {
    std::vector<int32_t> order{flood(first, mode, data)};
    while (order.back() != -1 && order.size() < 1000) order.push_back(flood(-1, mode, data));
    return order;
  }
  int16_t node_count() { return int16_t(guest_read16(toc_address(29480))); }
  uint32_t node(int i) { return guest_read32(toc_address(29484)) + 16u * uint32_t(i); }
  uint32_t cost_vector = 0;
};

TEST_F(FloodTest, TablesAllocatedOnce) {
  set_toc_word(29484, 0);
  set_toc_word(29488, 0);
  call(game::allocate_flood_map_memory);
  uint32_t nodes = guest_read32(toc_address(29484)), table = guest_read32(toc_address(29488));
  EXPECT_GE(nodes, 0x02000000u);  // application heap blocks
  EXPECT_GE(table, 0x02000000u);
  EXPECT_TRUE(table >= nodes + 4080 || nodes >= table + 1000);
}

TEST_F(FloodTest, ChainInOrderAndBack) {
  mb::Map map = mb::build(mb::corridor());
  load_map(map);
  recalculate_redundant_map();
  uint32_t data = new_global(4);
  EXPECT_EQ(flood_all(0, 1, data), std::vector<int32_t>({0, 1, 2, -1}));
  EXPECT_EQ(int32_t(call(game::flood_depth)), 2);
  std::vector<int32_t> back;
  for (int i = 0; i < 4; ++i) back.push_back(int32_t(call(game::reverse_flood_map)));
  EXPECT_EQ(back, std::vector<int32_t>({2, 1, 0, -1}));
  EXPECT_EQ(int32_t(call(game::flood_depth)), 0);

  // Each expansion first asks (P, P's first line, P, data), whose answer is dropped, then
  // the neighbours not yet in the flood, all with the game's r2.
  ASSERT_GE(g_calls.size(), 3u);
  EXPECT_EQ(g_calls[0].source, 0);
  EXPECT_EQ(g_calls[0].destination, 0);
  EXPECT_EQ(g_calls[0].line, map.polygons[0].lines[0]);
  EXPECT_EQ(g_calls[1].destination, 1);
  EXPECT_EQ(g_calls[1].line, int16_t(call(game::find_shared_line, {0, 1})));
  for (const CostCall& c : g_calls) {
    EXPECT_EQ(c.data, data);
    EXPECT_EQ(c.r2, kGameTocValue);
  }
  EXPECT_EQ(g_calls.size(), 3u + 2u);  // three expansions, two neighbours entered
}

TEST_F(FloodTest, RefusedNeighboursAndTheAreaCost) {
  load_map(mb::build(mb::corridor()));
  recalculate_redundant_map();
  g_cost = [](const CostCall& c) { return c.destination == 2 ? 0 : 1; };
  EXPECT_EQ(flood_all(0, 1), std::vector<int32_t>({0, 1, -1}));
  // Without a cost function crossing out of a polygon costs its area.
  EXPECT_EQ(flood(0, 1, 0, 0x7FFFFFFF, false), 0);
  EXPECT_EQ(flood(-1, 1, 0, 0x7FFFFFFF, false), 1);
  EXPECT_EQ(load<int32_t>(node(1) + 6), 1024 * 1024);
  EXPECT_EQ(load<int32_t>(node(2) + 6), 2 * 1024 * 1024);
  // A node whose cost reached the maximum is not expanded.
  EXPECT_EQ(flood(0, 1, 0, 1024 * 1024, false), 0);
  EXPECT_EQ(flood(-1, 1, 0, 1024 * 1024, false), -1);
}

TEST_F(FloodTest, BestFirstTakesTheCheaperNeighbour) {
  load_map(mb::build(mb::grid_2x2()));
  recalculate_redundant_map();
  g_cost = [](const CostCall& c) { return c.destination == 1 ? 5 : c.destination == 2 ? 3 : 1; };
  EXPECT_EQ(flood(0, 3), 0);
  EXPECT_EQ(flood(-1, 3), 2);
  EXPECT_EQ(flood(-1, 3), 3);  // 3 through 2 costs 4, below 1's 5
  EXPECT_EQ(flood(-1, 3), 1);
}

TEST_F(FloodTest, CheaperRouteRewritesAnUnexpandedNode) {
  load_map(mb::build(mb::grid_2x2()));
  recalculate_redundant_map();
  // 0 reaches 1 at 10 and 2 at 1; 2 reaches 3 at 1; 1 reaches 3 at 10. Under a finite
  // maximum, neighbours already in the flood are offered again.
  g_cost = [](const CostCall& c) {
    if (c.source == c.destination) return 1;
    return (c.source == 0 && c.destination == 1) || (c.source == 1 && c.destination == 3) ? 10 : 1;
  };
  std::vector<int32_t> order;
  order.push_back(flood(0, 3, 0, 1000));
  for (int i = 0; i < 4; ++i) order.push_back(flood(-1, 3, 0, 1000));
  EXPECT_EQ(order, std::vector<int32_t>({0, 2, 3, 1, -1}));
  // Polygon 1's node, reached from 0 at 10, was rewritten in place by the route 0-2-3-1.
  int i1 = int16_t(guest_read16(guest_read32(toc_address(29488)) + 2));
  int i3 = int16_t(guest_read16(guest_read32(toc_address(29488)) + 6));
  EXPECT_EQ(i1, 1);
  EXPECT_EQ(load<int32_t>(node(i1) + 6), 3);
  EXPECT_EQ(load<int16_t>(node(i1) + 10), 3);
  EXPECT_EQ(load<int16_t>(node(i1) + 2), i3);
  EXPECT_EQ(node_count(), 4);
}

TEST_F(FloodTest, FlaggedModeCarriesAWordPerNode) {
  load_map(mb::build(mb::grid_2x2()));
  recalculate_redundant_map();
  // Each cost call sets the destination's bit in the word it is handed.
  g_cost = [](const CostCall& c) {
    store<int32_t>(c.data, load<int32_t>(c.data) | (1 << c.destination));
    return 1;
  };
  uint32_t data = new_global(4);
  store<int32_t>(data, 0x100);
  EXPECT_EQ(flood(0, 2, data), 0);
  EXPECT_EQ(load<int32_t>(data), 0x100);  // the expanded node keeps its own word
  for (const CostCall& c : g_calls) EXPECT_NE(c.data, data);  // a working copy on the stack
  int16_t table = 0;
  auto user_of = [&](int polygon) {
    table = int16_t(guest_read16(guest_read32(toc_address(29488)) + 2 * polygon));
    return load<int32_t>(node(table) + 12);
  };
  EXPECT_EQ(user_of(1), 0x102);  // reset before each neighbour
  EXPECT_EQ(user_of(2), 0x104);
  EXPECT_EQ(flood(-1, 2, data), 1);
  EXPECT_EQ(load<int32_t>(data), 0x102);
  EXPECT_EQ(user_of(3), 0x10A);
}

TEST_F(FloodTest, TheNodeTableHolds255) {
  load_map(mb::build(mb::grid(20, 1024)));
  recalculate_redundant_map();
  std::vector<int32_t> order = flood_all(0, 1);
  EXPECT_EQ(order.size(), 256u);
  EXPECT_EQ(order.back(), -1);
  EXPECT_EQ(node_count(), 255);
}

TEST_F(FloodTest, PolygonsOutsideTheTableAreNeverAdded) {
  load_map(mb::build(mb::corridor()));
  recalculate_redundant_map();
  uint32_t table = new_global(1000 + 8);  // with a guard word after the 500 entries
  set_toc_word(29488, table);
  uint32_t after = table + 1000;
  store<uint32_t>(after, 0xA5A5A5A5);
  store<int16_t>(polygon(1) + 72 + 2 * 1, 700);  // polygon 1's neighbour 2 renamed 700
  EXPECT_EQ(flood_all(0, 1), std::vector<int32_t>({0, 1, -1}));
  for (const CostCall& c : g_calls) EXPECT_NE(c.destination, 700);
  EXPECT_EQ(flood(600, 1), -1);
  EXPECT_EQ(node_count(), 0);
  EXPECT_EQ(load<uint32_t>(after), 0xA5A5A5A5u);
}

TEST_F(FloodTest, RandomNodeChoice) {
  load_map(mb::build(mb::corridor()));
  recalculate_redundant_map();
  set_toc_half(28928, 0x1234);  // the random seed
  // One node: nothing changes.
  g_cost = [](const CostCall&) { return 0; };
  EXPECT_EQ(flood_all(1, 1), std::vector<int32_t>({1, -1}));
  call(game::choose_random_flood_node, {0});
  EXPECT_EQ(int16_t(guest_read16(toc_address(29492))), 0);
  EXPECT_EQ(guest_read16(toc_address(28928)), 0x1234);
  // Several: an expanded node becomes current; a bias against every other node leaves the
  // start after the refusals.
  g_cost = [](const CostCall&) { return 1; };
  flood_all(0, 1);
  uint32_t bias = point(-1, 0);
  call(game::choose_random_flood_node, {bias});
  int16_t chosen = int16_t(guest_read16(toc_address(29492)));
  ASSERT_GE(chosen, 0);
  EXPECT_NE(load<uint16_t>(node(chosen)) & 0x8000, 0);
  EXPECT_EQ(int32_t(call(game::reverse_flood_map)), half(node(chosen) + 4));
}

}  // namespace

}  // namespace VH_TEST_UNIT
