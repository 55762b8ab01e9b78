// One frame of the 3D view through render_view: two rooms joined by a doorway, ten figures
// standing in them and the sky over both, seen from the near room, at 640 x 480 and
// 1920 x 1080, at 8, 16 and 32 bits per pixel. The same frame is also run stage by stage
// (tree: the view update, the flags cleared and the ray cast; sort; objects; raster) to
// split its time. In the same run two host baselines over the frame's bytes: memcpy of the
// frame, and a plain loop that writes every pixel once through a table (8-bit texels to
// pixels of the depth), as the fillers do at best.
// Counters: frame_ms and the four stages in ms, over_memcpy and over_table_loop (the frame's
// time over each baseline's).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/render/render_objects.h"
#include "game/render/view.h"
#include "game/stand_ins.h"
#include "game/world/map.h"
#include "game/world/objects.h"
#include "game/world/world.h"
#include "game_runtime.h"
#include "support/map_builder.h"
#include "support/render_fixtures.h"
#include "support/view_constants.h"

namespace VH_BENCH_UNIT {

namespace {

using game::load;
using game::store;
namespace mb = map_builder;

constexpr uint32_t kSceneCollection = 100;
constexpr uint32_t kSky = kSceneCollection << 10 | 3;
constexpr int kFigures = 10;

uint32_t alloc(uint32_t size) {
  uint32_t block = heap_alloc(size, true);
  if (block == 0) std::abort();
  return block;
}
uint32_t slot(uint32_t below, uint32_t size) {
  uint32_t v = alloc(size < 4 ? 4 : size);
  guest_write32(kGameTocValue - below, v);
  return v;
}
uint32_t copy_in(const std::vector<uint8_t>& bytes) {
  uint32_t at = alloc(uint32_t(bytes.size()) + 16);
  std::memcpy(guest_ptr(at), bytes.data(), bytes.size());
  return at;
}

// Room A (0..1024), a doorway 256 long with a lower ceiling and a raised floor, room B
// beyond (1280..2304); the sky over all three.
std::vector<mb::PolygonDef> rooms() {
  mb::PolygonDef a, door, b;
  a.vertices = {{0, 0}, {1024, 0}, {1024, 384}, {1024, 640}, {1024, 1024}, {0, 1024}};
  a.ceiling = 512;
  door.vertices = {{1024, 384}, {1280, 384}, {1280, 640}, {1024, 640}};
  door.ceiling = 448;
  door.floor = 32;
  b.vertices = {{1280, 0}, {2304, 0}, {2304, 1024}, {1280, 1024}, {1280, 640}, {1280, 384}};
  b.ceiling = 512;
  return {a, door, b};
}

// Four figures in room A, six in room B (seen through the doorway).
constexpr int16_t kFigureAt[kFigures][2] = {{500, 400}, {500, 620}, {850, 300}, {850, 720}, {1500, 400},
                                            {1500, 620}, {1800, 300}, {1800, 720}, {2100, 450}, {2100, 560}};

struct Scene {
  int width = 0, height = 0, depth = 0;
  uint32_t view = 0, destination = 0, tables = 0, floor = 0, wall = 0, ceiling = 0, sky = 0, figure = 0, info = 0;
  GuestContext ctx{};

  void call(HostRoutine r, std::initializer_list<uint32_t> args) {
    int i = 3;
    for (uint32_t a : args) ctx.r[i++] = a;
    r(ctx);
  }

  void build(int w, int h, int d) {
    static bool started = false;
    if (!started) start_game_runtime();
    started = true;
    reserve_guest_memory();
    mm_seed_free_ranges();
    game::clear_stand_ins();
    width = w, height = h, depth = d;
    ctx = GuestContext{};
    ctx.r[1] = kInitialStackPointer;
    ctx.r[2] = kGameTocValue;

    // The tables and constants the view's set-up and the mappers read.
    place_view_constants();
    render_test::place_transfer_mode_tables();
    render_test::place_screen_messages();
    render_test::make_mapper_tables();
    render_test::set_pixel_depth(d);
    guest_write32(kGameTocValue - 29368, 0x43300000);
    guest_write32(kGameTocValue - 29364, 0x80000000);
    const uint64_t half = 0x3FE0000000000000ull;
    guest_write32(kGameTocValue - 29360, uint32_t(half >> 32));
    guest_write32(kGameTocValue - 29356, uint32_t(half));
    uint32_t sine = alloc(2048), cosine = alloc(2048);
    for (int i = 0; i < 512; ++i) {
      store<int32_t>(sine + 4 * uint32_t(i), int32_t(std::lround(1024 * std::sin(2 * M_PI * i / 512))));
      store<int32_t>(cosine + 4 * uint32_t(i), int32_t(std::lround(1024 * std::cos(2 * M_PI * i / 512))));
    }
    guest_write32(slot(30800, 4), sine);
    guest_write32(slot(30812, 4), cosine);
    guest_write32(slot(31104, 4), alloc(16 * 42));
    guest_write32(slot(30976, 4), alloc(1024));
    guest_write32(slot(30972, 4), alloc(1024));
    slot(30768, 4);  // render_flags' variable, set by allocate_render_memory

    // The map.
    const mb::Map map = mb::build(rooms());
    guest_write32(slot(31132, 4), copy_in(map.poly));
    guest_write32(slot(31148, 4), copy_in(map.sids));
    guest_write32(slot(30968, 4), copy_in(map.epnt));
    guest_write32(slot(31144, 4), copy_in(map.lins));
    const int32_t capacity = (int32_t(map.polygons.size()) * 64 + 2048) >> 1;
    guest_write32(slot(31108, 4), alloc(uint32_t(capacity) * 2 + 16));
    guest_write32(kGameTocValue - 29348, uint32_t(capacity));
    slot(31136, 604);
    game::Ref<game::world_state_data> world = game::world();
    world.set(game::world_state_data::endpoint_count, int16_t(map.endpoints.size()));
    world.set(game::world_state_data::line_count, int16_t(map.lines.size()));
    world.set(game::world_state_data::side_count, int16_t(map.sides.size()));
    world.set(game::world_state_data::polygon_count, int16_t(map.polygons.size()));
    for (int p = 0; p < 3; ++p) {
      store<uint32_t>(game::get_polygon(p).address + 44, kSky);
      store<int16_t>(game::get_polygon(p).address + 70, 9);  // the landscape
    }

    // The figures.
    const uint32_t objects = alloc(game::map_object::kSize * kFigures);
    guest_write32(slot(31044, 4), objects);
    for (int p = 0; p < 3; ++p) store<int16_t>(game::get_polygon(p).address + 60, -1);
    for (int i = 0; i < kFigures; ++i) {
      const int p = kFigureAt[i][0] < 1024 ? 0 : 2;
      const int16_t x = kFigureAt[i][0], y = kFigureAt[i][1];
      const uint32_t o = objects + game::map_object::kSize * uint32_t(i);
      store<int16_t>(o + 0, x);
      store<int16_t>(o + 2, y);
      store<int16_t>(o + 6, int16_t(p));
      store<uint16_t>(o + 14, 5);
      store<int16_t>(o + 26, load<int16_t>(game::get_polygon(p).address + 60));
      store<int16_t>(o + 28, -1);
      store<int16_t>(game::get_polygon(p).address + 60, int16_t(i));
    }

    // Textures: 128 x 128 checks, the sky 64 rows of 512, a figure 32 x 64 stored by
    // columns; shading tables of the depth.
    auto checks = [](int w, int h, int salt) {
      std::vector<uint8_t> t(size_t(w * h));
      for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) t[size_t(r * w + c)] = uint8_t(((c / 8) + 3 * (r / 8) + salt) % 7 + 1);
      return t;
    };
    floor = render_test::make_row_texture(128, 128, checks(128, 128, 0));
    ceiling = render_test::make_row_texture(128, 128, checks(128, 128, 2));
    wall = render_test::make_row_texture(128, 128, checks(128, 128, 5));
    sky = render_test::make_row_texture(512, 64, checks(512, 64, 1));
    store<int16_t>(sky + 0, 64);
    store<int16_t>(sky + 2, 512);
    std::vector<uint8_t> shape(32 * 64, 0);
    for (int x = 8; x < 24; ++x)
      for (int y = 0; y < 64; ++y) shape[size_t(x * 64 + y)] = y < 16 ? 6 : (x > 10 && x < 21 ? 3 : 0);
    figure = render_test::make_column_shape(32, 64, shape);
    const uint32_t levels = uint32_t(render_test::shading_levels(d)), bytes = uint32_t(d / 8);
    tables = alloc(levels * 256 * bytes);
    for (uint32_t i = 0; i < levels * 256 * bytes; ++i) guest_write8(tables + i, uint8_t(i * 7 + 1));
    info = alloc(game::shape_information_data::kSize);
    store<int16_t>(info + 16, -96);
    store<int16_t>(info + 18, 96);
    store<int16_t>(info + 20, 384);

    // The shape lookups and the viewer's weapons stood in, as in the golden frames.
    game::set_stand_in(game::entry::get_light_intensity, [](GuestContext& c) { c.r[3] = 0xC000; });
    game::set_stand_in(game::entry::get_object_shape_and_transfer_mode, [](GuestContext& c) {
      std::memset(guest_ptr(c.r[5]), 0, 10);
      store<int16_t>(c.r[5], 0x0407);
    });
    game::set_stand_in(game::entry::extended_get_shape_information, [this](GuestContext& c) { c.r[3] = info; });
    game::set_stand_in(game::entry::extended_get_shape_bitmap_and_shading_table, [this](GuestContext& c) {
      const uint32_t code = c.r[3] & 0x3FFF, n = c.r[4] & 0x3FF;
      const uint32_t bitmap = code == 0x0407                    ? figure
                              : (code << 10 | n) == kSky         ? sky
                              : n == 0                           ? floor
                              : n == 1                           ? ceiling
                                                                 : wall;
      store<uint32_t>(c.r[5], bitmap);
      store<uint32_t>(c.r[6], tables);
    });
    game::set_stand_in(game::entry::render_viewer_sprite_layer, [](GuestContext&) {});

    // The view: from the back of room A through the doorway.
    using V = game::view_data;
    const game::Ref<V> v{alloc(V::kSize)};
    view = v.address;
    v.set(V::screen_width, w);
    v.set(V::screen_height, h);
    v.set(V::double_screen_height, 2 * h);
    v.set(V::field_of_view, 80);
    v.set(V::horizontal_scale, 1);
    v.set(V::vertical_scale, 1);
    v.set(V::media_index, -1);
    call(game::allocate_render_memory, {});
    call(game::initialize_view_data, {view});
    v.set(V::transfer_mode_override, -1);
    v.set(V::origin_x, 50);
    v.set(V::origin_y, 512);
    v.set(V::origin_z, 256);
    v.set(V::origin_polygon_index, 0);
    v.set(V::yaw, 0);
    destination = render_test::make_destination(w, h, d, 0);
  }

  void frame() { call(game::render_view, {view, destination}); }
  // The same frame stage by stage, each stage's seconds added to its total.
  void stages(double (&seconds)[4]) {
    using clock = std::chrono::steady_clock;
    auto t0 = clock::now();
    call(game::update_view_data, {view});
    std::memset(guest_ptr(game::render_flags.get()), 0, game::kRenderFlagsCount * 2);
    call(game::build_render_tree, {view});
    auto t1 = clock::now();
    call(game::sort_render_tree, {view});
    auto t2 = clock::now();
    call(game::build_render_object_list, {view});
    auto t3 = clock::now();
    call(game::render_tree, {view, destination});
    auto t4 = clock::now();
    seconds[0] += std::chrono::duration<double>(t1 - t0).count();
    seconds[1] += std::chrono::duration<double>(t2 - t1).count();
    seconds[2] += std::chrono::duration<double>(t3 - t2).count();
    seconds[3] += std::chrono::duration<double>(t4 - t3).count();
  }
};

// The table loop's one pass: every pixel of the frame from an 8-bit texel through a table.
template <class Pixel>
void table_loop(const uint8_t* texels, const Pixel* table, Pixel* out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = table[texels[i]];
}

void BM_RenderView(benchmark::State& state) {
  static Scene s;
  s.build(int(state.range(0)), int(state.range(1)), int(state.range(2)));
  s.frame();
  if (game::render_object_count.get() != kFigures) {
    state.SkipWithError(("figures in the frame: " + std::to_string(game::render_object_count.get())).c_str());
    return;
  }
  const size_t pixels = size_t(s.width) * size_t(s.height), bytes = pixels * size_t(s.depth / 8);
  std::vector<uint8_t> source(bytes), target(bytes), texels(pixels);
  for (size_t i = 0; i < pixels; ++i) texels[i] = uint8_t(i * 13);
  std::vector<uint32_t> table32(256);
  std::vector<uint16_t> table16(256);
  std::vector<uint8_t> table8(256);
  for (uint32_t i = 0; i < 256; ++i) table32[i] = i * 0x010101u, table16[i] = uint16_t(i * 0x21), table8[i] = uint8_t(i ^ 0x5A);

  using clock = std::chrono::steady_clock;
  auto time = [](auto&& fn) {
    auto t0 = clock::now();
    fn();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(clock::now() - t0).count();
  };
  double frame = 0, copy = 0, loop = 0, stage[4] = {0, 0, 0, 0};
  for (auto _ : state) {
    frame += time([&] { s.frame(); });
    s.stages(stage);
    copy += time([&] { std::memcpy(target.data(), source.data(), bytes); });
    loop += time([&] {
      if (s.depth == 8) table_loop(texels.data(), table8.data(), target.data(), pixels);
      else if (s.depth == 16) table_loop(texels.data(), table16.data(), reinterpret_cast<uint16_t*>(target.data()), pixels);
      else table_loop(texels.data(), table32.data(), reinterpret_cast<uint32_t*>(target.data()), pixels);
    });
    benchmark::DoNotOptimize(target.data());
  }
  const double n = double(state.iterations());
  state.counters["frame_ms"] = frame * 1000 / n;
  state.counters["tree_ms"] = stage[0] * 1000 / n;
  state.counters["sort_ms"] = stage[1] * 1000 / n;
  state.counters["objects_ms"] = stage[2] * 1000 / n;
  state.counters["raster_ms"] = stage[3] * 1000 / n;
  state.counters["over_memcpy"] = frame / copy;
  state.counters["over_table_loop"] = frame / loop;
}

void register_all() {
  const int sizes[2][2] = {{640, 480}, {1920, 1080}};
  for (const auto& sz : sizes)
    for (int depth : {8, 16, 32}) {
      const std::string name = "BM_RenderView/" + std::to_string(sz[0]) + "x" + std::to_string(sz[1]) + "/" +
                               std::to_string(depth) + "bit";
      benchmark::RegisterBenchmark(name.c_str(), BM_RenderView)
          ->Args({sz[0], sz[1], depth})
          ->Iterations(sz[0] > 1000 ? 20 : 60)
          ->Unit(benchmark::kMillisecond);
    }
}
const bool registered = (register_all(), true);

}  // namespace

}  // namespace VH_BENCH_UNIT
