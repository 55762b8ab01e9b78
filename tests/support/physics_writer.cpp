/*
 * Builds two sample sets of physics constants and turns a list of such sets into the bytes of a
 * chunk. The running set begins as a copy of the walking one, so a changed walking value carries
 * over unless running() sets that field itself. write_pxpx puts out the fields of each record high
 * byte first, with nothing before, between or after the records.
 */
#include "support/physics_writer.h"

namespace physics_writer {

Constants walking() {
  Constants c;
  c.forward_speed_limit = 0x1000;
  c.backward_speed_limit = 0x0C00;
  c.sidestep_speed_limit = 0x0A00;
  c.acceleration = 0x0100;
  c.deceleration = 0x0200;
  c.gravity = 0x0200;
  c.climb_acceleration = 0x0180;
  c.terminal_speed = 0x1C00;
  c.jump_impulse = 0x0600;
  c.turn_acceleration = 0x10000;
  c.turn_deceleration = 0x18000;
  c.turn_speed_limit = 0x80000;
  c.glance_rate = 0x30000;
  c.glance_limit = 0x400000;
  c.elevation_limit = 0x200000;
  c.step_rate = 0x1000;
  c.bob_height = 0x60;
  c.standing_height = 0x3333;
  c.eye_drop = 0x0500;
  return c;
}

Constants running() {
  // Fields not set below, such as gravity and standing_height, keep their walking values.
  Constants c = walking();
  c.forward_speed_limit = 0x1C00;
  c.backward_speed_limit = 0x1400;
  c.sidestep_speed_limit = 0x1000;
  c.acceleration = 0x0200;
  c.turn_speed_limit = 0xA0000;
  c.step_rate = 0x1800;
  return c;
}

std::vector<uint8_t> write_pxpx(const std::vector<Constants>& records) {
  std::vector<uint8_t> out;
  out.reserve(records.size() * kRecordSize);
  auto put = [&out](int32_t v) {
    uint32_t u = uint32_t(v);
    // Shifts of 24, 16, 8 and 0 put the high byte first: 0x00010000 comes out as 00 01 00 00.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(u >> shift));
  };
  for (const Constants& c : records) {
    // A value's position in this list sets its offset: the sixth, reserved_20, lands at byte 20.
    // Leaving out a reserved field would shift all those after it.
    for (int32_t v : {c.forward_speed_limit, c.backward_speed_limit, c.sidestep_speed_limit, c.acceleration,
                      c.deceleration, c.reserved_20, c.gravity, c.climb_acceleration, c.terminal_speed, c.reserved_36,
                      c.jump_impulse, c.turn_acceleration, c.turn_deceleration, c.turn_speed_limit, c.reserved_56,
                      c.glance_rate, c.glance_limit, c.elevation_limit, c.reserved_72, c.step_rate, c.bob_height,
                      c.reserved_84, c.standing_height, c.reserved_92, c.eye_drop, c.reserved_100, c.reserved_104})
      put(v);
  }
  return out;
}

}  // namespace physics_writer
