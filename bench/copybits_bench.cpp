// Cost of one CopyBits of a full 640 by 480 8-bit frame from an offscreen world to the
// screen: same size (one block move per row), 2x scaled from 320 by 240, and for
// comparison the converting paths (another 8-bit colour table; 32-bit direct colour).
#include <benchmark/benchmark.h>

#include "runtime/guest_memory.h"
#include "runtime/memory_manager.h"
#include "toolbox/copybits.h"
#include "toolbox/gworld.h"
#include "toolbox/quickdraw.h"

namespace VH_BENCH_UNIT {

namespace {

constexpr uint32_t kThePort = 0x01120000;

struct Frames {
  BitsView screen, world8, world32, world8_other;
};

BitsView filled_world(int32_t depth, uint32_t ctab) {
  uint32_t port = 0;
  qd_new_gworld(port, depth, {0, 0, 480, 640}, ctab);
  BitsView v = qd_bits_view(port);
  for (int32_t y = 0; y < 480; ++y)
    for (int32_t x = 0; x < 640; ++x) qd_put_pixel(v, x, y, uint32_t(x * 7 + y * 13) * (depth == 32 ? 0x010203 : 1));
  return v;
}

const Frames& frames() {
  static Frames f = [] {
    reserve_guest_memory();
    mm_seed_free_ranges();
    qd_init_graf(kThePort);
    Frames r;
    r.screen = qd_bits_view(qd_default_port());
    r.screen.owner_map = nullptr;  // the CopyBits handler's view of the screen
    r.world8 = filled_world(8, 0);
    r.world32 = filled_world(32, 0);
    std::vector<QdRgb> reversed(qd_default_clut().rbegin(), qd_default_clut().rend());
    r.world8_other = filled_world(8, qd_make_ctab(reversed, 0));
    return r;
  }();
  return f;
}

void run(benchmark::State& state, const BitsView& src, QdRect src_rect) {
  const Frames& f = frames();
  const QdRect full{0, 0, 480, 640};
  for (auto _ : state) {
    qd_copy_bits(src, f.screen, src_rect, full, kSrcCopy, full);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 640 * 480);
}

void BM_CopyBits8SameSize(benchmark::State& state) { run(state, frames().world8, {0, 0, 480, 640}); }
BENCHMARK(BM_CopyBits8SameSize)->Unit(benchmark::kMicrosecond);

void BM_CopyBits8Scaled2x(benchmark::State& state) { run(state, frames().world8, {0, 0, 240, 320}); }
BENCHMARK(BM_CopyBits8Scaled2x)->Unit(benchmark::kMicrosecond);

void BM_CopyBits8OtherTable(benchmark::State& state) { run(state, frames().world8_other, {0, 0, 480, 640}); }
BENCHMARK(BM_CopyBits8OtherTable)->Unit(benchmark::kMicrosecond);

void BM_CopyBits32To8(benchmark::State& state) { run(state, frames().world32, {0, 0, 480, 640}); }
BENCHMARK(BM_CopyBits32To8)->Unit(benchmark::kMicrosecond);

// The first direct-colour copy after the screen's table changed rebuilds the inverse table.
void BM_CopyBits32To8AfterTableChange(benchmark::State& state) {
  const Frames& f = frames();
  const QdRect full{0, 0, 480, 640};
  uint32_t table = f.screen.ctab;
  for (auto _ : state) {
    guest_write32(qd_deref(table), qd_fresh_seed());
    qd_copy_bits(f.world32, f.screen, full, full, kSrcCopy, full);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyBits32To8AfterTableChange)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace VH_BENCH_UNIT
