// The game's sound manager: its settings and run-time records, the sounds file and the
// sound definitions it loads from, and the channels sounds play on. Records and globals
// that other modules read.
#pragma once
#include "game/kit.h"
#include "game/world/world.h"

namespace game {

// ---------------------------------------------------------------------------------------
// The settings: 34 bytes, also the preferences file's 'snd ' record (its layout is fixed).
struct sound_manager_parameters {
  VH_RECORD(sound_manager_parameters, 34);
  VH_FIELD(int16_t, channel_count, 0);     // normal channels, 0..4
  VH_FIELD(int16_t, volume, 2);            // level 0..8; 0 plays nothing
  VH_FIELD(uint16_t, flags, 4);            // option flags below
  VH_FIELD(int32_t, pitch, 10);            // 16.16, 1..0x01000000
  VH_FIELD(int16_t, music_volume, 14);     // level 0..8
  VH_FIELD(int16_t, cd_input_source, 16);  // kept by the music code
};

// Option flags of sound_manager_parameters::flags (and of the available flags).
constexpr uint16_t kSoundStereo = 0x0001;
constexpr uint16_t kSoundDynamicTracking = 0x0002;
constexpr uint16_t kSoundAmbient = 0x0008;
constexpr uint16_t kSoundDoubleMemory = 0x0010;   // never available
constexpr uint16_t kSoundMorePermutations = 0x0020;
constexpr uint16_t kSoundExtraMemory = 0x0040;    // available flags only: plenty of free memory

// The variables of one play: built on the stack and copied into the channel.
struct sound_variables {
  VH_RECORD(sound_variables, 16);
  VH_FIELD(int16_t, volume, 0);  // 256 full
  VH_FIELD(int16_t, left_volume, 2);
  VH_FIELD(int16_t, right_volume, 4);
  VH_FIELD(int16_t, priority, 14);
};

// One channel of the sound manager (54 bytes).
struct channel_data {
  VH_RECORD(channel_data, 54);
  VH_FIELD(uint16_t, flags, 0);          // kChannelActive, kChannelUnpositioned
  VH_FIELD(int16_t, sound_index, 2);     // -1 none
  VH_FIELD(int16_t, identifier, 4);      // the object that made the sound, -1 none
  VH_RECORD_FIELD(sound_variables, variables, 6);  // the variables last sent
  VH_FIELD(uint32_t, source, 22);        // location record followed, 0 none
  VH_ARRAY_FIELD(uint8_t, location, 26, 18);       // copy of that location record
  VH_FIELD(uint32_t, start_tick, 44);
  VH_FIELD(uint32_t, sound_channel, 48); // the Sound Manager's SndChannel, 0 none
  VH_FIELD(uint16_t, callback_count, 52);  // completions since the sound was queued
};
constexpr uint16_t kChannelActive = 0x8000;
constexpr uint16_t kChannelUnpositioned = 0x0001;
constexpr int32_t kMaximumChannels = 6;  // four normal channels and two ambient ones

// The run-time state (352 bytes, allocated once).
struct sound_manager_globals {
  VH_RECORD(sound_manager_globals, 352);
  VH_FIELD(int16_t, channel_count, 0);     // channels in use, 0 while off
  VH_FIELD(uint32_t, loaded_budget, 2);    // bytes of sound data allowed
  VH_FIELD(uint16_t, reserved_6, 6);
  VH_FIELD(uint16_t, available_flags, 8);
  VH_FIELD(uint32_t, loaded_size, 10);     // bytes of sound data loaded
  VH_RECORD_FIELD(channel_data, channels, 14);  // six records
  VH_FIELD(int16_t, left_music_volume, 338);
  VH_FIELD(int16_t, right_music_volume, 340);
  VH_FIELD(int16_t, sound_file_refnum, 342);  // -1 none
  VH_FIELD(uint32_t, old_output_volume, 344);
  VH_FIELD(uint32_t, callback_routine, 348);
};
static_assert(14 + kMaximumChannels * channel_data::kSize == 338, "six channels fill +14..+338");

// The sounds file's header (260 bytes).
struct sounds_file_header {
  VH_RECORD(sounds_file_header, 260);
  VH_FIELD(uint32_t, version, 0);
  VH_FIELD(uint32_t, tag, 4);
  VH_FIELD(int16_t, sound_set_count, 8);
  VH_FIELD(int16_t, sound_count, 10);
};
constexpr uint32_t kSoundsFileVersion = 1;
constexpr uint32_t kSoundsFileTag = 0x736E6432;  // 'snd2'

// A sound definition of the physics file (64 bytes); +18, +52 and +56 are run-time state.
struct sound_definition {
  VH_RECORD(sound_definition, 64);
  VH_FIELD(int16_t, sound_code, 0);        // -1: no sound
  VH_FIELD(int16_t, behavior_index, 2);    // also the priority
  VH_FIELD(uint16_t, flags, 4);
  VH_FIELD(uint16_t, chance, 6);           // skipped when local_random() <= chance
  VH_FIELD(int16_t, permutations, 16);     // 1..5
  VH_FIELD(uint16_t, permutations_played, 18);
  VH_FIELD(uint32_t, group_offset, 20);    // position of the data in the sounds file
  VH_FIELD(uint32_t, single_length, 24);   // size with the first permutation only
  VH_FIELD(uint32_t, total_length, 28);    // size with every permutation
  VH_ARRAY_FIELD(uint32_t, sound_offsets, 32, 5);  // each permutation's header in the data
  VH_FIELD(uint32_t, last_played, 52);     // TickCount of the last load or play
  VH_FIELD(uint32_t, handle, 56);          // loaded data, 0 none
};
constexpr int32_t kMaximumPermutations = 5;
// sound_definition::flags
constexpr uint16_t kSoundCannotBeRestarted = 0x0001;
constexpr uint16_t kSoundDoesNotSelfAbort = 0x0002;
constexpr uint16_t kSoundResistsPitchChanges = 0x0004;
constexpr uint16_t kSoundCannotChangePitch = 0x0008;
constexpr uint16_t kSoundCannotBeObstructed = 0x0010;
constexpr uint16_t kSoundCannotBeMediaObstructed = 0x0020;
constexpr uint16_t kSoundIsAmbient = 0x0040;
constexpr uint16_t kSoundCannotBeInterrupted = 0x0080;
constexpr int16_t kUninterruptiblePriority = 99;

// How loudness falls with distance: two curves {near volume, near distance, far volume,
// far distance}, the first used when the sound is obstructed.
struct sound_behavior_definition {
  VH_RECORD(sound_behavior_definition, 16);
  VH_ARRAY_FIELD(int16_t, obstructed_curve, 0, 4);
  VH_ARRAY_FIELD(int16_t, clear_curve, 8, 4);
};

// The location record of objects and players that sounds follow (18 bytes).
struct source_location {
  VH_RECORD(source_location, 18);
  VH_FIELD(int16_t, x, 0);
  VH_FIELD(int16_t, y, 2);
  VH_FIELD(int16_t, z, 4);
  VH_FIELD(int16_t, polygon_index, 6);
  VH_FIELD(int16_t, facing, 8);
};

// Obstruction flags of _sound_obstructed_proc.
constexpr int32_t kSoundObstructed = 0x0001;
constexpr int32_t kSoundMediaObstructed = 0x0002;
constexpr int32_t kSoundMediaMuffled = 0x0004;

// ---------------------------------------------------------------------------------------
// Globals. The two records are reached through pointers held in the TOC.
VH_TOC_VAR(uint32_t, sound_parameters, 16940);
VH_TOC_VAR(uint32_t, sound_globals, 16936);
VH_TOC_VAR(uint8_t, sound_manager_active, 16932);
VH_TOC_VAR(uint8_t, sound_manager_initialized, 16931);
// The definition tables of the physics file.
VH_TOC_VAR(uint32_t, sound_behavior_definitions, 16928);
VH_TOC_VAR(int16_t, number_of_sound_behavior_definitions, 16924);
VH_TOC_VAR(uint32_t, sound_definitions, 16904);
VH_TOC_VAR(int16_t, number_of_sound_definitions, 16900);

// Routines reached through function pointers.
VH_TOC_FUNCTION(sound_callback_vector, 30036, sound_callback_proc);
VH_TOC_FUNCTION(shutdown_sound_manager_vector, 30040, shutdown_sound_manager);
VH_TOC_FUNCTION(default_sound_parameters_vector, 30740, default_sound_manager_parameters);

// Debug messages of the sounds file (C format strings in the data itself). The second
// starts where the first ends, at an odd place, so only its first byte is declared.
VH_TOC_BLOCK(sound_file_mismatch_message, 23420, 47);
VH_TOC_BLOCK(sound_allocation_message, 23373, 1);

// Sounds loaded at every level: three for all environments, two for environment code 0,
// one for environment code 1 (16-bit sound indexes in the data itself).
VH_TOC_BLOCK(common_game_sounds, 27492, 6);
VH_TOC_BLOCK(environment_0_game_sounds, 29544, 4);
VH_TOC_BLOCK(environment_1_game_sounds, 29540, 2);

// In the viewed player's record (current_player, in the world's header): the location
// record lies at +48.
constexpr uint32_t kPlayerLocation = 48;

// ---------------------------------------------------------------------------------------
// Ambient sound sources: the table of five that each update gathers on the stack.
struct ambient_sound_source {
  VH_RECORD(ambient_sound_source, 24);
  VH_FIELD(uint16_t, flags, 0);        // kAmbientSourceUsed
  VH_FIELD(int16_t, sound_index, 2);   // after the ambient table
  VH_RECORD_FIELD(sound_variables, variables, 4);
};
constexpr uint16_t kAmbientSourceUsed = 0x8000;
constexpr int32_t kMaximumAmbientSources = 5;
constexpr int32_t kAmbientChannels = 2;  // after the normal channels
// The routine each gathered source is folded in with.
VH_TOC_FUNCTION(add_one_ambient_sound_source_vector, 30468, add_one_ambient_sound_source);

// ---------------------------------------------------------------------------------------
inline Ref<sound_manager_parameters> current_sound_parameters() {
  return Ref<sound_manager_parameters>{sound_parameters.get()};
}
inline Ref<sound_manager_globals> current_sound_globals() { return Ref<sound_manager_globals>{sound_globals.get()}; }
// Channel i of the globals (normal channels first, then the two ambient ones).
inline Ref<channel_data> sound_channel(int32_t i) {
  return table_element<channel_data>("sound_channel", sound_globals.get() + sound_manager_globals::channels.offset, i,
                                     [] { return kMaximumChannels; });
}
inline Ref<sound_behavior_definition> get_sound_behavior_definition(int32_t i) {
  return table_element<sound_behavior_definition>("get_sound_behavior_definition", sound_behavior_definitions.get(), i,
                                                  [] { return number_of_sound_behavior_definitions.get(); });
}
inline Ref<sound_definition> get_sound_definition(int32_t i) {
  return table_element<sound_definition>("get_sound_definition", sound_definitions.get(), i,
                                         [] { return number_of_sound_definitions.get(); });
}
// Sound index i names a definition (-1, no sound, does not).
inline bool sound_index_valid(int32_t i) { return i >= 0 && i < number_of_sound_definitions.get(); }

}  // namespace game
