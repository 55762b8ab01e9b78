// What the low-resolution screen costs a frame: copy_frame_doubled at 8, 16 and 32 bits per
// pixel, doubling a 320 x 240 world into a 640 x 480 screen, called as game code calls it,
// against a plain host loop doing the same doubling on host arrays and against memcpy of
// the same output bytes, timed side by side in the same run. Counters: Mpix_per_s (screen
// pixels written by the game routine), over_host (game time / host loop time), over_memcpy
// (game time / memcpy time). Before timing, the game routine's screen is compared byte for
// byte with the host loop's; a difference is an error.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "game/render/frame.h"
#include "runtime/memory_manager.h"

namespace VH_BENCH_UNIT {

namespace {

constexpr uint32_t kWidth = 320, kHeight = 240;

uint32_t alloc(uint32_t size) {
  uint32_t block = heap_alloc(size, true);
  if (block == 0) std::abort();
  return block;
}

struct Copy {
  uint32_t bytes = 1;
  uint16_t mode = 0;
  uint32_t source = 0, screen = 0, parameters = 0;
  std::vector<uint8_t> host_source, host_screen;
  GuestContext ctx{};

  void build(int depth) {
    bytes = uint32_t(depth / 8);
    mode = depth == 8 ? game::kCopyFrame8 : depth == 16 ? game::kCopyFrame16 : game::kCopyFrame32;
    reserve_guest_memory();
    mm_seed_free_ranges();
    ctx = GuestContext{};
    ctx.r[1] = kInitialStackPointer;
    ctx.r[2] = kGameTocValue;
    const uint32_t source_row = kWidth * bytes, screen_row = 2 * kWidth * bytes;
    source = alloc(source_row * kHeight);
    screen = alloc(screen_row * 2 * kHeight);
    parameters = alloc(20);
    host_source.resize(source_row * kHeight);
    host_screen.assign(screen_row * 2 * kHeight, 0);
    uint32_t s = 12345;
    for (uint8_t& b : host_source) {
      s = s * 1103515245u + 12345u;
      b = uint8_t(s >> 16);
    }
    std::memcpy(guest_ptr(source), host_source.data(), host_source.size());
    using P = game::copy_frame_parameters;
    game::Ref<P> p{parameters};
    p.set(P::source, source);
    p.set(P::destination, screen);
    p.set(P::count, uint16_t(source_row / 4));
    p.set(P::rows, uint16_t(kHeight));
    p.set(P::second_row_offset, uint16_t(screen_row));
    p.set(P::source_advance, 0);
    p.set(P::destination_advance, uint16_t(screen_row));
    p.set(P::mode, mode);
  }
  void run_game() {
    ctx.r[3] = parameters;
    game::copy_frame_doubled(ctx);
  }
  // Every pixel twice across, every row twice down, one pixel at a time.
  template <uint32_t B>
  void host_loop() {
    const uint32_t screen_row = 2 * kWidth * B;
    for (uint32_t y = 0; y < kHeight; ++y) {
      const uint8_t* in = &host_source[y * kWidth * B];
      uint8_t* a = &host_screen[2 * y * screen_row];
      uint8_t* b = a + screen_row;
      for (uint32_t x = 0; x < kWidth; ++x) {
        std::memcpy(a + 2 * x * B, in + x * B, B);
        std::memcpy(a + (2 * x + 1) * B, in + x * B, B);
        std::memcpy(b + 2 * x * B, in + x * B, B);
        std::memcpy(b + (2 * x + 1) * B, in + x * B, B);
      }
    }
  }
  void run_host() {
    if (bytes == 1) host_loop<1>();
    else if (bytes == 2) host_loop<2>();
    else host_loop<4>();
  }
  void run_memcpy() { std::memcpy(guest_ptr(screen), host_screen.data(), host_screen.size()); }
};

void BM_CopyFrameDoubled(benchmark::State& state) {
  static Copy c;
  c.build(int(state.range(0)));
  c.run_game();
  c.run_host();
  if (std::memcmp(guest_ptr(c.screen), c.host_screen.data(), c.host_screen.size()) != 0) {
    state.SkipWithError("the game routine and the host loop wrote different screens");
    return;
  }
  using clock = std::chrono::steady_clock;
  auto time = [](auto&& fn) {
    auto t0 = clock::now();
    fn();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(clock::now() - t0).count();
  };
  double game_time = 0, host_time = 0, copy_time = 0;
  for (auto _ : state) {
    game_time += time([&] { c.run_game(); });
    host_time += time([&] { c.run_host(); });
    copy_time += time([&] { c.run_memcpy(); });
  }
  double pixels = 4.0 * kWidth * kHeight * double(state.iterations());
  state.counters["Mpix_per_s"] = pixels / game_time / 1e6;
  state.counters["over_host"] = game_time / host_time;
  state.counters["over_memcpy"] = game_time / copy_time;
}
BENCHMARK(BM_CopyFrameDoubled)->ArgName("bits")->Arg(8)->Arg(16)->Arg(32)->UseRealTime();

}  // namespace

}  // namespace VH_BENCH_UNIT
