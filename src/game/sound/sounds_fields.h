// The sounds' fields that name an entry of a table or bound a lookup, one row a field: those
// of the sounds file (its header and the sound headers in each sound's data) and those of
// the sound definitions that the physics file supplies and that lead into the sounds file.
//
// The sounds file is not a wad, so its rows' `chunk` is a tag of this header's own for a
// kind of record, and a reader finds the records so:
//   kFileHeader      the 260-byte header at the start of the file: one record.
//   kStandardHeader  a sound header of the standard layout (encoding byte +20 is 0x00), 22
//   kExtendedHeader  bytes, or of the extended layout (0xFF), 64 bytes: for each sound
//                    definition of the physics file ('SNpx', 64 bytes each) whose sound code
//                    (+0) is not -1, and each permutation k below its permutation count
//                    (+16, at most 5), the header at file offset group offset (+20) + the
//                    permutation's offset (+32 + 4k).
//
// Where they are held: open_sound_file refuses a header whose counts are not one sound set
// and as many sounds as the physics file defines. The rest is held where the sound is used:
// a permutation count outside 1..5 is taken as the nearest of them, a permutation's header
// is queued only when it lies within the sound's data with its samples, a behaviour index
// naming no behaviour makes the sound inaudible, and a group offset or length past the
// file's end or the memory at hand leaves the sound unloaded (the read or the allocation
// fails).
//
// Needs only <cstdint>: the runners include it without the rest of the game.
#pragma once
#include <cstdint>

#include "game/files/file_fields.h"

namespace game {
namespace sounds_fields {

constexpr uint32_t kFileHeader = field_tag("snd2"), kStandardHeader = field_tag("sndS"), kExtendedHeader = field_tag("sndX");
constexpr uint32_t kFileHeaderSize = 260, kStandardHeaderSize = 22, kExtendedHeaderSize = 64;
// The physics file's chunks of the sound definitions and of their behaviours.
constexpr uint32_t kDefinitions = field_tag("SNpx"), kBehaviors = field_tag("SBpx");
constexpr uint32_t kDefinitionSize = 64, kBehaviorSize = 16;
constexpr int32_t kPermutationOffsets = 5;

constexpr FileField row(FieldFile file, uint32_t chunk, uint32_t size, uint32_t offset, uint8_t width,
                        bool is_signed, uint16_t repeat, const char* name, const char* table, int32_t count,
                        FieldHeld held) {
  return {file, chunk, size, offset, width, is_signed, repeat, name, table, 0, 0, count, held};
}
constexpr FileField header_row(uint32_t chunk, uint32_t size, uint32_t offset, uint8_t width, bool is_signed,
                               const char* name, const char* table, int32_t count) {
  return row(FieldFile::kSounds, chunk, size, offset, width, is_signed, 1, name, table, count, FieldHeld::kAtUse);
}
constexpr FileField definition_row(uint32_t offset, uint8_t width, bool is_signed, uint16_t repeat,
                                   const char* name, const char* table, int32_t count) {
  return row(FieldFile::kPhysics, kDefinitions, kDefinitionSize, offset, width, is_signed, repeat, name, table,
             count, FieldHeld::kAtUse);
}

}  // namespace sounds_fields

inline constexpr FileField kSoundsFields[] = {
    // The file header: the sounds are the physics file's definitions, which the count must
    // match, and the game reads one set of them.
    sounds_fields::row(FieldFile::kSounds, sounds_fields::kFileHeader, sounds_fields::kFileHeaderSize, 8, 2, true,
                       1, "number of sound sets", "sound sets", 1, FieldHeld::kAtLoad),
    sounds_fields::row(FieldFile::kSounds, sounds_fields::kFileHeader, sounds_fields::kFileHeaderSize, 10, 2, true,
                       1, "number of sounds", "sound definitions", 0, FieldHeld::kAtLoad),

    // The sound headers: where the samples are and how many bytes they take.
    sounds_fields::header_row(sounds_fields::kStandardHeader, sounds_fields::kStandardHeaderSize, 0, 4, false,
                              "sample pointer", "the sound's data", 0),
    sounds_fields::header_row(sounds_fields::kStandardHeader, sounds_fields::kStandardHeaderSize, 4, 4, false,
                              "frames", "the sound's data", 0),
    sounds_fields::header_row(sounds_fields::kStandardHeader, sounds_fields::kStandardHeaderSize, 20, 1, false,
                              "encoding", "header layouts", 0),
    sounds_fields::header_row(sounds_fields::kExtendedHeader, sounds_fields::kExtendedHeaderSize, 0, 4, false,
                              "sample pointer", "the sound's data", 0),
    sounds_fields::header_row(sounds_fields::kExtendedHeader, sounds_fields::kExtendedHeaderSize, 4, 4, false,
                              "channels", "the sound's data", 0),
    sounds_fields::header_row(sounds_fields::kExtendedHeader, sounds_fields::kExtendedHeaderSize, 22, 4, false,
                              "frames", "the sound's data", 0),
    sounds_fields::header_row(sounds_fields::kExtendedHeader, sounds_fields::kExtendedHeaderSize, 48, 2, true,
                              "sample size", "the sound's data", 0),
};
static_assert(rows_within_records(kSoundsFields));

// The sound definitions' fields that lead into the sounds file or into the behaviours.
inline constexpr FileField kSoundDefinitionFields[] = {
    {FieldFile::kPhysics, sounds_fields::kDefinitions, sounds_fields::kDefinitionSize, 2, 2, true, 1,
     "behaviour index", "sound behaviours", sounds_fields::kBehaviors, sounds_fields::kBehaviorSize, 0,
     FieldHeld::kAtUse},
    sounds_fields::definition_row(16, 2, true, 1, "permutations", "permutation offsets",
                                  sounds_fields::kPermutationOffsets),
    sounds_fields::definition_row(20, 4, false, 1, "group offset", "the sounds file's bytes", 0),
    sounds_fields::definition_row(24, 4, false, 1, "single length", "the sounds file's bytes", 0),
    sounds_fields::definition_row(28, 4, false, 1, "total length", "the sounds file's bytes", 0),
    sounds_fields::definition_row(32, 4, false, sounds_fields::kPermutationOffsets, "permutation offset",
                                  "the sound's data", 0),
};
static_assert(rows_within_records(kSoundDefinitionFields));

}  // namespace game
