// Saved games, revisit records, the physics file and the network transfer of maps and
// physics: the records and globals of these routines.
//
// A saved game is a one-wad file ('VHSa') holding the running level under the map chunk
// tags, the world's and actors' changing state under tags of its own (the tag table of the
// game's data says which, in writing order), and the revisit records as 'lvlo'. The physics
// model is a set of definition tables installed by pointer into the physics file's wad.
#pragma once
#include <cstdint>
#include <string>

#include "game/actors/monsters.h"
#include "game/actors/revisits.h"
#include "game/actors/weapons.h"
#include "game/files/files.h"
#include "game/files/levels.h"
#include "game/kit.h"
#include "game/sound/sound.h"  // number_of_sound_behavior_definitions

namespace game {

// ---------------------------------------------------------------------------------------
// Saved games.

constexpr uint32_t kSavedGameFileType = 0x56485361;  // 'VHSa'
constexpr uint32_t kRevisitRecordsTag = 0x6C766C6F;  // 'lvlo'
constexpr int16_t kSavedGameDataVersion = 1;

// One entry of the saved-game tag table.
struct saved_game_tag_entry {
  VH_RECORD(saved_game_tag_entry, 8);
  VH_FIELD(uint32_t, tag, 0);
  VH_FIELD(int16_t, element_size, 4);
  VH_FIELD(uint8_t, map_flag, 6);  // not 0: the level loader restores the array from the map chunks
  VH_FIELD(uint8_t, unused, 7);
};
// The table lies in the game's data; its length comes with the data (23 tags are known).
constexpr uint32_t kSavedGameTagTableEntries = 23;
VH_TOC_BLOCK(saved_game_tag_table, 26508, saved_game_tag_entry::kSize * kSavedGameTagTableEntries);
VH_TOC_VAR(int32_t, number_of_saved_game_tags, 29468);
// The resource name given to the saved game's level-name resource ('STR ' 128), a Str255.
VH_TOC_BLOCK(saved_game_resource_name, 29242, 2);
constexpr uint32_t kLevelNameResourceType = 0x53545220;  // 'STR '
constexpr int16_t kLevelNameResourceId = 128;

// The saved game's alerts and strings ('STR#' 128 and 129 of the application).
constexpr int16_t kSaveFailedMessage = 7;       // with the error number
constexpr int16_t kMapFileMissingMessage = 29;  // information
constexpr int16_t kSavePromptList = 131;        // the save dialog's prompt, index 0
constexpr int16_t kFileNameList = 129, kApplicationNameIndex = 5;

// Fields of records owned elsewhere that the saved-game code reads.
constexpr uint32_t kLevelNameOffset = 18;  // map_information_data: the level name, a C string (levels.h sizes it)

// A revisit record (levels 0 to 27 at revisit_records, game/world/world.h): its records are
// the revisits' own (game/actors/revisits.h).
using revisit_object_entry = revisit_entry;
constexpr int16_t kLastRevisitedLevel = 27;

// Object kinds a revisit record keeps (the low three bits of a map object's flags).
constexpr uint16_t kObjectInUse = 0x8000;
constexpr uint16_t kObjectKindMask = 7;
constexpr int16_t kKindMonster = 2, kKindItem = 5, kKindSeven = 7;

// The revert information (levels.h's revert_game_info): +0 the saved-game flag, +130 the
// FSSpec of the saved game.
constexpr uint32_t kRevertSavedGameFlag = 0, kRevertSavedGameSpec = 130;

// ---------------------------------------------------------------------------------------
// The physics file.

constexpr int16_t kPhysicsVersionWarning = 15;      // information alert of 'STR#' 128
constexpr int16_t kDamagedPhysicsFileMessage = 17;  // the warning of a file the game cannot use

VH_TOC_BLOCK(physics_file_spec, 16380, 70);
VH_TOC_VAR(uint32_t, physics_wad, 29456);           // the wad the installed tables point into
VH_TOC_VAR(uint8_t, physics_warning_shown, 29458);  // the data-version-1 warning, once a run

// Definition tables of the physics model that no other module's header declares yet (the
// monster and projectile tables are the actors' header's; the weapon and shell casing
// tables are in game/actors/weapons.h).
VH_TOC_VAR(uint32_t, effect_definitions, 16876);
VH_TOC_VAR(int16_t, number_of_effect_definitions, 16872);
VH_TOC_VAR(uint32_t, item_definitions, 16268);
VH_TOC_VAR(int16_t, number_of_item_definitions, 16264);
VH_TOC_SLOT(uint32_t, media_definitions, 30900, 4);
VH_TOC_SLOT(int16_t, number_of_media_definitions, 30904, 2);
VH_TOC_VAR(uint32_t, random_sound_definitions, 16912);
VH_TOC_VAR(int16_t, number_of_random_sound_definitions, 16908);
VH_TOC_VAR(uint32_t, ambient_sound_definitions, 16920);
VH_TOC_VAR(int16_t, number_of_ambient_sound_definitions, 16916);

// One table of the physics model: its chunk tag, record size (0: one record, no count),
// the guest address of its pointer variable and of its 16-bit count (0: none).
struct PhysicsTable {
  uint32_t tag;
  uint32_t record_size;
  uint32_t pointer;
  uint32_t count;
};
// The sixteen tables, in the order they are installed.
constexpr uint32_t kPhysicsTableCount = 16;
// Resolves the tables' variable addresses (slots are read from the TOC on each call).
void physics_tables(PhysicsTable (&tables)[kPhysicsTableCount]);
// Why the physics wad at `wad` must not be installed ("" when it may): a table is missing
// or holds no whole record, or a record names an entry past the end of another table.
// `failed_tag` is the tag of the table at fault.
std::string physics_wad_problem(uint32_t wad, uint32_t* failed_tag);
// Clears what the sound definitions of the physics wad keep for the run (the loaded sound's
// handle, when it was last played, which permutations were): a file's bytes there are
// never the run's own.
void forget_physics_run_time_state(uint32_t wad);

}  // namespace game
