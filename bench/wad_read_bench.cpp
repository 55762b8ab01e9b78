// Reading one wad of 1 MB (1,024 tags) read-only, as a level is read: open, header,
// directory lookup, one allocation and one read of the whole wad, the tag array, free, close;
// against one plain host read of the same file. BM_WadReadRatio reports game / host.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "game_runtime.h"
#include "game/files/files.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "storage/file_manager.h"
#include "storage/vfs.h"
#include "translation/program.h"

namespace VH_BENCH_UNIT {

namespace {

namespace fs = std::filesystem;

constexpr int kTags = 1024;
constexpr uint32_t kTagData = 1024 - 16;  // 1 KB per entry with its header

fs::path g_folder;
GuestContext g_ctx{};
uint32_t g_spec = 0, g_header = 0;

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// A version-2 file: header, one wad of kTags contiguous entries, the directory.
std::vector<uint8_t> wad_file_bytes() {
  const uint32_t wad_length = kTags * (16 + kTagData);
  std::vector<uint8_t> b(128 + wad_length + 10, 0);
  b[1] = 2;
  put32(b, 72, 128 + wad_length);
  b[77] = 1;
  b[81] = 16;
  b[83] = 10;
  for (uint32_t i = 0; i < kTags; ++i) {
    size_t at = 128 + i * (16 + kTagData);
    put32(b, at, 0x74616700 + i);  // 'tag' and a number
    put32(b, at + 4, i + 1 == kTags ? 0 : (i + 1) * (16 + kTagData));
    put32(b, at + 8, kTagData);
    for (uint32_t k = 0; k < kTagData; ++k) b[at + 16 + k] = uint8_t(i + k);
  }
  put32(b, 128 + wad_length, 128);
  put32(b, 128 + wad_length + 4, wad_length);
  return b;
}

bool setup() {
  static bool done = false, ok = false;
  if (done) return ok;
  done = true;
  start_game_runtime();
  g_folder = fs::temp_directory_path() / "vexhold-wad-bench";
  fs::remove_all(g_folder);
  fs::create_directories(g_folder / "Vexhold");
  const std::vector<uint8_t> bytes = wad_file_bytes();
  FILE* f = std::fopen((g_folder / "Vexhold" / "Level").c_str(), "wb");
  if (!f) return false;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  vfs_init_at(g_folder.string());
  file_manager_reset();
  g_spec = heap_alloc(70, true);
  g_header = heap_alloc(128, true);
  write_fsspec(g_spec, HostFSSpec{kGameVRefNum, vfs_default_dir_id(), "Level"});
  g_ctx.r[1] = kInitialStackPointer;
  g_ctx.r[2] = kGameTocValue;
  ok = true;
  return ok;
}

uint32_t call(HostRoutine routine, std::initializer_list<uint32_t> args) {
  int i = 3;
  for (uint32_t a : args) g_ctx.r[i++] = a;
  routine(g_ctx);
  return g_ctx.r[3];
}

// The game's read; answers the tag count.
int game_read() {
  uint32_t id = uint32_t(int32_t(int16_t(call(game::open_wad_file_for_reading, {g_spec}))));
  call(game::read_wad_header, {id, g_header});
  uint32_t wad = call(game::read_indexed_wad_from_file, {id, g_header, 0, 1});
  int tags = wad ? int16_t(guest_read16(wad)) : -1;
  if (wad) call(game::free_wad, {wad});
  call(game::close_wad_file, {id});
  return tags;
}

// One plain host read of the same bytes.
size_t host_read(std::vector<uint8_t>& buffer) {
  FILE* f = std::fopen((g_folder / "Vexhold" / "Level").c_str(), "rb");
  if (!f) return 0;
  size_t n = std::fread(buffer.data(), 1, buffer.size(), f);
  std::fclose(f);
  return n;
}

void BM_WadReadRatio(benchmark::State& state) {
  if (!setup() || game_read() != kTags) {
    state.SkipWithError("the wad could not be read");
    return;
  }
  using clock = std::chrono::steady_clock;
  std::vector<uint8_t> buffer(wad_file_bytes().size());
  double game_time = 0, host_time = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    benchmark::DoNotOptimize(game_read());
    auto t1 = clock::now();
    benchmark::DoNotOptimize(host_read(buffer));
    auto t2 = clock::now();
    game_time += std::chrono::duration<double>(t1 - t0).count();
    host_time += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["game_over_host_read"] = game_time / host_time;
  state.counters["game_ms_per_read"] = game_time / double(state.iterations()) * 1e3;
}
BENCHMARK(BM_WadReadRatio)->Iterations(200);

}  // namespace

}  // namespace VH_BENCH_UNIT
