// What the kit costs a translated routine: world-mathematics routines written with the
// kit (entry record, loop polls, guest-memory accessors, frames, routine calls) against the
// same arithmetic as plain host code. BM_KitOverheadRatio reports kit time / host time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "game/world/mathematics.h"

namespace VH_BENCH_UNIT {

namespace {

// Guest address of the table copy that setup writes for the translated arctangent. The host form
// reads g_tangent, which holds the same values.
constexpr uint32_t kTangentTable = 0x02000000;  // in the application heap
constexpr int kInputs = 4096;

// Tangents scaled by 1024, indexed by angle with 512 steps to the full circle, so 128 is a quarter
// turn. Entries 128 and 384, where the cosine is zero, hold INT32_MIN.
int32_t g_tangent[512];
std::vector<uint32_t> g_roots;
std::vector<int16_t> g_xs, g_ys;

// Each benchmark calls this first. The done flag matters because the input vectors are appended
// to: a second pass would make g_roots longer than the kInputs items the benchmarks report. Guest
// memory has to be reserved before the table is stored into it.
void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  reserve_guest_memory();
  for (int i = 0; i < 512; ++i) {
    int32_t s = int32_t(1024.0 * std::sin(i * M_PI / 256) + 0.5);
    int32_t c = int32_t(1024.0 * std::cos(i * M_PI / 256) + 0.5);
    // Adding 0.5 and truncating toward zero rounds negative values the wrong way: -1024 becomes
    // -1023.5 and then -1023. The four axis angles are therefore set exactly. The comma puts both
    // assignments under the if.
    if (i % 128 == 0) s = i == 128 ? 1024 : i == 384 ? -1024 : 0, c = i == 0 ? 1024 : i == 256 ? -1024 : 0;
    // At index 64 both s and c are 724, so the entry is (724 << 10) / 724 = 1024, a tangent of
    // one.
    g_tangent[i] = c != 0 ? game::divw(s << 10, c) : INT32_MIN;
    game::store<int32_t>(kTangentTable + 4 * i, g_tangent[i]);
  }
  // Publishes the table's guest address in the word 28924 bytes below the TOC value, the same
  // value make_context puts in r2.
  guest_write32(kGameTocValue - 28924, kTangentTable);
  uint32_t seed = 12345;
  for (int i = 0; i < kInputs; ++i) {
    // A fixed seed gives the same inputs in every run. The x values span all of int16_t, while the
    // shift by 20 leaves 12 bits, so the y values lie between 0 and 4095.
    seed = seed * 1103515245u + 12345u;
    g_roots.push_back(seed);
    g_xs.push_back(int16_t(seed >> 8));
    g_ys.push_back(int16_t(seed >> 20));
  }
}

// --- plain host code -------------------------------------------------------------------

uint32_t host_isqrt(uint32_t n) {
  // Finds the root one binary digit per round, from the highest down, while n shrinks to the
  // remainder.
  uint32_t root = 0, bit = 0x40000000;
  for (int round = 0; round < 16; ++round) {
    if (root + bit <= n) {
      n -= root + bit;
      root += 2 * bit;
    }
    bit >>= 2;
    root >>= 1;
  }
  // Rounds to the nearest integer instead of down. For n = 3 the loop ends with root 1 and
  // remainder 2, so the result is 2; for n = 2 the remainder is 1 and the result stays 1.
  return n > root ? root + 1 : root;
}

// Returns an angle from 0 to 511 by walking one quadrant of the tangent table until the slope d is
// passed. x == 0 is answered first because it cannot be a divisor, and the origin gives 128.
int32_t host_arctangent(int32_t x, int32_t y) {
  if (x == 0) return y < 0 ? 384 : 128;
  int32_t d = game::divw(y * 1024, x);
  if (d == 0) return x < 0 ? 256 : 0;
  // The signs of d and y pick the quadrant, and the walk starts one past its first index so that
  // prev can use the entry before it. In the quadrants starting at 128 and 384 that entry is
  // INT32_MIN, and the wrapping subtraction turns a negative d into a large positive prev.
  int32_t angle = d > 0 ? (y > 0 ? 1 : 257) : (y > 0 ? 129 : 385);
  int32_t prev = game::wrap_sub(d, g_tangent[angle - 1]);
  for (int step = 0; step < 127; ++step) {
    int32_t g = game::wrap_sub(d, g_tangent[angle]);
    // A sign change means d lies between two neighbouring entries, and the nearer one wins, the
    // higher index on a tie. For x = y = 1000, d is 1024; entry 63 is 998 and entry 64 is 1024, so
    // prev is 26, g is 0 and the angle is 64.
    if ((prev <= 0 && g >= 0) || (prev >= 0 && g <= 0))
      return game::wrap_abs(prev) >= game::wrap_abs(g) ? angle : angle - 1;
    prev = g;
    ++angle;
  }
  // Reached when d is beyond the quadrant's last entry, leaving angle at the start of the next
  // quadrant. After the fourth that is 512, which is the same direction as 0.
  return angle == 512 ? 0 : angle;
}

uint32_t host_distance2d(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  int32_t dx = x1 - x2, dy = y1 - y2;
  // The squares and their sum wrap at 32 bits, since differences of int16_t values can reach
  // 65535. The root is then capped at 32767, so a distance of 40000 comes back as 32767.
  uint32_t r = host_isqrt(uint32_t(game::wrap_add(game::wrap_mul(dx, dx), game::wrap_mul(dy, dy))));
  return r > 32767 ? 32767 : r;
}

// --- the same through the kit, called as game code calls it ----------------------------

GuestContext make_context() {
  GuestContext ctx{};
  ctx.r[1] = kInitialStackPointer;
  ctx.r[2] = kGameTocValue;
  return ctx;
}

// r3 carries both the argument and the result, so it is loaded again for each call. The sum keeps
// the results in use and is what BM_KitOverheadRatio compares.
uint32_t kit_isqrt_all(GuestContext& ctx) {
  uint32_t sum = 0;
  for (uint32_t n : g_roots) {
    ctx.r[3] = n;
    game::isqrt(ctx);
    sum += ctx.r[3];
  }
  return sum;
}
uint32_t host_isqrt_all() {
  uint32_t sum = 0;
  for (uint32_t n : g_roots) sum += host_isqrt(n);
  return sum;
}
uint32_t kit_arctangent_all(GuestContext& ctx) {
  uint32_t sum = 0;
  for (int i = 0; i < kInputs; ++i) {
    // Widening through int32_t sign-extends the coordinate, so -1 fills the register as
    // 0xFFFFFFFF.
    ctx.r[3] = uint32_t(int32_t(g_xs[i]));
    ctx.r[4] = uint32_t(int32_t(g_ys[i]));
    game::arctangent(ctx);
    sum += ctx.r[3];
  }
  return sum;
}
uint32_t host_arctangent_all() {
  uint32_t sum = 0;
  for (int i = 0; i < kInputs; ++i) sum += uint32_t(host_arctangent(g_xs[i], g_ys[i]));
  return sum;
}
// A caller as game code writes one: the two points are locals of its frame, whose
// addresses go to distance2d (a frame, accessors, two routine calls, three entries).
constexpr uint32_t kFramedEntry = 0x01060600;
void framed_distance(GuestContext& ctx) {
  game::Routine self(ctx, kFramedEntry);
  game::Frame<8> frame(self);
  // Two points of four bytes each fill the frame's eight bytes, x at offset 0 and y at offset 2.
  // The coordinates are stored before the call because r3 is reused for its result.
  uint32_t a = frame.local(0), b = frame.local(4);
  game::store<int16_t>(a, int16_t(ctx.r[3]));
  game::store<int16_t>(a + 2, int16_t(ctx.r[4]));
  game::store<int16_t>(b, int16_t(ctx.r[5]));
  game::store<int16_t>(b + 2, int16_t(ctx.r[6]));
  ctx.r[3] = self.call(game::distance2d, a, b);
}
uint32_t kit_distance_all(GuestContext& ctx) {
  uint32_t sum = 0;
  // Each point is paired with the next one, which gives kInputs - 1 distances, the count the
  // distance benchmarks report as items.
  for (int i = 0; i + 1 < kInputs; ++i) {
    ctx.r[3] = uint32_t(int32_t(g_xs[i]));
    ctx.r[4] = uint32_t(int32_t(g_ys[i]));
    ctx.r[5] = uint32_t(int32_t(g_xs[i + 1]));
    ctx.r[6] = uint32_t(int32_t(g_ys[i + 1]));
    framed_distance(ctx);
    sum += ctx.r[3];
  }
  return sum;
}
uint32_t host_distance_all() {
  uint32_t sum = 0;
  for (int i = 0; i + 1 < kInputs; ++i) sum += host_distance2d(g_xs[i], g_ys[i], g_xs[i + 1], g_ys[i + 1]);
  return sum;
}

void BM_IsqrtKit(benchmark::State& state) {
  setup();
  GuestContext ctx = make_context();
  for (auto _ : state) benchmark::DoNotOptimize(kit_isqrt_all(ctx));
  state.SetItemsProcessed(state.iterations() * kInputs);
}
BENCHMARK(BM_IsqrtKit);

void BM_IsqrtHost(benchmark::State& state) {
  setup();
  for (auto _ : state) benchmark::DoNotOptimize(host_isqrt_all());
  state.SetItemsProcessed(state.iterations() * kInputs);
}
BENCHMARK(BM_IsqrtHost);

void BM_ArctangentKit(benchmark::State& state) {
  setup();
  GuestContext ctx = make_context();
  for (auto _ : state) benchmark::DoNotOptimize(kit_arctangent_all(ctx));
  state.SetItemsProcessed(state.iterations() * kInputs);
}
BENCHMARK(BM_ArctangentKit);

void BM_ArctangentHost(benchmark::State& state) {
  setup();
  for (auto _ : state) benchmark::DoNotOptimize(host_arctangent_all());
  state.SetItemsProcessed(state.iterations() * kInputs);
}
BENCHMARK(BM_ArctangentHost);

void BM_FramedDistance2dKit(benchmark::State& state) {
  setup();
  GuestContext ctx = make_context();
  for (auto _ : state) benchmark::DoNotOptimize(kit_distance_all(ctx));
  state.SetItemsProcessed(state.iterations() * (kInputs - 1));
}
BENCHMARK(BM_FramedDistance2dKit);

void BM_Distance2dHost(benchmark::State& state) {
  setup();
  for (auto _ : state) benchmark::DoNotOptimize(host_distance_all());
  state.SetItemsProcessed(state.iterations() * (kInputs - 1));
}
BENCHMARK(BM_Distance2dHost);

// Kit time over host time for the three routines, measured side by side; the results of
// both forms are compared, so a ratio is only reported for equal answers.
void BM_KitOverheadRatio(benchmark::State& state) {
  setup();
  GuestContext ctx = make_context();
  using clock = std::chrono::steady_clock;
  double kit[3] = {}, host[3] = {};
  // Runs before the timed loop, so the check adds nothing to the measured times.
  bool equal = kit_isqrt_all(ctx) == host_isqrt_all() && kit_arctangent_all(ctx) == host_arctangent_all() &&
               kit_distance_all(ctx) == host_distance_all();
  if (!equal) {
    state.SkipWithError("kit and host results differ");
    return;
  }
  // Times a whole batch at once, so two clock reads are spread over thousands of calls.
  // DoNotOptimize keeps the compiler from dropping a batch whose sum is otherwise unused.
  auto time = [](auto&& f) {
    auto t0 = clock::now();
    benchmark::DoNotOptimize(f());
    return std::chrono::duration<double>(clock::now() - t0).count();
  };
  // The two forms alternate within each iteration, so a change in machine speed during the run
  // affects both sides of a ratio.
  for (auto _ : state) {
    kit[0] += time([&] { return kit_isqrt_all(ctx); });
    host[0] += time([] { return host_isqrt_all(); });
    kit[1] += time([&] { return kit_arctangent_all(ctx); });
    host[1] += time([] { return host_arctangent_all(); });
    kit[2] += time([&] { return kit_distance_all(ctx); });
    host[2] += time([] { return host_distance_all(); });
  }
  state.counters["isqrt_kit_over_host"] = kit[0] / host[0];
  state.counters["arctangent_kit_over_host"] = kit[1] / host[1];
  state.counters["framed_distance2d_kit_over_host"] = kit[2] / host[2];
}
BENCHMARK(BM_KitOverheadRatio)->Iterations(200);

// A direct call as every routine's entry makes it today (testing the stand-in flag first)
// against the same entry without that test. The callee is small, so the call itself is
// what is timed.
constexpr uint32_t kCalleeEntry = 0x01000100;
// Both callees use the same entry address and the same body, so they differ only in the stood_in
// test. noinline keeps a real call in place for each.
__attribute__((noinline)) void callee_with_stand_in_test(GuestContext& ctx) {
  game::Routine self(ctx, kCalleeEntry);
  if (game::stood_in(kCalleeEntry, ctx)) return;
  ctx.r[3] = uint32_t(game::wrap_add(int32_t(ctx.r[3]), 3));
}
__attribute__((noinline)) void callee_without_stand_in_test(GuestContext& ctx) {
  game::Routine self(ctx, kCalleeEntry);
  ctx.r[3] = uint32_t(game::wrap_add(int32_t(ctx.r[3]), 3));
}
// The callee is a template argument, so each variant gets its own copy of the loop with the target
// fixed at compile time.
template <HostRoutine Callee>
uint32_t call_many(GuestContext& ctx) {
  game::Routine self(ctx, 0x01000200);
  uint32_t sum = 0;
  for (int i = 0; i < kInputs; ++i) {
    sum += self.call(Callee, uint32_t(i));
    self.poll();
  }
  return sum;
}

void BM_DirectCallStandInRatio(benchmark::State& state) {
  setup();
  GuestContext ctx = make_context();
  using clock = std::chrono::steady_clock;
  double with = 0, without = 0;
  auto time = [](auto&& f) {
    auto t0 = clock::now();
    benchmark::DoNotOptimize(f());
    return std::chrono::duration<double>(clock::now() - t0).count();
  };
  for (auto _ : state) {
    with += time([&] { return call_many<callee_with_stand_in_test>(ctx); });
    without += time([&] { return call_many<callee_without_stand_in_test>(ctx); });
  }
  state.counters["direct_call_with_over_without_stand_in_test"] = with / without;
  // Seconds per iteration divided by the calls in a batch, in nanoseconds: 0.016384 s over 2000
  // iterations of 4096 calls is 2 ns. The loop and its poll are included.
  state.counters["ns_per_call_with"] = with / state.iterations() / kInputs * 1e9;
}
BENCHMARK(BM_DirectCallStandInRatio)->Iterations(2000);

}  // namespace

}  // namespace VH_BENCH_UNIT
