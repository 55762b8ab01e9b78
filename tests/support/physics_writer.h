// Writes the physics file's 'PXpx' records: 108 bytes each, 27 big-endian signed 32-bit
// fields, record 0 the walking constants and record 1 the running ones. Written from the
// field list here, independently of the routines that read them.
#pragma once
#include <cstdint>
#include <vector>

namespace physics_writer {

// Lengths and speeds in physics units (map units x 64), angles as 512-unit angle x 65536.
struct Constants {
  int32_t forward_speed_limit = 0;
  int32_t backward_speed_limit = 0;
  int32_t sidestep_speed_limit = 0;
  int32_t acceleration = 0;
  int32_t deceleration = 0;
  int32_t reserved_20 = 0;
  int32_t gravity = 0;
  int32_t climb_acceleration = 0;
  int32_t terminal_speed = 0;
  int32_t reserved_36 = 0;
  int32_t jump_impulse = 0;
  int32_t turn_acceleration = 0;
  int32_t turn_deceleration = 0;
  int32_t turn_speed_limit = 0;
  int32_t reserved_56 = 0;
  int32_t glance_rate = 0;
  int32_t glance_limit = 0;
  int32_t elevation_limit = 0;
  int32_t reserved_72 = 0;
  int32_t step_rate = 0;
  int32_t bob_height = 0;
  int32_t reserved_84 = 0;
  int32_t standing_height = 0;
  int32_t reserved_92 = 0;
  int32_t eye_drop = 0;
  int32_t reserved_100 = 0;
  int32_t reserved_104 = 0;
};
constexpr uint32_t kRecordSize = 108;
static_assert(sizeof(Constants) == kRecordSize, "27 fields of 32 bits");

// Test values of the right orders of magnitude for walking and running (not the values of
// any game file).
Constants walking();
Constants running();

// The chunk's bytes: the records one after another.
std::vector<uint8_t> write_pxpx(const std::vector<Constants>& records);

}  // namespace physics_writer
