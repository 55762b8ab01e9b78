// Cost of presenting one 640 by 480 frame: the 8-bit to 32-bit conversion through the
// colour table alone, and the whole present with SDL's software renderer.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "presentation/display.h"
#include "presentation/display_convert.h"
#include "runtime/config.h"
#include "runtime/guest_memory.h"
#include "runtime/services.h"
#include "toolbox/quickdraw.h"

namespace VH_BENCH_UNIT {

namespace {

// Times two depths of the same work on one test screen: the pixel conversion by itself, and a full
// present through SDL. Both fill the guest screen first, once per process, with bytes that step by
// 7 along a row and shift by one more on each row, wrapping at 256. The display is brought up only
// for the second.
void setup_screen() {
  static bool done = false;
  if (done) return;
  done = true;
  reserve_guest_memory();
  qd_init_screen();
  uint32_t base = qd_screen_base();
  for (uint32_t i = 0; i < 640 * 480; ++i) guest_write8(base + i, uint8_t(i * 7 + i / 640));
}

void BM_ConvertScreen8(benchmark::State& state) {
  setup_screen();
  std::vector<uint32_t> frame(640 * 480);
  for (auto _ : state) {
    // The screen's description and palette are fetched inside the loop, so their cost is part of
    // the result.
    ScreenInfo info = qd_screen_info();
    convert_screen(info, qd_get_screen_palette(), {}, {}, frame.data(), 640, 0);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 640 * 480);
}
BENCHMARK(BM_ConvertScreen8)->Unit(benchmark::kMicrosecond);

void BM_PresentFrameSoftware(benchmark::State& state) {
  setup_screen();
  static bool up = false;
  if (!up) {
    up = true;
    // All of these settings must come before init_display. A last argument of 0 keeps a driver
    // already chosen in the environment, while 1 overrides whatever is there.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("VH_VSYNC", "0", 1);
    setenv("VH_WIDESCREEN", "0", 1);
    config_use_path("/nonexistent/vexhold-bench.ini");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    init_display();
  }
  for (auto _ : state) present_frame(true);
  state.SetItemsProcessed(int64_t(state.iterations()) * 640 * 480);
}
BENCHMARK(BM_PresentFrameSoftware)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace VH_BENCH_UNIT
