// One world tick of the lights and of the platforms with full pools (64 lights, 64
// platforms moving on an 8 x 8 grid) through the translated routines, against a memcpy of
// the same records. The *Ratio benchmarks report routine time / memcpy time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "game/stand_ins.h"
#include "game/world/lights.h"
#include "game/world/platforms.h"
#include "support/map_builder.h"

namespace VH_BENCH_UNIT {

namespace {

constexpr uint32_t kHeap = 0x03800000;  // the level's arrays, clear of other benchmarks' data
map_builder::Map g_map;
uint32_t g_lights = 0, g_platforms = 0;
// Sized for the larger pool: 64 platforms of 142 bytes are 9088, and 64 lights of 128 bytes are
// 8192.
std::vector<uint8_t> g_scratch(64 * 142);

// A bump allocator: takes size bytes at top and moves top on to the next multiple of 16, so 100
// bytes use up 112. The block is cleared first, since a later install lands on the memory of an
// earlier one. The bytes given must not exceed size.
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
  guest_write32(kGameTocValue - below, variable);
}

GuestContext make_context() {
  GuestContext ctx{};
  ctx.r[1] = kInitialStackPointer;
  ctx.r[2] = kGameTocValue;
  return ctx;
}

// Puts the arguments in r3 and upwards, where the PowerPC calling convention has integer
// arguments, and leaves the stack pointer in r1 and the TOC in r2 alone.
void call(GuestContext& ctx, HostRoutine r, std::initializer_list<uint32_t> args) {
  uint32_t k = 3;
  for (uint32_t a : args) ctx.r[k++] = a;
  r(ctx);
}

void put16(uint32_t a, int32_t v) { guest_write16(a, uint16_t(v)); }
void put32(uint32_t a, uint32_t v) { guest_write32(a, v); }

// The level and its 64 lights and 64 platforms, made by the game's own routines. Made
// again at the start of each benchmark, since other benchmarks use the same globals.
void install() {
  // Guards only the memory reservation and the host copy of the map. Everything below runs on each
  // call.
  static bool reserved = false;
  if (!reserved) {
    reserve_guest_memory();
    g_map = map_builder::build(map_builder::grid(8, 1024));
    reserved = true;
  }
  // Starting again from the same address puts every block where the last install had it, so
  // repeated installs use no more memory.
  uint32_t top = kHeap;
  slot(top, 31132, place(top, g_map.poly, uint32_t(g_map.poly.size())));
  slot(top, 31148, place(top, g_map.sids, uint32_t(g_map.sids.size())));
  slot(top, 30968, place(top, g_map.epnt, uint32_t(g_map.epnt.size())));
  slot(top, 31144, place(top, g_map.lins, uint32_t(g_map.lins.size())));
  uint32_t world = place(top, {}, 604);
  slot(top, 31136, world);
  put16(world + 32, int32_t(g_map.endpoints.size()));
  put16(world + 34, int32_t(g_map.lines.size()));
  put16(world + 36, int32_t(g_map.sides.size()));
  put16(world + 38, int32_t(g_map.polygons.size()));
  uint32_t capacity = 16384;
  slot(top, 31108, place(top, {}, capacity * 2));
  // The TOC word holds the capacity itself, counted in two-byte entries, while the array beside it
  // is reached through a variable.
  guest_write32(kGameTocValue - 29348, capacity);
  slot(top, 31104, place(top, {}, 16 * 42));
  slot(top, 31044, place(top, {}, 384 * 50));
  g_platforms = place(top, {}, 64 * 142);
  slot(top, 31116, g_platforms);
  g_lights = place(top, {}, 64 * 128);
  // Unlike the platforms, the lights are reached straight from the TOC word.
  guest_write32(kGameTocValue - 16236, g_lights);
  uint32_t cosine = place(top, {}, 512 * 4);
  // A full turn is 512 steps and 1.0 is 1024: entry 0 is 1024, entry 64 is 724, entry 128 is 0 and
  // entry 256 is -1024, stored in two's complement.
  for (int a = 0; a < 512; ++a) put32(cosine + 4u * uint32_t(a), uint32_t(int32_t(std::lround(1024 * std::cos(2 * M_PI * a / 512)))));
  slot(top, 30812, cosine);
  guest_write16(kGameTocValue - 28928, 0x1234);  // the random seed

  // Nothing in the polygons to judge, sounds unheard, no switches.
  game::set_stand_in(game::entry::legal_polygon_height_change, [](GuestContext& c) { c.r[3] = 1; });
  game::set_stand_in(game::entry::play_polygon_sound, [](GuestContext&) {});
  game::set_stand_in(game::entry::cause_ambient_sound_source_update, [](GuestContext&) {});
  game::set_stand_in(game::entry::assume_correct_switch_position, [](GuestContext&) {});

  GuestContext ctx = make_context();
  uint32_t description = place(top, {}, 100);
  for (int i = 0; i < 64; ++i) {
    // One block serves for all the descriptions, so it is cleared each time to keep fields of the
    // previous one from showing through.
    std::memset(guest_base + description, 0, 100);
    put16(description + 2, i & 1);
    put16(description + 4, i % 7);
    // Six blocks of 14 bytes, back to back from offset 6 to 90, visited out of address order. For
    // i = 5 and s = 2 the block at 20 gets 3, 22, 0, 0x8000 and 0x1000.
    const uint32_t offsets[6] = {34, 6, 20, 76, 48, 62};
    for (int s = 0; s < 6; ++s) {
      uint32_t f = description + offsets[s];
      put16(f, (i + s) % 4);
      put16(f + 2, 5 + (i * 3 + s) % 40);
      put16(f + 4, i % 5);
      put32(f + 6, uint32_t(0x4000 * (s % 4)));
      put32(f + 10, uint32_t(0x800 * (i % 3)));
    }
    call(ctx, game::new_light, {description});
  }
  const uint32_t kinds[3] = {0x40, 0x80, 0xC0};
  for (int i = 0; i < 64; ++i) {
    std::memset(guest_base + description, 0, 32);
    uint32_t k = kinds[i % 3];
    put16(description + 2, 4 + i % 29);                   // speed
    put16(description + 4, i % 13);                       // delay
    put16(description + 6, k == 0x40 ? 768 : 1024);       // top
    put16(description + 8, k == 0x80 ? 128 : 0);          // bottom
    // Bit 0 is set for every platform and 0x8000 for each fourth. Platform 4 has kind 0x80, so it
    // gets speed 8, delay 4, top 1024, bottom 128 and flags 0x8081.
    put32(description + 10, k | 0x1 | (i % 4 == 0 ? 0x8000u : 0));
    call(ctx, game::new_platform, {description, uint32_t(i)});
  }
}

void tick_lights(GuestContext& ctx) { call(ctx, game::update_lights, {}); }
void tick_platforms(GuestContext& ctx) { call(ctx, game::update_platforms, {}); }

void BM_UpdateLights(benchmark::State& state) {
  install();
  GuestContext ctx = make_context();
  for (auto _ : state) tick_lights(ctx);
  state.SetItemsProcessed(state.iterations() * 64);
  game::clear_stand_ins();
}
BENCHMARK(BM_UpdateLights);

void BM_UpdatePlatforms(benchmark::State& state) {
  install();
  GuestContext ctx = make_context();
  for (auto _ : state) tick_platforms(ctx);
  state.SetItemsProcessed(state.iterations() * 64);
  game::clear_stand_ins();
}
BENCHMARK(BM_UpdatePlatforms);

// A tick of each against a memcpy of its 64 records.
void ratio(benchmark::State& state, void (*tick)(GuestContext&), const uint32_t& records, uint32_t bytes) {
  // The pool's address is taken by reference because this call is what sets it. Passed by value,
  // it would still be 0 in a first run.
  install();
  GuestContext ctx = make_context();
  using clock = std::chrono::steady_clock;
  double routine = 0, copy = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    tick(ctx);
    auto t1 = clock::now();
    std::memcpy(g_scratch.data(), guest_base + records, bytes);
    // Nothing reads the scratch buffer, so without these two barriers the compiler could drop the
    // copy and leave the ratio meaningless.
    benchmark::DoNotOptimize(g_scratch.data());
    benchmark::ClobberMemory();
    auto t2 = clock::now();
    routine += std::chrono::duration<double>(t1 - t0).count();
    copy += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["routine_over_memcpy"] = routine / copy;
  game::clear_stand_ins();
}
void BM_UpdateLightsRatio(benchmark::State& state) { ratio(state, tick_lights, g_lights, 64 * 128); }
BENCHMARK(BM_UpdateLightsRatio)->Iterations(2000);
void BM_UpdatePlatformsRatio(benchmark::State& state) { ratio(state, tick_platforms, g_platforms, 64 * 142); }
BENCHMARK(BM_UpdatePlatformsRatio)->Iterations(2000);

}  // namespace

}  // namespace VH_BENCH_UNIT
