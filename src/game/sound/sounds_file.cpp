// The sounds file and sound loading: opening and checking the sounds file, reading a
// sound's data into a handle on first use, keeping the loaded total under the budget by
// releasing the least recently used sound, and freeing sound data.
#include "game/files/file_field_rows.h"
#include "game/sound/sound.h"

#include <type_traits>

#include "game/sound/sounds_fields.h"

namespace game {
namespace {

// The parameter block of PBReadSync (an IOParam).
constexpr uint32_t kIoCompletion = 12, kIoRefNum = 24, kIoBuffer = 32, kIoReqCount = 36, kIoPosMode = 44,
                   kIoPosOffset = 46, kIoParamSize = 50;
constexpr uint16_t kFromStart = 1;
constexpr int8_t kReadPermission = 1;

// The rows' offsets, widths and signedness are the record declarations' own.
using namespace sounds_fields;
static_assert(has_row(kSoundsFields, kFileHeader, sounds_file_header::sound_set_count));
static_assert(has_row(kSoundsFields, kFileHeader, sounds_file_header::sound_count));
static_assert(has_row(kSoundDefinitionFields, kDefinitions, sound_definition::behavior_index));
static_assert(has_row(kSoundDefinitionFields, kDefinitions, sound_definition::permutations));
static_assert(has_row(kSoundDefinitionFields, kDefinitions, sound_definition::group_offset));
static_assert(has_row(kSoundDefinitionFields, kDefinitions, sound_definition::single_length));
static_assert(has_row(kSoundDefinitionFields, kDefinitions, sound_definition::total_length));
static_assert(has_row(kSoundDefinitionFields, kDefinitions, sound_definition::sound_offsets));

}  // namespace
}  // namespace game

using namespace game;

// The new file is opened and checked in full before the current one is touched, so a failed open
// leaves the current file in use. A failed read or a mismatch still goes on to close the current
// file and leaves -1 as the file number. The result in r3 is 0 or the error; it is also 0 when the
// sound manager was never initialized.
VH_ROUTINE(open_sound_file) {
  uint32_t spec = ctx.r[3];
  if (sound_manager_initialized.get() == 0) {
    ctx.r[3] = 0;
    return;
  }
  Frame<8 + sounds_file_header::kSize> frame(self);
  uint32_t refnum_at = frame.local(0), count_at = frame.local(4);
  Ref<sounds_file_header> header{frame.local(8)};
  int16_t error = int16_t(s16(self.call_import(Import::FSpOpenDF, spec, kReadPermission, refnum_at)));
  if (error != 0) {
    ctx.r[3] = uint32_t(int32_t(error));
    return;
  }
  // FSRead takes its byte count by address and writes back how many bytes it read, so the count
  // needs a slot in guest memory.
  store<uint32_t>(count_at, sounds_file_header::kSize);
  error = int16_t(s16(self.call_import(Import::FSRead, load<int16_t>(refnum_at), count_at, header.address)));
  if (error == 0) {
    int16_t definitions = number_of_sound_definitions.get();
    if (header.get(sounds_file_header::version) != kSoundsFileVersion ||
        header.get(sounds_file_header::tag) != kSoundsFileTag ||
        header.get(sounds_file_header::sound_count) != definitions ||
        header.get(sounds_file_header::sound_set_count) != 1) {
      self.call(dprintf, sound_file_mismatch_message.address, header.address,
                header.get(sounds_file_header::version), header.address_of(sounds_file_header::tag),
                header.get(sounds_file_header::sound_count), number_of_sound_definitions.get());
      // A mismatch takes the same path as a read error: the new file is closed and its number
      // becomes -1.
      error = -1;
    }
  }
  if (error != 0) {
    self.call_import(Import::FSClose, load<int16_t>(refnum_at));
    store<int16_t>(refnum_at, -1);
  }
  // close_sound_file reads the old number from the globals, so it has to run before the new number
  // is stored over it.
  self.call(close_sound_file);
  current_sound_globals().set(sound_manager_globals::sound_file_refnum, load<int16_t>(refnum_at));
  ctx.r[3] = uint32_t(int32_t(error));
}

// A number of -1 means no file is open. The stored number is left as it was, and open_sound_file
// overwrites it straight after this call.
VH_ROUTINE(close_sound_file) {
  int16_t refnum = current_sound_globals().get(sound_manager_globals::sound_file_refnum);
  if (refnum != -1) self.call_import(Import::FSClose, refnum);
}

// Returns a new unlocked handle holding the sound's data, or 0 when no file is open, memory runs
// out or the read fails. The caller must store the handle in the definition, since dispose_sound
// finds it there.
VH_ROUTINE(read_sound_from_file) {
  int16_t sound_index = int16_t(s16(ctx.r[3]));
  Frame<kIoParamSize> frame(self);
  int16_t refnum = current_sound_globals().get(sound_manager_globals::sound_file_refnum);
  if (refnum == -1) {
    ctx.r[3] = 0;
    return;
  }
  Ref<sound_definition> def = get_sound_definition(sound_index);
  // The flag decides how much of the group is read: the total length with it, the single length
  // without it. Both start at the same group offset.
  uint32_t size = (current_sound_parameters().get(sound_manager_parameters::flags) & kSoundMorePermutations)
                      ? def.get(sound_definition::total_length)
                      : def.get(sound_definition::single_length);
  uint32_t h = self.call_import(Import::NewHandle, size);
  if (h == 0) {
    self.call_import(Import::MemError);
    self.call(dprintf, sound_allocation_message.address, size);
    ctx.r[3] = 0;
    return;
  }
  // The parameter block below holds the plain address taken from the handle, so the memory must
  // not move until the read is done.
  self.call_import(Import::HLock, h);
  uint32_t pb = frame.local(0);
  store<uint32_t>(pb + kIoCompletion, 0);
  store<int16_t>(pb + kIoRefNum, current_sound_globals().get(sound_manager_globals::sound_file_refnum));
  store<uint32_t>(pb + kIoBuffer, load<uint32_t>(h));
  store<uint32_t>(pb + kIoReqCount, size);
  store<uint16_t>(pb + kIoPosMode, kFromStart);
  store<uint32_t>(pb + kIoPosOffset, get_sound_definition(sound_index).get(sound_definition::group_offset));
  // The size has not been added to the loaded total yet, so a failed read only has to give the
  // handle back.
  if (s16(self.call_import(Import::PBReadSync, pb)) != 0) {
    self.call_import(Import::DisposeHandle, h);
    ctx.r[3] = 0;
    return;
  }
  self.call_import(Import::HUnlock, h);
  // This total is what _load_sound holds against the budget; dispose_sound takes the same size off
  // again by asking the handle for it.
  Ref<sound_manager_globals> g = current_sound_globals();
  g.set(sound_manager_globals::loaded_size, g.get(sound_manager_globals::loaded_size) + size);
  ctx.r[3] = h;
}

VH_ROUTINE(_load_sound) {
  int16_t sound_index = int16_t(s16(ctx.r[3]));
  // Preload lists and shape data pass raw numbers: an index that names no definition
  // loads nothing.
  if (!sound_index_valid(sound_index)) {
    ctx.r[3] = 0;
    return;
  }
  Ref<sound_definition> def = get_sound_definition(sound_index);
  // A definition without a sound code has nothing to load, and an ambient sound is refused while
  // the ambient flag of the parameters is off.
  if (def.get(sound_definition::sound_code) == -1 ||
      (!(current_sound_parameters().get(sound_manager_parameters::flags) & kSoundAmbient) &&
       (def.get(sound_definition::flags) & kSoundIsAmbient))) {
    ctx.r[3] = 0;
    return;
  }
  // A sound already in memory skips both the read and the budget check, and its last played tick
  // stays as it was.
  if (def.get(sound_definition::handle) == 0) {
    uint32_t h = self.call(read_sound_from_file, sound_index);
    get_sound_definition(sound_index).set(sound_definition::handle, h);
    uint32_t now = self.call_import(Import::TickCount);
    // Stamping the new sound before the budget loop makes it rank as the latest, so sounds with
    // older ticks are released first.
    get_sound_definition(sound_index).set(sound_definition::last_played, now);
    // Over budget, the least recently used sounds go (perhaps this one); the loop ends
    // when nothing is left to release.
    while (current_sound_globals().get(sound_manager_globals::loaded_size) >
           current_sound_globals().get(sound_manager_globals::loaded_budget)) {
      if (s16(self.call(_release_least_useful_sound)) == -1) break;
      self.poll();
    }
  }
  // The handle is looked at again because the read may have failed or the loop above may have
  // released this very sound; r3 is 1 only if it is still loaded.
  def = get_sound_definition(sound_index);
  if (def.get(sound_definition::handle) != 0) {
    def.set(sound_definition::permutations_played, 0);
    ctx.r[3] = 1;
  } else {
    ctx.r[3] = 0;
  }
}

VH_ROUTINE(load_sound) {
  int16_t sound_index = int16_t(s16(ctx.r[3]));
  if (sound_manager_active.get() != 0 && sound_index != -1) self.call(_load_sound, sound_index);
}

// The list holds 16-bit indexes, two bytes apart. An entry of -1 is skipped by load_sound, and a
// count of zero or less loads nothing.
VH_ROUTINE(load_sounds) {
  uint32_t indexes = ctx.r[3];
  int32_t count = s16(ctx.r[4]);
  for (int32_t i = 0; i < count; ++i) {
    self.call(load_sound, load<int16_t>(indexes + 2 * uint32_t(i)));
    self.poll();
  }
}

// The three common sounds are loaded for every environment; codes other than 0 and 1 add nothing
// to them.
VH_ROUTINE(load_all_game_sounds) {
  int16_t environment_code = int16_t(s16(ctx.r[3]));
  self.call(load_sounds, common_game_sounds.address, int16_t(3));
  if (environment_code == 0) self.call(load_sounds, environment_0_game_sounds.address, int16_t(2));
  else if (environment_code == 1) self.call(load_sounds, environment_1_game_sounds.address, int16_t(1));
}

// Scans the loaded sounds for the lowest last played tick and returns the released index, or -1
// when none is loaded, which ends the callers' loops. Equal ticks keep the lower index: with ticks
// 500, 300 and 300 at indexes 0, 1 and 2, sound 1 goes.
VH_ROUTINE(_release_least_useful_sound) {
  int32_t least = -1;
  uint32_t least_tick = 0;
  for (int32_t i = 0; i < number_of_sound_definitions.get(); ++i) {
    Ref<sound_definition> def = get_sound_definition(i);
    if (def.get(sound_definition::handle) != 0 &&
        (least == -1 || def.get(sound_definition::last_played) < least_tick)) {
      least = i;
      least_tick = def.get(sound_definition::last_played);
    }
    self.poll();
  }
  if (least != -1) {
    // The sound is stopped before its data is freed, so that no channel is left playing from it.
    self.call(stop_sound, int16_t(-1), int16_t(least));
    self.call(dispose_sound, int16_t(least));
  }
  ctx.r[3] = uint32_t(least);
}

// Frees the channels still marked active whose sound has ended; channel_busy answers in the low
// byte of its result, hence the mask.
VH_ROUTINE(unlock_locked_sounds) {
  if (sound_manager_active.get() == 0 || current_sound_globals().get(sound_manager_globals::channel_count) <= 0)
    return;
  for (int32_t i = 0; i < current_sound_parameters().get(sound_manager_parameters::channel_count); ++i) {
    Ref<channel_data> channel = sound_channel(i);
    if ((channel.get(channel_data::flags) & kChannelActive) && !(self.call(channel_busy, channel.address) & 0xFF))
      self.call(free_channel, channel.address);
    self.poll();
  }
}

VH_ROUTINE(unlock_sound) {
  int16_t sound_index = int16_t(s16(ctx.r[3]));
  uint32_t h = get_sound_definition(sound_index).get(sound_definition::handle);
  if (h != 0) self.call_import(Import::HUnlock, h);
}

// The definition must hold a handle, as the sounds picked by _release_least_useful_sound do. The
// size is read first because it cannot be asked for once the handle is gone, and the zero stored
// last makes the next _load_sound read the file again.
VH_ROUTINE(dispose_sound) {
  int16_t sound_index = int16_t(s16(ctx.r[3]));
  uint32_t size = self.call_import(Import::GetHandleSize, get_sound_definition(sound_index).get(sound_definition::handle));
  Ref<sound_manager_globals> g = current_sound_globals();
  g.set(sound_manager_globals::loaded_size, g.get(sound_manager_globals::loaded_size) - size);
  self.call_import(Import::DisposeHandle, get_sound_definition(sound_index).get(sound_definition::handle));
  get_sound_definition(sound_index).set(sound_definition::handle, 0);
}

// Everything is stopped first, then sounds are released one at a time until none has a handle.
VH_ROUTINE(unload_all_sounds) {
  if (sound_manager_active.get() == 0) return;
  self.call(stop_sound, int16_t(-1), int16_t(-1));
  while (s16(self.call(_release_least_useful_sound)) != -1) self.poll();
}
