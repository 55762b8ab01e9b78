/*
 * Builds byte images of projectile definitions and projectiles, each field at a fixed offset with
 * its high byte first. The sample functions return filled Definition values, which a caller can
 * change before passing a list to write_prpx; write_bang does the same for Projectile values. Both
 * writers begin with a zeroed buffer, so bytes that no field sets stay 0. The first image grows
 * with its list, while the second has a fixed size.
 */
#include "support/projectile_writer.h"

#include <cstddef>

namespace projectile_writer {
namespace {
// Keeps the low 16 bits, so signed and unsigned fields both fit: 4096 becomes 10 00 and -1 becomes
// FF FF. The caller must have sized `out`, as nothing here checks `at`.
void put16(std::vector<uint8_t>& out, std::size_t at, int32_t v) {
  out[at] = uint8_t(uint32_t(v) >> 8);
  out[at + 1] = uint8_t(v);
}
void put32(std::vector<uint8_t>& out, std::size_t at, uint32_t v) {
  // The shifts run 24, 16, 8, 0, so 0x00800001 is stored as 00 80 00 01.
  for (int k = 0; k < 4; ++k) out[at + std::size_t(k)] = uint8_t(v >> (24 - 8 * k));
}
}  // namespace

// The base for three of the other samples: a change here reaches every field they do not set
// again.
Definition shot() {
  Definition d;
  d.collection = 3;
  d.shape = 1;
  d.detonation_effect = 2;
  d.radius = 4;
  d.damage_base = 20;
  d.damage_random = 5;
  d.speed = 256;
  d.maximum_range = 4096;
  d.flyby_sound = 7;
  // Two numbers packed in one field, 4 from bit 10 up and 2 below it: 4096 + 2 = 4098, or 0x1002.
  d.stain_shape = (4 << 10) | 2;
  return d;
}

Definition guided_rocket() {
  Definition d = shot();
  // Replaces the flags as a whole, giving 0x00800001; damage, radius and range stay those of
  // shot().
  d.flags = 0x00000001 | 0x00800000;
  d.secondary_type = 0;
  d.secondary_count = 3;
  d.contrail_effect = 5;
  d.ticks_between_contrails = 2;
  d.maximum_contrails = -1;
  d.area_of_effect = 512;
  d.turn_rate = 3;
  d.speed = 128;
  return d;
}

Definition timed_grenade() {
  Definition d = shot();
  d.flags = 0x00200000 | 0x00002000;
  d.media_detonation_kind = 4;
  d.ticks_between_contrails = 30;
  d.area_of_effect = 768;
  d.maximum_range = -1;
  return d;
}

Definition area_cloud() {
  // Starts from a plain Definition and not from shot(), so fields not set here keep the type's own
  // defaults.
  Definition d;
  d.collection = 6;
  d.flags = 0x00100000;
  d.area_of_effect = 256;
  d.maximum_range = 512;
  // Two bits joined into 5, where guided_rocket puts a plain number in the same field.
  d.turn_rate = 0x0001 | 0x0004;
  d.damage_type = 3;
  d.damage_base = 2;
  return d;
}

Definition spawning_bolt() {
  Definition d = shot();
  d.flags = 0x00400000;
  d.speed = 192;
  return d;
}

std::vector<uint8_t> write_prpx(const std::vector<Definition>& definitions) {
  // An empty list gives an empty image. The last field ends at byte 61, so kDefinitionSize must be
  // at least 62.
  std::vector<uint8_t> out(definitions.size() * kDefinitionSize, 0);
  for (std::size_t i = 0; i < definitions.size(); ++i) {
    const Definition& d = definitions[i];
    std::size_t b = i * kDefinitionSize;
    put16(out, b + 0, d.collection);
    put16(out, b + 2, d.shape);
    put16(out, b + 4, d.secondary_type);
    put16(out, b + 6, d.secondary_count);
    put16(out, b + 8, d.detonation_effect);
    put16(out, b + 10, d.media_detonation_kind);
    put16(out, b + 12, d.contrail_effect);
    put16(out, b + 14, d.ticks_between_contrails);
    put16(out, b + 16, d.maximum_contrails);
    put16(out, b + 18, d.media_projectile_type);
    put16(out, b + 20, d.radius);
    put16(out, b + 22, d.area_of_effect);
    put16(out, b + 24, d.damage_type);
    put16(out, b + 26, d.damage_flags);
    put16(out, b + 28, d.damage_base);
    put16(out, b + 30, d.damage_random);
    put32(out, b + 32, uint32_t(d.damage_scale));
    put32(out, b + 36, d.flags);
    put16(out, b + 40, d.speed);
    put16(out, b + 42, d.maximum_range);
    put32(out, b + 44, uint32_t(d.sound_pitch));
    put16(out, b + 48, d.flyby_sound);
    put16(out, b + 50, d.rebound_sound);
    put32(out, b + 52, uint32_t(d.stain_shape));
    put16(out, b + 56, d.turn_rate);
    put16(out, b + 58, d.few_shrapnel_sound);
    put16(out, b + 60, d.many_shrapnel_sound);
  }
  return out;
}

std::vector<uint8_t> write_bang(const std::vector<Projectile>& projectiles) {
  std::vector<uint8_t> out(kProjectileCount * kProjectileSize, 0);
  // Entries past kProjectileCount are left out, and slots without an entry stay all zero.
  for (std::size_t i = 0; i < projectiles.size() && i < kProjectileCount; ++i) {
    const Projectile& p = projectiles[i];
    std::size_t b = i * kProjectileSize;
    put16(out, b + 0, p.type);
    put16(out, b + 2, p.object);
    put16(out, b + 4, p.target);
    put16(out, b + 6, p.elevation);
    put16(out, b + 8, p.owner);
    put16(out, b + 10, p.owner_type);
    put16(out, b + 12, p.flags);
    put16(out, b + 14, p.ticks_since_last_contrail);
    put16(out, b + 16, p.contrail_count);
    put16(out, b + 18, p.distance_travelled);
    put16(out, b + 20, p.unused_20);
    // This 32-bit field begins at 22, not a multiple of 4; byte-by-byte writing makes that
    // harmless, but a struct copied whole could gain padding here.
    put32(out, b + 22, uint32_t(p.damage_scale));
    put16(out, b + 26, p.permutation);
    put32(out, b + 28, p.activation_tick);
    // The last two fields are single bytes, which bring the record to 34 bytes.
    out[b + 32] = p.activated;
    out[b + 33] = p.unused_33;
  }
  return out;
}

std::array<uint32_t, 7> contact_table() {
  return {0x01031208, 0x010311DC, 0x010311EC, 0x010311E4, 0x010311FC, 0x010311D4, 0x010311F4};
}

}  // namespace projectile_writer
