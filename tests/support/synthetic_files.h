// The synthetic game's data files, written by the project's independent writers (never by
// the routines under test): the map file with six small levels, the physics file, the
// sounds file, the images file, the shapes file and three short movies, each with the
// Finder type the game looks for and, where the game reads one, its resource fork. The
// names are those of the synthetic application's 'STR#' 129 and of its movie templates.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "storage/resource_fork.h"
#include "support/map_file_writer.h"

namespace synthetic {

struct GameFile {
  std::string name;                    // the Mac name, also the host name
  uint32_t type = 0;                   // Finder type
  std::vector<uint8_t> data;           // the data fork
  bool has_resource_fork = false;
  std::vector<ResourceEntry> resources;
  std::string folder;                  // a sub-folder of the game folder; empty: beside the application
};

// The folder of data files the synthetic application's folder list ('STR#' 138) names,
// beside the application: the files a user adds for the preferences' environment pane.
inline constexpr const char* kExtrasFolder = "Extras";
// Its files, which the game finds only through that list: a second map file (the levels of
// "Map" under another checksum), copies of the shapes and sounds files, and a patch of the
// map ('VHPa', which names "Map"'s checksum as its parent). No physics file lies there.
inline constexpr const char* kSecondMapName = "Map Two";
inline constexpr const char* kSecondShapesName = "Shapes Two";
inline constexpr const char* kSecondSoundsName = "Sounds Two";
inline constexpr const char* kMapPatchName = "Map Patch";
inline constexpr uint32_t kMapChecksum = 0x53594E31, kSecondMapChecksum = 0x53594E33;  // 'SYN1', 'SYN3'

// 'VHMp', 'VHDM', 'VHSh', 'VHSn', 'VHPa'; the images file is found by name and keeps the
// Finder's unknown type '????'.
constexpr uint32_t kMapType = 0x56484D70, kPhysicsType = 0x5648444D, kShapesType = 0x56485368,
                   kSoundsType = 0x5648536E, kPatchType = 0x56485061, kUnknownType = 0x3F3F3F3F;
// Movies: 'MooV'.
constexpr uint32_t kMovieType = 0x4D6F6F56;

// The six levels of the map file:
//  0 "Arrival": a row of four rooms and a row below: the start, a hall twice as high, a
//    platform worked by a switch, a raised room with a liquid, a teleporter to that room,
//    a room with a light switch and a placed sound, an elevator car to level 1 and a level
//    exit to level 1; lights of three kinds (steady, switched and flickering, the liquid's);
//    a swing door, a lamp, items of two types and monsters of two types.
//  1 "Crossing": the elevator's other floor, a sliding door, monsters and items, a liquid
//    and a level exit to level 2.
//  2 "Depths": a small room with a monster, an item, a teleporter back to its start and,
//    south of the start, the end of the game (the epilogue); the level comes without its
//    precalculated map indexes, and its endpoints as bare points.
//  3 "Proving Ground": a grid of twenty-five rooms of every polygon type, a liquid, a lift
//    worked by switch floors, a wall switch and a tag switch, a level-exit panel to level
//    0, the sky above a room and a see-through grating,
//    every item type (two inventory items, both within reach of the start, open on the
//    screen), every monster type (two
//    that lose heart, vanish or rally, and drop what they carry) and every scenery type.
//  4 "Machinery": an elevator of three floors and a fourth without a car, a tag switch that
//    takes an item and works a light and a platform that works its neighbour, a platform
//    without a description, walls that play movies, a level exit the mission keeps shut,
//    hidden items that a trigger reveals, an item that plays a movie on the screen, a clear
//    liquid, a swing door, a tinted ghost, the sky and notes on the overhead map.
//  5 "Storeroom": a room apart stacked with boxes and magazines, which with the player's
//    body take every slot of the world's map objects.
// Every level may be the start of a solo game (entry flag 0x01); levels 0 and 1 also of a
// network game (0x02).
std::vector<map_file::Level> synthetic_levels();

// The physics model's tables, each a chunk of the physics file ('MIpx', 'MNpx' ...) in the
// file's order. The synthetic application holds the same model as its own, as the game's
// application holds the model of its physics file.
struct PhysicsTable {
  uint32_t tag = 0;
  std::vector<uint8_t> bytes;
};
std::vector<PhysicsTable> synthetic_physics_tables();

// The whole files.
std::vector<uint8_t> synthetic_map_file();
std::vector<uint8_t> synthetic_physics_file();
std::vector<uint8_t> synthetic_sounds_file();
std::vector<ResourceEntry> synthetic_images_resources();
std::vector<ResourceEntry> synthetic_scenario_resources();

// Every data file of the game folder and of its folder of extras.
std::vector<GameFile> synthetic_game_files();

}  // namespace synthetic
