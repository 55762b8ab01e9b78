// The audio device: opening it, its failure, silence without a mixer, and the raw dump
// compared with SDL's own capture of the same run.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "presentation/audio_device.h"
#include "presentation/cd_driver.h"
#include "presentation/mixer.h"
#include "presentation/sound_manager.h"
#include "runtime/log.h"
#include "support/guest.h"
#include "support/log_capture.h"

namespace VH_TEST_UNIT {

namespace {


TEST(AudioDevice, WithoutAudioTheDeviceStaysClosedAndSaysWhy) {
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  std::string log = capture_log(open_audio_device, LOG_UNIMPL);
  EXPECT_EQ(log.rfind("audio device unavailable: ", 0), 0u) << log;
  EXPECT_GT(log.size(), std::string("audio device unavailable: \n").size()) << "SDL's reason is missing";
  EXPECT_EQ(audio_device_id(), 0u);
  EXPECT_FALSE(audio_device_playing());
}

TEST(AudioDevice, OpensStartedAndReopens) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  open_audio_device();
  uint32_t first = audio_device_id();
  EXPECT_NE(first, 0u);
  EXPECT_TRUE(audio_device_playing());
  open_audio_device();  // as after the device was removed: the old one is closed first
  EXPECT_NE(audio_device_id(), 0u);
  EXPECT_TRUE(audio_device_playing());
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

TEST(AudioDevice, NoMixerMeansSilence) {
  set_mixer_callback(nullptr);
  std::vector<uint8_t> buffer(4096, 0xAB);
  audio_callback(nullptr, buffer.data(), int(buffer.size()));
  EXPECT_EQ(buffer, std::vector<uint8_t>(4096, 0));
}

// Runs in a child process of its own, so that VH_AUDIO_DUMP is read at its first
// callback: plays a known sound through the real device path with SDL's disk driver.
void play_into_disk_driver(const std::string& dir) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", (dir + "/sdl.raw").c_str(), 1);
  setenv("VH_AUDIO_DUMP", (dir + "/dump.raw").c_str(), 1);
  ensure_guest_memory();
  snd_reset();
  cd_driver_reset("/nonexistent-cdaudio");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) std::_Exit(3);
  // A 16-bit stereo ramp of 3,000 frames: left i, right -2i.
  uint32_t header = system_alloc(64 + 3000 * 4, 16);
  guest_write32(header + 4, 2);
  guest_write32(header + 8, 44100u << 16);
  guest_write8(header + 20, 0xFF);
  guest_write32(header + 22, 3000);
  guest_write16(header + 48, 16);
  for (uint32_t i = 0; i < 3000; ++i) {
    guest_write16(header + 64 + 4 * i, uint16_t(i));
    guest_write16(header + 66 + 4 * i, uint16_t(-2 * int32_t(i)));
  }
  uint32_t chan = system_alloc(kSndChannelSize, 4);
  {
    std::lock_guard<std::mutex> lock(audio_mutex);
    sound_channels.emplace(chan, snd_channel_state_init(chan, 0));
  }
  snd_do_command(chan, SndCommand{kBufferCmd, 0, int32_t(header)});
  snd_install_mixer();
  open_audio_device();
  if (!audio_device_playing()) std::_Exit(4);
  std::filesystem::path dump = dir + "/dump.raw";
  for (int i = 0; i < 60000; ++i) {  // a bound only a hang reaches
    std::error_code ec;
    if (std::filesystem::file_size(dump, ec) >= 8 * 4096 && !ec) break;
    platform::sleep_ms(5);
  }
  SDL_CloseAudioDevice(audio_device_id());
  std::_Exit(0);
}

TEST(AudioDevice, DumpHoldsExactlyWhatTheDeviceWasGiven) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child re-runs this test from the start: it takes the folder from the parent.
  std::optional<TempDir> temp;
  if (!std::getenv("VH_TEST_AUDIO_DIR")) {
    temp.emplace();
    setenv("VH_TEST_AUDIO_DIR", temp->str().c_str(), 1);
  }
  std::string dir = std::getenv("VH_TEST_AUDIO_DIR");
  EXPECT_EXIT(play_into_disk_driver(dir), ::testing::ExitedWithCode(0), "");
  unsetenv("VH_TEST_AUDIO_DIR");

  std::string dump = read_file(dir + "/dump.raw");
  std::string sdl = read_file(dir + "/sdl.raw");
  // While the device is still paused (between opening and unpausing it), SDL's own thread
  // writes whole buffers of silence without calling our callback; a loaded machine gives it
  // time for a few. They were never given by the callback, so they are not in the dump.
  // The dump starts with the ramp, whose first buffer is not silent.
  const std::string silent_buffer(4096, '\0');
  size_t skipped = 0;
  while (sdl.size() >= skipped + 4096 && sdl.compare(skipped, 4096, silent_buffer) == 0) skipped += 4096;
  sdl.erase(0, skipped);
  ASSERT_GE(dump.size(), 8u * 4096);
  EXPECT_EQ(dump.size() % 4096, 0u) << "whole 1,024-frame buffers";
  // Closing the device may catch SDL between our callback (which writes the dump) and
  // its own write of that buffer, so the two may differ by the one last buffer.
  size_t common = std::min(dump.size(), sdl.size());
  EXPECT_LE(std::max(dump.size(), sdl.size()) - common, 4096u);
  EXPECT_GE(common, 8u * 4096 - 4096);
  EXPECT_TRUE(dump.compare(0, common, sdl, 0, common) == 0) << "the dump differs from what the device played";
  // 16-bit little-endian stereo: the ramp, then silence after its 3,000 frames.
  auto sample = [&](size_t frame, int side) {
    size_t at = 4 * frame + 2 * size_t(side);
    return int16_t(uint8_t(dump[at]) | (uint8_t(dump[at + 1]) << 8));
  };
  for (size_t f : {0u, 1u, 1023u, 1024u, 2999u}) {
    EXPECT_EQ(sample(f, 0), int16_t(f)) << f;
    EXPECT_EQ(sample(f, 1), int16_t(-2 * int(f))) << f;
  }
  EXPECT_EQ(sample(3000, 0), 0);
  EXPECT_EQ(sample(3001, 1), 0);
}

// A process that ends normally (returning from main, as the benchmarks and this suite do)
// destroys its static objects, the mixer's among them: the audio thread must have stopped
// by then, or a late callback mixes into freed memory. An exit handler registered before
// the device opens runs after everything registered when it opened, at the point where the
// static objects made before the opening are destroyed.
void end_normally_with_the_device_open() {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::atexit([] {
    if (SDL_GetAudioDeviceStatus(audio_device_id()) == SDL_AUDIO_PLAYING) {
      std::fprintf(stderr, "the audio thread still plays while the static objects are destroyed\n");
      std::_Exit(5);
    }
  });
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) std::_Exit(3);
  snd_install_mixer();
  open_audio_device();
  if (!audio_device_playing()) std::_Exit(4);
  // The thread is running once it has called back; a hang is ended by the bound.
  for (int i = 0; i < 20000 && audio_callbacks_made() == 0; ++i) platform::sleep_ms(1);
  if (audio_callbacks_made() == 0) std::_Exit(6);
  std::exit(0);
}

TEST(AudioDevice, TheAudioThreadEndsBeforeTheStaticObjects) {
  EXPECT_EXIT(end_normally_with_the_device_open(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

}  // namespace VH_TEST_UNIT
