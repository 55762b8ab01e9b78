// update_color_environment over 1, 8 and 32 loaded collections (each with 13 colours of its
// own, some shared, and two 64 x 64 bitmaps in columns) at 8, 16 and 32 bits per pixel,
// against plain host code that merges the same colours, remaps the same pixels and builds
// the same shading and tinting tables on host copies. BM_ColorEnvironmentRatio reports
// routine time / host time once both have produced the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "game/render/color_environment.h"
#include "runtime/registry.h"
#include "support/shapes_file_writer.h"
#include "translation/program.h"

namespace VH_BENCH_UNIT {

namespace {

namespace sw = shapes_writer;
constexpr uint32_t kArea = 0x05000000;  // in the application heap, clear of other benchmarks' data
// The header area holds 1024 headers of 32 bytes, exactly 0x8000. The blocks come last because
// their total size grows with the number of collections and the depth.
constexpr uint32_t kHeaders = kArea, kMasters = kArea + 0x8000, kConstants = kArea + 0x9000,
                   kPhysics = kArea + 0x9100, kBlocks = kArea + 0x10000;
constexpr uint32_t kPaletteCode = 0x01060600;  // a free code word for the palette procedure
constexpr uint32_t kPaletteVector = 0x01148000;
constexpr int kColors = 13;

// Does nothing, so the routine's calls through the palette vector return at once and add no real
// palette work to the time.
void palette_procedure(GuestContext&) {}

uint32_t toc(uint32_t below) { return kGameTocValue - below; }
void put16(uint32_t at, uint16_t v) { guest_write16(at, v); }

struct Loaded {
  int index;
  uint32_t block, shading;
  sw::Block layout;
};
// table_bytes is the size of one 256-entry table and set_bytes that of all levels together: 8192,
// 32768 and 262144 bytes at 8, 16 and 32 bits.
struct World {
  int depth = 8;
  std::vector<Loaded> loaded;
  uint32_t set_bytes = 0, table_bytes = 0, levels = 0;
};

int16_t be16(const uint8_t* p) { return int16_t(uint16_t(p[0] << 8 | p[1])); }
void wbe16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
void wbe32(uint8_t* p, uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = uint8_t(v >> (24 - 8 * k));
}

sw::Collection bench_collection(int c) {
  std::vector<sw::Color> table = {{0, 0, 1, 1, 1}, {0, 1, 2, 2, 2}, {0, 2, 3, 3, 3}};
  for (int i = 0; i < kColors; ++i) {
    // The remainder allows at most 230 distinct levels, so the merged list, with its fixed first
    // entry, stays within what a byte can index. Collections can share colours: colour 7 of
    // collection 0 and colour 0 of collection 3 both have level 54750.
    uint16_t level = uint16_t(60000 - 250 * ((c * 7 + i * 3) % 230));
    table.push_back({uint8_t(i % 4 == 3 ? 0x80 : 0), uint8_t(3 + i), level, uint16_t(level / 2), uint16_t(level / 3)});
  }
  sw::Collection col;
  col.type = 1 + c % 2;
  col.color_tables = {table};
  col.bitmaps = {sw::plain_bitmap(64, 64, true, 64, 3), sw::plain_bitmap(64, 64, true, 64, 5)};
  for (sw::Bitmap& b : col.bitmaps)
    for (size_t k = 0; k < b.pixels.size(); ++k) b.pixels[k] = uint8_t(3 + (k * 7 + c) % kColors);
  col.low = {{0, 0, 1, 0, 1}, {1, 0, 1, 0, 1}};
  return col;
}

// Lays the collections out in guest memory as loaded, with the world's globals.
World make_world(int count, int depth) {
  static bool once = false;
  if (!once) {
    once = true;
    reserve_guest_memory();
    // The table is static because the registry is given a pointer to its rows, which must outlive
    // this call.
    static std::vector<RoutineEntry> table;
    size_t n = 0;
    const RoutineEntry* rows = program_routine_table(&n);
    table.assign(rows, rows + n);
    table.push_back({kPaletteCode, palette_procedure, "bench_palette_procedure"});
    // The appended row has to be sorted in to keep the table in address order.
    std::sort(table.begin(), table.end(), [](const RoutineEntry& a, const RoutineEntry& b) { return a.address < b.address; });
    set_routine_table(table.data(), table.size());
    build_code_map();
    bind_imports();
  }
  World w;
  w.depth = depth;
  w.levels = depth == 8 ? 32 : depth == 16 ? 64 : 256;
  w.table_bytes = depth == 8 ? 256 : depth == 16 ? 512 : 1024;
  w.set_bytes = w.levels * w.table_bytes;
  // Clearing all headers removes the collections of the previous run, which may have loaded more
  // than this one.
  std::memset(guest_base + kHeaders, 0, 32768);
  guest_write32(toc(30048), kHeaders);
  guest_write32(toc(30704), kConstants);
  guest_write32(toc(30700), kConstants + 2);
  guest_write32(toc(30668), kConstants + 4);
  guest_write32(toc(30844), kConstants + 8);
  guest_write32(kConstants + 8, kPhysics);
  for (uint32_t k : {36u, 38u, 40u, 42u}) put16(kPhysics + k, 1000);
  put16(toc(23464), uint16_t(depth));
  put16(toc(23462), 16);
  for (int t = 0; t < 4; ++t) {
    put16(toc(23460) + 6 * t, uint16_t(20000 * t));
    put16(toc(23460) + 6 * t + 2, 40000);
    put16(toc(23460) + 6 * t + 4, 65535);
    put16(toc(23436) + 4 * t, uint16_t(20 + 8 * t));
    put16(toc(23436) + 4 * t + 2, 8);
  }
  // A procedure pointer leads to two words, the code address and the TOC value, and not to the
  // code itself.
  guest_write32(kPaletteVector, kPaletteCode);
  guest_write32(kPaletteVector + 4, kGameTocValue);
  guest_write32(toc(30676), kPaletteVector);
  guest_write32(toc(30672), kPaletteVector);
  GuestContext ctx{};
  ctx.r[1] = kInitialStackPointer;
  ctx.r[2] = kGameTocValue;
  // This runs after the depth has been stored and before any update, because the constants it
  // prepares depend on that depth.
  game::precalculate_bit_depth_constants(ctx);
  uint32_t at = kBlocks;
  for (int c = 0; c < count; ++c) {
    Loaded l{c * 3 % 1024, 0, 0, sw::collection_block(bench_collection(c))};
    l.block = at;
    std::memcpy(guest_base + at, l.layout.bytes.data(), l.layout.bytes.size());
    at = (at + uint32_t(l.layout.bytes.size()) + 15) & ~15u;
    l.shading = at;
    // The shading tables are followed directly by one tinting table, and host_pass finds that
    // table at set_bytes.
    std::memset(guest_base + at, 0, w.set_bytes + w.table_bytes);
    at += w.set_bytes + w.table_bytes;
    guest_write32(kMasters + 16 * uint32_t(c), l.block);
    guest_write32(kMasters + 16 * uint32_t(c) + 4, l.shading);
    // Headers hold the address of a master pointer, not of the block, so the routine reaches the
    // data through two reads.
    guest_write32(kHeaders + 32 * uint32_t(l.index) + 20, kMasters + 16 * uint32_t(c));
    guest_write32(kHeaders + 32 * uint32_t(l.index) + 24, kMasters + 16 * uint32_t(c) + 4);
    w.loaded.push_back(l);
  }
  return w;
}

void routine_pass() {
  GuestContext ctx{};
  ctx.r[1] = kInitialStackPointer;
  ctx.r[2] = kGameTocValue;
  game::update_color_environment(ctx);
}

// ---- The same work in plain host code, on host copies of the blocks --------------------
struct HostColor {
  uint8_t flags, value;
  uint16_t r, g, b;
  uint32_t bright() const { return uint32_t(r) + g + b; }
};
struct HostCopy {
  std::vector<std::vector<uint8_t>> blocks, shading;
};

HostCopy host_copy(const World& w) {
  HostCopy h;
  for (const Loaded& l : w.loaded) {
    h.blocks.emplace_back(guest_base + l.block, guest_base + l.block + l.layout.bytes.size());
    h.shading.emplace_back(guest_base + l.shading, guest_base + l.shading + w.set_bytes + w.table_bytes);
  }
  return h;
}

// Does the update on the host copies: for each collection it merges the colours, remaps the
// pixels, then builds the shading and tinting tables from the list as it stands. Block and shading
// addresses written into the data remain guest addresses.
void host_pass(const World& w, HostCopy& h) {
  // Entry 0 is white and is never matched, since the search for an equal colour starts at 1.
  std::vector<HostColor> list = {{0, 0, 65535, 65535, 65535}};
  uint8_t pixel_map[256] = {};
  const int L = int(w.levels);
  // Splits the list into runs in which brightness never rises. At 8 bits, collection 0 forms one
  // run of 14 entries with white; collection 1 starts brighter than the last of these and opens a
  // new run at 14.
  auto runs = [&](auto&& f) {
    for (size_t start = 0; start < list.size();) {
      size_t len = 1;
      while (start + len < list.size() && list[start + len].bright() <= list[start + len - 1].bright()) ++len;
      f(int(start), int(len));
      start += len;
    }
  };
  for (size_t c = 0; c < w.loaded.size(); ++c) {
    const Loaded& l = w.loaded[c];
    uint8_t* blk = h.blocks[c].data();
    uint8_t* sh = h.shading[c].data();
    for (int i = 0; i < kColors; ++i) {
      uint8_t* e = blk + l.layout.color_tables + 8 * (3 + i);
      HostColor col{e[0], e[1], uint16_t(be16(e + 2)), uint16_t(be16(e + 4)), uint16_t(be16(e + 6))};
      size_t k = 1;
      while (k < list.size() && !(list[k].r == col.r && list[k].g == col.g && list[k].b == col.b)) ++k;
      // A shared colour keeps its place but takes the flags of the collection merged last.
      if (k < list.size()) list[k].flags = col.flags;
      else list.push_back(col);
      // The map must take the old value before the entry is overwritten with the new index. In a
      // repeated pass the entries already hold their indices, so the map leaves the pixels as they
      // are.
      pixel_map[e[1]] = uint8_t(k);
      e[1] = uint8_t(k);
    }
    for (uint32_t at : l.layout.bitmap_offsets) {
      const uint32_t origin = at + 30 + 4 * 64;
      for (uint32_t k = 0; k < 64; ++k) {
        // The row table holds guest addresses, while the pixels themselves are changed in the host
        // copy.
        wbe32(blk + at + 26 + 4 * k, l.block + origin + 64 * k);
        for (uint32_t i = 0; i < 64; ++i) blk[origin + 64 * k + i] = pixel_map[blk[origin + 64 * k + i]];
      }
    }
    if (w.depth == 8) {
      std::memset(sh, 18, 256);
      runs([&](int start, int len) {
        const int s = start != 0 ? 1 : 0;
        for (int i = 0; i < len; ++i)
          for (int j = 0; j < L; ++j) {
            // Flagged colours darken at half speed and so never reach the far end of the scale.
            int g = (list[size_t(start + i)].flags & 0x80) ? j >> 1 : j;
            // The step moves from the colour's own place towards the end of its run, and past the
            // end it becomes 18. For i = 0 in a run of 14 at start 0, j = 10 gives 140 / 31 = 4.
            // Tables are stored in reverse, so the last one maps every colour to itself.
            int step = i + g * (len + s - i) / (L - 1);
            sh[(L - 1 - j) * 256 + start + i] = step < len ? uint8_t(start + step) : 18;
          }
      });
    } else {
      const bool wide = w.depth == 32;
      std::memset(sh, 0, w.table_bytes);
      runs([&](int start, int len) {
        for (int i = 0; i < len; ++i)
          for (int j = 0; j < L; ++j) {
            const HostColor& col = list[size_t(start + i)];
            // Flagged colours start at half brightness: with 64 levels cc runs from 32 to 63
            // instead of from 0 to 63.
            int cc = (col.flags & 0x80) ? (L >> 1) + (j >> 1) : j;
            uint32_t r = uint32_t(cc * col.r / (L - 1)), g = uint32_t(cc * col.g / (L - 1)), b = uint32_t(cc * col.b / (L - 1));
            uint8_t* p = sh + size_t(j) * w.table_bytes + size_t(start + i) * (wide ? 4 : 2);
            if (wide) wbe32(p, ((r >> 8) << 16) | ((g >> 8) << 8) | (b >> 8));
            else wbe16(p, uint16_t(((r >> 11) << 10) | ((g >> 11) << 5) | (b >> 11)));
          }
      });
    }
    // Tints: type 1 gives 2, type 2 gives 0; collection 2 gives 1.
    const int16_t type = be16(blk + 2);
    int tint = type == 1 ? 2 : type == 2 ? 0 : -1;
    if (l.index == 2) tint = 1;
    uint8_t* tt = sh + w.set_bytes;
    if (tint >= 0 && w.depth == 8) {
      const int first = be16(guest_base + toc(23436) + 4 * tint), number = be16(guest_base + toc(23436) + 4 * tint + 2);
      runs([&](int start, int len) {
        const int s = start == 0 ? 1 : 0;
        for (int i = 0; i < len; ++i) {
          // Spreads the run over the tint's range of palette entries. Collection 0 uses entries
          // from 36, 8 in number: in its run of 14, i = 12 gives 7 and so 43, while i = 13 gives
          // 8, which is past the range and becomes 18.
          int k = i * (number + s) / len;
          tt[start + i] = k < number ? uint8_t(first + k) : 18;
        }
      });
    } else if (tint >= 0) {
      const uint8_t* t = guest_base + toc(23460) + 6 * tint;
      for (size_t i = 0; i < list.size(); ++i) {
        uint32_t grey = list[i].bright() / 3;
        // Both factors are at most 65535, so the product still fits in 32 unsigned bits.
        uint32_t r = grey * uint16_t(be16(t)) / 65535, g = grey * uint16_t(be16(t + 2)) / 65535,
                 b = grey * uint16_t(be16(t + 4)) / 65535;
        if (w.depth == 32) wbe32(tt + 4 * i, ((r >> 8) << 16) | (g & 0xFF00) | (b >> 8));
        else wbe16(tt + 2 * i, uint16_t(((r >> 11) << 10) | ((g >> 11) << 5) | (b >> 11)));
      }
    }
    // At 16 and 32 bits every collection numbers its colours from 1 again; at 8 bits the list
    // carries on, because all collections share one palette.
    if (w.depth != 8) list.resize(1);
  }
}

bool same_bytes(const World& w, const HostCopy& h) {
  for (size_t c = 0; c < w.loaded.size(); ++c) {
    if (std::memcmp(guest_base + w.loaded[c].block, h.blocks[c].data(), h.blocks[c].size()) != 0) return false;
    if (std::memcmp(guest_base + w.loaded[c].shading, h.shading[c].data(), h.shading[c].size()) != 0) return false;
  }
  return true;
}

// Arguments: collections, depth.
void BM_ColorEnvironmentRatio(benchmark::State& state) {
  World w = make_world(int(state.range(0)), int(state.range(1)));
  // The copy has to be taken before the routine runs, or the host code would start from blocks
  // already remapped.
  HostCopy host = host_copy(w);
  routine_pass();
  host_pass(w, host);
  if (!same_bytes(w, host)) {
    state.SkipWithError("the routines and the host code differ");
    return;
  }
  using clock = std::chrono::steady_clock;
  double routine = 0, plain = 0;
  // Neither side is reset between iterations; the host code finds the same colours in the same
  // order each time and so rebuilds the same tables.
  for (auto _ : state) {
    auto t0 = clock::now();
    routine_pass();
    auto t1 = clock::now();
    host_pass(w, host);
    benchmark::DoNotOptimize(host.blocks.data());
    auto t2 = clock::now();
    routine += std::chrono::duration<double>(t1 - t0).count();
    plain += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["routine_over_host"] = routine / plain;
  state.counters["routine_ms"] = 1000 * routine / double(state.iterations());
}
BENCHMARK(BM_ColorEnvironmentRatio)
    ->ArgsProduct({{1, 8, 32}, {8, 16, 32}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace VH_BENCH_UNIT
