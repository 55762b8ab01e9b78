// What smooth motion's world blend costs a blended frame: interp_world_blend followed by
// interp_undo_restore over 1,000 and 10,000 changed floor and ceiling heights, against a
// plain host loop that writes the same big-endian values and puts the old ones back, timed
// side by side in the same run. Counters: values (written a frame), over_plain (blend and
// restore time / plain loop time). Before timing, the blend's values and the restored
// world are checked; a difference is an error.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "enhancements/smooth_motion.h"
#include "runtime/memory_manager.h"
#include "timed.h"

namespace VH_BENCH_UNIT {

namespace {

struct World {
  int32_t polygons = 0;
  uint32_t base = 0, world = 0;
  int64_t due = 0;
  std::vector<uint32_t> addresses;
  std::vector<int16_t> values, saved;

  bool build(int32_t count) {
    reserve_guest_memory();
    mm_seed_free_ranges();
    interp_reset_for_tests();
    polygons = count / 2;
    base = heap_alloc(uint32_t(132 * polygons), true);
    world = heap_alloc(64, true);
    if (base == 0 || world == 0) return false;
    guest_write16(world + 38, uint16_t(polygons));
    guest_write32(kWorldStateVariable, world);
    guest_write32(kMapPolygonsVariable, base);
    for (uint32_t v : {kMapLinesVariable, kMapSidesVariable, kMapObjectsVariable}) guest_write32(v, 0);
    CameraSample s;
    s.tick = 10;
    interp_capture(s, true);
    for (int32_t i = 0; i < polygons; ++i) {
      guest_write16(base + 132 * uint32_t(i) + 48, uint16_t(2 * i + 2));
      guest_write16(base + 132 * uint32_t(i) + 50, uint16_t(2 * i + 1002));
    }
    s.tick = 11;
    interp_capture(s, false);
    // Halfway between the two ticks.
    smooth_motion().time_base = 0;
    due = int64_t((10.5 + 1.5) * 0.033 * 1e9);
    addresses.clear();
    values.clear();
    for (int32_t i = 0; i < polygons; ++i) {
      for (uint32_t off : {48u, 50u}) {
        const uint32_t a = base + 132 * uint32_t(i) + off;
        addresses.push_back(a);
        values.push_back(int16_t(int16_t(guest_read16(a)) / 2 + (int16_t(guest_read16(a)) % 2)));
      }
    }
    saved.assign(addresses.size(), 0);
    return true;
  }

  bool blended_as_expected() {
    std::vector<int16_t> live;
    for (uint32_t a : addresses) live.push_back(int16_t(guest_read16(a)));
    interp_world_blend(due);
    bool ok = smooth_motion().undo.size() == addresses.size();
    for (size_t j = 0; ok && j < addresses.size(); ++j) ok = int16_t(guest_read16(addresses[j])) == values[j];
    interp_undo_restore();
    for (size_t j = 0; ok && j < addresses.size(); ++j) ok = int16_t(guest_read16(addresses[j])) == live[j];
    return ok;
  }
};

void BM_WorldBlend(benchmark::State& state) {
  static World w;
  if (!w.build(int32_t(state.range(0)))) {
    state.SkipWithError("no room for the world");
    return;
  }
  if (!w.blended_as_expected()) {
    state.SkipWithError("the blend or the restore wrote other values");
    return;
  }
  double blend_time = 0, plain_time = 0;
  for (auto _ : state) {
    blend_time += timed_seconds([] {
      interp_world_blend(w.due);
      interp_undo_restore();
    });
    plain_time += timed_seconds([] {
      for (size_t j = 0; j < w.addresses.size(); ++j) {
        w.saved[j] = int16_t(guest_read16(w.addresses[j]));
        guest_write16(w.addresses[j], uint16_t(w.values[j]));
      }
      for (size_t j = w.addresses.size(); j-- > 0;) guest_write16(w.addresses[j], uint16_t(w.saved[j]));
    });
  }
  state.counters["values"] = double(w.addresses.size());
  state.counters["over_plain"] = blend_time / plain_time;
}
BENCHMARK(BM_WorldBlend)->ArgName("values")->Arg(1000)->Arg(10000)->UseRealTime();

}  // namespace

}  // namespace VH_BENCH_UNIT
