// Loading a level of 2,000 polygons from a wad in memory (process_map_wad: the carving of
// the map-structure buffer and the copies of every chunk), against one plain host copy of
// the same chunk bytes. The world's and actors' routines the loader hands records to are
// stood in as no-ops, so only the loader is measured. BM_ProcessMapWadRatio reports
// game / host.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "game_runtime.h"
#include "game/files/levels.h"
#include "game/stand_ins.h"
#include "game/world/objects.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "translation/program.h"

namespace VH_BENCH_UNIT {

namespace {

constexpr int32_t kPolygons = 2000, kSides = 6000, kLines = 5000, kPoints = 3000, kObjects = 300;

GuestContext g_ctx{};
uint32_t g_wad = 0;
std::vector<uint8_t> g_chunk_bytes;

uint32_t call(HostRoutine routine, std::initializer_list<uint32_t> args) {
  int i = 3;
  for (uint32_t a : args) g_ctx.r[i++] = a;
  routine(g_ctx);
  return g_ctx.r[3];
}

uint32_t slot_variable(uint32_t below) {
  uint32_t v = heap_alloc(4, true);
  guest_write32(kGameTocValue - below, v);
  return v;
}

bool setup() {
  static bool done = false, ok = false;
  if (done) return ok;
  done = true;
  start_game_runtime();
  g_ctx.r[1] = kInitialStackPointer;
  g_ctx.r[2] = kGameTocValue;
  const std::pair<uint32_t, uint32_t> blocks[] = {
      {31128, game::kMapInformationSize},     {31136, game::world_state_data::kSize},
      {31116, game::kPlatformArraySize},      {31112, game::kAmbientSoundImageArraySize},
      {30988, game::kRandomSoundImageArraySize}, {30984, game::kMapAnnotationArraySize},
      {31120, game::kSavedObjectArraySize},   {31044, uint32_t(game::kMaximumObjects) * game::map_object::kSize}};
  for (auto [below, size] : blocks) guest_write32(slot_variable(below), heap_alloc(size, true));
  for (uint32_t below : {31132u, 31148u, 30968u, 31144u, 31108u, 30972u, 30976u, 30992u}) slot_variable(below);
  for (uint32_t entry : {game::entry::initialize_map_for_new_level, game::entry::InitializeElevators,
                         game::entry::LoadElevators, game::entry::load_placement_data, game::entry::new_scenery,
                         game::entry::new_media, game::entry::new_light, game::entry::new_platform})
    game::set_stand_in(entry, [](GuestContext& c) { c.r[3] = 0; });

  // The level's chunks, each of counting bytes, appended to a modifiable wad.
  struct Chunk {
    uint32_t tag;
    uint32_t size;
  } chunks[] = {{game::kTagPoints, kPoints * 4},       {game::kTagLines, kLines * 32},
                {game::kTagSides, kSides * 70},        {game::kTagPolygons, kPolygons * 132},
                {game::kTagObjects, kObjects * 16},    {game::kTagMapInfo, 88},
                {game::kTagPlacements, 1536},          {game::kTagMapIndexes, kPolygons * 64},
                {game::kTagPlatformStatics, 32}};
  g_wad = call(game::create_empty_wad, {});
  for (const Chunk& c : chunks) {
    uint32_t data = heap_alloc(c.size, true);
    // Records that hold indexes are zeros, so that every index they hold is in range and the
    // load's check of the level passes; the rest are counting bytes.
    const bool indexes = c.tag == game::kTagLines || c.tag == game::kTagSides || c.tag == game::kTagPolygons ||
                         c.tag == game::kTagMapIndexes || c.tag == game::kTagObjects;
    for (uint32_t i = 0; i < c.size; ++i) guest_write8(data + i, indexes ? 0 : uint8_t(i * 7));
    if (c.tag == game::kTagPolygons)  // no platform polygons: type 0 everywhere
      for (int32_t p = 0; p < kPolygons; ++p) guest_write16(data + uint32_t(p) * 132, 0);
    if (c.tag == game::kTagObjects)  // no scenery
      for (int32_t o = 0; o < kObjects; ++o) guest_write16(data + uint32_t(o) * 16, 0);
    std::vector<uint8_t> bytes(guest_ptr(data), guest_ptr(data) + c.size);
    g_chunk_bytes.insert(g_chunk_bytes.end(), bytes.begin(), bytes.end());
    g_wad = call(game::append_data_to_wad, {g_wad, c.tag, data, c.size, 0});
  }
  ok = g_wad != 0;
  return ok;
}

void BM_ProcessMapWadRatio(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("the level could not be built");
    return;
  }
  call(game::process_map_wad, {g_wad, 0, 1});
  if (guest_read16(game::world_state.get() + 38) != kPolygons) {
    state.SkipWithError("the level did not load");
    return;
  }
  using clock = std::chrono::steady_clock;
  std::vector<uint8_t> copy(g_chunk_bytes.size());
  double game_time = 0, host_time = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    benchmark::DoNotOptimize(call(game::process_map_wad, {g_wad, 0, 1}));
    auto t1 = clock::now();
    std::memcpy(copy.data(), g_chunk_bytes.data(), copy.size());
    benchmark::DoNotOptimize(copy.data());
    auto t2 = clock::now();
    game_time += std::chrono::duration<double>(t1 - t0).count();
    host_time += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["game_over_plain_copy"] = game_time / host_time;
  state.counters["game_ms_per_load"] = game_time / double(state.iterations()) * 1e3;
}
BENCHMARK(BM_ProcessMapWadRatio)->Iterations(100);

}  // namespace

}  // namespace VH_BENCH_UNIT
