// What the line fillers cost a frame: every filler kind at 8, 16 and 32 bits per pixel over
// full frames (640 x 480 and 1920 x 1080 worth of lines or columns), called as game code
// calls it, against a plain host loop doing the same per-pixel work on host arrays and
// against memcpy of the same destination bytes, timed side by side in the same run; and
// texture_rectangle of a full-screen sprite likewise. Counters: Mpix_per_s of the game
// routine, over_host (game time / host loop time), over_memcpy (game time / memcpy time).
// Before timing, one run of each form is compared byte for byte; a difference is an error.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "game/render/texture_mappers.h"
#include "runtime/memory_manager.h"

namespace VH_BENCH_UNIT {

namespace {

using game::load;
using game::store;

// The order carries meaning: values up to kLandscape take the row fillers, the values from
// kOpaqueColumns to kStatic index the column fillers after subtraction, and register_all's names
// follow the same order.
enum Kind { kTextured, kTransparent, kLandscape, kOpaqueColumns, kTransparentColumns, kTint, kStatic, kRectangle };

constexpr uint32_t kScanStart = 29072, kScanEnd = 29076, kLines = 29080;

uint32_t toc(uint32_t below) { return kGameTocValue - below; }

// Callers use the result unchecked, because a failed allocation aborts here.
uint32_t alloc(uint32_t size) {
  uint32_t block = heap_alloc(size, true);
  if (block == 0) std::abort();
  return block;
}

// A linear congruential step modulo 2^32. The low eight bits are dropped because they repeat with
// short periods. From s = 1 the state becomes 1103527590 and the answer is 4310654.
uint32_t next_random(uint32_t& s) {
  s = s * 1103515245u + 12345u;
  return s >> 8;
}

// Guest state for one frame: destination, tables, texture and line records, plus host
// copies of everything the host loop reads.
struct Frame {
  int kind = 0, depth = 8, width = 0, height = 0;
  uint32_t bytes = 1;
  uint32_t destination = 0, pixels = 0, starts = 0, ends = 0, lines = 0, texture = 0, table = 0, tint = 0;
  std::vector<uint8_t> host_texels, host_table, host_tint, host_dst, source;
  GuestContext ctx{};
  // Must not be zero: the shift register in host_loop would then stay at zero for good.
  uint16_t seed = 0xACE1;

  // Memory is set up afresh before anything is allocated, so addresses kept from an earlier build
  // are all replaced here. The register context comes next, then the globals, the destination, the
  // tables and last the texture and records, which need the earlier addresses.
  void build(int k, int d, int w, int h) {
    kind = k, depth = d, width = w, height = h, bytes = uint32_t(d / 8);
    reserve_guest_memory();
    mm_seed_free_ranges();
    ctx = GuestContext{};
    ctx.r[1] = kInitialStackPointer;
    ctx.r[2] = kGameTocValue;
    guest_write16(toc(23464), uint16_t(d));
    uint32_t level_count = alloc(2), level_bits = alloc(2);
    // The two values must agree: 32 is 2^5, 64 is 2^6 and 256 is 2^8.
    guest_write16(level_count, uint16_t(d == 8 ? 32 : d == 16 ? 64 : 256));
    guest_write16(level_bits, uint16_t(d == 8 ? 5 : d == 16 ? 6 : 8));
    // The slot receives the address of the halfword, not the count itself, so the two blocks must
    // outlive the runs.
    guest_write32(toc(30704), level_count);
    guest_write32(toc(30700), level_bits);
    // 8,192 bytes hold 4,096 16-bit bounds, enough for 1,920 columns. The largest set of records,
    // 8 + 16 * 1,920 = 30,728 bytes, ends far below offset 0x21000, where run_game puts its
    // rectangle record.
    starts = alloc(8192), ends = alloc(8192), lines = alloc(0x22000);
    guest_write32(toc(kScanStart), starts);
    guest_write32(toc(kScanEnd), ends);
    guest_write32(toc(kLines), lines);
    // Destination.
    destination = alloc(30 + 4 * uint32_t(h));
    pixels = alloc(uint32_t(w * h) * bytes);
    guest_write16(destination, uint16_t(w));
    guest_write16(destination + 2, uint16_t(h));
    guest_write16(destination + 4, uint16_t(uint32_t(w) * bytes));
    // Row addresses start at offset 26. Rows lie end to end without padding, which lets the
    // comparison and the memcpy treat the frame as one block.
    for (int y = 0; y < h; ++y) guest_write32(destination + 26 + 4 * uint32_t(y), pixels + uint32_t(y * w) * bytes);
    // The host pixels must start equal to the guest's: transparent kinds leave some pixels
    // untouched and the tint reads the old ones, so a different start would show up as a false
    // mismatch.
    host_dst.assign(size_t(w * h) * bytes, 0);
    source.assign(host_dst.size(), 0x5A);
    // A shading table and a tint block of random bytes.
    uint32_t s = 1;
    host_table.resize(256 * bytes);
    for (auto& b : host_table) b = uint8_t(next_random(s));
    table = alloc(256 * bytes);
    // Guest and host hold the same bytes in the same order, so an entry can be copied to a pixel
    // without swapping.
    std::memcpy(guest_ptr(table), host_table.data(), host_table.size());
    host_tint.resize(65536);
    for (auto& b : host_tint) b = uint8_t(next_random(s));
    tint = alloc(65536);
    std::memcpy(guest_ptr(tint), host_tint.data(), host_tint.size());
    build_texture_and_records(s);
  }

  void build_texture_and_records(uint32_t& s) {
    if (kind == kTextured || kind == kTransparent || kind == kLandscape) {
      // 128 x 128 by rows (a landscape: eight rows of 1,024 texels, a turn).
      const int across = kind == kLandscape ? 1024 : 128, rows = kind == kLandscape ? 8 : 128;
      host_texels.resize(size_t(across * rows));
      // Zero is the transparent texel. For kTransparent a first draw makes about one texel in
      // eight zero; otherwise the low bit is forced on, so no other texel is zero by chance.
      for (auto& t : host_texels) t = uint8_t(kind == kTransparent && next_random(s) % 8 == 0 ? 0 : next_random(s) | 1);
      texture = alloc(30 + 4 * uint32_t(rows));
      uint32_t block = alloc(uint32_t(host_texels.size()));
      std::memcpy(guest_ptr(block), host_texels.data(), host_texels.size());
      guest_write16(texture, uint16_t(across));
      // A landscape states a height of 1,024 but has only eight row addresses, so its records must
      // name rows 0 to 7, as k % 8 does below.
      guest_write16(texture + 2, uint16_t(kind == kLandscape ? 1024 : rows));
      for (int r = 0; r < rows; ++r) guest_write32(texture + 26 + 4 * uint32_t(r), block + uint32_t(r * across));
      // These three numbers are the shifts and mask of the host loop's texel index, (u >> 25) +
      // ((v >> 18) & 0x3F80); change both together.
      guest_write32(toc(29060), 25);
      guest_write32(toc(29064), 18);
      guest_write32(toc(29068), 0x3F80);
      for (int k = 0; k < height; ++k) {
        store<int16_t>(starts + 2 * uint32_t(k), 0);
        store<int16_t>(ends + 2 * uint32_t(k), int16_t(width));
        uint32_t r = lines + 20 * uint32_t(k);
        // The product wraps modulo 2^32, so lines start at scattered places across the texture.
        // host_loop repeats the same start values and steps, and must be changed with them.
        store<uint32_t>(r, uint32_t(k) * 0x01234567u);
        store<uint32_t>(r + 4, kind == kLandscape ? uint32_t(k % 8) : uint32_t(k) << 18);
        // With 25 fraction bits 0x00C00000 is 0.375 texel a pixel; with the landscape's 22
        // fraction bits 0x00100000 is a quarter texel.
        store<uint32_t>(r + 8, kind == kLandscape ? 0x00100000u : 0x00C00000u);
        store<uint32_t>(r + 12, 0x00010000u);
        store<uint32_t>(r + 16, table);
      }
      return;
    }
    // By columns: 128 columns of 2,048 texels (the 16.16 kinds run down 1,080 of them).
    host_texels.resize(128 * 2048);
    for (auto& t : host_texels) t = uint8_t(kind == kTransparentColumns && next_random(s) % 8 == 0 ? 0 : next_random(s) | 1);
    uint32_t block = alloc(uint32_t(host_texels.size()) + 4 * 128);
    if (kind == kRectangle) {
      // A shape stored by columns: each column's run bounds, then 128 texels.
      texture = alloc(30 + 4 * 128);
      guest_write16(texture, 128);
      guest_write16(texture + 2, 128);
      for (int c = 0; c < 128; ++c) {
        uint32_t col = block + uint32_t(c) * 132;
        guest_write16(col, 0);
        guest_write16(col + 2, 128);
        // Only the first 128 texels of each 2,048-texel host column are used, so the host loop can
        // keep its stride of 2,048 for this kind too.
        std::memcpy(guest_ptr(col + 4), &host_texels[size_t(c) * 2048], 128);
        guest_write32(texture + 26 + 4 * uint32_t(c), col);
      }
      // No line records are needed: run_game fills in the rectangle's own record.
      return;
    }
    std::memcpy(guest_ptr(block), host_texels.data(), host_texels.size());
    // Eight bytes precede the column records, which is why these start at lines + 8. The 25
    // matches the host loop's y >> 25.
    store<int16_t>(lines, 25);
    store<int16_t>(lines + 2, 0);
    store<int16_t>(lines + 4, int16_t(width));
    for (int k = 0; k < width; ++k) {
      store<int16_t>(starts + 2 * uint32_t(k), 0);
      store<int16_t>(ends + 2 * uint32_t(k), int16_t(height));
      uint32_t r = lines + 8 + 16 * uint32_t(k);
      bool fixed = kind == kTint || kind == kStatic;
      store<uint32_t>(r, kind == kTint ? tint : table);
      store<uint32_t>(r + 4, block + uint32_t(k % 128) * 2048);
      // The fixed kinds advance one whole texel a row in 16.16, reaching at most texel 1,079 of
      // 2,048. The others use 25 fraction bits: each column starts a quarter texel further on and
      // moves an eighth of a texel a row, wrapping after 128.
      store<uint32_t>(r + 8, fixed ? 0 : uint32_t(k) * 0x00800000u);
      store<uint32_t>(r + 12, fixed ? 0x10000u : 0x00400000u);
    }
  }

  // The game routine, called as game code calls it.
  void run_game() {
    // Arguments go into consecutive registers from r3; r1 and r2 keep the stack and table pointers
    // set by build.
    auto call = [&](HostRoutine r, std::initializer_list<uint32_t> args) {
      int i = 3;
      for (uint32_t a : args) ctx.r[i++] = a;
      r(ctx);
    };
    const int d = depth == 8 ? 0 : depth == 16 ? 1 : 2;
    using namespace game;
    // Rows follow Kind and columns follow d, so a new kind or depth must be added in the matching
    // place.
    static const HostRoutine horizontal[3][3] = {
        {_texture_horizontal_polygon_lines8, _texture_horizontal_polygon_lines16, _texture_horizontal_polygon_lines32},
        {_transparent_texture_horizontal_polygon_lines8, _transparent_texture_horizontal_polygon_lines16,
         _transparent_texture_horizontal_polygon_lines32},
        {_landscape_horizontal_polygon_lines8, _landscape_horizontal_polygon_lines16,
         _landscape_horizontal_polygon_lines32}};
    static const HostRoutine vertical[4][3] = {
        {_texture_vertical_polygon_lines8, _texture_vertical_polygon_lines16, _texture_vertical_polygon_lines32},
        {_transparent_texture_vertical_polygon_lines8, _transparent_texture_vertical_polygon_lines16,
         _transparent_texture_vertical_polygon_lines32},
        {_tint_vertical_polygon_lines8, _tint_vertical_polygon_lines16, _tint_vertical_polygon_lines32},
        {_randomize_vertical_polygon_lines8, _randomize_vertical_polygon_lines16, _randomize_vertical_polygon_lines32}};
    if (kind <= kLandscape) {
      call(horizontal[kind][d], {texture, destination, lines, 0, starts, ends, uint32_t(height)});
    } else if (kind == kRectangle) {
      uint32_t rect = lines + 0x21000;  // past the records of 1,920 columns
      // Clearing first makes every field not stored below zero. The record is rebuilt on each
      // call, so this small cost is part of the game time.
      std::memset(guest_ptr(rect), 0, 38);
      store<uint16_t>(rect, 0x8000);
      store<uint32_t>(rect + 2, texture);
      store<int16_t>(rect + 10, int16_t(width));
      store<int16_t>(rect + 12, int16_t(height));
      store<int16_t>(rect + 16, int16_t(width));
      store<int16_t>(rect + 20, int16_t(height));
      store<uint32_t>(rect + 28, table);
      store<int16_t>(rect + 32, 3);
      call(texture_rectangle, {rect, destination, 0});
    } else {
      // The guest's state is set from seed before each run and host_loop stores the advanced value
      // afterwards, so a game run and the host run after it draw the same noise.
      if (kind == kStatic) guest_write16(toc(29082), seed);
      call(vertical[kind - kOpaqueColumns][d], {destination, lines, starts, ends, kind == kTint ? 1u : 0x8000u});
    }
  }

  // The same per-pixel work on host arrays.
  template <uint32_t Bytes>
  void host_loop() {
    // Bytes is a compile-time constant so that each small memcpy can become a single load or
    // store, which keeps the host side a fair yardstick.
    uint8_t* dst = host_dst.data();
    const uint8_t* tab = host_table.data();
    const uint8_t* tex = host_texels.data();
    const uint32_t row_bytes = uint32_t(width) * Bytes;
    if (kind <= kLandscape) {
      for (int k = 0; k < height; ++k) {
        uint32_t u = uint32_t(k) * 0x01234567u, v = uint32_t(k) << 18;
        uint8_t* out = dst + size_t(k) * row_bytes;
        if (kind == kLandscape) {
          const uint8_t* row = tex + size_t(k % 8) * 1024;
          // u >> 22 leaves ten bits, 0 to 1,023, so overflow of u wraps round the row without a
          // bounds check. Four steps of 0x00100000 make 0x00400000, which is texel 1.
          for (int x = 0; x < width; ++x, u += 0x00100000u) std::memcpy(out + x * Bytes, tab + row[u >> 22] * Bytes, Bytes);
        } else {
          for (int x = 0; x < width; ++x, u += 0x00C00000u, v += 0x00010000u) {
            // The top seven bits of u pick the texel in a row, and the masked v is already the row
            // times 128. With u and v both 0x02000000 the index is 1 + 128 = 129.
            uint32_t t = tex[(u >> 25) + ((v >> 18) & 0x3F80)];
            if (kind == kTextured || t != 0) std::memcpy(out + x * Bytes, tab + t * Bytes, Bytes);
          }
        }
      }
      return;
    }
    uint16_t v = seed;
    for (int k = 0; k < width; ++k) {
      const uint8_t* column = tex + size_t(k % 128) * 2048;
      uint8_t* out = dst + size_t(k) * Bytes;
      if (kind == kRectangle) {
        // Scaled: 128 columns across the width, 128 rows down the height.
        const uint32_t dx = (128u << 16) / uint32_t(width), dy = (128u << 16) / uint32_t(height);
        column = tex + size_t(((dx >> 1) + dx * uint32_t(k)) >> 16) * 2048;
        uint32_t y = 0;
        for (int r = 0; r < height; ++r, out += row_bytes, y += dy) {
          uint32_t t = column[y >> 16];
          if (t != 0) std::memcpy(out, tab + t * Bytes, Bytes);
        }
        continue;
      }
      if (kind == kTint || kind == kStatic) {
        uint32_t y = 0;
        const uint8_t* q = host_tint.data() + (Bytes == 1 ? 256 : Bytes == 2 ? 384 : 24576);
        for (int r = 0; r < height; ++r, out += row_bytes, y += 0x10000) {
          // Skipping a pixel also skips the noise step below, so the sequence advances only on
          // texels that are not zero.
          if (column[int32_t(y) >> 16] == 0) continue;
          if (kind == kStatic) {
            if (v >= 0x8000) {
              // At 32 bits the 16-bit state is spread over three bytes: 0x8001 becomes 0x00808101.
              // The loop below writes the high byte first, the guest's order.
              uint32_t p = Bytes == 1 ? (v & 0xFF) : Bytes == 2 ? v : uint32_t(v) ^ (uint32_t(v) << 8);
              for (uint32_t b = 0; b < Bytes; ++b) out[b] = uint8_t(p >> (8 * (Bytes - 1 - b)));
            }
            // The state steps even when the pixel was left alone. From 0xACE1, which is odd, it
            // goes to 0x5670 ^ 0xB400 = 0xE270, which draws, then to 0x7138, which does not.
            v = uint16_t((v & 1) ? (v >> 1) ^ 0xB400 : v >> 1);
          } else if (Bytes == 1) {
            *out = q[*out];
          } else if (Bytes == 2) {
            uint32_t p = uint32_t(out[0]) << 8 | out[1];
            uint16_t a, b, c;
            std::memcpy(&a, q + 2 * (p >> 10), 2);
            std::memcpy(&b, q + 64 + 2 * ((p >> 5) & 31), 2);
            std::memcpy(&c, q + 128 + 2 * (p & 31), 2);
            // The entries are combined as raw bytes and written back raw; OR works bit by bit, so
            // their byte order needs no conversion.
            uint16_t o = uint16_t(a | b | c);
            std::memcpy(out, &o, 2);
          } else {
            uint32_t p;
            std::memcpy(&p, out, 4);
            // Only the table indices need the pixel's numeric value, so the big-endian word is
            // swapped here, on the assumption of a little-endian host, while the result is stored
            // as read.
            p = __builtin_bswap32(p);
            uint32_t a, b, c;
            std::memcpy(&a, q + 4 * ((p >> 16) & 255), 4);
            std::memcpy(&b, q + 1024 + 4 * ((p >> 8) & 255), 4);
            std::memcpy(&c, q + 2048 + 4 * (p & 255), 4);
            uint32_t o = a | b | c;
            std::memcpy(out, &o, 4);
          }
        }
        continue;
      }
      uint32_t y = uint32_t(k) * 0x00800000u;
      for (int r = 0; r < height; ++r, out += row_bytes, y += 0x00400000u) {
        uint32_t t = column[y >> 25];
        if (kind == kOpaqueColumns || t != 0) std::memcpy(out, tab + t * Bytes, Bytes);
      }
    }
    // Only the noise kind moves the seed on; the next run_game hands this value to the guest.
    if (kind == kStatic) seed = v;
  }
  void run_host() {
    if (bytes == 1) host_loop<1>();
    else if (bytes == 2) host_loop<2>();
    else host_loop<4>();
  }
  // This overwrites the guest frame with 0x5A but not host_dst, so the two frames can be compared
  // only before timing begins.
  void run_memcpy() { std::memcpy(guest_ptr(pixels), source.data(), source.size()); }
};

void BM_Filler(benchmark::State& state) {
  static Frame f;
  const int kind = int(state.range(0)), depth = int(state.range(1)), width = int(state.range(2)),
            height = int(state.range(3));
  f.build(kind, depth, width, height);
  // One run of each form on equal starting pixels must leave equal pixels.
  uint16_t seed = f.seed;
  f.run_game();
  f.seed = seed;
  f.run_host();
  if (std::memcmp(guest_ptr(f.pixels), f.host_dst.data(), f.host_dst.size()) != 0) {
    state.SkipWithError("the game routine and the host loop drew different pixels");
    return;
  }
  using clock = std::chrono::steady_clock;
  // ClobberMemory makes the compiler treat memory as observed, so the stores inside fn cannot be
  // dropped or moved past the second clock reading.
  auto time = [](auto&& fn) {
    auto t0 = clock::now();
    fn();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(clock::now() - t0).count();
  };
  double game_time = 0, host_time = 0, copy_time = 0;
  for (auto _ : state) {
    // The three forms alternate within one iteration, so a change in machine speed falls on all of
    // them and largely cancels in the ratios.
    game_time += time([&] { f.run_game(); });
    host_time += time([&] { f.run_host(); });
    copy_time += time([&] { f.run_memcpy(); });
  }
  double pixels = double(width) * double(height) * double(state.iterations());
  // Summed game time is used, not the library's own, which also covers the host loop and the copy.
  // 30 frames of 640 x 480 in 9.216 ms would give 1,000.
  state.counters["Mpix_per_s"] = pixels / game_time / 1e6;
  state.counters["over_host"] = game_time / host_time;
  state.counters["over_memcpy"] = game_time / copy_time;
}

void register_all() {
  const char* names[] = {"textured_lines",  "transparent_lines", "landscape_lines", "opaque_columns",
                         "transparent_columns", "tint_columns", "static_columns", "texture_rectangle"};
  const int sizes[2][2] = {{640, 480}, {1920, 1080}};
  // Eight kinds, three depths and two sizes give 48 benchmarks. Iteration counts are fixed, with 8
  // for the 1,920-wide frames and 30 for the smaller ones.
  for (int kind = kTextured; kind <= kRectangle; ++kind)
    for (int depth : {8, 16, 32})
      for (const auto& s : sizes) {
        std::string name = std::string("BM_Filler/") + names[kind] + "/" + std::to_string(depth) + "bit/" +
                           std::to_string(s[0]) + "x" + std::to_string(s[1]);
        benchmark::RegisterBenchmark(name.c_str(), BM_Filler)
            ->Args({kind, depth, s[0], s[1]})
            ->Iterations(s[0] > 1000 ? 8 : 30)
            ->Unit(benchmark::kMillisecond);
      }
}
// Initialising this constant runs register_all during static initialisation, so the benchmarks are
// registered without a call from main.
const bool registered = (register_all(), true);

}  // namespace

}  // namespace VH_BENCH_UNIT
