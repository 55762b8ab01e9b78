// The game's music from its CD: start-up finds the CD-ROM driver and the game's CD volume,
// reads the disc's table of contents into play times, and selects the drive as the Sound
// Input source; songs are then queued, started after a delay, repeated at the end of their
// track (noticed by a Time Manager task two seconds early), faded out, paused and resumed.
#include "game/sound/music.h"

#include "game/shell/input.h"
#include "game/shell/shell.h"
#include "game/sound/sound.h"

namespace game {
namespace {

constexpr int16_t kMusicStrings = 137;
constexpr int16_t kDriverNameString = 2, kCdSourceNameString = 3, kVolumeNameString = 4;
constexpr int16_t kFatalAlertStrings = 128, kNoCdVolumeMessage = 9;
// csCodes of the CD-ROM driver.
constexpr int16_t kReadToc = 100, kAudioTrackSearch = 103, kAudioPlay = 104, kAudioPause = 105, kSetVolume = 109,
                  kReadVolume = 112;
constexpr uint16_t kWholeTableOfContents = 4;
constexpr uint16_t kTrackAddress = 2;  // an audio address that is a BCD track number
constexpr int32_t kStereoPlayMode = 9;
// Idle passes between two volume changes, not a number of steps: the countdown starts at 5 and a
// new volume goes out when it reaches 0, so on every fifth pass of a fade.
constexpr int32_t kFadeSteps = 5;
constexpr int16_t kQueueFadeTicks = 30;
// Sound Input selectors and permissions.
constexpr uint32_t kSiSourceNames = 0x736E616D;   // 'snam'
constexpr uint32_t kSiInputSource = 0x736F7572;   // 'sour'
constexpr uint32_t kSiPlayThrough = 0x706C7468;   // 'plth'
constexpr uint32_t kSiOptionsDialog = 0x6F707464; // 'optd'
constexpr int16_t kSiWritePermission = 1;
constexpr int16_t kFirstCdSource = 2;  // source 1 is never the CD
// The table of contents as ReadTOC type 4 lays it out: 5-byte entries from byte 1, the
// three disc entries (points A0, A1, A2) first, the tracks from byte 16.
constexpr uint32_t kTocBufferSize = 512;
constexpr uint32_t kFirstTrackEntry = 16, kTocEntrySize = 5;
constexpr uint8_t kFirstTrackPoint = 0xA0;
// Third of the disc entries, at 1 + 2 * 5 = 11. Its address is the end of the last track, which
// gives that track a length.
constexpr uint32_t kLeadOutEntry = 11;
// Bit of an entry's control byte that marks a data track.
constexpr uint8_t kDataTrackControl = 0x04;
// Track entries that fit in the buffer (the last starts at byte 506).
constexpr int32_t kTocTrackEntries = int32_t((kTocBufferSize - kFirstTrackEntry) / kTocEntrySize);
constexpr int16_t kControlErr = -17;  // as the driver answers without a soundtrack
constexpr int16_t kMemFullErr = -108;
constexpr uint32_t kStr255Bytes = 256;
constexpr uint32_t kVolumeNameBytes = 32;

// Fills a control call's parameter block: no completion routine, the music's volume and
// driver, the csCode, and (when `clear`) every csParam word 0.
void fill_control(uint32_t pb, int16_t cs_code, bool clear) {
  Ref<cntrl_param> p{pb};
  p.set(cntrl_param::io_completion, 0);
  // Both reference numbers come from the music record, so `music` must be set and these two fields
  // filled before the first control call.
  p.set(cntrl_param::io_vrefnum, music_record().get(music_data::volume_refnum));
  p.set(cntrl_param::io_crefnum, music_record().get(music_data::driver_refnum));
  p.set(cntrl_param::cs_code, cs_code);
  // Without `clear` the csParam words stay as they were: GenerateTimeTable then writes the ones it
  // needs, and SetupCDMusic only reads the driver's answer from word 0.
  if (clear)
    for (uint32_t i = 0; i < cntrl_param::cs_words.count; ++i) p.set(cntrl_param::cs_words, i, 0);
}

// Arms the end-of-track task for the current song.
void arm_track_end_task(Routine& self, Ref<music_data> record) {
  // The song is used as an index without a check, so current_song must be a real song by now; -1
  // would read in front of the table.
  int32_t song = record.get(music_data::current_song);
  int32_t length = load<int32_t>(cd_track_lengths.get() + 4 * uint32_t(song));
  track_end_task.set(self.call(myTimeManagerSetup, length, track_ending_callback_vector.vector(), false));
}

// AudioPause with a 32-bit flag.
void pause_drive(Routine& self, uint32_t flag) {
  Frame<cntrl_param::kSize> frame(self);
  uint32_t pb = frame.local(0);
  fill_control(pb, kAudioPause, true);
  // The flag covers csParam words 0 and 1 as one 32-bit value. CloseCurrentSong sends 1,
  // pause_music the nonzero byte it was called with.
  store<uint32_t>(pb + cntrl_param::cs_param.offset, flag);
  self.call_import(Import::PBControlSync, pb);
}

}  // namespace
}  // namespace game

using namespace game;

// Returns 1 when music is ready and 0 when it is not. The record must exist and hold the driver
// and volume numbers before SetupCDMusic runs, because fill_control takes them from there. If the
// setup fails, `music` goes back to 0, which the other routines test to do nothing.
VH_ROUTINE(initialize_music_handler) {
  Frame<kStr255Bytes + 2> frame(self);
  uint32_t name = frame.local(0), refnum = frame.local(kStr255Bytes);
  self.call(getpstr, name, kMusicStrings, kDriverNameString);
  if (s16(self.call_import(Import::OpenDriver, name, refnum)) != 0) {
    ctx.r[3] = 0;
    return;
  }
  int16_t driver = load<int16_t>(refnum);
  int16_t volume = int16_t(s16(self.call(ValidateSoundPath, driver)));
  if (volume == 0) self.call(alert_user, int16_t(0), kFatalAlertStrings, kNoCdVolumeMessage, int16_t(0));
  music.set(self.call_import(Import::NewPtr, music_data::kSize));
  if (music.get() == 0) {
    ctx.r[3] = 0;
    return;
  }
  music_record().set(music_data::driver_refnum, driver);
  music_record().set(music_data::volume_refnum, volume);
  if (s16(self.call(SetupCDMusic)) != 0) {
    self.call_import(Import::DisposePtr, music.get());
    music.set(0);
    ctx.r[3] = 0;
    return;
  }
  // NewPtr does not clear its block, so the state has to be written before queue_song asks
  // music_playing about it.
  Ref<music_data> m = music_record();
  m.set(music_data::current_song, -1);
  m.set(music_data::queued_song, -1);
  m.set(music_data::play_mode, kStereoPlayMode);
  m.set(music_data::flags, 0);
  m.set(music_data::state, kMusicIdle);
  m.set(music_data::ticks_left, 0);
  uint32_t now = self.call_import(Import::TickCount);
  music_record().set(music_data::last_tick, now);
  // The exit routine gives back the user's input source, play-through level and CD volume, so it
  // is registered only once those have been saved.
  self.call(atexit, shutdown_music_handler_vector.vector());
  // Position the drive at the first song without playing it.
  self.call(queue_song, int16_t(0));
  // queue_song leaves the state at queued with one tick to wait; without this line the next idle
  // pass would start the song. With the music volume at 0, queue_song returns early and the drive
  // is not positioned.
  music_record().set(music_data::state, kMusicIdle);
  ctx.r[3] = 1;
}

// Returns the reference number of the mounted volume that is served by `driver` and also carries
// the expected name, or 0 if there is none. Testing both keeps out another disc in the same drive
// and a volume of the same name on another one.
VH_ROUTINE(ValidateSoundPath) {
  int16_t driver = int16_t(s16(ctx.r[3]));
  Frame<hvolume_param::kSize + kVolumeNameBytes + kStr255Bytes> frame(self);
  Ref<hvolume_param> pb{frame.local(0)};
  uint32_t volume_name = frame.local(hvolume_param::kSize);
  uint32_t wanted = frame.local(hvolume_param::kSize + kVolumeNameBytes);
  self.call(getpstr, wanted, kMusicStrings, kVolumeNameString);
  int16_t found = 0;
  for (int16_t index = 1;; ++index, self.poll()) {
    // PBHGetVInfo writes the volume's name through this pointer. A positive index selects by
    // position among the mounted volumes, so counting up from 1 visits them in turn until the call
    // reports an error.
    pb.set(hvolume_param::io_name_ptr, volume_name);
    pb.set(hvolume_param::io_vol_index, index);
    if (s16(self.call_import(Import::PBHGetVInfoSync, pb.address)) != 0) break;
    // The two false arguments make EqualString ignore case and diacritical marks.
    if (pb.get(hvolume_param::io_vdrefnum) == driver &&
        (self.call_import(Import::EqualString, volume_name, wanted, false, false) & 0xFF)) {
      found = pb.get(hvolume_param::io_vrefnum);
      break;
    }
  }
  ctx.r[3] = uint32_t(int32_t(found));
}

// Runs its steps in order until one fails and returns that error, or 0. The current volume, source
// and play-through level must be read before ValidateCDSourceID, which changes the last two; read
// later, they would be the game's own settings and shutdown would restore the wrong ones.
VH_ROUTINE(SetupCDMusic) {
  int16_t error = int16_t(s16(self.call(GenerateTimeTable)));
  if (error == 0) {
    Frame<cntrl_param::kSize> frame(self);
    uint32_t pb = frame.local(0);
    fill_control(pb, kReadVolume, false);
    error = int16_t(s16(self.call_import(Import::PBControlSync, pb)));
    // Kept as the raw word, so that shutdown_music_handler can hand it unchanged to
    // SetOutputVolume.
    if (error == 0) saved_cd_volume.set(int16_t(Ref<cntrl_param>{pb}.get(cntrl_param::cs_words, 0)));
  }
  // A nil name opens the current sound input device. Write permission is needed because the source
  // and play-through level are changed later.
  if (error == 0)
    error = int16_t(s16(self.call_import(Import::SPBOpenDevice, uint32_t(0), kSiWritePermission,
                                         music.get() + music_data::input_device.offset)));
  if (error == 0)
    error = int16_t(s16(self.call_import(Import::SPBGetDeviceInfo, music_record().get(music_data::input_device),
                                         kSiInputSource, saved_input_source.address)));
  if (error == 0)
    error = int16_t(s16(self.call_import(Import::SPBGetDeviceInfo, music_record().get(music_data::input_device),
                                         kSiPlayThrough, saved_playthrough_level.address)));
  if (error == 0)
    error = int16_t(s16(self.call(ValidateCDSourceID,
                                  current_sound_parameters().address_of(sound_manager_parameters::cd_input_source))));
  ctx.r[3] = uint32_t(int32_t(error));
}

// Builds cd_track_lengths, one entry per song, from the distance between each track's start and
// the next. Data tracks at the front are counted apart, so that song 0 is the first audio track.
// Returns 0, the driver's error, kControlErr for a disc without songs or kMemFullErr.
VH_ROUTINE(GenerateTimeTable) {
  Frame<cntrl_param::kSize + kTocBufferSize> frame(self);
  uint32_t pb = frame.local(0), toc = frame.local(cntrl_param::kSize);
  fill_control(pb, kReadToc, false);
  Ref<cntrl_param>{pb}.set(cntrl_param::cs_words, 0, kWholeTableOfContents);
  // The buffer's address follows the type word directly, at byte 2 of csParam.
  store<uint32_t>(pb + cntrl_param::cs_param.offset + 2, toc);
  int16_t error = int16_t(s16(self.call_import(Import::PBControlSync, pb)));
  if (error != 0) {
    ctx.r[3] = uint32_t(int32_t(error));
    return;
  }
  auto bcd = [&](uint32_t byte) { return int32_t(self.call(BCD2Decimal, load<uint8_t>(toc + byte))); };
  int32_t count;
  // The difference of the last and first track numbers, without adding one, leaves out one data
  // track: first 1 and last 10 give 9 songs. If the point byte is not where it is expected, both
  // numbers are read one byte earlier.
  if (load<uint8_t>(toc + 2) == kFirstTrackPoint) count = bcd(8) - bcd(3);
  else count = bcd(7) - bcd(2);
  auto entry = [](int32_t j) { return kFirstTrackEntry + kTocEntrySize * uint32_t(j); };
  int32_t data = 0;
  // Counts the data tracks in front of the first audio track, stopping at the end of the buffer's
  // entries or at `count`.
  while (data < kTocTrackEntries && (load<uint8_t>(toc + entry(data)) & kDataTrackControl)) {
    ++data;
    if (data >= count) break;
    self.poll();
  }
  // Only the entries the buffer holds are read; a disc without a song plays no music.
  if (count > kTocTrackEntries - data) count = kTocTrackEntries - data;
  if (count < 1) {
    ctx.r[3] = uint32_t(int32_t(kControlErr));
    return;
  }
  cd_data_track_count.set(int16_t(data));
  cd_song_count.set(int16_t(count));
  cd_track_lengths.set(self.call_import(Import::NewPtrClear, uint32_t(count) * 4));
  if (cd_track_lengths.get() == 0) {
    ctx.r[3] = uint32_t(int32_t(kMemFullErr));
    return;
  }
  int32_t previous = 0;
  // One pass more than there are songs: pass k reads where song k starts and stores the length of
  // song k - 1, so the first pass stores nothing and the last reads the lead-out.
  for (int32_t k = 0; k <= count; ++k, self.poll()) {
    uint32_t at = toc + (k == count ? kLeadOutEntry : entry(data + k));
    int32_t minutes = bcd(at + 2 - toc), seconds = bcd(at + 3 - toc), frames = bcd(at + 4 - toc);
    // A tick is a sixtieth of a second, so a minute is 3600 ticks and a second 60; the frames add
    // a fraction, and fctiwz cuts the sum to whole ticks.
    double sum = double(minutes * 3600) + double(seconds * 60) + double(frames) * ticks_per_cd_frame.get();
    int32_t ticks = fctiwz(sum);
    if (k > 0) {
      // Whole seconds in milliseconds, less two seconds. A song from 2:00 to 5:30 runs from tick
      // 7200 to 19800: 12600 / 60 = 210 seconds, stored as 210000 - 2000 = 208000.
      int32_t length = wrap_sub(wrap_mul(divw(wrap_sub(ticks, previous), 60), 1000), 2000);
      store<int32_t>(cd_track_lengths.get() + 4 * uint32_t(k - 1), length);
    }
    previous = ticks;
  }
  ctx.r[3] = 0;
}

// Returns 1 if the song was accepted. With nothing playing it positions the drive and leaves the
// start to music_idle_proc. With another song current it begins a fade and notes the new one for
// afterwards. It returns 0 for the song already current, for a music volume of 0 and when the
// drive refuses.
VH_ROUTINE(queue_song) {
  int16_t song = int16_t(s16(ctx.r[3]));
  if (music.get() == 0 || s16(self.call(GetPrefsVolume)) == 0) {
    ctx.r[3] = 0;
    return;
  }
  if (self.call(music_playing) & 0xFF) {
    if (song != music_record().get(music_data::current_song)) {
      self.call(fade_out_music, kQueueFadeTicks);
      // Must follow fade_out_music, which clears queued_song when it starts a fade. During a
      // running fade that call changes nothing, and the latest request replaces the earlier one.
      music_record().set(music_data::queued_song, song);
      ctx.r[3] = 1;
    } else {
      ctx.r[3] = 0;
    }
    return;
  }
  int16_t s = int16_t(s16(self.call(ConvertSongIndex, song)));
  music_record().set(music_data::current_song, s);
  // Tracks count from 1 and the data tracks come first. With one data track, song 0 is track 2,
  // and song 9 is track 11, which Decimal2BCD turns into 0x11.
  int16_t track = int16_t(s16(self.call(Decimal2BCD, int16_t(s + cd_data_track_count.get() + 1))));
  music_record().set(music_data::queued_track, track);
  // A play flag of 0 only moves the drive to the track; PlayQueuedTrack starts it later.
  if (s16(self.call(QueueCDTrack, music.get(), uint8_t(0))) != 0) {
    music_record().set(music_data::current_song, -1);
    ctx.r[3] = 0;
    return;
  }
  music_record().set(music_data::state, kMusicQueued);
  // With one tick to wait, the song starts on the first idle pass that sees the tick count
  // advance.
  music_record().set(music_data::ticks_left, 1);
  uint32_t now = self.call_import(Import::TickCount);
  music_record().set(music_data::last_tick, now);
  music_record().set(music_data::flags, 0);
  ctx.r[3] = 1;
}

// Starts a fade over `ticks`, which music_idle_proc carries out. A call during a fade is ignored,
// so repeated calls do not prolong it. With 0 ticks the next idle pass stops the music without
// dividing by the length.
VH_ROUTINE(fade_out_music) {
  int16_t ticks = int16_t(s16(ctx.r[3]));
  if (!(self.call(music_playing) & 0xFF) || music_record().get(music_data::state) == kMusicFading) return;
  Ref<music_data> m = music_record();
  m.set(music_data::fade_length, ticks);
  m.set(music_data::ticks_left, ticks);
  m.set(music_data::state, kMusicFading);
  uint32_t now = self.call_import(Import::TickCount);
  m = music_record();
  m.set(music_data::last_tick, now);
  m.set(music_data::step_reload, kFadeSteps);
  m.set(music_data::step_countdown, kFadeSteps);
  // A plain fade ends in silence; queue_song fills this in afterwards when a song is to follow.
  m.set(music_data::queued_song, -1);
}

// True in any state but idle, so a song that is waiting to start, fading or paused counts as
// playing too.
VH_ROUTINE(music_playing) {
  ctx.r[3] = music.get() != 0 && music_record().get(music_data::state) != kMusicIdle;
}

// Advances the music by one step per call. A fade lowers the volume and finally stops the song, a
// queued song waits out its delay and starts, and a playing song is repeated when
// TrackEndingCallback has set its flag. While idle it leaves last_tick alone, so whoever leaves
// the idle state must set that field.
VH_ROUTINE(music_idle_proc) {
  if (music.get() == 0 || music_record().get(music_data::state) == kMusicIdle) return;
  uint32_t now = self.call_import(Import::TickCount);
  // The wrapping subtraction keeps the elapsed time right when the tick counter overflows.
  int32_t elapsed = wrap_sub(int32_t(now), int32_t(music_record().get(music_data::last_tick)));
  int32_t state = music_record().get(music_data::state);
  if (state == kMusicFading) {
    Ref<music_data> m = music_record();
    if (elapsed > 0) m.set(music_data::ticks_left, wrap_sub(m.get(music_data::ticks_left), elapsed));
    // A track end reported during the fade finishes it at once, as the repeat below is only
    // reached outside a fade.
    if (m.get(music_data::ticks_left) > 0 && !(m.get(music_data::flags) & kMusicTrackEnded)) {
      m.set(music_data::step_countdown, m.get(music_data::step_countdown) - 1);
      if (m.get(music_data::step_countdown) <= 0) {
        m.set(music_data::step_countdown, m.get(music_data::step_reload));
        Ref<sound_manager_globals> g = current_sound_globals();
        // Each side is its set volume times the share of the fade still to run: 200 with 15 of 30
        // ticks left gives 100. It is worked out from the setting and not from the last value
        // sent, so rounding does not build up.
        int32_t left = divw(wrap_mul(g.get(sound_manager_globals::left_music_volume), m.get(music_data::ticks_left)),
                            m.get(music_data::fade_length));
        int32_t right = divw(wrap_mul(g.get(sound_manager_globals::right_music_volume), m.get(music_data::ticks_left)),
                             m.get(music_data::fade_length));
        self.call(SetOutputVolume, int16_t(((left & 0xFF) << 8) | (right & 0xFF)));
      }
    } else {
      // CloseCurrentSong, reached from here, makes the state idle but keeps queued_song.
      // queue_song below needs that idle state, or it would start another fade instead of taking
      // the song.
      self.call(stop_music);
      music_record().set(music_data::state, kMusicIdle);
      int16_t queued = music_record().get(music_data::queued_song);
      if (queued != -1) self.call(queue_song, queued);
    }
  } else if (state == kMusicQueued) {
    Ref<music_data> m = music_record();
    m.set(music_data::ticks_left, wrap_sub(m.get(music_data::ticks_left), elapsed));
    if (m.get(music_data::ticks_left) <= 0) {
      // A fade may have left the drive turned down, so the set volume is restored before the song
      // is heard.
      self.call(SetOutputVolume, int16_t(s16(self.call(GetPrefsVolume))));
      self.call(PlayQueuedTrack, music.get());
      music_record().set(music_data::state, kMusicPlaying);
    }
  } else if (music_record().get(music_data::flags) & kMusicTrackEnded) {
    Ref<music_data> m = music_record();
    // Cleared before the track is queued again, so that one track end causes one repeat.
    m.set(music_data::flags, m.get(music_data::flags) & ~kMusicTrackEnded);
    int32_t delay = load<int32_t>(song_table.address + kSongRestartDelay);
    // Only song 0 has a delay before it repeats: the drive is positioned without playing, and the
    // queued state counts the delay down. A delay of 0 repeats it at once like the others.
    if (m.get(music_data::current_song) == 0 && delay != 0) {
      m.set(music_data::state, kMusicQueued);
      m.set(music_data::ticks_left, delay);
      self.call(QueueCDTrack, music.get(), uint8_t(0));
    } else {
      // The same song again, from the start of its track.
      self.call(QueueCDTrack, music.get(), uint8_t(1));
    }
  }
  // Read again so that ticks spent in the driver calls above are not counted as elapsed on the
  // next pass.
  now = self.call_import(Import::TickCount);
  music_record().set(music_data::last_tick, now);
}

// A nonzero argument pauses, zero resumes. The paused flag makes a second pause, or a resume
// without a pause, do nothing.
VH_ROUTINE(pause_music) {
  uint8_t pause = u8(ctx.r[3]);
  if (!(self.call(music_playing) & 0xFF)) return;
  uint32_t flags = music_record().get(music_data::flags);
  if (pause != 0 && !(flags & kMusicPaused)) {
    music_record().set(music_data::flags, flags | kMusicPaused);
    pause_drive(self, pause);
    // The task runs on real time and would report the track's end while the drive stands still. It
    // is armed again when the song restarts.
    track_end_task.set(self.call(myTMRemove, track_end_task.get()));
  } else if (pause == 0 && (flags & kMusicPaused)) {
    music_record().set(music_data::flags, flags & ~kMusicPaused);
    // The song starts again from the beginning of its track on the next idle pass.
    self.call(QueueCDTrack, music.get(), uint8_t(0));
    music_record().set(music_data::state, kMusicQueued);
    music_record().set(music_data::ticks_left, 1);
    uint32_t now = self.call_import(Import::TickCount);
    music_record().set(music_data::last_tick, now);
  }
}

VH_ROUTINE(stop_music) {
  if (music.get() != 0 && music_record().get(music_data::state) != kMusicIdle) self.call(CloseCurrentSong);
}

// Stops the drive with the pause call and forgets the song. It does not test `music`, so callers
// must, as stop_music does. queued_song is left for music_idle_proc.
VH_ROUTINE(CloseCurrentSong) {
  pause_drive(self, 1);
  music_record().set(music_data::current_song, -1);
  music_record().set(music_data::state, kMusicIdle);
  track_end_task.set(self.call(myTMRemove, track_end_task.get()));
}

VH_ROUTINE(free_music_channel) {}

// Brings a song number into the disc's range by taking off `last`, not the song count, so numbers
// beyond the end land on 1..last and not on song 0. With ten songs `last` is 9: 10 becomes 1, 18
// becomes 9, and 19 becomes 10 and then 1. Negative numbers pass unchanged.
VH_ROUTINE(ConvertSongIndex) {
  int32_t song = s16(ctx.r[3]);
  int32_t last = cd_song_count.get() - 1;
  if (last < 1) {
    // One song (or none): every later number plays song 0.
    if (song > 0) song = 0;
  } else {
    while (song > last) {
      song -= last;
      self.poll();
    }
  }
  ctx.r[3] = uint32_t(song);
}

// The high digit counts tens: 0x23 gives 2 * 10 + 3 = 23. Up to 9 both forms are equal.
VH_ROUTINE(BCD2Decimal) {
  uint32_t v = u8(ctx.r[3]);
  ctx.r[3] = v > 9 ? (v >> 4) * 10 + (v & 0x0F) : v;
}

// The inverse, for 0 to 99: 23 gives 2 * 16 + 3 = 35, which is 0x23.
VH_ROUTINE(Decimal2BCD) {
  int32_t v = s16(ctx.r[3]);
  ctx.r[3] = uint32_t(v > 9 ? divw(v, 10) * 16 + remw(v, 10) : v);
}

// Packs the music volumes with left in the high byte and right in the low one. The limit of 255
// matters because 256 masked to a byte would be silence: left 256 and right 128 give 0xFF80. The
// result is sign-extended, so a loud left side makes it negative; compare it with 0 only for
// equality.
VH_ROUTINE(GetPrefsVolume) {
  int32_t left = current_sound_globals().get(sound_manager_globals::left_music_volume);
  int32_t right = current_sound_globals().get(sound_manager_globals::right_music_volume);
  if (left > 255) left = 255;
  if (right > 255) right = 255;
  ctx.r[3] = uint32_t(s16(uint32_t(((left & 0xFF) << 8) | (right & 0xFF))));
}

VH_ROUTINE(SetOutputVolume) {
  int16_t volume = int16_t(s16(ctx.r[3]));
  Frame<cntrl_param::kSize> frame(self);
  uint32_t pb = frame.local(0);
  fill_control(pb, kSetVolume, true);
  Ref<cntrl_param>{pb}.set(cntrl_param::cs_words, 0, uint16_t(volume));
  ctx.r[3] = uint32_t(s16(self.call_import(Import::PBControlSync, pb)));
}

// Moves the drive to the record's queued track and, with `play` set, lets it play from there. The
// call is asynchronous, so it uses the parameter block inside the music record: the driver may
// still need it after this routine has returned and a stack frame is gone.
VH_ROUTINE(QueueCDTrack) {
  Ref<music_data> record{ctx.r[3]};
  uint8_t play = u8(ctx.r[4]);
  // The task of the previous run is removed first, or it would report an end for the track now
  // being set up.
  if (track_end_task.get() != 0) track_end_task.set(self.call(myTMRemove, track_end_task.get()));
  uint32_t pb = record.address;
  fill_control(pb, kAudioTrackSearch, true);
  Ref<cntrl_param> p{pb};
  p.set(cntrl_param::cs_words, 0, kTrackAddress);
  // The track address is a 32-bit value at byte 2, filling words 1 and 2; the play flag and mode
  // follow in words 3 and 4.
  store<int32_t>(pb + cntrl_param::cs_param.offset + 2, record.get(music_data::queued_track));
  p.set(cntrl_param::cs_words, 3, play);
  p.set(cntrl_param::cs_words, 4, uint16_t(record.get(music_data::play_mode)));
  self.call_import(Import::PBControlAsync, pb);
  int16_t result = p.get(cntrl_param::io_result);
  // A positive ioResult means that the request is still running, which counts as success here.
  if (result > 0) result = 0;
  if (play != 0 && result == 0) arm_track_end_task(self, record);
  ctx.r[3] = uint32_t(int32_t(result));
}

// Starts the queued track with a synchronous call, so a block on the stack is enough. The
// end-of-track task is armed only when the driver accepts, as its time runs from this moment.
VH_ROUTINE(PlayQueuedTrack) {
  Ref<music_data> record{ctx.r[3]};
  Frame<cntrl_param::kSize> frame(self);
  uint32_t pb = frame.local(0);
  fill_control(pb, kAudioPlay, true);
  Ref<cntrl_param> p{pb};
  p.set(cntrl_param::cs_words, 0, kTrackAddress);
  store<int32_t>(pb + cntrl_param::cs_param.offset + 2, record.get(music_data::queued_track));
  p.set(cntrl_param::cs_words, 4, uint16_t(record.get(music_data::play_mode)));
  int16_t result = int16_t(s16(self.call_import(Import::PBControlSync, pb)));
  if (result == 0) arm_track_end_task(self, record);
  ctx.r[3] = uint32_t(int32_t(result));
}

// Selects the CD as the input source and turns play-through on. `source` is the address of a
// 16-bit source number, read as a wish and overwritten with the choice: a source with the CD's
// name wins, otherwise a number from 2 up to the list's end stays and others become 2. If the
// names cannot be read, play-through is turned off and -1 returned.
VH_ROUTINE(ValidateCDSourceID) {
  uint32_t source = ctx.r[3];
  Frame<4 + 2 + kStr255Bytes> frame(self);
  uint32_t names_at = frame.local(0), level = frame.local(4), wanted = frame.local(6);
  if (load<int16_t>(source) < 1) store<int16_t>(source, kFirstCdSource);
  int16_t error = int16_t(s16(self.call_import(Import::SPBGetDeviceInfo, music_record().get(music_data::input_device),
                                               kSiSourceNames, names_at)));
  if (error != 0) {
    store<int16_t>(level, 0);
    self.call_import(Import::SPBSetDeviceInfo, music_record().get(music_data::input_device), kSiPlayThrough, level);
    ctx.r[3] = uint32_t(-1);
    return;
  }
  uint32_t names = load<uint32_t>(names_at);
  // `name` points into the block while other calls are made, so the handle is locked to keep it
  // from moving.
  self.call_import(Import::HLock, names);
  if (load<int16_t>(load<uint32_t>(names)) < load<int16_t>(source)) store<int16_t>(source, kFirstCdSource);
  self.call(getpstr, wanted, kMusicStrings, kCdSourceNameString);
  bool matched = false;
  // The list is a 16-bit count followed by packed Pascal strings, so each step passes a length
  // byte and that many characters.
  uint32_t name = load<uint32_t>(names) + 2;
  name += 1 + load<uint8_t>(name);  // the first source is never the CD
  for (int16_t i = 2; i <= load<int16_t>(load<uint32_t>(names)); ++i, self.poll()) {
    if (self.call_import(Import::EqualString, name, wanted, false, false) & 0xFF) {
      store<int16_t>(source, i);
      matched = true;
      break;
    }
    name += 1 + load<uint8_t>(name);
  }
  self.call_import(Import::HUnlock, names);
  self.call_import(Import::DisposeHandle, names);
  if (!matched && load<int16_t>(source) == 1) store<int16_t>(source, kFirstCdSource);
  self.call_import(Import::SPBSetDeviceInfo, music_record().get(music_data::input_device), kSiInputSource, source);
  store<int16_t>(level, 1);
  ctx.r[3] = uint32_t(s16(self.call_import(Import::SPBSetDeviceInfo, music_record().get(music_data::input_device),
                                           kSiPlayThrough, level)));
}

// Hides the dialog item unless the input device reports an options dialog. The error starts at -1,
// so the item is also hidden when there is no music.
VH_ROUTINE(PrepMusicPrefs) {
  uint32_t dialog = ctx.r[3];
  int16_t item = int16_t(s16(ctx.r[4]));
  Frame<2> frame(self);
  uint32_t has_options = frame.local(0);
  int16_t error = -1;
  if (music.get() != 0)
    error = int16_t(s16(self.call_import(Import::SPBGetDeviceInfo, music_record().get(music_data::input_device),
                                         kSiOptionsDialog, has_options)));
  if (error != 0 || load<int16_t>(has_options) != 1) self.call_import(Import::HideDialogItem, dialog, item);
}

VH_ROUTINE(ProcessPrefsButton) {
  Ref<sound_manager_parameters> record{ctx.r[3]};
  if (music.get() == 0) {
    ctx.r[3] = 0;
    return;
  }
  Frame<4> frame(self);
  uint32_t source = frame.local(0), options = frame.local(2);
  // Source 1 stands if the dialog or the query fails; ValidateCDSourceID then replaces it by the
  // source with the CD's name or by number 2.
  store<int16_t>(source, 1);
  if (s16(self.call_import(Import::SPBSetDeviceInfo, music_record().get(music_data::input_device), kSiOptionsDialog,
                           options)) == 0)
    self.call_import(Import::SPBGetDeviceInfo, music_record().get(music_data::input_device), kSiInputSource, source);
  uint32_t result = self.call(ValidateCDSourceID, source);
  record.set(sound_manager_parameters::cd_input_source, load<int16_t>(source));
  ctx.r[3] = result;
}

// Undoes the setup in reverse need: the input settings go back while the device is still open, and
// the record is disposed of last because the volume call still takes the driver's number from it.
VH_ROUTINE(shutdown_music_handler) {
  if (music.get() == 0) return;
  self.call(stop_music);
  self.call_import(Import::SPBSetDeviceInfo, music_record().get(music_data::input_device), kSiInputSource,
                   saved_input_source.address);
  self.call_import(Import::SPBSetDeviceInfo, music_record().get(music_data::input_device), kSiPlayThrough,
                   saved_playthrough_level.address);
  self.call_import(Import::SPBCloseDevice, music_record().get(music_data::input_device));
  if (music_record().get(music_data::volume_refnum) != 0) self.call(SetOutputVolume, saved_cd_volume.get());
  self.call_import(Import::DisposePtr, cd_track_lengths.get());
  self.call_import(Import::DisposePtr, music.get());
}

VH_ROUTINE(TrackEndingCallback) {
  // Runs as a Time Manager task: only the flag, which the idle pass acts on.
  if (music.get() != 0) music_record().set(music_data::flags, music_record().get(music_data::flags) | kMusicTrackEnded);
  ctx.r[3] = 0;
}
