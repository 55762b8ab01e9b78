/*
 * Makes sample scenery definitions and packs them into bytes. A sample sets just some fields, the
 * rest keeping the defaults of Scenery, and write_scpx appends each record's fields in turn, so
 * the order of its calls is the layout and a field added or moved shifts those after it.
 */
#include "support/scenery_writer.h"

namespace scenery_writer {
namespace {
void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, uint16_t(v >> 16));
  put16(out, uint16_t(v));
}
}  // namespace

Scenery lamp() {
  Scenery s;
  s.flags = kSolid | kAnimated;
  s.shape = 0x00020003;
  s.radius = 40;
  s.height = 300;
  s.mass = 100;
  return s;
}

Scenery crate() {
  Scenery s;
  s.flags = kSolid | kDestructible | kUsable | kExplodes;
  s.shape = 0x00020007;
  s.radius = 128;
  s.height = 256;
  s.mass = 50;
  s.destroyed_effect = 3;
  s.destroyed_shape = 0x00020008;
  s.shrapnel_type = 9;
  return s;
}

// Lacks kSolid, unlike the sliding door, and is the one sample with all three sounds set.
Scenery swing_door() {
  Scenery s;
  s.flags = kUsable | kSwingsToFacingPlus;
  s.shape = 0x00050001;
  s.radius = 64;
  s.height = 512;
  s.mass = 1000;
  s.refused_sound = 40;
  s.opening_sound = 41;
  s.closing_sound = 42;
  return s;
}

Scenery sliding_door() {
  Scenery s;
  s.flags = kSolid | kUsable | kSlides;
  s.shape = 0x00050002;
  s.radius = 64;
  s.height = 512;
  s.mass = 1000;
  s.refused_sound = 43;
  return s;
}

std::vector<uint8_t> write_scpx(const std::vector<Scenery>& records) {
  std::vector<uint8_t> out;
  for (const Scenery& s : records) {
    // The 24 zeros and the 26 bytes of fields below must add up to kRecordSize, 50.
    out.insert(out.end(), 24, 0);
    put16(out, s.flags);
    put32(out, s.shape);
    put16(out, uint16_t(s.radius));
    put16(out, uint16_t(s.height));
    put16(out, uint16_t(s.mass));
    put16(out, uint16_t(s.destroyed_effect));
    put32(out, s.destroyed_shape);
    put16(out, uint16_t(s.shrapnel_type));
    put16(out, uint16_t(s.refused_sound));
    put16(out, uint16_t(s.opening_sound));
    put16(out, uint16_t(s.closing_sound));
  }
  return out;
}

}  // namespace scenery_writer
