// Builders of preferences files for tests: the six records as plain big-endian bytes and a
// preferences file around them, on the independent wad writer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/wad_writer.h"

namespace preferences_file {

// A 'graf' record (38 bytes): size, acceleration, high resolution, depth, gamma, device.
std::vector<uint8_t> graphics(int16_t size, int16_t acceleration, uint8_t high_resolution, int16_t depth,
                              int16_t gamma);
// A 'plyr' record (48 bytes) whose name field holds `length` then the characters of `name`
// (so a length byte past 32 can be written), and the difficulty level.
std::vector<uint8_t> player(const std::string& name, uint8_t length, int16_t difficulty);
// A 'netw' record (18 bytes).
std::vector<uint8_t> network(int32_t time_limit, int16_t speed, int16_t game_type, uint8_t untimed);
// A 'inpu' record (50 bytes): the device and 24 key codes counting up from `first_key`.
std::vector<uint8_t> input(int16_t device, int16_t first_key);

// A version-2 preferences file with one wad of these entries in this order.
std::vector<uint8_t> file(const std::vector<wad_file::Entry>& entries, int16_t version = 2);

}  // namespace preferences_file
