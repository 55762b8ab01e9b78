// The game's music over this system's CD-ROM driver and a soundtrack folder written by the
// soundtrack writer: start-up, the table of play times, the song state machine with the
// drive's own state read back through AudioStatus, the end-of-track task on the Time
// Manager, the volume words of a fade, and the track heard through the mixer.
#include <filesystem>

#include "game/sound/music.h"
#include "game/shell/input.h"
#include "presentation/cd_driver.h"
#include "presentation/device_manager.h"
#include "presentation/sound_input.h"
#include "runtime/timer.h"
#include "sound_fixture.h"
#include "support/dialog_resources.h"
#include "support/soundtrack_writer.h"
#include "support/storage_fixtures.h"
#include "support/text_in_order.h"
#include "toolbox/dialog_fixture.h"

namespace VH_TEST_UNIT {

namespace {

using game::music_data;

constexpr uint32_t kStrList = 0x53545223;  // 'STR#'
constexpr uint32_t kStartFrame = 150;
constexpr uint32_t kDataFrames = 300;

uint64_t test_clock_us() { return sound_test::clock_ms * 1000; }

// The volume words of the CD driver's set-volume calls (csCode 109), in order.
std::vector<uint16_t> volume_words;
ToolboxHandler control_sync = nullptr;
void tracing_control_sync(GuestContext& c) {
  if (int16_t(guest_read16(c.r[3] + 26)) == 109) volume_words.push_back(guest_read16(c.r[3] + 28));
  control_sync(c);
}
int hidden_items = 0;
void count_hidden_item(GuestContext&) { ++hidden_items; }

struct MusicTest : SoundTest {
  std::filesystem::path cd;
  std::string volume_name;
  uint32_t status_pb = 0;

  void SetUp() override {
    SoundTest::SetUp();
    resource_manager_reset();
    timer_reset();
    platform::set_clocks(sound_test::test_clock, test_clock_us);
    cd = tmp.path / "cdaudio";
    std::filesystem::create_directories(cd);
    cd_driver_reset(cd.string());
    sound_input_reset();
    set_toc_double(29552, 60.0 / 75.0);  // ticks per CD frame
    volume_name = vfs_find_volume(kGameVRefNum)->name;
    strings(volume_name);
    volume_words.clear();
    hidden_items = 0;
    control_sync = handler_registry().at("PBControlSync");
    replace_handler("PBControlSync", tracing_control_sync);
    status_pb = new_global(64, 4);
    start(0x0008, 3);  // music level 3: 96 on both sides
  }
  void TearDown() override {
    timer_reset();
    cd_driver_reset("");
    sound_input_reset();
    resource_manager_reset();
    SoundTest::TearDown();
  }
  void strings(const std::string& cd_volume) {
    add_resources({resource(kStrList, 137, synthetic::string_list_bytes({"", "", ".AppleCD", "Internal CD", cd_volume})),
                   resource(kStrList, 128, synthetic::string_list_bytes({"", "", "", "", "", "", "", "", "", "No game CD"}))});
  }

  // One data track, then audio tracks of the given lengths in frames.
  void soundtrack(const std::vector<uint32_t>& audio_frames) {
    std::vector<SoundtrackTrack> tracks = {{false, kDataFrames}};
    for (uint32_t f : audio_frames) tracks.push_back({true, f});
    write_soundtrack_toc(cd, soundtrack_toc(tracks, kStartFrame));
  }
  // First frame of track `n` (2 = the first audio track).
  uint32_t track_start(const std::vector<uint32_t>& audio_frames, int n) {
    uint32_t f = kStartFrame + kDataFrames;
    for (int t = 2; t < n; ++t) f += audio_frames[size_t(t - 2)];
    return f;
  }

  Ref<music_data> record() { return game::music_record(); }
  int32_t state() { return record().get(music_data::state); }
  uint32_t flags() { return record().get(music_data::flags); }

  // AudioStatus: 0 playing, 1 paused, 3 not playing; and the head's frame.
  struct Status {
    int code;
    uint32_t frame;
  };
  Status status() {
    for (uint32_t i = 0; i < 64; i += 4) guest_write32(status_pb + i, 0);
    guest_write16(status_pb + 24, uint16_t(kCdDriverRefNum));
    guest_write16(status_pb + 26, 107);
    EXPECT_EQ(driver_control(status_pb), 0);
    auto bcd = [](uint8_t b) { return uint32_t(b >> 4) * 10 + (b & 15); };
    uint32_t frame = (bcd(guest_read8(status_pb + 31)) * 60 + bcd(guest_read8(status_pb + 32))) * 75 +
                     bcd(guest_read8(status_pb + 33));
    return {guest_read8(status_pb + 28), frame};
  }

  // One idle pass `ticks` ticks after the last one.
  void idle_after(uint32_t ticks) {
    set_ticks(this->ticks() + ticks);
    call(game::music_idle_proc);
  }
  // Moves the clock `ms` milliseconds, one at a time, running due Time Manager tasks.
  void run_for(uint32_t ms) {
    ctx.r[1] = kInitialStackPointer;
    ctx.r[2] = kGameTocValue;
    for (uint32_t i = 0; i < ms; ++i) {
      ++sound_test::clock_ms;
      run_time_manager_tasks(ctx);
    }
  }
  uint32_t initialize() { return call(game::initialize_music_handler); }
};

// Ticks of a CD address, as the game counts them: 60 a second, 4/5 tick a frame, truncated.
int32_t ticks_of_frame(uint32_t f) { return int32_t((f / 75) * 60 + (f % 75) * 4 / 5); }

TEST_F(MusicTest, StartUpReadsTheDiscAndPositionsTheFirstSong) {
  // Nine audio tracks of 5 to 13 seconds and some frames.
  std::vector<uint32_t> frames;
  for (uint32_t k = 0; k < 9; ++k) frames.push_back((5 + k) * 75 + 8 * k);
  soundtrack(frames);
  ASSERT_EQ(initialize(), 1u);
  EXPECT_TRUE(alerts->calls.empty());
  ASSERT_NE(game::music.get(), 0u);
  EXPECT_EQ(game::cd_song_count.get(), 9);
  EXPECT_EQ(game::cd_data_track_count.get(), 1);
  for (int k = 0; k < 9; ++k) {
    uint32_t from = track_start(frames, k + 2), to = from + frames[size_t(k)];
    int32_t want = (ticks_of_frame(to) - ticks_of_frame(from)) / 60 * 1000 - 2000;
    EXPECT_EQ(want, (5 + k) * 1000 - 2000) << "whole seconds";
    EXPECT_EQ(guest_read32(game::cd_track_lengths.get() + 4 * uint32_t(k)), uint32_t(want)) << k;
  }
  EXPECT_EQ(state(), 0);
  EXPECT_EQ(record().get(music_data::current_song), 0);
  EXPECT_EQ(record().get(music_data::queued_song), -1);
  EXPECT_EQ(record().get(music_data::play_mode), 9);
  EXPECT_EQ(record().get(music_data::driver_refnum), kCdDriverRefNum);
  EXPECT_EQ(record().get(music_data::volume_refnum), kGameVRefNum);
  Status s = status();
  EXPECT_EQ(s.code, 3) << "positioned, not playing";
  EXPECT_EQ(s.frame, track_start(frames, 2)) << "song 0 is track 2";
  // The CD is the input source, heard at play-through level 1.
  uint32_t word = new_global(2);
  ASSERT_EQ(spb_get_device_info(0x736F7572, word), 0);
  EXPECT_EQ(guest_read16(word), 2);
  EXPECT_EQ(current().get(game::sound_manager_parameters::cd_input_source), 2);
  {
    std::lock_guard<std::mutex> lock(audio_mutex);
    EXPECT_EQ(cd_mix_volume(), 1);
  }

  const std::pair<int16_t, int16_t> songs[] = {{0, 0}, {8, 8}, {9, 1}, {10, 2}, {16, 8}, {17, 1}};
  for (auto [song, want] : songs) EXPECT_EQ(int16_t(call(game::ConvertSongIndex, {uint32_t(song)})), want) << song;
  const std::pair<uint32_t, uint32_t> from_bcd[] = {{0x09, 9}, {0x10, 10}, {0x99, 99}, {0x0A, 10}};
  for (auto [b, d] : from_bcd) EXPECT_EQ(call(game::BCD2Decimal, {b}), d) << b;
  const std::pair<uint32_t, uint32_t> to_bcd[] = {{9, 9}, {10, 0x10}, {42, 0x42}, {99, 0x99}};
  for (auto [d, b] : to_bcd) EXPECT_EQ(call(game::Decimal2BCD, {d}), b) << d;

  // The exit routine puts the input settings back.
  call(game::shutdown_music_handler);
  ASSERT_EQ(spb_get_device_info(0x706C7468, word), 0);
  EXPECT_EQ(guest_read16(word), 7);
}

TEST_F(MusicTest, QueueStartFadeAndTheNextSong) {
  std::vector<uint32_t> frames(9, 10 * 75);
  soundtrack(frames);
  ASSERT_EQ(initialize(), 1u);
  set_ticks(1000);
  EXPECT_EQ(call(game::queue_song, {3}), 1u);
  EXPECT_EQ(state(), 2);
  EXPECT_EQ(status().code, 3);
  EXPECT_EQ(status().frame, track_start(frames, 5));
  idle_after(1);
  EXPECT_EQ(state(), 1);
  EXPECT_EQ(status().code, 0) << "playing after one idle";
  EXPECT_NE(game::track_end_task.get(), 0u);
  EXPECT_EQ(call(game::queue_song, {3}), 0u) << "the playing song";
  EXPECT_EQ(state(), 1);

  // Another song: a fade of 30 ticks, a volume word every fifth idle, each channel's level
  // kept to its own byte (a left level of 600 counts as 255 only as the settings' volume).
  game::current_sound_globals().set(game::sound_manager_globals::left_music_volume, 600);
  volume_words.clear();
  EXPECT_EQ(call(game::queue_song, {5}), 1u);
  EXPECT_EQ(state(), 3);
  EXPECT_EQ(record().get(music_data::queued_song), 5);
  EXPECT_EQ(call(game::queue_song, {6}), 1u) << "while fading only the waiting song changes";
  EXPECT_EQ(record().get(music_data::queued_song), 6);
  EXPECT_EQ(record().get(music_data::ticks_left), 30);
  for (int i = 0; i < 29; ++i) idle_after(1);
  EXPECT_EQ(state(), 3);
  EXPECT_EQ(status().code, 0) << "the driver ignores the volume: the track plays on";
  EXPECT_EQ(volume_words, (std::vector<uint16_t>{0xF450, 0x9040, 0x2C30, 0xC820, 0x6410}));
  idle_after(1);
  EXPECT_EQ(state(), 2) << "the fade ran out; the waiting song is queued";
  EXPECT_EQ(record().get(music_data::current_song), 6);
  EXPECT_EQ(status().code, 3);
  EXPECT_EQ(status().frame, track_start(frames, 8));
  idle_after(1);
  EXPECT_EQ(state(), 1);
  EXPECT_EQ(status().code, 0);
  EXPECT_EQ(status().frame, track_start(frames, 8));
  EXPECT_EQ(volume_words.back(), 0xFF60) << "the settings' volume, each side at most 255";

  // Both music levels at 0: nothing is queued and the song goes on.
  game::current_sound_globals().set(game::sound_manager_globals::left_music_volume, 0);
  game::current_sound_globals().set(game::sound_manager_globals::right_music_volume, 0);
  EXPECT_EQ(call(game::queue_song, {2}), 0u);
  EXPECT_EQ(state(), 1);

  // A fade of length 0 ends on the next idle pass.
  call(game::fade_out_music, {0});
  EXPECT_EQ(state(), 3);
  idle_after(1);
  EXPECT_EQ(state(), 0);
  EXPECT_EQ(status().code, 1) << "the drive is paused";
  EXPECT_EQ(game::track_end_task.get(), 0u);
  EXPECT_EQ(call(game::music_playing), 0u);
}

struct HeardMusicTest : MusicTest {
  std::vector<uint32_t> frames = {225, 225, 225};  // three songs of 3 seconds: 1000 ms each
  void SetUp() override {
    MusicTest::SetUp();
    if (!tool_available("sox")) return;
    soundtrack(frames);
    const char* signals[] = {"sine 440", "square 700", "sawtooth 300"};
    for (int t = 0; t < 3; ++t) ASSERT_EQ(make_soundtrack_track(cd, t + 2, frames[size_t(t)], signals[t]), "");
    ASSERT_EQ(initialize(), 1u);
    ASSERT_EQ(game::cd_song_count.get(), 3);
    set_ticks(1000);
  }
  // Queues `song` and lets it start.
  void play(int16_t song) {
    ASSERT_EQ(call(game::queue_song, {uint32_t(song)}), 1u);
    idle_after(1);
    ASSERT_EQ(status().code, 0);
  }
  // The track's samples at the play-through level 1 of 7.
  std::vector<int16_t> at_play_through(int track, size_t count) {
    std::vector<int16_t> s = soundtrack_track_samples(cd, track);
    s.resize(count);
    for (int16_t& v : s) v = int16_t(v / 7);
    return s;
  }
};

TEST_F(HeardMusicTest, AResumeRestartsTheTrackOneTickLaterAtThePlayThroughLevel) {
  REQUIRE_TOOLS("sox");
  play(1);
  EXPECT_EQ(mix(4000), at_play_through(3, 8000)) << "heard from the start of track 3";
  EXPECT_EQ(status().frame, track_start(frames, 3) + 4000 / 588);
  call(game::pause_music, {1});
  EXPECT_EQ(status().code, 1);
  EXPECT_EQ(flags(), game::kMusicPaused);
  EXPECT_EQ(game::track_end_task.get(), 0u);
  EXPECT_EQ(state(), 1) << "pausing keeps the state";
  EXPECT_EQ(mix(100), std::vector<int16_t>(200, 0));
  call(game::pause_music, {1});  // already paused: nothing
  call(game::pause_music, {0});
  EXPECT_EQ(state(), 2);
  EXPECT_EQ(flags(), 0u);
  EXPECT_EQ(status().code, 3);
  idle_after(1);
  EXPECT_EQ(status().code, 0);
  EXPECT_EQ(mix(2000), at_play_through(3, 4000)) << "again from the start, not where it paused";
}

TEST_F(HeardMusicTest, TheEndOfTrackTaskRestartsTheSongTwoSecondsEarly) {
  REQUIRE_TOOLS("sox");
  play(2);
  mix(3000);
  run_for(999);
  EXPECT_EQ(flags() & game::kMusicTrackEnded, 0u);
  run_for(1);
  EXPECT_EQ(flags() & game::kMusicTrackEnded, game::kMusicTrackEnded) << "1000 ms: the track's 3 s less 2";
  EXPECT_EQ(state(), 1) << "the task only sets the flag";
  call(game::music_idle_proc);
  EXPECT_EQ(flags(), 0u);
  EXPECT_EQ(state(), 1);
  EXPECT_EQ(status().code, 0);
  EXPECT_EQ(status().frame, track_start(frames, 4)) << "the same track from its start";
  EXPECT_EQ(mix(1000), at_play_through(4, 2000));
  run_for(1000);
  EXPECT_NE(flags() & game::kMusicTrackEnded, 0u) << "the new task fires again";

  // Song 0 waits its restart delay before starting again.
  guest_write32(game::song_table.address + 32, 45);
  call(game::stop_music);
  play(0);
  run_for(1000);
  idle_after(1);
  EXPECT_EQ(state(), 2);
  EXPECT_EQ(record().get(music_data::ticks_left), 45);
  EXPECT_EQ(status().code, 3);
  idle_after(44);
  EXPECT_EQ(state(), 2);
  idle_after(1);
  EXPECT_EQ(state(), 1);
  EXPECT_EQ(status().code, 0);
  EXPECT_EQ(status().frame, track_start(frames, 2));
}

TEST_F(HeardMusicTest, ATrackEndingDuringAFadeStartsTheWaitingSong) {
  REQUIRE_TOOLS("sox");
  play(1);
  run_for(900);
  EXPECT_EQ(call(game::queue_song, {2}), 1u);
  idle_after(1);
  EXPECT_EQ(state(), 3);
  EXPECT_EQ(flags() & game::kMusicTrackEnded, 0u);
  run_for(100);
  ASSERT_NE(flags() & game::kMusicTrackEnded, 0u);
  idle_after(1);
  EXPECT_EQ(state(), 2) << "the fade ends at once";
  EXPECT_EQ(record().get(music_data::current_song), 2);
  idle_after(1);
  EXPECT_EQ(status().code, 0);
  EXPECT_EQ(mix(500), at_play_through(4, 1000));
}

TEST_F(MusicTest, WithoutSongsThereIsNoMusic) {
  struct Case {
    const char* what;
    std::string toc;
  };
  const Case cases[] = {{"no soundtrack", ""}, {"a data track only", soundtrack_toc({{false, 300}})}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cd_driver_reset(cd.string());
    std::filesystem::remove(cd / "toc.tsv");
    if (!c.toc.empty()) write_soundtrack_toc(cd, c.toc);
    game::music.set(0);
    EXPECT_EQ(initialize(), 0u);
    EXPECT_EQ(game::music.get(), 0u);
    EXPECT_TRUE(alerts->calls.empty());
    EXPECT_EQ(call(game::queue_song, {1}), 0u);
    EXPECT_EQ(call(game::music_playing), 0u);
    call(game::music_idle_proc);
    call(game::pause_music, {1});
    call(game::stop_music);
    EXPECT_EQ(status().code, 3);
  }
  replace_handler("HideDialogItem", count_hidden_item);
  call(game::PrepMusicPrefs, {0x1000, 4});
  EXPECT_EQ(hidden_items, 1);

  // One song: every number plays it.
  cd_driver_reset(cd.string());
  soundtrack({300});
  ASSERT_EQ(initialize(), 1u);
  EXPECT_EQ(game::cd_song_count.get(), 1);
  for (uint32_t song : {0u, 1u, 7u}) EXPECT_EQ(call(game::ConvertSongIndex, {song}), 0u) << song;
  // Sound Input has no options dialog here: the item is hidden.
  call(game::PrepMusicPrefs, {0x1000, 4});
  EXPECT_EQ(hidden_items, 2);
}

// A table of contents as a drive might answer it: 5 data tracks, then first track 1 and
// last track 99 by the disc entries; the buffer holds 99 track entries from byte 16.
void crafted_read_toc(GuestContext& c) {
  if (int16_t(guest_read16(c.r[3] + 26)) != 100) return control_sync(c);
  uint32_t buffer = guest_read32(c.r[3] + 30);
  for (uint32_t i = 0; i < 512; ++i) guest_write8(buffer + i, 0);
  const uint8_t head[16] = {0, 4, 0xA0, 0x01, 0, 0, 0, 0xA1, 0x99, 0, 0, 0, 0xA2, 0x70, 0, 0};
  for (uint32_t i = 0; i < 16; ++i) guest_write8(buffer + i, head[i]);
  for (uint32_t j = 0; j < 99; ++j) {
    uint32_t at = buffer + 16 + 5 * j;
    guest_write8(at, j < 5 ? 4 : 0);
    guest_write8(at + 1, uint8_t(((j + 1) / 10) << 4 | (j + 1) % 10));
    guest_write8(at + 2, uint8_t((j / 2 / 10) << 4 | (j / 2) % 10));  // minutes
    guest_write8(at + 3, j % 2 ? 0x30 : 0);
  }
  guest_write16(c.r[3] + 16, 0);
  c.r[3] = 0;
}

TEST_F(MusicTest, TheTimeTableReadsOnlyTheTrackEntriesTheBufferHolds) {
  replace_handler("PBControlSync", crafted_read_toc);
  ASSERT_EQ(initialize(), 1u);
  EXPECT_EQ(game::cd_data_track_count.get(), 5);
  EXPECT_EQ(game::cd_song_count.get(), 94) << "entries 5 to 98";
  for (uint32_t k = 0; k < 93; ++k)
    EXPECT_EQ(int32_t(guest_read32(game::cd_track_lengths.get() + 4 * k)), 30000 - 2000) << k;
  // The last song runs to the lead-out at 70:00.
  EXPECT_EQ(int32_t(guest_read32(game::cd_track_lengths.get() + 4 * 93)), (70 * 60 - 49 * 60) * 1000 - 2000);
}

TEST_F(MusicTest, AGameVolumeOfAnotherNameIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  soundtrack({750});
  resource_manager_reset();
  strings("Another Disc");
  game::set_stand_in(game::entry::alert_user, {});
  set_toc_slot(31064, 256);                              // temporary_string
  std::memcpy(guest_ptr(toc_address(28980)), "%d", 3);  // alert_number_format
  guest_write8(toc_address(28977), 0);                   // alert_filler_string
  EXPECT_EXIT(initialize(), ::testing::ExitedWithCode(1),
              TextInOrder({"alert_user: fatal error: No game CD (list 128, index 9, error 0)", "ExitToShell"}));
}

// The options button of the sound pane: the device's options dialog, then the source it
// leaves chosen, validated as the CD source and kept in the sound record.
ToolboxHandler g_real_set_info = nullptr;
std::vector<uint32_t> g_set_selectors;
int16_t g_options_answer = 0;
void options_set_info(GuestContext& c) {
  g_set_selectors.push_back(c.r[4]);
  if (c.r[4] == 0x6F707464 /* 'optd' */) {
    c.r[3] = uint32_t(int32_t(g_options_answer));
    return;
  }
  g_real_set_info(c);
}

TEST_F(MusicTest, TheOptionsButtonKeepsTheValidatedSource) {
  soundtrack({300});
  ASSERT_EQ(initialize(), 1u);
  uint32_t sound = new_global(34, 4);
  uint32_t word = new_global(2);
  auto source_of_device = [word] {
    EXPECT_EQ(spb_get_device_info(0x736F7572, word), 0);
    return int16_t(guest_read16(word));
  };

  // This system's Sound Input has no options dialog: the source starts as 1 and is
  // validated to the CD's, heard at play-through level 1.
  guest_write16(word, 1);
  spb_set_device_info(0x736F7572, word);
  guest_write16(sound + 16, 0x7777);
  EXPECT_EQ(call(game::ProcessPrefsButton, {sound}), 0u);
  EXPECT_EQ(int16_t(guest_read16(sound + 16)), 2);
  EXPECT_EQ(source_of_device(), 2);
  ASSERT_EQ(spb_get_device_info(0x706C7468, word), 0);
  EXPECT_EQ(guest_read16(word), 1);

  // What the validation is handed and what it leaves is what the record keeps.
  g_real_set_info = handler_registry().at("SPBSetDeviceInfo");
  replace_handler("SPBSetDeviceInfo", options_set_info);
  static std::vector<int16_t> validated;
  validated.clear();
  stand_in(game::ValidateCDSourceID, [](GuestContext& c) {
    validated.push_back(int16_t(guest_read16(c.r[3])));
    guest_write16(c.r[3], uint16_t(validated.back() + 10));
    c.r[3] = uint32_t(-1);
  });
  struct Case {
    int16_t options, device_source, handed;
  } cases[] = {{0, 4, 4}, {-231, 4, 1}, {-50, 3, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.options);
    validated.clear();
    g_set_selectors.clear();
    g_options_answer = k.options;
    guest_write16(word, uint16_t(k.device_source));
    spb_set_device_info(0x736F7572, word);
    EXPECT_EQ(int32_t(call(game::ProcessPrefsButton, {sound})), -1);
    EXPECT_EQ(g_set_selectors, std::vector<uint32_t>{0x6F707464});
    EXPECT_EQ(validated, std::vector<int16_t>{k.handed});
    EXPECT_EQ(int16_t(guest_read16(sound + 16)), k.handed + 10);
  }

  // Without music nothing is asked and the record stays.
  game::music.set(0);
  g_set_selectors.clear();
  guest_write16(sound + 16, 0x7777);
  call(game::ProcessPrefsButton, {sound});
  EXPECT_TRUE(g_set_selectors.empty());
  EXPECT_EQ(guest_read16(sound + 16), 0x7777u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
