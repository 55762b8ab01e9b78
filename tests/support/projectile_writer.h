// Writes the projectiles' bytes independently of the routines that read them: the physics
// file's 'PRpx' records (one projectile type each, 62 big-endian bytes), the saved game's
// "bang" chunk (32 projectile records of 34 bytes), and the game's table that turns the path
// search's contact kinds into flags. Bytes the projectile routines never read stay 0.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace projectile_writer {

struct Definition {
  int16_t collection = -1, shape = 0;  // -1: no shape
  int16_t secondary_type = -1, secondary_count = 0;
  int16_t detonation_effect = -1, media_detonation_kind = -1;
  int16_t contrail_effect = -1, ticks_between_contrails = 0, maximum_contrails = 0;
  int16_t media_projectile_type = -1;
  int16_t radius = 0, area_of_effect = 0;
  int16_t damage_type = 0, damage_flags = 0, damage_base = 0, damage_random = 0;
  int32_t damage_scale = 0x10000;
  uint32_t flags = 0;
  int16_t speed = 0, maximum_range = -1;
  int32_t sound_pitch = 0x10000;
  int16_t flyby_sound = -1, rebound_sound = -1;
  int32_t stain_shape = -1;
  int16_t turn_rate = 0;  // area types: option bits
  int16_t few_shrapnel_sound = -1, many_shrapnel_sound = -1;
};
constexpr uint32_t kDefinitionSize = 62;

// A projectile in flight as the saved game holds it.
struct Projectile {
  int16_t type = 0, object = -1, target = -1, elevation = 0, owner = -1, owner_type = 0;
  uint16_t flags = 0;
  int16_t ticks_since_last_contrail = 0, contrail_count = 0, distance_travelled = 0, unused_20 = 0;
  int32_t damage_scale = 0x10000;
  int16_t permutation = 0;
  uint32_t activation_tick = 0;
  uint8_t activated = 0, unused_33 = 0;
};
constexpr uint32_t kProjectileSize = 34;
constexpr uint32_t kProjectileCount = 32;

// Small valid types, one per flag family (not the values of any game file).
Definition shot();             // a plain bullet: direct hits, a stain
Definition guided_rocket();    // guided, area damage, a contrail
Definition timed_grenade();    // timed, bouncing, a sixteenth of gravity
Definition area_cloud();       // a persistent area effect
Definition spawning_bolt();    // spawns copies at nearby monsters

std::vector<uint8_t> write_prpx(const std::vector<Definition>& definitions);
// The "bang" chunk: 32 records, the given ones first, the rest zero.
std::vector<uint8_t> write_bang(const std::vector<Projectile>& projectiles);

// The contact table at r2-23936: the code addresses of the case bodies for the contact kinds
// nothing, floor, liquid, ceiling, wall, monster and scenery (floor with the flag 0x08,
// ceiling with 0x20).
constexpr uint32_t kContactTableBelow = 23936;
std::array<uint32_t, 7> contact_table();

}  // namespace projectile_writer
