// What the tall view's capture costs a frame: hires_capture of a world 1,080, 1,440 and
// 2,160 lines tall (with margins of 180, so 2,250, 3,000 and 4,096 wide, 4,095 at 32 bits) at 8 and 32 bits,
// against memcpy of the same world bytes, timed side by side in the same run. Counters:
// MB_per_s (world bytes captured), over_memcpy (capture time / memcpy time). Before timing,
// the captured buffer is compared with the world; a difference is an error.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "enhancements/hires.h"
#include "enhancements/port_options.h"
#include "presentation/display.h"
#include "runtime/config.h"
#include "runtime/memory_manager.h"
#include "toolbox/copybits.h"
#include "toolbox/quickdraw.h"
#include "timed.h"

namespace VH_BENCH_UNIT {

namespace {

constexpr uint32_t kWorldVariable = 0x01145914;

struct Capture {
  int32_t width = 0, height = 0, depth = 8;
  uint32_t pixels = 0;
  size_t bytes = 0, line = 0, stride = 0;
  std::vector<uint8_t> copy;

  bool build(int32_t lines, int32_t bits) {
    reserve_guest_memory();
    mm_seed_free_ranges();
    qd_reset_for_tests();
    qd_init_screen();
    config_use_path((std::filesystem::temp_directory_path() / "vexhold_hires_bench.ini").string());
    setenv("VH_WIDESCREEN", "1000:480", 1);
    widescreen_setup();
    hires_set_lines(lines);
    depth = bits;
    height = lines;
    width = hires_frame_width(bits);
    line = size_t(width * depth / 8);
    stride = (size_t(width) * size_t(depth) + 31) / 32 * 4;  // QuickDraw's rows
    bytes = line * size_t(height);
    pixels = heap_alloc(uint32_t(stride * size_t(height)), false);
    uint32_t port = heap_alloc(108, true);
    if (pixels == 0 || port == 0) return false;
    uint32_t s = 12345;
    uint8_t* p = guest_ptr(pixels);
    for (size_t i = 0; i < stride * size_t(height); ++i) {
      s = s * 1103515245u + 12345u;
      p[i] = uint8_t(s >> 16);
    }
    qd_open_port(port, qd_new_pixmap(pixels, depth, QdRect{0, 0, int16_t(height), int16_t(width)}, 0));
    guest_write32(kWorldVariable, port);
    guest_write16(kScreenModeAddress, 0);
    guest_write16(kScreenModeAddress + 2, 0);
    guest_write8(kScreenModeAddress + 4, 1);
    copy.assign(bytes, 0);
    return true;
  }
};

void BM_HiresCapture(benchmark::State& state) {
  static Capture c;
  if (!c.build(int32_t(state.range(0)), int32_t(state.range(1)))) {
    state.SkipWithError("no room for the world");
    return;
  }
  hires_capture();
  bool same = enh_tall_frame_fresh();
  const uint8_t* buffer = hires_resize_buffer(c.width, c.height, c.depth);
  for (int32_t row = 0; same && row < c.height; ++row)
    same = std::memcmp(buffer + c.line * size_t(row), guest_ptr(c.pixels) + c.stride * size_t(row), c.line) == 0;
  if (!same) {
    state.SkipWithError("the captured buffer differs from the world");
    return;
  }
  double capture_time = 0, copy_time = 0;
  for (auto _ : state) {
    capture_time += timed_seconds([] { hires_capture(); });
    copy_time += timed_seconds([&] {
      for (int32_t row = 0; row < c.height; ++row)
        std::memcpy(c.copy.data() + c.line * size_t(row), guest_ptr(c.pixels) + c.stride * size_t(row), c.line);
    });
  }
  state.counters["MB_per_s"] = double(c.bytes) * double(state.iterations()) / capture_time / 1e6;
  state.counters["over_memcpy"] = capture_time / copy_time;
}
BENCHMARK(BM_HiresCapture)
    ->ArgNames({"lines", "bits"})
    ->ArgsProduct({{1080, 1440, 2160}, {8, 32}})
    ->UseRealTime();

}  // namespace

}  // namespace VH_BENCH_UNIT
