// Writes an elevator's record of the map chunk 'LVTR' (52 bytes, big-endian) from a plain
// description, independently of the game's routines and headers. The map gives the four
// floors' polygons, door entries, panel sides and levels and the floor limit (+0 to +33);
// the rest of the record is written as given, which a level load replaces.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace elevator_writer {

struct Elevator {
  std::array<int16_t, 4> polygons{-1, -1, -1, -1};
  std::array<int16_t, 4> doors{-1, -1, -1, -1};
  std::array<int16_t, 4> panels{-1, -1, -1, -1};
  std::array<int16_t, 4> levels{0, 0, 0, 0};
  int16_t floor_limit = 0;
  // +34 to +51 as the file holds them (a level load gives them their starting values).
  std::array<int16_t, 9> tail{};
};
std::vector<uint8_t> lvtr(const Elevator& elevator);
// The chunk of several records, one after another.
std::vector<uint8_t> lvtr_chunk(const std::vector<Elevator>& elevators);

}  // namespace elevator_writer
