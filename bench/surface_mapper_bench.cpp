// What the polygon mappers cost over their fillers: a full-screen floor, wall and sky polygon
// through texture_horizontal_polygon or texture_vertical_polygon (checks, edge walks, line
// set-up and fill), against the filler alone on the very lines the mapper set up, timed side
// by side in the same run, at 640 x 480 and 1920 x 1080, 8 and 32 bits per pixel. Counters:
// Mpix_per_s of the mapper, over_filler (mapper time / filler time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

#include "game/render/surfaces.h"
#include "runtime/memory_manager.h"

namespace VH_BENCH_UNIT {

namespace {

using game::load;
using game::store;

// Builds a synthetic scene in guest memory and times the mapper and its bare filler alternately on
// it. A static initializer registers one case per kind, depth and screen size, and BM_Mapper
// builds the scene for its case from the four arguments. The two timed calls are coupled through
// guest memory: run_filler reads the line records and scan tables that the last run_mapper left,
// so a mapper run must come first. The enum values also serve as benchmark arguments and as
// indexes into the name list in register_all.
enum Kind { kFloor, kWall, kSky };

// Globals are addressed by their distance below the TOC value, so a larger argument gives a lower
// address.
uint32_t toc(uint32_t below) { return kGameTocValue - below; }

// Returns a guest address, not a host pointer; a failed allocation aborts, so callers use the
// result unchecked.
uint32_t alloc(uint32_t size) {
  uint32_t block = heap_alloc(size, true);
  if (block == 0) std::abort();
  return block;
}

struct Scene {
  int kind = 0, depth = 8, width = 0, height = 0;
  uint32_t destination = 0, pixels = 0, view = 0, polygon = 0, texture = 0, tables = 0;
  GuestContext ctx{};

  // Sets every field again and allocates all blocks anew, so no address from an earlier build may
  // be kept.
  void build(int k, int d, int w, int h) {
    kind = k, depth = d, width = w, height = h;
    const uint32_t bytes = uint32_t(d / 8);
    reserve_guest_memory();
    mm_seed_free_ranges();
    ctx = GuestContext{};
    ctx.r[1] = kInitialStackPointer;
    ctx.r[2] = kGameTocValue;
    guest_write16(toc(23464), uint16_t(d));
    uint32_t level_count = alloc(2), level_bits = alloc(2);
    // The second value is the base-2 logarithm of the first: 32 levels go with 5 bits, 256 with 8.
    // The shading tables below take 256 entries per level, which is 8,192 bytes at 8 bits per
    // pixel and 262,144 at 32.
    const int levels = d == 8 ? 32 : 256;
    guest_write16(level_count, uint16_t(levels));
    guest_write16(level_bits, uint16_t(d == 8 ? 5 : 8));
    guest_write32(toc(30704), level_count);
    guest_write32(toc(30700), level_bits);
    // These three slots hold the scan starts, the scan ends and the line records, which run_filler
    // later fetches from the same places.
    guest_write32(toc(29072), alloc(8192));
    guest_write32(toc(29076), alloc(8192));
    guest_write32(toc(29080), alloc(0x22000));
    uint32_t sine = alloc(2048), cosine = alloc(2048), sine_var = alloc(4), cosine_var = alloc(4);
    // A full circle is 512 steps and 1.0 is 1024, so sine entry 128 (a quarter turn) is 1024 and
    // cosine entry 128 is 0.
    for (int i = 0; i < 512; ++i) {
      store<int32_t>(sine + 4 * uint32_t(i), int32_t(std::lround(1024 * std::sin(2 * M_PI * i / 512))));
      store<int32_t>(cosine + 4 * uint32_t(i), int32_t(std::lround(1024 * std::cos(2 * M_PI * i / 512))));
    }
    guest_write32(sine_var, sine);
    guest_write32(cosine_var, cosine);
    // The slot holds the address of a variable, which in turn holds the address of the table: two
    // loads to reach it.
    guest_write32(toc(30800), sine_var);
    guest_write32(toc(30812), cosine_var);

    destination = alloc(30 + 4 * uint32_t(h));
    pixels = alloc(uint32_t(w * h) * bytes);
    guest_write16(destination, uint16_t(w));
    guest_write16(destination + 2, uint16_t(h));
    guest_write16(destination + 4, uint16_t(uint32_t(w) * bytes));
    // Row pointers start at byte 26, one per line; at 640 x 480 and 32 bits, row 2 points 5,120
    // bytes into the pixels.
    for (int y = 0; y < h; ++y) guest_write32(destination + 26 + 4 * uint32_t(y), pixels + uint32_t(y * w) * bytes);
    tables = alloc(uint32_t(levels) * 256 * bytes);
    for (uint32_t i = 0; i < uint32_t(levels) * 256 * bytes; ++i) guest_write8(tables + i, uint8_t(i * 7));

    // A 128 x 128 texture (the sky: 64 rows of 1,024 texels).
    const int across = kind == kSky ? 1024 : 128, rows = kind == kSky ? 64 : 128;
    texture = alloc(30 + 4 * uint32_t(rows));
    uint32_t block = alloc(uint32_t(across * rows));
    for (int i = 0; i < across * rows; ++i) guest_write8(block + uint32_t(i), uint8_t(i * 13 + 1));
    // For the sky the first word is the row count (64) and the second the row length (1,024), the
    // reverse of the destination's order; the square texture reads the same either way.
    guest_write16(texture, uint16_t(kind == kSky ? rows : across));
    guest_write16(texture + 2, uint16_t(kind == kSky ? 1024 : rows));
    for (int r = 0; r < rows; ++r) guest_write32(texture + 26 + 4 * uint32_t(r), block + uint32_t(r * across));

    view = alloc(game::view_data::kSize);
    store<int32_t>(view + 34, 0xC000);
    store<int16_t>(view + 42, 100);
    store<int16_t>(view + 48, 64);
    store<int32_t>(view + 64, 2 * h);
    store<int32_t>(view + 68, w);
    store<int32_t>(view + 72, h);
    store<int32_t>(view + 84, w / 2);
    store<int32_t>(view + 88, h / 2);
    store<int32_t>(view + 92, w / 2);
    store<int32_t>(view + 96, w / 2);

    using P = game::textured_polygon;
    polygon = alloc(P::kSize);
    game::Ref<P> p{polygon};
    p.set(P::texture, texture);
    p.set(P::ambient_shade, 0x4000);
    p.set(P::shading_tables, tables);
    p.set(P::mapper_mode, int16_t(kind == kSky ? 2 : 3));
    p.set(P::origin_x, 100);
    p.set(P::origin_y, -300);
    // A floor below the eye, seen through the lower half of the screen and beyond; a wall
    // ahead at depth 512 running across; the sky.
    p.set(P::origin_z, int16_t(kind == kWall ? 200 : -64));
    // The wall's direction (100, 1019) has a length of almost exactly 1024, the same unit as the
    // vertical vector, and is turned slightly off the y axis.
    p.set(P::vector_x, int16_t(kind == kWall ? 100 : 0));
    p.set(P::vector_y, int16_t(kind == kWall ? 1019 : 0));
    p.set(P::vector_z, int16_t(-1024));
    // Replaces the 100 set above for all kinds.
    if (kind == kWall) p.set(P::origin_x, 512);
    // The corners use w and h themselves, not w - 1 and h - 1, so the polygon spans the whole
    // screen that Mpix_per_s counts.
    const int16_t corners[4][2] = {{0, 0}, {int16_t(w), 0}, {int16_t(w), int16_t(h)}, {0, int16_t(h)}};
    p.set(P::vertex_count, 4);
    for (uint32_t i = 0; i < 4; ++i) {
      p.set(P::vertices, 2 * i, corners[i][0]);
      p.set(P::vertices, 2 * i + 1, corners[i][1]);
    }
  }

  // Arguments go into r3 upwards and are loaded afresh on each call, so it does not matter if the
  // routine changes those registers; r1 and r2 keep their values from build.
  void call(HostRoutine r, std::initializer_list<uint32_t> args) {
    int i = 3;
    for (uint32_t a : args) ctx.r[i++] = a;
    r(ctx);
  }
  void run_mapper() {
    call(kind == kWall ? game::texture_vertical_polygon : game::texture_horizontal_polygon, {polygon, destination, view});
  }
  // The filler alone on the line records and scan tables the mapper left.
  void run_filler() {
    const uint32_t lines = load<uint32_t>(toc(29080)), starts = load<uint32_t>(toc(29072)),
                   ends = load<uint32_t>(toc(29076));
    using namespace game;
    // The wall filler is passed neither a texture nor a height, unlike the other two, so its
    // argument list cannot be shared with theirs.
    if (kind == kWall)
      call(depth == 8 ? _texture_vertical_polygon_lines8 : _texture_vertical_polygon_lines32, {destination, lines, starts, ends});
    else if (kind == kSky)
      call(depth == 8 ? _landscape_horizontal_polygon_lines8 : _landscape_horizontal_polygon_lines32,
           {texture, destination, lines, 0, starts, ends, uint32_t(height)});
    else
      call(depth == 8 ? _texture_horizontal_polygon_lines8 : _texture_horizontal_polygon_lines32,
           {texture, destination, lines, 0, starts, ends, uint32_t(height)});
  }
};

void BM_Mapper(benchmark::State& state) {
  static Scene s;
  s.build(int(state.range(0)), int(state.range(1)), int(state.range(2)), int(state.range(3)));
  // This untimed run fills the tables and touches the memory first, which keeps first-use costs
  // out of the sums.
  s.run_mapper();
  using clock = std::chrono::steady_clock;
  auto time = [](auto&& fn) {
    auto t0 = clock::now();
    fn();
    // Inside the timed span, so the compiler cannot move the routine's memory writes past the
    // second clock reading.
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(clock::now() - t0).count();
  };
  // Separate sums are needed because the library's own time covers both calls together.
  double mapper_time = 0, filler_time = 0;
  for (auto _ : state) {
    mapper_time += time([&] { s.run_mapper(); });
    filler_time += time([&] { s.run_filler(); });
  }
  // For example, 30 iterations at 640 x 480 are 9,216,000 pixels; in 0.03 s of mapper time that
  // gives 307.2.
  state.counters["Mpix_per_s"] = double(s.width) * double(s.height) * double(state.iterations()) / mapper_time / 1e6;
  state.counters["over_filler"] = mapper_time / filler_time;
}

void register_all() {
  const char* names[] = {"floor", "wall", "landscape"};
  const int sizes[2][2] = {{640, 480}, {1920, 1080}};
  for (int kind = kFloor; kind <= kSky; ++kind)
    for (int depth : {8, 32})
      for (const auto& sz : sizes) {
        std::string name = std::string("BM_Mapper/") + names[kind] + "/" + std::to_string(depth) + "bit/" +
                           std::to_string(sz[0]) + "x" + std::to_string(sz[1]);
        // The iteration counts are fixed, so the library does not repeat BM_Mapper, with its whole
        // scene build, to find one. The argument order must match the state.range indexes read
        // there.
        benchmark::RegisterBenchmark(name.c_str(), BM_Mapper)
            ->Args({kind, depth, sz[0], sz[1]})
            ->Iterations(sz[0] > 1000 ? 8 : 30)
            ->Unit(benchmark::kMillisecond);
      }
}
// The comma expression runs register_all during static initialization, so the cases exist before
// the benchmarks are run.
const bool registered = (register_all(), true);

}  // namespace

}  // namespace VH_BENCH_UNIT
