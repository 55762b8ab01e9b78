// Levels: the current map file, reading one level's wad into the world, the entry points
// a kind of game may start on, player starting points, and starting, changing and
// reverting a game. Records and globals of these routines.
#pragma once
#include <cstdint>

#include "game/files/files.h"
#include "game/kit.h"
#include "game/shell/shell.h"
#include "game/world/map.h"
#include "game/world/objects.h"
#include "game/world/world.h"

namespace game {

// ---------------------------------------------------------------------------------------
// The current map file.
VH_TOC_BLOCK(map_file_spec, 16476, 70);
VH_TOC_VAR(uint8_t, map_file_is_set, 29464);  // 1 once a map file was named; never cleared


constexpr uint32_t kMapFileType = 0x56484D70;    // 'VHMp'
constexpr int16_t kMapSearchPathStrings = 138;   // 'STR#' of the folders searched by checksum

// ---------------------------------------------------------------------------------------
// Chunk tags of a level's wad and their record sizes.
constexpr uint32_t kTagPoints = 0x504E5453;          // 'PNTS'
constexpr uint32_t kTagEndpoints = 0x45504E54;       // 'EPNT'
constexpr uint32_t kTagLines = 0x4C494E53;           // 'LINS'
constexpr uint32_t kTagSides = 0x53494453;           // 'SIDS'
constexpr uint32_t kTagPolygons = 0x504F4C59;        // 'POLY'
constexpr uint32_t kTagLights = 0x4C495445;          // 'LITE'
constexpr uint32_t kTagAnnotations = 0x4E4F5445;     // 'NOTE'
constexpr uint32_t kTagObjects = 0x4F424A53;         // 'OBJS'
constexpr uint32_t kTagMapInfo = 0x4D696E66;         // 'Minf'
constexpr uint32_t kTagPlacements = 0x706C6163;      // 'plac'
constexpr uint32_t kTagMedia = 0x6D656469;           // 'medi'
constexpr uint32_t kTagElevators = 0x4C565452;       // 'LVTR'
constexpr uint32_t kTagAmbientSounds = 0x616D6269;   // 'ambi'
constexpr uint32_t kTagRandomSounds = 0x626F6E6B;    // 'bonk'
constexpr uint32_t kTagMapIndexes = 0x69696478;      // 'iidx'
constexpr uint32_t kTagPlatformStatics = 0x706C6174; // 'plat'
constexpr uint32_t kTagPlatforms = 0x504C4154;       // 'PLAT'

constexpr int32_t kPointSize = 4, kEndpointSize = 16, kLineSize = 32, kSideSize = 70, kPolygonSize = 132,
                  kStaticLightSize = 100, kAnnotationSize = 72, kSavedObjectSize = 16, kMediaSize = 42,
                  kElevatorSize = 52, kAmbientSoundImageSize = 16, kRandomSoundImageSize = 32,
                  kMapIndexSize = 2, kStaticPlatformSize = 32, kPlatformSize = 142;
constexpr int32_t kPlacementBlockSize = 1536;  // 64 item then 64 monster entries of 12 bytes
constexpr uint32_t kMonsterPlacementsOffset = 768;
// Capacities of the fixed arrays the chunks fill.
constexpr int32_t kMaximumSavedObjects = 384, kMaximumAmbientSoundImages = 64, kMaximumRandomSoundImages = 64,
                  kMaximumPlatformRecords = 64;
// The map-index area of a level: 64 bytes per polygon and 2,048 bytes more.
constexpr int32_t kMapIndexBytesPerPolygon = 64, kMapIndexExtraBytes = 2048;

// The fatal alert for a geometry chunk that is not a whole number of records, and its
// codes ('POLY' reports the sides' code: the game never gave the polygons one of their
// own); the information alert for a level without precalculated map indexes.
constexpr int16_t kBadChunkLengthMessage = 23, kNoMapIndexesMessage = 16;
constexpr int32_t kPointsErrorCode = 0x7074, kEndpointsErrorCode = 0x6570, kLinesErrorCode = 0x6C69,
                  kSidesErrorCode = 0x7369, kPolygonsErrorCode = 0x7369;

// Fields of a saved object (map.h declares the record) that the loader reads.
constexpr uint32_t kSavedObjectType = 0, kSavedObjectIndex = 2, kSavedObjectFacing = 4, kSavedObjectPolygon = 6,
                   kSavedObjectX = 8, kSavedObjectY = 10, kSavedObjectZ = 12, kSavedObjectFlags = 14;
constexpr int16_t kSavedScenery = 1, kSavedPlayerStart = 3;
constexpr int16_t kReturnPointTeam = 9;  // starting points a level is re-entered at, by tag

constexpr int16_t kPlatformPolygonType = 5;
constexpr uint32_t kStaticPlatformPolygon = 14;  // +14 of a 'plat' record
constexpr uint32_t kMapInformationName = 18, kMapInformationEntryFlags = 84;
constexpr uint32_t kLevelNameSize = 66;

// The 74 bytes of application data a map file may carry in each directory entry.
struct map_directory_data {
  VH_RECORD(map_directory_data, 74);
  VH_FIELD(uint32_t, entry_point_flags, 4);
  VH_ARRAY_FIELD(uint8_t, level_name, 8, 66);
};

// The level choice (entry_point) is declared with the shell's records.

// ---------------------------------------------------------------------------------------
// New game, level change and revert.

// One player's start of a game (40 bytes each).
struct player_start_data {
  VH_RECORD(player_start_data, 40);
  VH_FIELD(int16_t, team, 0);
  VH_FIELD(int16_t, identifier, 2);
  VH_FIELD(int16_t, color, 4);
  VH_ARRAY_FIELD(uint8_t, name, 6, 34);
};
constexpr uint32_t kGameInformationSeed = 10;  // +10 of the 18-byte game information

// What a restart needs: the fresh start, or the saved game to reload.
struct revert_game_data {
  VH_RECORD(revert_game_data, 200);
  VH_FIELD(uint8_t, reload_saved_game, 0);
  VH_ARRAY_FIELD(uint8_t, game_information, 2, 18);
  VH_RECORD_FIELD(player_start_data, player_start, 20);
  VH_RECORD_FIELD(entry_point, entry, 60);
  VH_ARRAY_FIELD(uint8_t, saved_game_spec, 130, 70);  // an FSSpec; its name at +136
};
constexpr uint32_t kFSSpecName = 6;
VH_TOC_BLOCK(revert_game_info, 16676, revert_game_data::kSize);

constexpr int16_t kFileStrings = 129, kDefaultSavedGameName = 4;
constexpr uint32_t kPlayerName = 8;  // +8 of player_data
constexpr uint32_t kPlayerDataSize = 436;

}  // namespace game
