// The overhead map is drawn anew every frame while it is open: one frame of the map of a
// 300-polygon level (20 x 15 squares, every floor seen and textured, walls all round) into
// a 640 x 480 32-bit port at scales 1 and 4, through the translated routines and the
// Toolbox. BM_OverheadMapRatio reports the frame's time over that of one full-window
// CopyBits into the same port, measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "game_runtime.h"
#include "game/render/frame.h"
#include "game/stand_ins.h"
#include "game/world/map.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "support/map_builder.h"
#include "toolbox/copybits.h"
#include "toolbox/gworld.h"
#include "toolbox/quickdraw.h"
#include "translation/program.h"

namespace VH_BENCH_UNIT {

namespace {

// Lays out a level in the guest heap, publishes each array through the game's TOC words and then
// times the map routine against a plain copy. The setup runs once and leaves its results in shared
// globals: the register context, the two ports, the request record and the flag array. Each timed
// pass refills the request, clears the flags, calls the routine and then copies the source port
// over the one just drawn. Nothing may be drawn until the setup has returned true.
constexpr int kColumns = 20, kRows = 15;
constexpr int16_t kSquare = 512;
constexpr int kWidth = 640, kHeight = 480;

GuestContext g_ctx{};
uint32_t g_port = 0, g_source = 0, g_request = 0, g_flags = 0;

// Makes two steps of indirection: the TOC word holds the address of a four-byte variable, and the
// variable holds the value. Arrays that the game reaches straight from the TOC must not go through
// here.
uint32_t slot_variable(uint32_t below, uint32_t value) {
  uint32_t v = heap_alloc(4, true);
  guest_write32(v, value);
  guest_write32(kGameTocValue - below, v);
  return v;
}
uint32_t copy_in(const std::vector<uint8_t>& bytes) {
  uint32_t at = heap_alloc(uint32_t(bytes.size()) + 16, true);
  std::memcpy(guest_ptr(at), bytes.data(), bytes.size());
  return at;
}
void put16(uint32_t at, int16_t v) { guest_write16(at, uint16_t(v)); }

bool setup() {
  // A failed setup is remembered too: ok stays false, so the second scale is also skipped instead
  // of building the level again.
  static bool done = false, ok = false;
  if (done) return ok;
  done = true;
  start_game_runtime();
  g_ctx.r[1] = kInitialStackPointer;
  g_ctx.r[2] = kGameTocValue;

  std::vector<map_builder::PolygonDef> defs;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      int16_t x = int16_t(c * kSquare), y = int16_t(r * kSquare);
      // Corners run top left, top right, bottom right, bottom left. Neighbouring squares repeat
      // the same corner coordinates: square 0 ends at x = 512, where square 1 begins. The largest
      // x is 20 * 512 = 10240, well inside int16_t.
      defs.push_back({{{x, y}, {int16_t(x + kSquare), y}, {int16_t(x + kSquare), int16_t(y + kSquare)}, {x, int16_t(y + kSquare)}}});
    }
  map_builder::Map map = map_builder::build(defs);
  slot_variable(31132, copy_in(map.poly));
  slot_variable(31148, copy_in(map.sids));
  slot_variable(30968, copy_in(map.epnt));
  slot_variable(31144, copy_in(map.lins));
  uint32_t world = heap_alloc(604, true);
  slot_variable(31136, world);
  put16(world + 32, int16_t(map.endpoints.size()));
  put16(world + 34, int16_t(map.lines.size()));
  put16(world + 36, int16_t(map.sides.size()));
  put16(world + 38, int16_t(map.polygons.size()));
  for (size_t p = 0; p < map.polygons.size(); ++p)  // every floor textured with one shape
    guest_write32(game::get_polygon(int32_t(p)).address + 40, 0x00001405);
  g_flags = heap_alloc(2 * 8192, true);
  slot_variable(30768, g_flags);
  uint32_t bits = heap_alloc(64, false);
  // 64 bytes of ones make 512 set bits, more than the level's 300 polygons.
  std::memset(guest_ptr(bits), 0xFF, 64);
  slot_variable(30976, bits);
  slot_variable(31044, heap_alloc(384 * 50, true));
  slot_variable(30996, heap_alloc(220 * 64, true));
  uint32_t players = heap_alloc(8 * 436, true);
  slot_variable(31140, players);
  // Two TOC words lead to the same block, through a variable each.
  slot_variable(30948, players);
  slot_variable(30984, heap_alloc(20 * 72, true));
  slot_variable(31104, heap_alloc(16 * 42, true));
  uint32_t info = heap_alloc(88, true);
  std::strcpy(reinterpret_cast<char*>(guest_ptr(info + 18)), "Benchmark Level");
  slot_variable(31128, info);
  uint32_t paths = heap_alloc(20 * 256, true);
  for (uint32_t i = 0; i < 20; ++i) put16(paths + 256 * i + 2, -1);
  // The block's address goes straight into the TOC word, with no variable between. Each of its 20
  // records of 256 bytes has -1 at offset 2.
  guest_write32(kGameTocValue - 29312, paths);
  slot_variable(31076, heap_alloc(6, true));
  // The wall style's pen widths; the other tables may stay zero for timing.
  for (uint32_t k = 0; k < 4; ++k) put16(kGameTocValue - 25024 + 6 + 2 * k, 1);

  uint32_t qd = heap_alloc(206, true);
  guest_write32(kGameTocValue - 31060, qd);
  // As with the Toolbox's InitGraf, the address passed is that of the port pointer, the last four
  // bytes of the 206-byte block. The other QuickDraw globals lie below it.
  qd_init_graf(qd + 202);
  if (qd_new_gworld(g_port, 32, {0, 0, kHeight, kWidth}, 0) != 0) return false;
  if (qd_new_gworld(g_source, 32, {0, 0, kHeight, kWidth}, 0) != 0) return false;
  qd_set_port(g_port);

  // The floors' texture: a 128 x 128 32-bit PixMap.
  uint32_t texels = heap_alloc(128 * 128 * 4, false);
  // The product never overflows, as the last index is 16383, so no two texels are equal. Texel 2,
  // for one, is 0x020406.
  for (uint32_t i = 0; i < 128 * 128; ++i) guest_write32(texels + 4 * i, i * 0x010203u);
  uint32_t texture = qd_new_pixmap(texels, 32, {0, 0, 128, 128}, 0);
  // Whatever shape is asked for, the answer in r3 is this one PixMap. Its address is captured by
  // value because the routine outlives this call.
  game::set_stand_in(game::entry::get_shape_pixmap, [texture](GuestContext& c) { c.r[3] = texture; });
  g_request = heap_alloc(game::overhead_map_data::kSize, true);
  ok = true;
  return ok;
}

// Centres the view on the level, at (5120, 3840), whatever the scale. Filling the request and
// clearing the flags fall inside the timed span, so they count towards the map's time.
void draw_map(int16_t scale) {
  game::Ref<game::overhead_map_data> d{g_request};
  using D = game::overhead_map_data;
  d.set(D::origin_x, kColumns * kSquare / 2);
  d.set(D::origin_y, kRows * kSquare / 2);
  d.set(D::scale, scale);
  d.set(D::half_width, kWidth / 2);
  d.set(D::half_height, kHeight / 2);
  d.set(D::width, kWidth);
  d.set(D::height, kHeight);
  // The box starts inside out, with its top left beyond its bottom right, so it contains no point.
  // It is reset for each frame, along with the rest of the request.
  d.set(D::top_left_x, 32767);
  d.set(D::top_left_y, 32767);
  d.set(D::bottom_right_x, -32767);
  d.set(D::bottom_right_y, -32767);
  std::memset(guest_ptr(g_flags), 0, 2 * 8192);  // as each frame's render_view clears them
  g_ctx.r[3] = g_request;
  game::_render_overhead_map(g_ctx);
}

void copy_window() {
  // Source and destination are the same size and depth, so the copy neither scales nor converts.
  // It moves 640 * 480 * 4 = 1,228,800 bytes.
  const QdRect full{0, 0, kHeight, kWidth};
  qd_copy_bits(qd_bits_view(g_source), qd_bits_view(g_port), full, full, kSrcCopy, full);
}

void BM_OverheadMapRatio(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("the ports could not be made");
    return;
  }
  const int16_t scale = int16_t(state.range(0));
  using clock = std::chrono::steady_clock;
  double map = 0, copy = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    draw_map(scale);
    auto t1 = clock::now();
    copy_window();
    auto t2 = clock::now();
    map += std::chrono::duration<double>(t1 - t0).count();
    copy += std::chrono::duration<double>(t2 - t1).count();
  }
  // A ratio of total times, not a mean of ratios for each pass, so one slow pass weighs only by
  // its length.
  state.counters["map_over_copybits"] = map / copy;
  state.counters["map_ms"] = map * 1000 / double(state.iterations());
}
BENCHMARK(BM_OverheadMapRatio)->Arg(1)->Arg(4)->Iterations(50);

}  // namespace

}  // namespace VH_BENCH_UNIT
