// Writes the physics file's 'SCpx' records: the 50-byte scenery definitions, big-endian,
// from the field list here, independently of the routines that read them. Bytes 0 to 23
// are read by no routine and written as zeros.
#pragma once
#include <cstdint>
#include <vector>

namespace scenery_writer {

// scenery_definition flags
constexpr uint16_t kSolid = 0x0001;
constexpr uint16_t kAnimated = 0x0002;
constexpr uint16_t kDestructible = 0x0004;
constexpr uint16_t kUsable = 0x0008;
constexpr uint16_t kSwingsToFacingPlus = 0x0010;  // a swing door opening toward facing + 128
constexpr uint16_t kSwingsToFacingMinus = 0x0020;
constexpr uint16_t kSlides = 0x0040;
constexpr uint16_t kFixedPanel = 0x0100;
constexpr uint16_t kExplodes = 0x0200;

struct Scenery {
  uint16_t flags = 0;
  uint32_t shape = 0;
  int16_t radius = 0;
  int16_t height = 0;
  int16_t mass = 0;
  int16_t destroyed_effect = -1;
  uint32_t destroyed_shape = 0xFFFFFFFFu;  // none: destroyed scenery disappears
  int16_t shrapnel_type = -1;
  int16_t refused_sound = -1;
  int16_t opening_sound = -1;
  int16_t closing_sound = -1;
};
constexpr uint32_t kRecordSize = 50;

// Test definitions of each kind (not the values of any game file).
Scenery lamp();          // solid, animated
Scenery crate();         // solid, destructible, usable, explodes into rubble with shrapnel and an effect
Scenery swing_door();    // usable, opens toward facing + 128, with its three sounds
Scenery sliding_door();  // usable, solid

// The chunk's bytes: the records one after another.
std::vector<uint8_t> write_scpx(const std::vector<Scenery>& records);

}  // namespace scenery_writer
