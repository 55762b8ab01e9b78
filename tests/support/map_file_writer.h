// Writes map files (one wad per level) for tests, from plain descriptions, independently of
// the game's routines and headers: the geometry chunks ('PNTS' or 'EPNT', 'LINS', 'SIDS',
// 'POLY'), saved objects ('OBJS'), the map information ('Minf'), annotations ('NOTE'),
// sound images ('ambi', 'bonk'), placements ('plac'), platforms ('plat', 'PLAT'), map
// indexes ('iidx') and any other raw chunk, optionally with the 74 bytes of directory data
// per level. Built on the independent wad writer.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/wad_writer.h"

namespace map_file {

struct Polygon {
  int16_t type = 0;             // 5: a platform polygon
  int16_t permutation = 0;
  int16_t floor_height = 0, ceiling_height = 1024;
  uint8_t fill = 0;             // every other byte of the record, but for the indexes below
  int16_t first_object = -1;    // +60, the head of its object list
};
struct SavedObject {
  int16_t type = 0;             // 1 scenery, 3 player starting point
  int16_t index = 0;            // scenery type, or the team of a starting point
  int16_t facing = 0, polygon = 0, x = 0, y = 0, z = 0;
  uint16_t flags = 0;           // the return-point tag of a team-9 starting point
};

struct Level {
  std::string name;             // 'Minf' +18 and the directory data's name
  uint32_t entry_flags = 0;     // 'Minf' +84 and the directory data's +4
  bool map_info = true;         // write 'Minf'
  std::vector<std::pair<int16_t, int16_t>> points;  // 'PNTS' (none: no chunk)
  std::vector<std::vector<uint8_t>> endpoints;      // 'EPNT' records of 16 bytes
  int line_count = 0, side_count = 0;               // 'LINS', 'SIDS' of counting bytes
  std::vector<Polygon> polygons;                    // 'POLY'
  std::vector<SavedObject> objects;                 // 'OBJS'
  int note_count = 0, ambient_count = 0, random_count = 0;  // 'NOTE', 'ambi', 'bonk'
  bool placements = true;                           // 'plac' of counting bytes
  std::vector<std::vector<uint8_t>> plat;           // 'plat' records of 32 bytes
  std::vector<std::vector<uint8_t>> platform_records;  // 'PLAT' records of 142 bytes
  std::vector<int16_t> map_indexes;                 // 'iidx' (none: no chunk), then, with
                                                    // 'polygons', the -1 of their sound sources
  std::vector<wad_file::Entry> extra;               // further chunks, written last
};

// The chunks of a level in the order a map editor writes them.
std::vector<wad_file::Entry> chunks(const Level& level);
// The 74 bytes of directory data of a level.
std::vector<uint8_t> directory_data(const Level& level);

// A whole map file: header data version `data_version`, with 74-byte directory data when
// `with_directory_data`, else none.
std::vector<uint8_t> build(const std::vector<Level>& levels, int16_t data_version, bool with_directory_data,
                           uint32_t checksum = 0x4D415031);

// Three small levels: 0 has a platform polygon with its 'plat', scenery and starting points
// of teams 0 and 9; 1 has a platform polygon without 'plat' or 'PLAT', two team-9 points
// of different tags, notes and sounds; 2 carries 'PLAT' records and its map indexes.
std::vector<Level> sample_levels();

// A record of `size` bytes counting up from `seed`.
std::vector<uint8_t> record(size_t size, uint8_t seed);

// The filler records of 'LINS', 'SIDS' and 'PLAT': bytes counting up from 0x10, 0x20 and
// `seed`, with the indexes the world's rules hold to their arrays written over them (a
// line runs between endpoints i and i + 1 of `endpoint_count` and has neither sides nor
// polygons; a side names no polygon and no line and is lit by light 0; a platform of type 0
// lies in polygon 0 and has no parent). A polygon of the 'POLY' chunk likewise has no
// vertices, no liquid, no sound images, no exclusion zones, no neighbours and no sound
// sources (its list is the -1 entry written after the level's map indexes), and is lit by
// light 0; a note of 'NOTE' is of type 0 in polygon 0.
std::vector<uint8_t> line_records(int count, int endpoint_count);
std::vector<uint8_t> side_records(int count);
std::vector<uint8_t> platform_record(uint8_t seed);

}  // namespace map_file
