// The six colour-table procedures over a full table of 256 entries through the translated
// routines, against plain host code computing the same tables. BM_ColorProcedureRatio/k
// reports routine time / host time for procedure k (tint, randomize, negate, dodge, burn,
// soft tint), after checking that both give the same table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include "game/shell/fades.h"

namespace VH_BENCH_UNIT {

namespace {

constexpr uint32_t kArea = 0x05000000;  // in the application heap, clear of other benchmarks' data
// A table takes 2 + 256 * 6 = 1538 bytes, which fits in the 0x800 bytes between these addresses.
constexpr uint32_t kSource = kArea, kAnimated = kArea + 0x800, kColor = kArea + 0x1000;
// Out of 0x10000 this is 0.625; its high byte, 160, is the factor out of 256 in both tints.
constexpr int32_t kStrength = 0xA000;
constexpr uint16_t kSeed = 0x2B5D;

using Table = std::vector<std::array<uint16_t, 3>>;
const std::array<uint16_t, 3> kRgb{0xFFFF, 0x8000, 0x1234};

Table g_source;

void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  reserve_guest_memory();
  g_source.resize(256);
  uint32_t x = 12345;
  for (auto& e : g_source)
    for (uint16_t& c : e) {
      x = x * 1103515245u + 12345u;
      c = uint16_t(x >> 16);
    }
  guest_write16(kSource, 256);
  for (uint32_t i = 0; i < 256; ++i)
    for (uint32_t j = 0; j < 3; ++j) guest_write16(kSource + 2 + 6 * i + 2 * j, g_source[i][j]);
  for (uint32_t j = 0; j < 3; ++j) guest_write16(kColor + 2 * j, kRgb[j]);
}

using Proc = void (*)(GuestContext&);
// The position here is the procedure number: the names, the cases in run_host and the benchmark's
// range of 0 to 5 all depend on this order.
const Proc kProcs[] = {game::tint_color_table, game::randomize_color_table, game::negate_color_table,
                       game::dodge_color_table, game::burn_color_table,     game::soft_tint_color_table};
const char* const kNames[] = {"tint", "randomize", "negate", "dodge", "burn", "soft_tint"};

void run_routine(int k) {
  // The seed is reset before every call so that randomize repeats the table that the host code
  // computes from the same seed.
  guest_write16(game::fades_random_seed.address, kSeed);
  GuestContext ctx{};
  ctx.r[1] = kInitialStackPointer;
  ctx.r[2] = kGameTocValue;
  ctx.r[3] = kSource;
  // The result goes to a separate table, so the source stays intact and every timed call does the
  // same work.
  ctx.r[4] = kAnimated;
  ctx.r[5] = kColor;
  ctx.r[6] = uint32_t(kStrength);
  kProcs[k](ctx);
}

// Keeps the low 32 bits of a product formed in 64 bits, giving the wrapped result of a 32-bit
// multiplication without signed overflow.
int32_t wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// Plain host code: the same arithmetic on host arrays.
void run_host(int k, const Table& in, Table& out) {
  const int32_t t = kStrength;
  uint16_t seed = kSeed;
  out.resize(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    int32_t level = std::max({in[i][0], in[i][1], in[i][2]}) >> 8;
    for (size_t j = 0; j < 3; ++j) {
      int32_t c = in[i][j], m = kRgb[j], v = c;
      switch (k) {
        // With a factor of 160, a channel of 0 tinted towards 0x8000 becomes 20480.
        case 0: v = c + (wrap(int64_t(m - c) * int16_t(t >> 8)) >> 8); break;
        case 1:
          // The seed moves on once per channel, not once per entry. It shifts right and is mixed
          // with 0xB400 when a 1 drops out: 0x2B5D gives 0xA1AE.
          seed = (seed & 1) ? uint16_t((seed >> 1) ^ 0xB400) : uint16_t(seed >> 1);
          v = c + (seed & 0xFFFF);
          break;
        case 2: {
          int32_t r = 0x10000 - t, x = (c ^ m) & 0xFFFF;
          // Dark channels can only rise and bright ones only fall. For c = 0 and m = 0xFFFF, x is
          // 65535 and r is 24576, which gives 40959.
          v = c <= 0x8000 ? std::max(x - r, c) : std::min(x + r, c);
          break;
        }
        case 3: v = std::min(0xFFFF - (wrap(int64_t(c) * (m ^ 0xFFFF)) >> 16) - t, c); break;
        // The wrap shows in bright channels: 0xFFFF times 0xFFFF becomes -131071, which shifts to
        // -2, so the channel ends at 24574.
        case 4: v = std::min((wrap(int64_t(c) * m) >> 16) + (0x10000 - t), c); break;
        // The tint is first scaled by the entry's brightest channel, so dark entries are drawn to
        // a dark shade of it.
        case 5: v = c + (wrap(int64_t((m * level >> 8) - c) * uint16_t(t >> 8)) >> 8); break;
      }
      // Only the low 16 bits are kept, so a randomized sum above 0xFFFF wraps round.
      out[i][j] = uint16_t(v);
    }
  }
}

bool same(const Table& host) {
  for (uint32_t i = 0; i < 256; ++i)
    for (uint32_t j = 0; j < 3; ++j)
      if (guest_read16(kAnimated + 2 + 6 * i + 2 * j) != host[i][j]) return false;
  return true;
}

void BM_ColorProcedureRatio(benchmark::State& state) {
  setup();
  int k = int(state.range(0));
  state.SetLabel(kNames[k]);
  Table host;
  run_routine(k);
  run_host(k, g_source, host);
  if (!same(host)) {
    state.SkipWithError("the routine and the host code differ");
    return;
  }
  using clock = std::chrono::steady_clock;
  double routine = 0, plain = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    run_routine(k);
    auto t1 = clock::now();
    run_host(k, g_source, host);
    benchmark::DoNotOptimize(host.data());
    auto t2 = clock::now();
    routine += std::chrono::duration<double>(t1 - t0).count();
    plain += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["routine_over_host"] = routine / plain;
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_ColorProcedureRatio)->DenseRange(0, 5)->Iterations(2000);

}  // namespace

}  // namespace VH_BENCH_UNIT
