// A level whose lines and polygons disagree, as a damaged or hand-edited map file gives it
// and as the load lets through: one field set in every record of its chunk at once, in the
// map's 'LINS' and 'POLY' bytes. The level is 3 x 3 squares of 1024 units (polygon 3r + c
// in row r, column c, rows growing southward), and each damage comes with a way across it
// that the damaged lines lead round and round.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/map_builder.h"

namespace disagreeing_maps {

// Every record of `chunk` (records of `size` bytes) with its 16-bit field at `offset` set to
// `value`, big-endian.
inline void set_in_every_record(std::vector<uint8_t>& chunk, uint32_t size, uint32_t offset, int16_t value) {
  for (size_t at = 0; at + size <= chunk.size(); at += size) {
    chunk[at + offset] = uint8_t(uint16_t(value) >> 8);
    chunk[at + offset + 1] = uint8_t(value);
  }
}

// The line between polygons `a` and `b`, or -1.
inline int16_t line_between(const map_builder::Map& map, int16_t a, int16_t b) {
  for (size_t i = 0; i < map.lines.size(); ++i) {
    const map_builder::Line& l = map.lines[i];
    if ((l.clockwise_owner == a && l.counterclockwise_owner == b) ||
        (l.clockwise_owner == b && l.counterclockwise_owner == a))
      return int16_t(i);
  }
  return -1;
}

struct Damaged {
  std::string what;
  map_builder::Map map;
  // A way across: from (x, y) in `polygon`, heading `facing` (512ths of a turn, 0 east, 128
  // south), a short step of it crossing the line that leads round.
  int16_t polygon, x, y, facing;
};

// The three: every line's counter-clockwise polygon 0 (a line of polygon 0 leads back into
// it), every polygon's first line (its northern edge) the line between polygons 4 and 7 (a
// line of two other polygons, which then lead to each other), and every line's clockwise
// polygon 1.
inline std::vector<Damaged> of_grid() {
  constexpr uint32_t kLine = 32, kPolygon = 132;
  const map_builder::Map map = map_builder::build(map_builder::grid(3, 1024));
  std::vector<Damaged> out;
  out.push_back({"every line's counter-clockwise polygon 0", map, 0, 1000, 512, 0});
  set_in_every_record(out.back().map.lins, kLine, 18, 0);
  const int16_t other = line_between(map, 4, 7);
  out.push_back({"every polygon's first line " + std::to_string(other), map, 1, 1536, 60, 384});
  set_in_every_record(out.back().map.poly, kPolygon, 24, other);
  out.push_back({"every line's clockwise polygon 1", map, 1, 1048, 512, 256});
  set_in_every_record(out.back().map.lins, kLine, 16, 1);
  return out;
}

// The point `distance` from (x, y) along a heading of a quarter turn's multiple.
inline std::pair<int16_t, int16_t> ahead(int16_t x, int16_t y, int16_t facing, int16_t distance) {
  switch (facing & 511) {
    case 0: return {int16_t(x + distance), y};
    case 128: return {x, int16_t(y + distance)};
    case 256: return {int16_t(x - distance), y};
    default: return {x, int16_t(y - distance)};
  }
}

}  // namespace disagreeing_maps
