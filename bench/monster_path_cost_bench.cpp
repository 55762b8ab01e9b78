// A monster's path flood over a 20 x 20 grid with monsters standing about and platforms in
// the way: the flood through the game's path cost function (reached through its function
// word, as new_path hands it on), against the same flood costed by polygon areas alone.
// BM_MonsterPathCostRatio reports cost-function flood time / area flood time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

#include "game/actors/monster_behaviour.h"
#include "game/world/objects.h"
#include "game/world/platforms.h"
#include "support/map_builder.h"
#include "translation/program.h"

namespace VH_BENCH_UNIT {

namespace {

constexpr uint32_t kHeap = 0x03400000;  // the level's arrays, clear of other benchmarks' tables
constexpr int kSide = 20;
map_builder::Map g_map;
uint32_t g_cost_data = 0;
// The TOC words this level sets, replayed before each run: other benchmarks point the same
// words at their own levels.
std::vector<std::pair<uint32_t, uint32_t>> g_toc_words;

void set_toc(uint32_t below, uint32_t value) {
  g_toc_words.emplace_back(below, value);
  guest_write32(kGameTocValue - below, value);
}

uint32_t place(uint32_t& top, const std::vector<uint8_t>& bytes, uint32_t size) {
  uint32_t at = top;
  std::memset(guest_base + at, 0, size);
  if (!bytes.empty()) std::memcpy(guest_base + at, bytes.data(), bytes.size());
  top += (size + 15) & ~15u;
  return at;
}

void slot(uint32_t& top, uint32_t below, uint32_t value) {
  uint32_t variable = place(top, {}, 4);
  guest_write32(variable, value);
  set_toc(below, variable);
}

GuestContext make_context() {
  GuestContext ctx{};
  ctx.r[1] = kInitialStackPointer;
  ctx.r[2] = kGameTocValue;
  return ctx;
}

void build();
void setup() {
  static bool done = false;
  if (!done) build();
  done = true;
  for (const auto& [below, value] : g_toc_words) guest_write32(kGameTocValue - below, value);
}

void build() {
  reserve_guest_memory();
  install_program_routine_table();
  build_code_map();
  std::vector<map_builder::PolygonDef> defs = map_builder::grid(kSide, 1024);
  // Every seventh square a platform, numbered in order.
  int16_t platform_count = 0;
  for (size_t p = 3; p < defs.size(); p += 7) {
    defs[p].type = game::kPolygonPlatform;
    defs[p].permutation = platform_count++;
  }
  g_map = map_builder::build(defs);
  uint32_t top = kHeap;
  slot(top, 31132, place(top, g_map.poly, uint32_t(g_map.poly.size())));
  slot(top, 31148, place(top, g_map.sids, uint32_t(g_map.sids.size())));
  slot(top, 30968, place(top, g_map.epnt, uint32_t(g_map.epnt.size())));
  slot(top, 31144, place(top, g_map.lins, uint32_t(g_map.lins.size())));
  slot(top, 31136, place(top, {}, 604));
  set_toc(29484, place(top, {}, 255 * 16));
  set_toc(29488, place(top, {}, 1000));
  uint32_t platform_array = place(top, {}, game::kPlatformArraySize);
  slot(top, 31116, platform_array);
  for (size_t p = 0; p < defs.size(); ++p)
    if (defs[p].type == game::kPolygonPlatform)
      game::get_platform(defs[p].permutation).set(game::platform_data::polygon_index, int16_t(p));
  // A monster in every fifth square.
  uint32_t object_array = place(top, {}, game::kMapObjectArraySize);
  slot(top, 31044, object_array);
  int16_t objects = 0;
  for (size_t p = 1; p < defs.size() && objects < game::kMaximumObjects; p += 5) {
    game::Ref<game::map_object> o = game::get_object(objects);
    o.set(game::map_object::flags, uint16_t(game::kObjectSlotUsed | game::kObjectOwnerMonster));
    o.set(game::map_object::next_object, -1);
    game::get_polygon(int32_t(p)).set(game::polygon_data::first_object, objects++);
  }
  // The walking monster: radius 100, height 400, steps of 512 either way.
  uint32_t definition = place(top, {}, game::monster_definition::kSize);
  game::Ref<game::monster_definition> d{definition};
  d.set(game::monster_definition::radius, 100);
  d.set(game::monster_definition::height, 400);
  d.set(game::monster_definition::lowest_step_down, -512);
  d.set(game::monster_definition::highest_step_up, 512);
  g_cost_data = place(top, {}, game::monster_path_cost_data::kSize);
  game::Ref<game::monster_path_cost_data>{g_cost_data}.set(game::monster_path_cost_data::definition, definition);
  // The function word holds a vector of the routine, as the game's data does.
  set_toc(30280, routine_vector(game::monster_pathfinding_cost_function));
}

// One whole breadth-first flood from square 0: with the path cost function, or by areas.
uint32_t flood(GuestContext& ctx, bool with_costs, std::vector<int16_t>* order) {
  uint32_t sum = 0;
  int32_t first = 0;
  for (;;) {
    ctx.r[3] = uint32_t(first);
    ctx.r[4] = 0x7FFFFFFF;
    ctx.r[5] = with_costs ? game::monster_pathfinding_cost_vector.vector() : 0;
    ctx.r[6] = 1;
    ctx.r[7] = with_costs ? g_cost_data : 0;
    game::flood_map(ctx);
    int16_t p = int16_t(ctx.r[3]);
    if (p == -1) break;
    if (order) order->push_back(p);
    sum += uint32_t(p);
    first = -1;
  }
  return sum;
}

void BM_MonsterPathCostFlood(benchmark::State& state) {
  setup();
  GuestContext ctx = make_context();
  for (auto _ : state) benchmark::DoNotOptimize(flood(ctx, true, nullptr));
  state.SetItemsProcessed(state.iterations() * 255);
}
BENCHMARK(BM_MonsterPathCostFlood);

void BM_AreaFlood(benchmark::State& state) {
  setup();
  GuestContext ctx = make_context();
  for (auto _ : state) benchmark::DoNotOptimize(flood(ctx, false, nullptr));
  state.SetItemsProcessed(state.iterations() * 255);
}
BENCHMARK(BM_AreaFlood);

// Both floods must reach the same 255 polygons before a ratio is given.
void BM_MonsterPathCostRatio(benchmark::State& state) {
  setup();
  GuestContext ctx = make_context();
  std::vector<int16_t> a, b;
  flood(ctx, true, &a);
  flood(ctx, false, &b);
  if (a != b || a.size() != 255) {
    state.SkipWithError("the two floods differ");
    return;
  }
  using clock = std::chrono::steady_clock;
  double with_costs = 0, by_area = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    benchmark::DoNotOptimize(flood(ctx, true, nullptr));
    auto t1 = clock::now();
    benchmark::DoNotOptimize(flood(ctx, false, nullptr));
    auto t2 = clock::now();
    with_costs += std::chrono::duration<double>(t1 - t0).count();
    by_area += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["cost_function_over_areas"] = with_costs / by_area;
}
BENCHMARK(BM_MonsterPathCostRatio)->Iterations(200);

}  // namespace

}  // namespace VH_BENCH_UNIT
