#include "presentation/audio_device.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/host_path.h"
#include "runtime/log.h"

std::mutex audio_mutex;
MasterVolume master_volume;

namespace {
SDL_AudioDeviceID g_device = 0;
bool g_pulled = false;
MixerCallback g_mixer = nullptr;  // under audio_mutex
std::atomic<uint64_t> g_callbacks{0};

// The raw output dump, opened on the audio thread's first callback. Its path is read from
// the environment by the thread that opens the device, before the audio thread exists:
// getenv on the audio thread would race with setenv on the main thread.
std::once_flag g_dump_path_once;
std::string g_dump_path;  // written once before the first device opens
std::once_flag g_dump_once;
std::FILE* g_dump = nullptr;  // audio thread only

// Registered at the first opening, after every static object of the program exists: a
// process that ends normally (main returns, or exit) closes the device, and so ends SDL's
// audio thread, before those objects are destroyed. Left running, the thread would go on
// calling the mixer while the mixer's state and the sound channels were being freed.
bool g_close_at_exit = false;
void close_audio_device_at_exit() {
  if (g_device != 0) SDL_CloseAudioDevice(g_device);
  g_device = 0;
}

void read_dump_path() {
  g_dump_path = platform::env_utf8("VH_AUDIO_DUMP");
}

void open_dump() {
  std::call_once(g_dump_path_once, read_dump_path);
  if (g_dump_path.empty()) return;
  g_dump = platform::open_host_file(platform::host_path(g_dump_path), "wb");
  if (!g_dump) log_print(LOG_UNIMPL, "audio dump %s cannot be opened for writing\n", g_dump_path.c_str());
}
}  // namespace

void lock_audio() { audio_mutex.lock(); }
void unlock_audio() { audio_mutex.unlock(); }

void set_mixer_callback(MixerCallback cb) {
  std::lock_guard<std::mutex> lock(audio_mutex);
  g_mixer = cb;
}

void audio_callback(void*, uint8_t* buffer, int bytes) {
  std::lock_guard<std::mutex> lock(audio_mutex);
  g_callbacks.fetch_add(1, std::memory_order_relaxed);
  if (g_mixer)
    g_mixer(reinterpret_cast<int16_t*>(buffer), bytes / 4);
  else
    std::memset(buffer, 0, size_t(bytes));
  std::call_once(g_dump_once, open_dump);
  if (g_dump) {
    std::fwrite(buffer, 1, size_t(bytes), g_dump);
    std::fflush(g_dump);
  }
}

namespace {
void sdl_audio_callback(void* userdata, Uint8* stream, int len) { audio_callback(userdata, stream, len); }
}  // namespace

void set_audio_pulled(bool pulled) { g_pulled = pulled; }

void audio_pull_buffer() {
  uint8_t buffer[kOutputBufferFrames * 4];
  audio_callback(nullptr, buffer, int(sizeof buffer));
}

void open_audio_device() {
  std::call_once(g_dump_path_once, read_dump_path);
  if (g_pulled) return;
  if (g_device != 0) {
    SDL_CloseAudioDevice(g_device);
    g_device = 0;
  }
  SDL_AudioSpec want{};
  want.freq = kOutputRate;
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = kOutputBufferFrames;
  want.callback = sdl_audio_callback;
  SDL_AudioSpec have{};
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    log_print(LOG_UNIMPL, "audio device unavailable: %s\n", SDL_GetError());
    return;
  }
  g_device = id;
  if (!g_close_at_exit) {
    g_close_at_exit = true;
    std::atexit(close_audio_device_at_exit);
  }
  SDL_PauseAudioDevice(id, 0);
}

uint32_t audio_device_id() { return g_device; }

uint64_t audio_callbacks_made() { return g_callbacks.load(std::memory_order_relaxed); }

bool audio_device_playing() {
  if (g_pulled) return true;
  return g_device != 0 && SDL_GetAudioDeviceStatus(g_device) == SDL_AUDIO_PLAYING;
}
