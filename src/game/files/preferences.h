// The preferences file and its six records, and the environment files (map, physics, shapes
// and sounds) that the environment record names. Records and globals of these routines.
//
// The preferences file is a wad file whose single wad holds one tag per record; every record
// is handed out as a pointer into the wad kept in memory for the whole run.
#pragma once
#include <cstdint>

#include "game/files/files.h"
#include "game/files/levels.h"  // kMapFileType
#include "game/shell/fades.h"  // gd_spec
#include "game/shell/shell.h"
#include "game/sound/sound.h"

namespace game {

// ---------------------------------------------------------------------------------------
// The preferences file.

struct preferences_info_data {
  VH_RECORD(preferences_info_data, 74);
  VH_RECORD_FIELD(fs_spec, spec, 0);
  VH_FIELD(uint32_t, wad, 70);  // the file's wad in memory, or nil
};
VH_TOC_SLOT(uint32_t, preferences_info, 30632, 4);

constexpr uint32_t kPreferencesFileType = 0x70726566;  // 'pref'
constexpr int16_t kFileNameStrings = 129;               // 'STR#' of the game's file names
constexpr int16_t kPreferencesFileNameIndex = 2;

// The error report of the preferences code (a C format: code, type).
VH_TOC_BLOCK(preferences_error_format, 24152, 16);
// The preferences dialog's pane table and its cancel routine.
VH_TOC_BLOCK(preferences_pane_table, 24136, 110);  // five 22-byte panes
constexpr int16_t kPreferencesPaneCount = 5;
VH_TOC_FUNCTION(preferences_cancel_vector, 30736, nullptr);

// ---------------------------------------------------------------------------------------
// The records. Their pointers lie behind TOC slots (graphics, player and sound in shell.h).

VH_TOC_SLOT(uint32_t, input_preferences, 31156, 4);
VH_TOC_SLOT(uint32_t, network_preferences, 30724, 4);
VH_TOC_SLOT(uint32_t, environment_preferences, 30728, 4);

constexpr uint32_t kGraphicsTag = 0x67726166;     // 'graf'
constexpr uint32_t kPlayerTag = 0x706C7972;       // 'plyr'
constexpr uint32_t kInputTag = 0x696E7075;        // 'inpu'
constexpr uint32_t kSoundTag = 0x736E6420;        // 'snd '
constexpr uint32_t kNetworkTag = 0x6E657477;      // 'netw'
constexpr uint32_t kEnvironmentTag = 0x656E7672;  // 'envr'

struct graphics_preferences_data {
  VH_RECORD(graphics_preferences_data, 38);
  VH_FIELD(int16_t, size, 0);
  VH_FIELD(int16_t, acceleration, 2);
  VH_FIELD(uint8_t, high_resolution, 4);
  VH_FIELD(uint8_t, byte_7, 7);
  VH_FIELD(int16_t, bit_depth, 8);
  VH_FIELD(int16_t, gamma_level, 10);
  VH_RECORD_FIELD(gd_spec, device, 28);
};

struct player_preferences_data {
  VH_RECORD(player_preferences_data, 48);
  VH_ARRAY_FIELD(uint8_t, name, 0, 33);
  VH_FIELD(int16_t, color, 34);
  VH_FIELD(int16_t, team, 36);
  VH_FIELD(uint32_t, last_start, 38);
  VH_FIELD(int16_t, difficulty_level, 42);
  VH_FIELD(int16_t, camera_mode, 44);  // 0 the player's own eyes (the only mode showing the weapon)
};
constexpr uint8_t kMaxPlayerNameLength = 32;
// Colours (and teams, which are named by colour) a player can have.
constexpr int16_t kPlayerPreferenceColors = 8;

struct input_preferences_data {
  VH_RECORD(input_preferences_data, 50);
  VH_FIELD(int16_t, input_device, 0);
  VH_ARRAY_FIELD(int16_t, keycodes, 2, 24);
};

struct network_preferences_data {
  VH_RECORD(network_preferences_data, 18);
  VH_FIELD(int32_t, time_limit, 0);
  VH_FIELD(int16_t, network_speed, 4);
  VH_FIELD(int16_t, game_type, 6);
  VH_FIELD(int16_t, difficulty_level, 8);
  VH_FIELD(uint16_t, game_options, 10);
  VH_FIELD(int16_t, kill_limit, 12);
  VH_FIELD(int16_t, entry_point, 14);
  VH_FIELD(uint8_t, untimed, 16);
};

struct environment_preferences_data {
  VH_RECORD(environment_preferences_data, 424);
  VH_RECORD_FIELD(fs_spec, map_file, 0);
  VH_RECORD_FIELD(fs_spec, physics_file, 70);
  VH_RECORD_FIELD(fs_spec, shapes_file, 140);
  VH_RECORD_FIELD(fs_spec, sounds_file, 210);
  VH_FIELD(uint32_t, map_checksum, 280);
  VH_FIELD(uint32_t, physics_checksum, 284);
  VH_FIELD(uint32_t, shapes_modification_date, 288);
  VH_FIELD(uint32_t, sounds_modification_date, 292);
  VH_ARRAY_FIELD(uint8_t, unused, 296, 128);
};

// The default and correction procedures, through the data's function words.
VH_TOC_FUNCTION(default_graphics_preferences_vector, 30164, default_graphics_preferences);
VH_TOC_FUNCTION(validate_graphics_preferences_vector, 30168, validate_graphics_preferences);
VH_TOC_FUNCTION(default_player_preferences_vector, 30176, default_player_preferences);
VH_TOC_FUNCTION(validate_player_preferences_vector, 30180, validate_player_preferences);
VH_TOC_FUNCTION(default_input_preferences_vector, 30188, default_input_preferences);
VH_TOC_FUNCTION(validate_input_preferences_vector, 30192, validate_input_preferences);
VH_TOC_FUNCTION(default_network_preferences_vector, 30152, default_network_preferences);
VH_TOC_FUNCTION(validate_network_preferences_vector, 30156, validate_network_preferences);
VH_TOC_FUNCTION(default_environment_preferences_vector, 30196, default_environment_preferences);
VH_TOC_FUNCTION(validate_environment_preferences_vector, 30200, validate_environment_preferences);

// The name of the network driver whose opening tells that the network is there (a Str255
// of the game's data; first bytes shown).
VH_TOC_BLOCK(ethernet_driver_name, 24026, 2);

// ---------------------------------------------------------------------------------------
// The environment files.

constexpr uint32_t kPhysicsFileType = 0x5648444D;          // 'VHDM'
constexpr uint32_t kShapesFileType = 0x56485368;           // 'VHSh'
constexpr uint32_t kSoundsFileType = 0x5648536E;           // 'VHSn'
constexpr uint32_t kParentChecksumFileType = 0x56485061;   // 'VHPa'
constexpr int16_t kFolderListStrings = 138;                // 'STR#' of the data folders
constexpr int16_t kShapesFileNameIndex = 0, kSoundsFileNameIndex = 1, kMapFileNameIndex = 3,
                  kPhysicsFileNameIndex = 6;
constexpr int16_t kNoDefaultMapMessage = 5;
constexpr int16_t kEnvironmentPopupStrings = 131, kDefaultPhysicsItemIndex = 3;

struct extension_data {
  VH_RECORD(extension_data, 12);
  VH_FIELD(uint32_t, type, 0);
  VH_FIELD(uint32_t, checksum, 4);         // or the modification date
  VH_FIELD(uint32_t, parent_checksum, 8);  // parent-checksum files only
};
constexpr int16_t kMaximumExtensions = 32;

VH_TOC_VAR(int16_t, extension_count, 29260);
VH_TOC_VAR(uint32_t, extensions, 29256);
VH_TOC_VAR(uint32_t, extension_file_specs, 29252);
VH_TOC_VAR(uint8_t, default_map_spec_pending, 29248);
VH_TOC_VAR(uint8_t, default_physics_spec_pending, 29247);
VH_TOC_SLOT(uint8_t, default_map_spec, 30132, 70);
VH_TOC_SLOT(uint8_t, default_physics_spec, 30136, 70);
VH_TOC_FUNCTION(file_is_extension_and_add_callback_vector, 30208, file_is_extension_and_add_callback);
// The report of a folder whose directory id cannot be read (a C format: the error); at
// most 10 bytes, the projectile override words follow at r2-23942.
VH_TOC_BLOCK(extension_folder_format, 23952, 10);
// The text a pop-up item is appended with before its name is set (a Str255; its first bytes:
// the length and one character, up to the file list's count).
VH_TOC_BLOCK(popup_placeholder_text, 29263, 2);

}  // namespace game
