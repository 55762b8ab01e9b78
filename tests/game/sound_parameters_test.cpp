// The sound manager's settings and status: checks of the settings, start-up, the budget,
// a channel that cannot be made, the volume keys and the volume test.
#include "sound_fixture.h"

namespace VH_TEST_UNIT {

namespace {

using game::sound_manager_globals;
using game::sound_manager_parameters;

struct ParameterCase {
  int16_t volume, channels, music;
  int32_t pitch;
  int16_t want_volume, want_channels, want_music;
  int32_t want_pitch;
};

TEST_F(SoundTest, VerifyPinsEveryFieldAndMasksTheFlags) {
  uint32_t record = new_global(352);
  set_toc_word(16936, record);
  guest_write16(record + 8, 0x006B);
  const ParameterCase cases[] = {
      {9, 7, 12, 0, 8, 4, 8, 1},
      {-1, -3, -2, 0x02000000, 0, 0, 0, 0x01000000},
      {3, 2, 5, 0x8000, 3, 2, 5, 0x8000},
  };
  for (const ParameterCase& c : cases) {
    uint32_t p = new_global(34);
    guest_write16(p + 2, uint16_t(c.volume));
    guest_write16(p, uint16_t(c.channels));
    guest_write16(p + 14, uint16_t(c.music));
    guest_write32(p + 10, uint32_t(c.pitch));
    guest_write16(p + 4, 0x003F);
    EXPECT_EQ(call(game::verify_sound_manager_parameters, {p}), 1u);
    EXPECT_EQ(int16_t(guest_read16(p + 2)), c.want_volume);
    EXPECT_EQ(int16_t(guest_read16(p)), c.want_channels);
    EXPECT_EQ(int16_t(guest_read16(p + 14)), c.want_music);
    EXPECT_EQ(int32_t(guest_read32(p + 10)), c.want_pitch);
    EXPECT_EQ(guest_read16(p + 4), 0x002Bu);
  }
}

TEST_F(SoundTest, StartUpOffersWhatMemoryAllowsAndMakesTheChannels) {
  master_volume = MasterVolume{200, 100};
  start();
  ASSERT_EQ(game::sound_manager_initialized.get(), 1);
  ASSERT_EQ(game::sound_manager_active.get(), 1);
  EXPECT_EQ(guest_read16(parameters), 4u);  // the caller's record asks for four channels
  EXPECT_EQ(globals().get(sound_manager_globals::available_flags), 0x006Bu);
  EXPECT_EQ(current().get(sound_manager_parameters::flags), 0x002Bu);
  EXPECT_EQ(globals().get(sound_manager_globals::channel_count), 6);  // four and two ambient
  EXPECT_EQ(globals().get(sound_manager_globals::loaded_budget), 3325952u);
  EXPECT_EQ(globals().get(sound_manager_globals::sound_file_refnum), -1);
  EXPECT_EQ(globals().get(sound_manager_globals::left_music_volume), 96);
  EXPECT_EQ(globals().get(sound_manager_globals::right_music_volume), 96);
  // The volume found before start-up is kept for the end; level 3 plays meanwhile.
  EXPECT_EQ(globals().get(sound_manager_globals::old_output_volume), 0x006400C8u);
  EXPECT_EQ(master_volume.left, 0x60);
  EXPECT_EQ(master_volume.right, 0x60);
  ASSERT_EQ(sound_channels.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    uint32_t chan = channel(i).get(game::channel_data::sound_channel);
    ASSERT_NE(chan, 0u);
    EXPECT_EQ(guest_read16(chan + 30), 128u);
    EXPECT_EQ(guest_read32(chan + 12), channel(i).address + 52);
    EXPECT_EQ(sound_channels.at(chan).callBack, game::sound_callback_vector.vector());
    EXPECT_EQ(channel(i).get(game::channel_data::sound_index), -1);
  }
  EXPECT_EQ(call(game::available_sound_manager_flags, {0}), 0x0069u);
  EXPECT_EQ(call(game::available_sound_manager_flags, {1}), 0x006Bu);

  // Shutting down disposes the channels and restores the volume found at turning on.
  call(game::shutdown_sound_manager);
  EXPECT_TRUE(sound_channels.empty());
  EXPECT_EQ(game::sound_manager_active.get(), 0);
  EXPECT_EQ(master_volume.left, 200);
  EXPECT_EQ(master_volume.right, 100);
}

TEST_F(SoundTest, NewSettingsOnASmallMachineGetTheSmallestBudget) {
  start();
  globals().set(sound_manager_globals::available_flags, 0x0003);
  uint32_t p = new_global(34);
  call(game::default_sound_manager_parameters, {p});
  call(game::set_sound_manager_parameters, {p});
  EXPECT_EQ(current().get(sound_manager_parameters::flags), 0x0003u);
  EXPECT_EQ(globals().get(sound_manager_globals::loaded_budget), 307200u);
  EXPECT_EQ(globals().get(sound_manager_globals::channel_count), 4);
  EXPECT_EQ(sound_channels.size(), 4u);
  EXPECT_EQ(call(game::available_sound_manager_flags, {0}), 0x0001u);
}

int new_channel_calls = 0;
void failing_third_channel(GuestContext& c) {
  if (++new_channel_calls == 3) {
    c.r[3] = uint32_t(-108);
    return;
  }
  uint32_t chan = c.r[3];
  guest_write32(chan, 0);
  GuestContext inner = c;
  handler_registry().at("SndNewChannel-real")(inner);
  c.r[3] = inner.r[3];
}

TEST_F(SoundTest, AChannelThatCannotBeMadeSilencesTheGameForTheRun) {
  replace_handler("SndNewChannel-real", handler_registry().at("SndNewChannel"));
  new_channel_calls = 0;
  replace_handler("SndNewChannel", failing_third_channel);
  start();
  ASSERT_EQ(alerts->calls.size(), 1u);
  EXPECT_EQ(alerts->calls[0].r[3], 1u);
  EXPECT_EQ(alerts->calls[0].r[4], 128u);
  EXPECT_EQ(alerts->calls[0].r[5], 6u);
  EXPECT_EQ(int32_t(alerts->calls[0].r[6]), -108);
  EXPECT_TRUE(sound_channels.empty());  // the two made are disposed again
  EXPECT_EQ(game::sound_manager_initialized.get(), 0);
  EXPECT_EQ(game::sound_manager_active.get(), 0);
  EXPECT_EQ(globals().get(sound_manager_globals::channel_count), 0);
  // Nothing plays or changes afterwards.
  Recorded& status = record(game::set_sound_manager_status);
  call(game::set_sound_manager_parameters, {parameters});
  EXPECT_TRUE(status.calls.empty());
}

TEST_F(SoundTest, VolumeKeysMoveTheLevelAndPlayTheFeedbackSound) {
  start();
  Recorded& play = record(game::_play_sound);
  struct Case {
    HostRoutine key;
    int16_t level, want_level;
    uint32_t want_result;
  };
  const Case cases[] = {
      {game::adjust_sound_volume_up, 7, 8, 1},
      {game::adjust_sound_volume_up, 8, 8, 0},
      {game::adjust_sound_volume_down, 0, 0, 0},
      {game::adjust_sound_volume_down, 3, 2, 1},
  };
  for (const Case& c : cases) {
    play.calls.clear();
    master_volume = MasterVolume{1, 1};
    guest_write16(parameters + 2, uint16_t(c.level));
    EXPECT_EQ(call(c.key, {parameters, 4}), c.want_result);
    EXPECT_EQ(int16_t(guest_read16(parameters + 2)), c.want_level);
    if (c.want_result) {
      EXPECT_EQ(current().get(sound_manager_parameters::volume), c.want_level);
      EXPECT_EQ(master_volume.left, c.want_level * 32);
      EXPECT_EQ(master_volume.right, c.want_level * 32);
      ASSERT_EQ(play.calls.size(), 1u);
      EXPECT_EQ(play.calls[0].r[3], 4u);
      EXPECT_EQ(play.calls[0].r[4], 0u);
      EXPECT_EQ(int32_t(play.calls[0].r[5]), -1);
      EXPECT_EQ(play.calls[0].r[6], 0x00010000u);
    } else {
      EXPECT_TRUE(play.calls.empty());
      EXPECT_EQ(master_volume.left, 1);
    }
  }
  EXPECT_EQ(call(game::sound_level_to_sound_volume, {8}), 0x01000100u);
}

TEST_F(SoundTest, VolumeTestPlaysAtTheLevelAndWaitsForTheEnd) {
  start();
  set_audio_pulled(true);  // an output device playing
  Recorded& play = record(game::_play_sound);
  std::vector<int32_t> heard_levels;
  int waits = 0;
  stand_in(game::sound_is_playing, [&](GuestContext& c) {
    heard_levels.push_back(master_volume.left);
    c.r[3] = ++waits < 3;
  });
  call(game::test_sound_volume, {0, 9});
  EXPECT_TRUE(play.calls.empty());
  EXPECT_EQ(waits, 0);

  call(game::test_sound_volume, {12, 9});
  ASSERT_EQ(play.calls.size(), 1u);
  EXPECT_EQ(play.calls[0].r[3], 9u);
  EXPECT_EQ(heard_levels, (std::vector<int32_t>{256, 256, 256}));  // level 8 while it plays
  EXPECT_EQ(master_volume.left, 0x60);                           // then the settings' level 3
  set_audio_pulled(false);
}

// With no output device nothing ever ends the sound, and a device may never finish it: the
// wait ends at once without a device playing, and otherwise once the sound's own length has
// passed, with at most half a second more for the output's latency; then the volume goes
// back to the settings' level.
TEST_F(SoundTest, TheVolumeTestWaitsNoLongerThanTheSoundCanPlay) {
  start();
  install({constant_sound(22050), constant_sound(88200)});  // half a second, two seconds
  ASSERT_EQ(open(), 0);
  constexpr uint64_t kLatencyMs = 500, kLookMs = 50;
  struct Case {
    const char* what;
    bool device;
    int16_t sound;
    uint64_t length_ms;
  };
  const Case cases[] = {
      {"no device", false, 0, 500},
      {"a device that never plays the half-second sound to its end", true, 0, 500},
      {"a device that never plays the two-second sound to its end", true, 1, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_audio_pulled(c.device);  // pulled output counts as a device playing; nothing pulls it here
    const uint64_t start_ms = sound_test::clock_ms;
    int waits = 0;
    constexpr int kHang = 100000;
    // The sound never ends; the clock moves 50 ms at each look.
    stand_in(game::sound_is_playing, [&](GuestContext& g) {
      sound_test::clock_ms += kLookMs;
      g.r[3] = ++waits < kHang;
    });
    call(game::test_sound_volume, {8, uint32_t(c.sound)});
    ASSERT_LT(waits, kHang) << "the wait did not end";
    if (c.device) {
      const uint64_t waited = sound_test::clock_ms - start_ms;
      EXPECT_GE(waited, c.length_ms) << "the sound's own length";
      // The look that finds the time up may come one step after it.
      EXPECT_LE(waited, c.length_ms + kLatencyMs + kLookMs) << "no longer than the sound can play";
    } else {
      EXPECT_EQ(waits, 1);
    }
    EXPECT_EQ(master_volume.left, 0x60);
  }
  set_audio_pulled(false);
}

}  // namespace

}  // namespace VH_TEST_UNIT
