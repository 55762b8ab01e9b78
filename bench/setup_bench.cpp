// Import throughput of the first-time setup on a large CD image (an HFS volume made by
// hfsutils, holding the game folder with a few big files and many small ones), beside a
// plain copy of the same image file: how far the import is from the disk's own speed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "runtime/sha1.h"
#include "storage/cd_image.h"
#include "storage/setup.h"

namespace VH_BENCH_UNIT {

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kImageBytes = 160ull << 20;
constexpr int kBigFiles = 6;
constexpr size_t kBigFileBytes = 20u << 20;
constexpr int kSmallFiles = 400;
constexpr size_t kSmallFileBytes = 16u << 10;

// Runs a tool with HOME in `home` (hfsutils keeps its current volume there); true on exit 0.
bool run(const fs::path& home, std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = {"HOME=" + home.string()};
  if (const char* path = std::getenv("PATH")) env_text.push_back(std::string("PATH=") + path);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return err == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<uint8_t> filler(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  std::mt19937 rng(seed);
  for (uint8_t& b : bytes) b = uint8_t(rng());
  return bytes;
}

struct Workspace {
  fs::path root, image, program;
  std::string digest;
  std::string error;  // set when the image could not be made

  Workspace() {
    root = fs::temp_directory_path() / ("vh-setup-bench-" + std::to_string(getpid()));
    fs::create_directories(root);
    image = root / "disc.iso";
    program = root / "program";
    fs::create_directories(program);
    std::string write_error;
    write_whole_file(image, std::string_view(), write_error);
    fs::resize_file(image, kImageBytes);
    if (!run(root, {"hformat", "-l", "Vexhold", image.string()}) || !run(root, {"hmkdir", ":Vexhold"}) ||
        !run(root, {"hmkdir", ":Vexhold:Data"})) {
      error = "hformat and hmkdir (hfsutils) are needed to make the image";
      return;
    }
    const std::vector<uint8_t> application = filler(1u << 20, 1);
    digest = sha1_hex(application.data(), application.size());
    auto add = [&](const std::vector<uint8_t>& bytes, const std::string& mac_path) {
      const fs::path host = root / "file.bin";
      return write_whole_file(host, bytes, write_error) && run(root, {"hcopy", "-r", host.string(), mac_path});
    };
    bool ok = add(application, ":Vexhold:Vexhold");
    for (int i = 0; ok && i < kBigFiles; ++i) ok = add(filler(kBigFileBytes, 10 + i), ":Vexhold:Level " + std::to_string(i));
    for (int i = 0; ok && i < kSmallFiles; ++i)
      ok = add(filler(kSmallFileBytes, 100 + i), ":Vexhold:Data:Item " + std::to_string(i));
    run(root, {"humount"});
    if (!ok) error = "hcopy (hfsutils) could not fill the image";
  }
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Workspace& workspace() {
  static Workspace w;
  return w;
}

void BM_setup_import(benchmark::State& state) {
  Workspace& w = workspace();
  if (!w.error.empty()) {
    state.SkipWithError(w.error.c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ec;
    fs::remove_all(w.program / "game", ec);
    state.ResumeTiming();
    const std::string error = setup_import(w.image, w.program, w.digest);
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageBytes));
}

void BM_plain_copy(benchmark::State& state) {
  Workspace& w = workspace();
  if (!w.error.empty()) {
    state.SkipWithError(w.error.c_str());
    return;
  }
  // Read and written through a buffer, as a program copies a file; a copy the kernel
  // could share blocks for would measure nothing.
  const fs::path copy = w.root / "copy.iso";
  std::vector<char> buffer(1u << 20);
  for (auto _ : state) {
    FILE* in = std::fopen(w.image.c_str(), "rb");
    FILE* out = std::fopen(copy.c_str(), "wb");
    bool ok = in && out;
    size_t got;
    while (ok && (got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
      ok = std::fwrite(buffer.data(), 1, got, out) == got;
    if (in) std::fclose(in);
    if (out && std::fclose(out) != 0) ok = false;
    if (!ok) {
      state.SkipWithError("the plain copy failed");
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageBytes));
}

}  // namespace

BENCHMARK(BM_setup_import)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_plain_copy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace VH_BENCH_UNIT
