// The sound manager's settings and status: defaults and checks of the settings record,
// start-up, turning the manager on and off (which makes and disposes the channels and sets
// the memory budget), the volume keys, the volume test and the shutdown at exit.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "game/sound/sound.h"
#include "platform/platform.h"
#include "presentation/audio_device.h"
#include "presentation/sound_manager.h"

namespace game {
namespace {

// Byte limits that set_sound_manager_status adds up into loaded_budget. One of the first two is
// the base, and the ambient amount goes on top when ambient sound is on.
constexpr uint32_t kBaseBudget = 307200;
constexpr uint32_t kLargeBudget = 614400;
constexpr uint32_t kAmbientBudget = 0x100000;
// Free-memory thresholds that initialize_machine_sound_manager compares with FreeMem. Each must be
// exceeded, not merely reached, before its option counts as available.
constexpr uint32_t kAmbientMemory = 0x600000;
constexpr uint32_t kPermutationMemory = 0x400000;
constexpr uint32_t kExtraMemory = 0xC00000;
constexpr int16_t kSoundAlerts = 128;
constexpr int16_t kChannelFailedMessage = 6;
constexpr uint16_t kStereoInit = 0x00C0, kMonoInit = 0x0080;
constexpr uint32_t kParametersNormalPitch = 0x00010000;

int32_t pin(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

}  // namespace
}  // namespace game

using namespace game;

// Clears all 34 bytes first, so the parts of the record without a named field are zero too. The
// flags are what the game would like; verify_sound_manager_parameters later removes those this
// machine cannot offer.
VH_ROUTINE(default_sound_manager_parameters) {
  Ref<sound_manager_parameters> p{ctx.r[3]};
  for (uint32_t i = 0; i < sound_manager_parameters::kSize; ++i) store<uint8_t>(p.address + i, 0);
  p.set(sound_manager_parameters::channel_count, 4);
  p.set(sound_manager_parameters::volume, 3);
  p.set(sound_manager_parameters::flags, kSoundStereo | kSoundDynamicTracking | kSoundAmbient | kSoundMorePermutations);
  p.set(sound_manager_parameters::pitch, 0x00010000);
  p.set(sound_manager_parameters::music_volume, 3);
  p.set(sound_manager_parameters::cd_input_source, 2);
}

// Corrects the caller's record in place and returns 1 whatever it had to change. It reads
// available_flags from the globals, so those must be allocated and filled in first.
VH_ROUTINE(verify_sound_manager_parameters) {
  Ref<sound_manager_parameters> p{ctx.r[3]};
  p.set(sound_manager_parameters::volume, int16_t(pin(p.get(sound_manager_parameters::volume), 0, 8)));
  p.set(sound_manager_parameters::pitch, pin(p.get(sound_manager_parameters::pitch), 1, 0x01000000));
  p.set(sound_manager_parameters::music_volume, int16_t(pin(p.get(sound_manager_parameters::music_volume), 0, 8)));
  p.set(sound_manager_parameters::channel_count, int16_t(pin(p.get(sound_manager_parameters::channel_count), 0, 4)));
  // Keeps only options found at start-up. kSoundDoubleMemory is never among them, so this line
  // always clears it.
  p.set(sound_manager_parameters::flags, uint16_t(p.get(sound_manager_parameters::flags) &
                                                  current_sound_globals().get(sound_manager_globals::available_flags)));
  ctx.r[3] = 1;
}

// Replaces the settings by turning the manager off, swapping the record and turning it on again,
// because channels and budget are worked out only in set_sound_manager_status. If the manager was
// off, the new record simply waits for the next activation. The caller's record comes back
// corrected.
VH_ROUTINE(set_sound_manager_parameters) {
  uint32_t parameters = ctx.r[3];
  if (sound_manager_initialized.get() == 0) return;
  bool was_active = sound_manager_active.get() != 0;
  self.call(verify_sound_manager_parameters, parameters);
  // Must come before sounds are released and settings copied: turning off stops playback and
  // disposes the channels, so none is still using data that the loop below lets go.
  if (was_active) self.call(set_sound_manager_status, false);
  while (s16(self.call(_release_least_useful_sound)) != -1) self.poll();
  uint32_t current = sound_parameters.get();
  for (uint32_t i = 0; i < sound_manager_parameters::kSize; ++i)
    store<uint8_t>(current + i, load<uint8_t>(parameters + i));
  if (was_active) self.call(set_sound_manager_status, true);
  // Music levels use the same scale as the sound level, 32 per step: 3 gives 96 and 8 gives 256,
  // which is full volume.
  int16_t music = int16_t(current_sound_parameters().get(sound_manager_parameters::music_volume) * 32);
  current_sound_globals().set(sound_manager_globals::left_music_volume, music);
  current_sound_globals().set(sound_manager_globals::right_music_volume, music);
}

// Does nothing before initialization or when the state already matches, so repeated calls neither
// allocate channels twice nor overwrite the saved output volume.
VH_ROUTINE(set_sound_manager_status) {
  bool active = ctx.r[3] != 0;
  if (sound_manager_initialized.get() == 0 || active == (sound_manager_active.get() != 0)) return;
  if (active) {
    Ref<sound_manager_globals> g = current_sound_globals();
    Ref<sound_manager_parameters> p = current_sound_parameters();
    uint16_t flags = p.get(sound_manager_parameters::flags);
    int16_t count = p.get(sound_manager_parameters::channel_count);
    // The ambient channels sit directly after the normal ones, so four normal channels make six in
    // all, exactly kMaximumChannels. A larger count would run past the channel table.
    if (flags & kSoundAmbient) count = int16_t(count + 2);
    g.set(sound_manager_globals::channel_count, count);
    uint32_t budget = (flags & kSoundMorePermutations) ? kLargeBudget : kBaseBudget;
    if (flags & kSoundAmbient) budget += kAmbientBudget;
    if (flags & kSoundDoubleMemory) budget *= 2;
    // Doubles the whole sum, ambient share included. With more permutations and ambient on, 614400
    // + 1048576 = 1662976 bytes, or 3325952 with plenty of memory.
    if (g.get(sound_manager_globals::available_flags) & kSoundExtraMemory) budget *= 2;
    g.set(sound_manager_globals::loaded_budget, budget);
    g.set(sound_manager_globals::reserved_6, 0);
    // Saved on each activation, before the game sets its own level, so that turning off can give
    // the system its volume back.
    self.call_import(Import::GetDefaultOutputVolume, g.address_of(sound_manager_globals::old_output_volume));
    uint32_t volume = self.call(sound_level_to_sound_volume,
                                current_sound_parameters().get(sound_manager_parameters::volume));
    self.call_import(Import::SetDefaultOutputVolume, volume);
    for (int32_t i = 0; i < current_sound_globals().get(sound_manager_globals::channel_count); ++i) {
      uint16_t init = (current_sound_parameters().get(sound_manager_parameters::flags) & kSoundStereo) ? kStereoInit
                                                                                                       : kMonoInit;
      int16_t error = int16_t(s16(self.call(ChannelAllocate, sound_channel(i).address, init)));
      if (error != 0) {
        // A channel that cannot be made leaves the game silent for the rest of the run.
        for (int32_t j = 0; j < i; ++j) {
          // Only channels before the failed one exist: a failure at index 3 disposes 0, 1 and 2.
          self.call(ChannelDispose, sound_channel(j).address);
          self.poll();
        }
        self.call(alert_user, int16_t(1), kSoundAlerts, kChannelFailedMessage, error);
        current_sound_globals().set(sound_manager_globals::channel_count, 0);
        // With this cleared, later calls to set_sound_manager_status and
        // set_sound_manager_parameters return at once, so nothing tries the channels again.
        sound_manager_initialized.set(0);
        sound_manager_active.set(0);
        return;
      }
      self.poll();
    }
    sound_manager_active.set(1);
  } else {
    // Playback and music end while the channels still exist. The channel count is zeroed only
    // after the loop below, which depends on it.
    self.call(stop_sound, int16_t(-1), int16_t(-1));
    self.call(free_music_channel);
    for (int32_t i = 0; i < current_sound_globals().get(sound_manager_globals::channel_count); ++i) {
      self.call(ChannelDispose, sound_channel(i).address);
      self.poll();
    }
    self.call_import(Import::SetDefaultOutputVolume, current_sound_globals().get(sound_manager_globals::old_output_volume));
    current_sound_globals().set(sound_manager_globals::channel_count, 0);
    sound_manager_active.set(0);
  }
}

// Allocates the two records that the rest of the manager reaches through sound_globals and
// sound_parameters, then hands the caller's settings on.
VH_ROUTINE(initialize_sound_manager) {
  uint32_t parameters = ctx.r[3];
  sound_globals.set(self.call_import(Import::NewPtr, sound_manager_globals::kSize));
  sound_parameters.set(self.call_import(Import::NewPtr, sound_manager_parameters::kSize));
  // Without its two records the manager stays uninitialized and the game runs silent.
  if (sound_globals.get() == 0 || sound_parameters.get() == 0) return;
  self.call(initialize_machine_sound_manager, parameters);
}

// Any early return here leaves sound_manager_initialized unset, and the manager then ignores
// attempts to turn it on. The last step applies the caller's settings, which also creates the
// channels.
VH_ROUTINE(initialize_machine_sound_manager) {
  uint32_t parameters = ctx.r[3];
  Frame<70> frame(self);
  uint32_t spec = frame.local(0);
  uint32_t routine = self.call_import(Import::NewRoutineDescriptor, sound_callback_vector.vector(), uint32_t(0x3C0),
                                      uint32_t(1));
  current_sound_globals().set(sound_manager_globals::callback_routine, routine);
  if (s16(self.call_import(Import::MemError)) != 0) return;
  // Overwrites the channel count in the caller's record, so a smaller saved value has no effect.
  store<int16_t>(parameters, 4);
  // NewPtr does not clear its memory, so the fields read before their first real use are set by
  // hand here and just below.
  for (int32_t i = 0; i < kMaximumChannels; ++i) sound_channel(i).set(channel_data::sound_channel, 0);
  Ref<sound_manager_globals> g = current_sound_globals();
  g.set(sound_manager_globals::loaded_size, 0);
  g.set(sound_manager_globals::channel_count, 0);
  g.set(sound_manager_globals::sound_file_refnum, -1);
  // The spec is not used again in this routine; only the result matters, and an error ends
  // initialization.
  if (s16(self.call(get_file_spec, spec, int16_t(129), int16_t(1), int16_t(138))) != 0) return;
  self.call(atexit, shutdown_sound_manager_vector.vector());
  uint16_t available = kSoundStereo | kSoundDynamicTracking;
  uint32_t free_bytes = self.call_import(Import::FreeMem);
  // With 8 MB free, ambient sound and more permutations become available but not
  // kSoundExtraMemory, giving flags 0x002B.
  if (int32_t(free_bytes) > int32_t(kAmbientMemory)) available |= kSoundAmbient;
  if (int32_t(free_bytes) > int32_t(kPermutationMemory)) available |= kSoundMorePermutations;
  if (int32_t(free_bytes) > int32_t(kExtraMemory)) available |= kSoundExtraMemory;
  current_sound_globals().set(sound_manager_globals::available_flags, available);
  current_sound_parameters().set(sound_manager_parameters::flags, 0);
  // Set although no channel exists yet, so that set_sound_manager_parameters sees an active
  // manager and runs its off-and-on cycle. The off half finds a channel count of 0 and disposes
  // nothing; the on half makes the channels.
  sound_manager_active.set(1);
  sound_manager_initialized.set(1);
  // Needed before the call below, whose off half writes old_output_volume back to the system and
  // would otherwise send an unset value.
  self.call_import(Import::GetDefaultOutputVolume,
                   current_sound_globals().address_of(sound_manager_globals::old_output_volume));
  self.call(set_sound_manager_parameters, parameters);
}

// Takes the flags being considered and returns the options that can go with them, or 0 while the
// manager is off. Dynamic tracking depends on stereo: 0x002B becomes 0x0029 when stereo is not
// chosen.
VH_ROUTINE(available_sound_manager_flags) {
  uint16_t flags = u16(ctx.r[3]);
  uint16_t available = sound_manager_active.get() ? current_sound_globals().get(sound_manager_globals::available_flags) : 0;
  if (!(flags & kSoundStereo)) available &= uint16_t(~kSoundDynamicTracking);
  ctx.r[3] = available;
}

namespace {
constexpr uint64_t kSoundEndMarginMs = 500;

// How long the sound on the game's channels playing `sound_index` lasts, in milliseconds,
// from where it is now (0 when no channel holds it).
uint64_t sound_length_ms(int16_t sound_index) {
  // The game's channel records are read before the lock is taken; audio_mutex covers just the
  // lookups in sound_channels, which is keyed by the SndChannel address.
  std::vector<uint32_t> playing;
  for (int32_t i = 0; i < current_sound_globals().get(sound_manager_globals::channel_count); ++i) {
    Ref<channel_data> channel = sound_channel(i);
    if ((channel.get(channel_data::flags) & kChannelActive) && channel.get(channel_data::sound_index) == sound_index)
      playing.push_back(channel.get(channel_data::sound_channel));
  }
  double longest = 0;
  std::lock_guard<std::mutex> lock(audio_mutex);
  for (uint32_t address : playing) {
    auto it = sound_channels.find(address);
    if (it == sound_channels.end()) continue;
    const SoundChannelState& st = it->second;
    // Frames consumed per second. At 22050 with both factors 1, 11025 remaining frames last 500
    // ms. A speed of zero is skipped below, which also avoids dividing by it.
    const double speed = st.sampleRate * st.rate * st.rateMultiplier;
    if (speed > 0 && st.playing) longest = std::max(longest, (double(st.frames) - st.position) / speed * 1000.0);
  }
  return uint64_t(std::ceil(longest));
}

// The volume keys: moves the level by `step` within 0..8, sets the output volume and plays
// the feedback sound; 1 when the level changed.
uint32_t adjust_sound_volume(Routine& self, uint32_t parameters, int16_t sound_index, int32_t step) {
  if (sound_manager_active.get() == 0) return 0;
  int32_t level = load<int16_t>(parameters + 2);
  // At either end of the range nothing is stored and no feedback sound plays.
  if (step > 0 ? level >= 8 : level <= 0) return 0;
  level += step;
  // The level goes both into the caller's record and into the current settings, so the two agree
  // without the off-and-on cycle of set_sound_manager_parameters.
  store<int16_t>(parameters + 2, int16_t(level));
  current_sound_parameters().set(sound_manager_parameters::volume, int16_t(level));
  self.call_import(Import::SetDefaultOutputVolume, self.call(sound_level_to_sound_volume, int16_t(level)));
  // No location and no object, so the feedback sound belongs to nothing in the world.
  self.call(_play_sound, sound_index, uint32_t(0), int16_t(-1), kParametersNormalPitch);
  return 1;
}
}  // namespace

VH_ROUTINE(adjust_sound_volume_up) { ctx.r[3] = adjust_sound_volume(self, ctx.r[3], int16_t(s16(ctx.r[4])), 1); }
VH_ROUTINE(adjust_sound_volume_down) { ctx.r[3] = adjust_sound_volume(self, ctx.r[3], int16_t(s16(ctx.r[4])), -1); }

// Plays a sound at a trial level without storing that level, waits for it to end, then returns the
// output to the level in the current settings.
VH_ROUTINE(test_sound_volume) {
  int32_t level = pin(s16(ctx.r[3]), 0, 8);
  int16_t sound_index = int16_t(s16(ctx.r[4]));
  if (sound_manager_active.get() == 0 || level == 0) return;
  self.call_import(Import::SetDefaultOutputVolume, self.call(sound_level_to_sound_volume, int16_t(level)));
  self.call(_play_sound, sound_index, uint32_t(0), int16_t(-1), kParametersNormalPitch);
  // Completions arrive only at poll points, so this wait polls as it goes. Without an output
  // device playing nothing ends the sound, and a device that stalls may never finish it: the
  // wait then ends at once, or once the sound's own length (and a margin for the output's
  // latency) has passed.
  const uint64_t started = platform::tick_ms();
  // Measured after the sound is started, since the length comes from the channel playing it. If no
  // channel took it, the limit is just the margin.
  const uint64_t longest = sound_length_ms(sound_index) + kSoundEndMarginMs;
  while (self.call(sound_is_playing, sound_index) & 0xFF) {
    if (!audio_device_playing() || platform::tick_ms() - started > longest) break;
    self.poll();
  }
  self.call_import(Import::SetDefaultOutputVolume,
                   self.call(sound_level_to_sound_volume, current_sound_parameters().get(sound_manager_parameters::volume)));
}

// Packs the same volume into both 16-bit halves, one for each side. Level 3 gives 96, or
// 0x00600060; level 8 gives 256, or 0x01000100.
VH_ROUTINE(sound_level_to_sound_volume) {
  int32_t v = s16(ctx.r[3] << 5);
  ctx.r[3] = uint32_t(v) | (uint32_t(v) << 16);
}

// Sounds are stopped and channels disposed before the sounds file is closed. If the manager is
// already off, the first call does nothing and only the file is dealt with.
VH_ROUTINE(shutdown_sound_manager) {
  self.call(set_sound_manager_status, false);
  self.call(close_sound_file);
}
