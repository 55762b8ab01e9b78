// The mixer's output for known channel inputs: rate conversion with interpolation,
// volumes, sample formats, clamping, waits, sound boundaries and movie sound.
#include <gtest/gtest.h>

#include <vector>

#include "presentation/audio_device.h"
#include "presentation/cd_driver.h"
#include "presentation/mixer.h"
#include "presentation/sound_manager.h"
#include "support/guest.h"

namespace VH_TEST_UNIT {

namespace {

constexpr uint32_t kRate22050 = 22050u << 16;
constexpr uint32_t kRate44100 = 44100u << 16;

struct MixerTest : ::testing::Test {
  static uint32_t area;  // scratch guest memory for headers and samples
  uint32_t top = 0;

  void SetUp() override {
    ensure_guest_memory();
    if (!area) area = system_alloc(0x40000, 16);
    top = area;
    snd_reset();
    cd_driver_reset("/nonexistent-cdaudio");
  }
  void TearDown() override { snd_reset(); }

  uint32_t take(uint32_t size) {
    uint32_t a = top;
    top += (size + 15) & ~15u;
    return a;
  }
  // A standard header (encode 0) with its 8-bit samples following it.
  uint32_t standard_sound(const std::vector<uint8_t>& samples, uint32_t rate) {
    uint32_t h = take(22 + uint32_t(samples.size()));
    guest_write32(h, 0);
    guest_write32(h + 4, uint32_t(samples.size()));
    guest_write32(h + 8, rate);
    guest_write32(h + 12, 0);
    guest_write32(h + 16, 0);
    guest_write8(h + 20, 0);
    guest_write8(h + 21, 60);
    for (size_t i = 0; i < samples.size(); ++i) guest_write8(h + 22 + uint32_t(i), samples[i]);
    return h;
  }
  // An extended header (encode 0xFF) with 16-bit big-endian samples following it.
  uint32_t extended_sound(const std::vector<int16_t>& samples, uint32_t channels, uint32_t frames, uint32_t rate) {
    uint32_t h = take(64 + 2 * uint32_t(samples.size()));
    for (uint32_t i = 0; i < 64; i += 4) guest_write32(h + i, 0);
    guest_write32(h + 4, channels);
    guest_write32(h + 8, rate);
    guest_write8(h + 20, 0xFF);
    guest_write32(h + 22, frames);
    guest_write16(h + 48, 16);
    for (size_t i = 0; i < samples.size(); ++i) guest_write16(h + 64 + 2 * uint32_t(i), uint16_t(samples[i]));
    return h;
  }
  // A channel with host state only, as SndNewChannel leaves it.
  uint32_t channel() {
    uint32_t c = take(kSndChannelSize);
    std::lock_guard<std::mutex> lock(audio_mutex);
    sound_channels.insert_or_assign(c, snd_channel_state_init(c, 0));
    return c;
  }
  void queue(uint32_t chan, uint16_t cmd, int16_t p1, int32_t p2) {
    ASSERT_EQ(snd_do_command(chan, SndCommand{cmd, p1, p2}), 0);
  }
  std::vector<int16_t> mix(int n) {
    std::vector<int16_t> out(size_t(2 * n), 12345);
    std::lock_guard<std::mutex> lock(audio_mutex);
    snd_mix(out.data(), n);
    return out;
  }
  std::vector<int16_t> left(const std::vector<int16_t>& out) {
    std::vector<int16_t> l;
    for (size_t i = 0; i < out.size(); i += 2) l.push_back(out[i]);
    return l;
  }
  std::vector<int16_t> right(const std::vector<int16_t>& out) {
    std::vector<int16_t> r;
    for (size_t i = 1; i < out.size(); i += 2) r.push_back(out[i]);
    return r;
  }
};
uint32_t MixerTest::area = 0;

TEST_F(MixerTest, HalfRateInterpolatesAndScalesEachSide) {
  // 8-bit samples: 0x80 is silence, (b - 128) x 256 otherwise; at 22,050 Hz every source
  // frame spans two output frames, the second halfway to the next frame.
  uint32_t c = channel();
  queue(c, kVolumeCmd, 0, (64 << 16) | 128);  // left half, right quarter
  queue(c, kBufferCmd, 0, int32_t(standard_sound({0x80, 0xFF, 0x00, 0xC0}, kRate22050)));
  std::vector<int16_t> out = mix(10);
  // Full values: 0, 16256, 32512, -128, -32768, -8192, 16384, 16384 (the last frame
  // interpolates with itself), then the sound has ended.
  EXPECT_EQ(left(out), (std::vector<int16_t>{0, 8128, 16256, -64, -16384, -4096, 8192, 8192, 0, 0}));
  EXPECT_EQ(right(out), (std::vector<int16_t>{0, 4064, 8128, -32, -8192, -2048, 4096, 4096, 0, 0}));
}

TEST_F(MixerTest, ZeroSampleRateMeansTheDefaultRate) {
  // 100 frames at 22,254.5454 Hz last 199 output frames (100 / 0.504638...); at 22,050 Hz
  // they would last 200. 0xFF is 32512 on both sides at unity volumes.
  uint32_t c = channel();
  queue(c, kBufferCmd, 0, int32_t(standard_sound(std::vector<uint8_t>(100, 0xFF), 0)));
  std::vector<int16_t> out = mix(201);
  for (int j = 0; j < 199; ++j) {
    ASSERT_EQ(out[2 * j], 32512) << j;
    ASSERT_EQ(out[2 * j + 1], 32512) << j;
  }
  EXPECT_EQ(out[2 * 199], 0);
  EXPECT_EQ(out[2 * 200], 0);
}

TEST_F(MixerTest, ExtendedHeaderChannelsAmplitudeAndMasterVolume) {
  struct Case {
    uint32_t channels;
    int16_t left, right;
  };
  // Samples 1000, -2000 per frame; amplitude 128 (from the queue, unsigned), master
  // volume left 128 right 256. Stereo: 1000 x 128/255 / 2 = 250.98 and -2000 x 128/255.
  // Anything but 1 or 2 channels reads the data as mono, so both sides carry 1000 and the
  // next frame is -2000.
  const Case cases[] = {{2, 250, -1003}, {1, 250, 501}, {0, 250, 501}, {3, 250, 501}};
  for (const Case& k : cases) {
    SetUp();
    master_volume = MasterVolume{128, 256};
    uint32_t c = channel();
    queue(c, kAmpCmd, 128, 0);
    queue(c, kBufferCmd, 0, int32_t(extended_sound({1000, -2000}, k.channels, k.channels == 2 ? 1 : 2, kRate44100)));
    std::vector<int16_t> out = mix(2);
    EXPECT_EQ(out[0], k.left) << k.channels;
    EXPECT_EQ(out[1], k.right) << k.channels;
  }
}

TEST_F(MixerTest, OverlappingSoundsClampInsteadOfWrapping) {
  for (int16_t v : {int16_t(32767), int16_t(-32768)}) {
    SetUp();
    for (int i = 0; i < 2; ++i) queue(channel(), kBufferCmd, 0, int32_t(extended_sound({v, v}, 1, 2, kRate44100)));
    std::vector<int16_t> out = mix(2);
    EXPECT_EQ(out, (std::vector<int16_t>{v, v, v, v}));
  }
}

TEST_F(MixerTest, SoundEndsOnItsLastFrameAndTheNextCommandRunsInTheFollowingFrame) {
  uint32_t c = channel();
  std::vector<int16_t> first(10, 1000), second(3, -500);
  queue(c, kBufferCmd, 0, int32_t(extended_sound(first, 1, 10, kRate44100)));
  queue(c, kBufferCmd, 0, int32_t(extended_sound(second, 1, 3, kRate44100)));
  std::vector<int16_t> l = left(mix(16));
  EXPECT_EQ(l, (std::vector<int16_t>{1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 0, -500, -500,
                                     -500, 0, 0}));
}

TEST_F(MixerTest, WaitCommandHoldsTheQueueForItsLengthInFrames) {
  struct Case {
    int16_t half_ms;
    int silent_frames;
  };
  // param1 counts half-milliseconds: 2,000 is one second of output; 1 is 22.05 frames.
  const Case cases[] = {{2000, 44100}, {1, 23}, {0, 0}};
  for (const Case& k : cases) {
    SetUp();
    uint32_t c = channel();
    queue(c, kWaitCmd, k.half_ms, 0);
    queue(c, kBufferCmd, 0, int32_t(extended_sound({700, 700}, 1, 2, kRate44100)));
    std::vector<int16_t> l = left(mix(k.silent_frames + 3));
    int first = 0;
    while (first < int(l.size()) && l[size_t(first)] == 0) ++first;
    EXPECT_EQ(first, k.silent_frames) << k.half_ms;
    EXPECT_EQ(l[size_t(first)], 700);
    EXPECT_EQ(l[size_t(first) + 1], 700);
    EXPECT_EQ(l[size_t(first) + 2], 0);
  }
}

TEST_F(MixerTest, MovieSoundStepsToTheNearestSampleAtTheMasterVolume) {
  master_volume = MasterVolume{128, 256};
  set_movie_soundtrack(0x02001000, {100, 200, -3, -6, 7, 14, 9, 18}, 2, 22050.0, 0.0);
  std::vector<int16_t> out = mix(10);
  // Left: x 128 / 256 rounding toward zero; right at unity.
  EXPECT_EQ(left(out), (std::vector<int16_t>{50, 50, -1, -1, 3, 3, 4, 4, 0, 0}));
  EXPECT_EQ(right(out), (std::vector<int16_t>{200, 200, -6, -6, 14, 14, 18, 18, 0, 0}));

  // A mono soundtrack sounds on both sides and starts at rate x start time.
  set_movie_soundtrack(0x02002000, {1, 2, 3, 4, 5}, 0, 44100.0, 3 / 44100.0 * 1.0000001);
  master_volume = MasterVolume{};
  out = mix(3);
  EXPECT_EQ(out, (std::vector<int16_t>{4, 4, 5, 5, 0, 0}));

  // An empty sample vector removes a soundtrack; so does remove_movie_soundtrack.
  set_movie_soundtrack(0x02003000, {9, 9, 9, 9}, 1, 44100.0, 0.0);
  set_movie_soundtrack(0x02004000, {9, 9, 9, 9}, 1, 44100.0, 0.0);
  set_movie_soundtrack(0x02003000, {}, 1, 44100.0, 0.0);
  remove_movie_soundtrack(0x02004000);
  EXPECT_EQ(mix(2), (std::vector<int16_t>{0, 0, 0, 0}));
}

TEST_F(MixerTest, MasterVolumeZeroSilencesChannelsAndMovies) {
  master_volume = MasterVolume{0, 0};
  queue(channel(), kBufferCmd, 0, int32_t(extended_sound({32767, 32767}, 1, 2, kRate44100)));
  set_movie_soundtrack(0x02001000, {32767, 32767}, 1, 44100.0, 0.0);
  EXPECT_EQ(mix(2), (std::vector<int16_t>{0, 0, 0, 0}));
}

}  // namespace

}  // namespace VH_TEST_UNIT
