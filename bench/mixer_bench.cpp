// Mixer throughput: output frames per second with eight Sound Manager channels playing at
// different rates and sample formats, alone and with a movie soundtrack beside them.
#include <benchmark/benchmark.h>

#include <mutex>
#include <vector>

#include "presentation/audio_device.h"
#include "presentation/mixer.h"
#include "presentation/sound_manager.h"
#include "runtime/guest_memory.h"

namespace VH_BENCH_UNIT {

namespace {

constexpr uint32_t kFrames = 1u << 20;  // long enough never to end during a run

uint32_t g_headers[8];

void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  reserve_guest_memory();
  // Eight sounds: 8-bit mono and 16-bit stereo, from 11,025 to 48,000 Hz.
  const uint32_t rates[8] = {11025, 22050, 22254, 44100, 16000, 32000, 48000, 8000};
  for (int i = 0; i < 8; ++i) {
    bool wide = i % 2 == 1;
    uint32_t bytes = kFrames * (wide ? 4 : 1);
    uint32_t h = system_alloc(64 + bytes, 16);
    guest_write32(h + 4, wide ? 2 : 1);
    guest_write32(h + 8, rates[i] << 16);
    guest_write8(h + 20, 0xFF);
    guest_write32(h + 22, kFrames);
    guest_write16(h + 48, wide ? 16 : 8);
    for (uint32_t b = 0; b < bytes; ++b) guest_write8(h + 64 + b, uint8_t(b * 37 + i));
    g_headers[i] = h;
  }
}

void start_channels() {
  snd_reset();
  for (int i = 0; i < 8; ++i) {
    uint32_t chan = 0x0E000000 + 0x1000 * uint32_t(i);
    {
      std::lock_guard<std::mutex> lock(audio_mutex);
      sound_channels.emplace(chan, snd_channel_state_init(chan, 0));
    }
    snd_do_command(chan, SndCommand{kVolumeCmd, 0, int32_t(0x00C00100 - 0x10 * i)});
    snd_do_command(chan, SndCommand{kBufferCmd, 0, int32_t(g_headers[i])});
  }
}

void run(benchmark::State& state, bool movie) {
  setup();
  start_channels();
  if (movie) set_movie_soundtrack(0x02000000, std::vector<int16_t>(2 * kFrames * 4, 1000), 2, 22050.0, 0.0);
  std::vector<int16_t> out(2 * kOutputBufferFrames);
  int64_t frames = 0;
  for (auto _ : state) {
    std::lock_guard<std::mutex> lock(audio_mutex);
    snd_mix(out.data(), kOutputBufferFrames);
    benchmark::DoNotOptimize(out.data());
    frames += kOutputBufferFrames;
    // Restart before the longest-running sound could end, outside the timing.
    if (frames % (1 << 18) == 0) {
      state.PauseTiming();
      audio_mutex.unlock();
      start_channels();
      audio_mutex.lock();
      state.ResumeTiming();
    }
  }
  state.counters["frames_per_second"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["realtime_factor"] =
      benchmark::Counter(double(frames) / kOutputRate, benchmark::Counter::kIsRate);
  remove_movie_soundtrack(0x02000000);
  snd_reset();
}

void BM_MixEightChannels(benchmark::State& state) { run(state, false); }
void BM_MixEightChannelsAndAMovie(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_MixEightChannels);
BENCHMARK(BM_MixEightChannelsAndAMovie);

}  // namespace

}  // namespace VH_BENCH_UNIT
