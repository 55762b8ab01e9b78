// The flood over a 20 x 20 grid of polygons (255 nodes, the table's limit) through the
// translated routine, against a plain host breadth-first search over the same adjacency.
// BM_FloodMapRatio reports routine time / host time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "game/world/map.h"
#include "support/map_builder.h"

namespace VH_BENCH_UNIT {

namespace {

constexpr uint32_t kHeap = 0x03000000;  // the level's arrays, in the application heap, clear of other benchmarks' tables
map_builder::Map g_map;

uint32_t place(uint32_t& top, const std::vector<uint8_t>& bytes, uint32_t size) {
  uint32_t at = top;
  if (!bytes.empty()) std::memcpy(guest_base + at, bytes.data(), bytes.size());
  top += (size + 15) & ~15u;
  return at;
}

void slot(uint32_t& top, uint32_t below, uint32_t value) {
  uint32_t variable = place(top, {}, 4);
  guest_write32(variable, value);
  guest_write32(kGameTocValue - below, variable);
}

GuestContext make_context() {
  GuestContext ctx{};
  ctx.r[1] = kInitialStackPointer;
  ctx.r[2] = kGameTocValue;
  return ctx;
}

void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  reserve_guest_memory();
  g_map = map_builder::build(map_builder::grid(20, 1024));
  uint32_t top = kHeap;
  slot(top, 31132, place(top, g_map.poly, uint32_t(g_map.poly.size())));
  slot(top, 31148, place(top, g_map.sids, uint32_t(g_map.sids.size())));
  slot(top, 30968, place(top, g_map.epnt, uint32_t(g_map.epnt.size())));
  slot(top, 31144, place(top, g_map.lins, uint32_t(g_map.lins.size())));
  slot(top, 31136, place(top, {}, 604));
  guest_write32(kGameTocValue - 29484, place(top, {}, 255 * 16));
  guest_write32(kGameTocValue - 29488, place(top, {}, 1000));
}

// The routine's flood: every expanded polygon in order, the polygon's area as the cost.
uint32_t kit_flood(GuestContext& ctx, std::vector<int16_t>* order) {
  uint32_t sum = 0;
  int32_t first = 0;
  for (;;) {
    ctx.r[3] = uint32_t(first);
    ctx.r[4] = 0x7FFFFFFF;
    ctx.r[5] = 0;
    ctx.r[6] = 1;
    ctx.r[7] = 0;
    game::flood_map(ctx);
    int16_t p = int16_t(ctx.r[3]);
    if (p == -1) break;
    if (order) order->push_back(p);
    sum += uint32_t(p);
    first = -1;
  }
  return sum;
}

// The same search in plain host code over the builder's adjacency.
uint32_t host_flood(std::vector<int16_t>* order) {
  std::vector<int16_t> node_of(g_map.polygons.size(), -1);
  std::vector<int16_t> queue;
  queue.reserve(255);
  queue.push_back(0);
  node_of[0] = 0;
  uint32_t sum = 0;
  for (size_t next = 0; next < queue.size(); ++next) {
    int16_t p = queue[next];
    if (order) order->push_back(p);
    sum += uint32_t(p);
    for (int16_t a : g_map.polygons[size_t(p)].adjacent) {
      if (a == -1 || node_of[size_t(a)] != -1 || queue.size() >= 255) continue;
      node_of[size_t(a)] = int16_t(queue.size());
      queue.push_back(a);
    }
  }
  return sum;
}

void BM_FloodMapRoutine(benchmark::State& state) {
  setup();
  GuestContext ctx = make_context();
  for (auto _ : state) benchmark::DoNotOptimize(kit_flood(ctx, nullptr));
  state.SetItemsProcessed(state.iterations() * 255);
}
BENCHMARK(BM_FloodMapRoutine);

void BM_FloodMapHost(benchmark::State& state) {
  setup();
  for (auto _ : state) benchmark::DoNotOptimize(host_flood(nullptr));
  state.SetItemsProcessed(state.iterations() * 255);
}
BENCHMARK(BM_FloodMapHost);

// Both searches must visit the same polygons in the same order before a ratio is given.
void BM_FloodMapRatio(benchmark::State& state) {
  setup();
  GuestContext ctx = make_context();
  std::vector<int16_t> a, b;
  kit_flood(ctx, &a);
  host_flood(&b);
  if (a != b || a.size() != 255) {
    state.SkipWithError("the routine and the host search differ");
    return;
  }
  using clock = std::chrono::steady_clock;
  double kit = 0, host = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    benchmark::DoNotOptimize(kit_flood(ctx, nullptr));
    auto t1 = clock::now();
    benchmark::DoNotOptimize(host_flood(nullptr));
    auto t2 = clock::now();
    kit += std::chrono::duration<double>(t1 - t0).count();
    host += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["routine_over_host"] = kit / host;
}
BENCHMARK(BM_FloodMapRatio)->Iterations(200);

}  // namespace

}  // namespace VH_BENCH_UNIT
