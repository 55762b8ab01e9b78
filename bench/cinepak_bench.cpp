// Cinepak decoding speed at 640 by 480, beside ffmpeg decoding the same movie.
// The movie is made with ffmpeg when the benchmark starts; without ffmpeg it is skipped.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "presentation/cinepak.h"

namespace VH_BENCH_UNIT {

namespace {

namespace fs = std::filesystem;

// One group of pictures (a key frame and eleven inter frames), decoded over and over: the
// encoder takes about a second a frame, so a longer movie would be most of the benchmark
// run's time without changing the mix of frames the decoder meets.
constexpr int kWidth = 640, kHeight = 480, kFrames = 12, kLoops = 100;

struct BenchMovie {
  std::vector<std::vector<uint8_t>> frames;
  double ffmpeg_fps = 0;  // ffmpeg's own decoding rate (0: not measured)
  std::string error;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

BenchMovie make_movie() {
  BenchMovie m;
  const fs::path dir = fs::temp_directory_path() / ("vh-cinepak-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "f");
  const std::string mov = (dir / "m.mov").string();
  const std::string enc = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=" + std::to_string(kWidth) + "x" +
                          std::to_string(kHeight) + ":rate=25 -frames:v " + std::to_string(kFrames) +
                          " -c:v cinepak -g 12 '" + mov + "'";
  const std::string split = "ffmpeg -v error -nostdin -y -i '" + mov + "' -c:v copy -f image2 '" + (dir / "f").string() + "/%04d.bin'";
  const std::string log = (dir / "bench.txt").string();
  // ffmpeg decodes the movie kLoops times over, so that its start-up is small beside the work.
  const std::string dec = "ffmpeg -nostdin -benchmark -threads 1 -stream_loop " + std::to_string(kLoops - 1) +
                          " -i '" + mov + "' -f null - 2> '" + log + "'";
  if (std::system(enc.c_str()) != 0 || std::system(split.c_str()) != 0) {
    m.error = "ffmpeg could not make the movie";
  } else {
    for (int i = 1;; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "%04d.bin", i);
      if (!fs::exists(dir / "f" / name)) break;
      std::string s = slurp(dir / "f" / name);
      m.frames.emplace_back(s.begin(), s.end());
    }
    if (std::system(dec.c_str()) == 0) {
      const std::string out = slurp(log);
      const size_t at = out.find("utime=");
      double utime = 0;
      if (at != std::string::npos && std::sscanf(out.c_str() + at, "utime=%lfs", &utime) == 1 && utime > 0)
        m.ffmpeg_fps = double(m.frames.size()) * kLoops / utime;
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return m;
}

const BenchMovie& movie() {
  static const BenchMovie m = make_movie();
  return m;
}

void BM_CinepakDecode640x480(benchmark::State& state) {
  const BenchMovie& m = movie();
  if (m.frames.empty()) {
    state.SkipWithError(m.error.empty() ? "no frames" : m.error.c_str());
    return;
  }
  CinepakDecoder dec;
  cinepak_set_frame_size(dec, kWidth, kHeight);
  size_t next = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (next == 0) cinepak_set_frame_size(dec, kWidth, kHeight);
    const auto& f = m.frames[next];
    benchmark::DoNotOptimize(cinepak_decode_frame(dec, f.data(), f.size()));
    benchmark::DoNotOptimize(dec.pixels.data());
    next = (next + 1) % m.frames.size();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double fps = seconds > 0 ? double(state.iterations()) / seconds : 0;
  state.counters["fps"] = fps;
  if (m.ffmpeg_fps > 0) {
    // ffmpeg's rate counts the user time of its whole run, demuxing included.
    state.counters["ffmpeg_fps"] = m.ffmpeg_fps;
    state.counters["ratio_vs_ffmpeg"] = fps / m.ffmpeg_fps;
  }
}
BENCHMARK(BM_CinepakDecode640x480);

}  // namespace

}  // namespace VH_BENCH_UNIT
