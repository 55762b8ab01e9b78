// Costs of what translated code does on every routine entry, loop iteration, indirect
// branch and Toolbox call.
#include <benchmark/benchmark.h>

#include "runtime/registry.h"
#include "runtime/translated.h"

namespace VH_BENCH_UNIT {

namespace {

// Times four runtime primitives, one per benchmark, against a table whose single routine sits at
// 0x01000000. Each benchmark calls setup before its timed loop, so it works whatever filter or
// order is used, and then runs on its own zeroed context.
void leaf(GuestContext& ctx) {
  vh_enter(ctx, 0x01000000);
  ctx.r[3] += 1;
}
const RoutineEntry kTable[] = {{0x01000000, leaf, "leaf"}};

void setup() {
  // The library may call a benchmark function several times while it settles the iteration count,
  // so the shared state is built only on the first call.
  static bool done = false;
  if (done) return;
  done = true;
  reserve_guest_memory();
  set_routine_table(kTable, 1);
  build_code_map();
  handler_registry()["TickCount"] = hle_empty_handler;
  bind_imports();
}

void BM_RoutineEntry(benchmark::State& state) {
  setup();
  GuestContext ctx{};
  for (auto _ : state) {
    vh_enter(ctx, 0x01000000);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RoutineEntry);

void BM_PollTest(benchmark::State& state) {
  setup();
  GuestContext ctx{};
  for (auto _ : state) {
    vh_poll(ctx);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PollTest);

void BM_DispatchIndirect(benchmark::State& state) {
  setup();
  GuestContext ctx{};
  uint32_t target = 0x01000000;
  benchmark::DoNotOptimize(target);
  for (auto _ : state) {
    dispatch_indirect(ctx, target);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DispatchIndirect);

void BM_ImportTrapEmptyHandler(benchmark::State& state) {
  setup();
  GuestContext ctx{};
  // The lookup by name stays outside the timed loop; it has no end check, so import_names must
  // contain "TickCount".
  uint32_t index = 0;
  while (std::string(import_names[index]) != "TickCount") ++index;
  for (auto _ : state) {
    import_trap(ctx, index);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ImportTrapEmptyHandler);

}  // namespace

}  // namespace VH_BENCH_UNIT
