// Row tables and remapping of every bitmap of a 200-bitmap collection (64 x 64 columns,
// rows with padding, and column runs) through the translated routines, against a plain
// host loop doing the same work on a host copy of the same bytes. BM_BitmapRemapRatio
// reports routine time / host time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "game/render/shapes.h"
#include "support/shapes_file_writer.h"

namespace VH_BENCH_UNIT {

namespace {

namespace sw = shapes_writer;
constexpr uint32_t kBlock = 0x04000000;  // in the application heap, clear of other benchmarks' data
// The 256 map bytes end at 0x04000000, exactly where the collection block begins, so neither may
// grow without moving the other.
constexpr uint32_t kMap = 0x03FFFF00;

// Keeps the collection as built, since no pass writes to it: the ratio run restores guest memory
// from it, and both passes take their bitmap offsets from it.
sw::Block g_block;
uint8_t g_map[256];

// The signed result matters for the stride, where the bytes FF FF must read as -1, the mark of a
// bitmap stored in runs.
int16_t be16(const std::vector<uint8_t>& b, uint32_t at) { return int16_t(uint16_t(b[at] << 8 | b[at + 1])); }

void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  reserve_guest_memory();
  std::vector<sw::Bitmap> bitmaps;
  for (int i = 0; i < 200; ++i) {
    if (i % 3 == 0) {
      bitmaps.push_back(sw::plain_bitmap(64, 64, true, 64, uint8_t(i)));
    } else if (i % 3 == 1) {
      bitmaps.push_back(sw::plain_bitmap(48, 64, false, 56, uint8_t(i)));
    } else {
      std::vector<std::pair<int16_t, int16_t>> spans;
      // The first row is at most 8 and the last at least 52, so no run is empty: column 25 spans 7
      // to 52, which is 45 pixels.
      for (int x = 0; x < 64; ++x) spans.push_back({int16_t(x % 9), int16_t(64 - x % 13)});
      bitmaps.push_back(sw::run_bitmap(64, 64, true, spans, uint8_t(i)));
    }
  }
  g_block = sw::collection_block(sw::simple_collection(32, 1, std::move(bitmaps)));
  // Because 7 is odd no two values collide modulo 256 (36 gives 255, 37 gives 6), so passes
  // repeated over the same pixels never merge their values.
  for (int v = 0; v < 256; ++v) g_map[v] = uint8_t(v * 7 + 3);  // a permutation
  std::memcpy(guest_base + kMap, g_map, 256);
  std::memcpy(guest_base + kBlock, g_block.bytes.data(), g_block.bytes.size());
  if (!game::collection_block_is_sound(kBlock, uint32_t(g_block.bytes.size()))) std::abort();
}

GuestContext make_context() {
  GuestContext ctx{};
  ctx.r[1] = kInitialStackPointer;
  ctx.r[2] = kGameTocValue;
  return ctx;
}

void routine_pass(GuestContext& ctx) {
  for (uint32_t offset : g_block.bitmap_offsets) {
    const uint32_t bitmap = kBlock + offset;
    ctx.r[3] = bitmap;
    game::calculate_bitmap_origin(ctx);
    guest_write32(bitmap + 26, ctx.r[3]);
    // r3 carries the result of the previous call as well as the first argument, so it is loaded
    // again before the next one.
    ctx.r[3] = bitmap;
    game::precalculate_bitmap_row_addresses(ctx);
    ctx.r[3] = bitmap;
    ctx.r[4] = kMap;
    game::remap_bitmap(ctx);
  }
}

// The same work on host bytes: the address table as offsets, then every pixel mapped.
void host_pass(std::vector<uint8_t>& b) {
  for (uint32_t at : g_block.bitmap_offsets) {
    int32_t width = be16(b, at), height = be16(b, at + 2), stride = be16(b, at + 4);
    bool columns = (uint16_t(be16(b, at + 6)) & 0x8000) != 0;
    int32_t n = columns ? width : height, m = columns ? height : width;
    // The pixels follow 30 bytes and one 4-byte entry per line; with 64 columns they start 286
    // bytes into the bitmap.
    uint32_t origin = at + 30 + 4 * uint32_t(n);
    uint32_t entry = origin;
    for (int32_t k = 0; k < n; ++k) {
      // The entry holds the guest address, not a host offset, and goes out high byte first, so
      // that the two blocks can be compared byte for byte.
      uint32_t value = kBlock + entry;
      b[at + 26 + 4 * k] = uint8_t(value >> 24);
      b[at + 27 + 4 * k] = uint8_t(value >> 16);
      b[at + 28 + 4 * k] = uint8_t(value >> 8);
      b[at + 29 + 4 * k] = uint8_t(value);
      int32_t count = m;
      uint32_t pixels = entry;
      // A line in runs starts with its first and last positions, and the pixels come after these 4
      // bytes. A span of 7 to 52 has 45 pixels and moves entry on by 49.
      if (stride == -1) {
        count = be16(b, entry + 2) - be16(b, entry);
        pixels = entry + 4;
        entry += 4 + uint32_t(count);
      } else {
        entry += uint32_t(stride);
      }
      // Only the pixels are mapped, so the padding between count and the stride keeps its bytes.
      for (int32_t i = 0; i < count; ++i) b[pixels + i] = g_map[b[pixels + i]];
    }
  }
}

void BM_BitmapRemapRoutine(benchmark::State& state) {
  setup();
  GuestContext ctx = make_context();
  for (auto _ : state) routine_pass(ctx);
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_BitmapRemapRoutine);

void BM_BitmapRemapHost(benchmark::State& state) {
  setup();
  std::vector<uint8_t> bytes = g_block.bytes;
  for (auto _ : state) {
    host_pass(bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_BitmapRemapHost);

// Both passes must leave the same bytes before a ratio is given.
void BM_BitmapRemapRatio(benchmark::State& state) {
  setup();
  GuestContext ctx = make_context();
  // The routine benchmark may already have remapped the guest block, so it is put back to match
  // the fresh host copy before the two are compared.
  std::memcpy(guest_base + kBlock, g_block.bytes.data(), g_block.bytes.size());
  std::vector<uint8_t> host = g_block.bytes;
  routine_pass(ctx);
  host_pass(host);
  if (std::memcmp(guest_base + kBlock, host.data(), host.size()) != 0) {
    state.SkipWithError("the routines and the host loop differ");
    return;
  }
  using clock = std::chrono::steady_clock;
  double routine = 0, plain = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    routine_pass(ctx);
    auto t1 = clock::now();
    host_pass(host);
    benchmark::DoNotOptimize(host.data());
    auto t2 = clock::now();
    routine += std::chrono::duration<double>(t1 - t0).count();
    plain += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["routine_over_host"] = routine / plain;
}
BENCHMARK(BM_BitmapRemapRatio)->Iterations(50);

}  // namespace

}  // namespace VH_BENCH_UNIT
