// One keyboard sample: the translated parse_keymap (GetKeys into its frame, 24 key
// definitions tested by byte and mask, the latches, Caps Lock, the number keys) against the
// same 24 byte tests in plain host code on a copy of the host key map.
// BM_ParseKeymapRatio reports routine time / host time per sample.
#include <benchmark/benchmark.h>

#include <chrono>

#include "game_runtime.h"
#include "game/shell/input.h"
#include "presentation/input.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "translation/program.h"

namespace VH_BENCH_UNIT {

namespace {

constexpr uint32_t kArea = 0x05200000;  // in the application heap, clear of other benchmarks' data
constexpr uint32_t kDefinitions = kArea, kPrefs = kArea + 0x100, kWord = kArea + 0x200;
constexpr uint32_t kPrefsSlot = kArea + 0x304;

struct HostDefinition {
  int16_t index;
  uint32_t flag;
  uint8_t mask;
};
HostDefinition g_host[24];
GuestContext g_ctx{};

void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  start_game_runtime();
  input_reset_for_tests();
  for (int i = 0; i < 24; ++i) {
    int32_t code = (i * 5 + 3) % 128;
    g_host[i] = {int16_t(code >> 3), 1u << i, uint8_t(1u << (code & 7))};
    guest_write16(kDefinitions + 8 * uint32_t(i), uint16_t(g_host[i].index));
    guest_write32(kDefinitions + 8 * uint32_t(i) + 2, g_host[i].flag);
    guest_write16(kDefinitions + 8 * uint32_t(i) + 6, g_host[i].mask);
  }
  guest_write16(kPrefs, 0);  // keyboard only
  guest_write32(kPrefsSlot, kPrefs);
  guest_write32(game::current_key_definitions.slot, kDefinitions);
  guest_write32(game::input_preferences.slot, kPrefsSlot);
  for (int32_t code : {3, 8, 13, 40}) key_map_set(host_input().key_map, code, true);
  g_ctx.r[1] = kInitialStackPointer;
  g_ctx.r[2] = kGameTocValue;
}

uint32_t routine_sample() {
  g_ctx.r[3] = kWord;
  game::parse_keymap(g_ctx);
  return guest_read32(kWord);
}

uint32_t host_sample() {
  uint8_t map[16];
  get_key_map(map);
  uint32_t word = 0;
  for (const HostDefinition& d : g_host)
    if (map[d.index] & d.mask) word |= d.flag;
  return word;
}

void BM_ParseKeymapRatio(benchmark::State& state) {
  setup();
  if (routine_sample() != host_sample() || host_sample() != 0x7) {
    state.SkipWithError("the routine and the host code disagree");
    return;
  }
  using clock = std::chrono::steady_clock;
  constexpr int kBatch = 1000;
  double routine_time = 0, host_time = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(routine_sample());
    auto t1 = clock::now();
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(host_sample());
    auto t2 = clock::now();
    routine_time += std::chrono::duration<double>(t1 - t0).count();
    host_time += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["routine_over_host"] = routine_time / host_time;
  state.counters["routine_ns_per_sample"] = routine_time / double(state.iterations() * kBatch) * 1e9;
}
BENCHMARK(BM_ParseKeymapRatio)->Iterations(200);

}  // namespace

}  // namespace VH_BENCH_UNIT
