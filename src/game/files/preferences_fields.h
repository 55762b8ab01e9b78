// The preferences file's fields that name an entry of a table or bound a lookup, one row a
// field. The preferences file is a wad file of one wad (index 0) whose entries are the six
// records, so a row's `chunk` is its record's tag ('graf', 'plyr', 'inpu', 'snd ', 'netw',
// 'envr') and its `record_size` the one record that tag holds.
//
// The game never refuses its preferences: a record missing or of another size is made from
// its defaults, and a field out of range is corrected as the record is fetched or taken as
// it is. So kAtLoad here means the fetch corrects the field (the graphics record's gamma to
// its default, the network record's speed and game type to theirs, the sound record's
// levels and channels pinned to their ranges as the sound manager takes them); kAtUse means
// the fetch takes the field as it is and the code that uses it keeps it within its table:
// a key code outside the KeyMap becomes a key never down, a name longer than 32 characters
// is cut, a single player's colour that names no player colour starts the game with the
// default colour, the pop-ups of the dialogs pin their values, and a view size that names no
// mode is stepped or compared, never indexed by. The graphics record's depth selects the
// screen's mode: one that names none of 8, 16 and 32 bits is corrected to 8 as the record
// is fetched (and the screen set-up runs any other at 8), so its row is kAtLoad and its
// walk tries every small depth.
//
// Needs only <cstdint>: the runners include it without the rest of the game.
#pragma once
#include <cstdint>

#include "game/files/file_fields.h"

namespace game {
namespace preferences_fields {

constexpr uint32_t kGraphics = field_tag("graf"), kPlayer = field_tag("plyr"), kInput = field_tag("inpu"), kSound = field_tag("snd "),
                   kNetwork = field_tag("netw"), kEnvironment = field_tag("envr");
constexpr uint32_t kGraphicsSize = 38, kPlayerSize = 48, kInputSize = 50, kSoundSize = 34, kNetworkSize = 18,
                   kEnvironmentSize = 424;

// The tables the fields choose from.
constexpr int32_t kViewSizes = 4, kGammaLevels = 8, kNameCharacters = 32, kPlayerColors = 8, kDifficultyLevels = 5,
                  kInputModes = 3, kKeyCodes = 128, kKeyActions = 24, kChannels = 5, kVolumeLevels = 9,
                  kNetworkSpeeds = 4, kGameTypes = 5, kFileNameCharacters = 63;
// The four files' FSSpecs in the environment record, each with its name's length byte at +6.
constexpr uint32_t kFsSpecSize = 70, kFsSpecNameLength = 6;

constexpr FileField row(uint32_t chunk, uint32_t size, uint32_t offset, uint8_t width, bool is_signed,
                        uint16_t repeat, const char* name, const char* table, int32_t count, FieldHeld held) {
  return {FieldFile::kPreferences, chunk, size, offset, width, is_signed, repeat, name, table, 0, 0, count, held};
}

// A field that selects a mode: the walks try every value up to `modes`.
constexpr FileField mode_row(uint32_t chunk, uint32_t size, uint32_t offset, uint8_t width, bool is_signed,
                             const char* name, const char* table, int32_t modes, FieldHeld held) {
  return {FieldFile::kPreferences, chunk, size, offset, width, is_signed, 1, name, table, 0, 0, 0, held, modes};
}
// The depths the walk tries one by one: past the deepest mode.
constexpr int32_t kLargestDepth = 40;

}  // namespace preferences_fields

inline constexpr FileField kPreferencesFields[] = {
    // Graphics.
    preferences_fields::row(preferences_fields::kGraphics, preferences_fields::kGraphicsSize, 0, 2, true, 1,
                            "view size", "view sizes", preferences_fields::kViewSizes, FieldHeld::kAtUse),
    preferences_fields::mode_row(preferences_fields::kGraphics, preferences_fields::kGraphicsSize, 8, 2, true,
                                 "bit depth", "bit depths (8, 16 and 32)", preferences_fields::kLargestDepth,
                                 FieldHeld::kAtLoad),
    preferences_fields::row(preferences_fields::kGraphics, preferences_fields::kGraphicsSize, 10, 2, true, 1,
                            "gamma level", "gamma levels", preferences_fields::kGammaLevels, FieldHeld::kAtLoad),

    // The player.
    preferences_fields::row(preferences_fields::kPlayer, preferences_fields::kPlayerSize, 0, 1, false, 1,
                            "name length", "name characters", preferences_fields::kNameCharacters,
                            FieldHeld::kAtUse),
    preferences_fields::row(preferences_fields::kPlayer, preferences_fields::kPlayerSize, 34, 2, true, 1, "colour",
                            "player colours", preferences_fields::kPlayerColors, FieldHeld::kAtUse),
    preferences_fields::row(preferences_fields::kPlayer, preferences_fields::kPlayerSize, 36, 2, true, 1, "team",
                            "teams", preferences_fields::kPlayerColors, FieldHeld::kAtUse),
    preferences_fields::row(preferences_fields::kPlayer, preferences_fields::kPlayerSize, 42, 2, true, 1,
                            "difficulty level", "difficulty levels", preferences_fields::kDifficultyLevels,
                            FieldHeld::kAtUse),

    // Input.
    preferences_fields::row(preferences_fields::kInput, preferences_fields::kInputSize, 0, 2, true, 1,
                            "input device", "input modes", preferences_fields::kInputModes, FieldHeld::kAtUse),
    preferences_fields::row(preferences_fields::kInput, preferences_fields::kInputSize, 2, 2, true,
                            preferences_fields::kKeyActions, "key code", "the KeyMap's keys",
                            preferences_fields::kKeyCodes, FieldHeld::kAtUse),

    // Sound.
    preferences_fields::row(preferences_fields::kSound, preferences_fields::kSoundSize, 0, 2, true, 1,
                            "channel count", "normal channels", preferences_fields::kChannels, FieldHeld::kAtLoad),
    preferences_fields::row(preferences_fields::kSound, preferences_fields::kSoundSize, 2, 2, true, 1,
                            "volume level", "volume levels", preferences_fields::kVolumeLevels, FieldHeld::kAtLoad),
    preferences_fields::row(preferences_fields::kSound, preferences_fields::kSoundSize, 14, 2, true, 1,
                            "music volume level", "volume levels", preferences_fields::kVolumeLevels,
                            FieldHeld::kAtLoad),

    // The network game.
    preferences_fields::row(preferences_fields::kNetwork, preferences_fields::kNetworkSize, 4, 2, true, 1,
                            "network speed", "network speeds", preferences_fields::kNetworkSpeeds,
                            FieldHeld::kAtLoad),
    preferences_fields::row(preferences_fields::kNetwork, preferences_fields::kNetworkSize, 6, 2, true, 1,
                            "game type", "game types", preferences_fields::kGameTypes, FieldHeld::kAtLoad),
    preferences_fields::row(preferences_fields::kNetwork, preferences_fields::kNetworkSize, 8, 2, true, 1,
                            "difficulty level", "difficulty levels", preferences_fields::kDifficultyLevels,
                            FieldHeld::kAtUse),
    preferences_fields::row(preferences_fields::kNetwork, preferences_fields::kNetworkSize, 14, 2, true, 1,
                            "level", "the level pop-up's entries", 0, FieldHeld::kAtUse),

    // The data files: the length byte of each FSSpec's name.
    preferences_fields::row(preferences_fields::kEnvironment, preferences_fields::kEnvironmentSize,
                            preferences_fields::kFsSpecNameLength, 1, false, 1, "map file name length",
                            "file name characters", preferences_fields::kFileNameCharacters, FieldHeld::kAtUse),
    preferences_fields::row(preferences_fields::kEnvironment, preferences_fields::kEnvironmentSize,
                            preferences_fields::kFsSpecSize + preferences_fields::kFsSpecNameLength, 1, false, 1,
                            "physics file name length", "file name characters",
                            preferences_fields::kFileNameCharacters, FieldHeld::kAtUse),
    preferences_fields::row(preferences_fields::kEnvironment, preferences_fields::kEnvironmentSize,
                            2 * preferences_fields::kFsSpecSize + preferences_fields::kFsSpecNameLength, 1, false,
                            1, "shapes file name length", "file name characters",
                            preferences_fields::kFileNameCharacters, FieldHeld::kAtUse),
    preferences_fields::row(preferences_fields::kEnvironment, preferences_fields::kEnvironmentSize,
                            3 * preferences_fields::kFsSpecSize + preferences_fields::kFsSpecNameLength, 1, false,
                            1, "sounds file name length", "file name characters",
                            preferences_fields::kFileNameCharacters, FieldHeld::kAtUse),
};
static_assert(rows_within_records(kPreferencesFields));

}  // namespace game
