// Projectiles: the 32 projectiles in flight (shots, rockets, grenades, shrapnel, contrail
// puffs, balls, gas clouds) and the projectile definitions of the physics file. The array
// itself is the world's block `projectiles` (game/world/world.h) and the saved game's chunk
// "bang": not one byte of either record may move.
#pragma once
#include "game/kit.h"
#include "game/world/mathematics.h"
#include "game/world/world.h"

namespace game {

// ---------------------------------------------------------------------------------------
// A projectile in flight (34 bytes, slot i at `projectiles` + 34 i). Its map object (owner
// kind 3, owner index the slot) carries the location, polygon, facing, shape and velocity.
struct projectile_data {
  VH_RECORD(projectile_data, 34);
  VH_FIELD(int16_t, type, 0);                  // definition index
  VH_FIELD(int16_t, object, 2);                // map object index
  VH_FIELD(int16_t, target, 4);                // quarry of a guided projectile, -1 none
  VH_FIELD(int16_t, elevation, 6);             // angle 0..511; the facing is the object's
  VH_FIELD(int16_t, owner, 8);                 // the shooter's monster, -1 none
  VH_FIELD(int16_t, owner_type, 10);           // the shooter's monster type; players 0
  VH_FIELD(uint16_t, flags, 12);
  VH_FIELD(int16_t, ticks_since_last_contrail, 14);
  VH_FIELD(int16_t, contrail_count, 16);
  VH_FIELD(int16_t, distance_travelled, 18);   // world units
  VH_FIELD(int16_t, unused_20, 20);            // 0 at creation
  VH_FIELD(int32_t, damage_scale, 22);         // 16.16
  VH_FIELD(int16_t, permutation, 26);          // item to drop, or spawns still to come
  VH_FIELD(uint32_t, activation_tick, 28);     // TickCount of a timed type's activation
  VH_FIELD(uint8_t, activated, 32);            // 1: may detonate
  VH_FIELD(uint8_t, unused_33, 33);
};
static_assert(kMaximumProjectiles * projectile_data::kSize == kProjectileArraySize);

// projectile_data::flags
constexpr uint16_t kProjectileUsed = 0x8000;
constexpr uint16_t kProjectileFlybyPlayed = 0x4000;
constexpr uint16_t kProjectileHarmless = 0x2000;  // its detonation does no damage

// A projectile type (62 bytes, the physics file's projectile table).
struct projectile_definition {
  VH_RECORD(projectile_definition, 62);
  VH_FIELD(int16_t, collection, 0);            // -1: no shape
  VH_FIELD(int16_t, shape, 2);
  VH_FIELD(int16_t, secondary_type, 4);        // shrapnel at detonation and contrail shrapnel
  VH_FIELD(int16_t, secondary_count, 6);
  VH_FIELD(int16_t, detonation_effect, 8);     // -1 none
  VH_FIELD(int16_t, media_detonation_kind, 10);  // timed types: the shape once activated
  VH_FIELD(int16_t, contrail_effect, 12);      // -1 none
  VH_FIELD(int16_t, ticks_between_contrails, 14);  // timed types: the activation delay
  VH_FIELD(int16_t, maximum_contrails, 16);    // -1 unlimited; stain variants with 0x1000
  VH_FIELD(int16_t, media_projectile_type, 18);  // made instead below a media surface; -1 none
  VH_FIELD(int16_t, radius, 20);
  VH_FIELD(int16_t, area_of_effect, 22);       // 0: direct hits only
  VH_RECORD_FIELD(damage_definition, damage, 24);
  VH_FIELD(int16_t, damage_type, 24);
  VH_FIELD(int32_t, damage_scale, 32);         // overwritten at each detonation
  VH_FIELD(uint32_t, flags, 36);
  VH_FIELD(int16_t, speed, 40);
  VH_FIELD(int16_t, maximum_range, 42);        // -1 unlimited; area types: search radius
  VH_FIELD(int32_t, sound_pitch, 44);          // 16.16
  VH_FIELD(int16_t, flyby_sound, 48);
  VH_FIELD(int16_t, rebound_sound, 50);
  VH_FIELD(uint32_t, stain_shape, 52);         // shape descriptor, -1 none
  VH_FIELD(int16_t, turn_rate, 56);            // guided; area types: option bits
  VH_FIELD(int16_t, few_shrapnel_sound, 58);   // fewer than 10 pieces thrown
  VH_FIELD(int16_t, many_shrapnel_sound, 60);  // 10 pieces or more
};

// projectile_definition::flags
constexpr uint32_t kProjectileGuided = 0x00000001;
constexpr uint32_t kProjectileStopsWhenAnimationLoops = 0x00000002;
constexpr uint32_t kProjectileContrailShrapnel = 0x00000004;
constexpr uint32_t kProjectileUsesFlaggedOverride = 0x00000008;
constexpr uint32_t kProjectileAffectedByHalfGravity = 0x00000010;  // a quarter, in fact
constexpr uint32_t kProjectileNoHorizontalError = 0x00000020;
constexpr uint32_t kProjectileNoVerticalError = 0x00000040;
constexpr uint32_t kProjectilePositiveVerticalError = 0x00000100;
constexpr uint32_t kProjectileRandomFrame = 0x00000200;
constexpr uint32_t kProjectilePenetratesMonsters = 0x00000400;
constexpr uint32_t kProjectileFloats = 0x00000800;
constexpr uint32_t kProjectileStainVariants = 0x00001000;
constexpr uint32_t kProjectileAffectedBySixteenthGravity = 0x00002000;
constexpr uint32_t kProjectileIgnoresMedia = 0x00008000;
constexpr uint32_t kProjectileDropsItem = 0x00010000;
constexpr uint32_t kProjectileUsesMonsterImpactEffect = 0x00020000;
constexpr uint32_t kProjectileHorizontalWobble = 0x00040000;
constexpr uint32_t kProjectileVerticalWobble = 0x00080000;
constexpr uint32_t kProjectileAreaEffect = 0x00100000;
constexpr uint32_t kProjectileTimed = 0x00200000;
constexpr uint32_t kProjectileSpawns = 0x00400000;
constexpr uint32_t kProjectileThrowsShrapnel = 0x00800000;

// Spawns a spawning projectile fired without a quarry carries.
constexpr int16_t kProjectileSpawnsWithoutQuarry = 3;

// The physics file's game-wide record (`physics_globals`): the ball's projectile type.
constexpr uint32_t kPhysicsBallProjectileType = 34;  // s16

// ---------------------------------------------------------------------------------------
// Globals. The table of definitions and its 16-bit count: each slot holds the variable
// that the physics file's import replaces.
VH_TOC_SLOT(uint32_t, projectile_definitions, 30860, 4);
VH_TOC_SLOT(int16_t, number_of_projectile_definitions, 30864, 2);
constexpr uint32_t kProjectileDefinitionSize = projectile_definition::kSize;

// Types that every new projectile flies on as (-1: none), the second for types with
// kProjectileUsesFlaggedOverride. Words of the game's data; nothing writes them.
VH_TOC_VAR(int16_t, projectile_type_override, 23940);
VH_TOC_VAR(int16_t, flagged_projectile_type_override, 23942);

// What a projectile's path met (translate_projectile's result flags).
constexpr uint32_t kProjectilePassedViewer = 0x001;  // within 32 units of the viewed player
constexpr uint32_t kProjectileContact = 0x002;
constexpr uint32_t kProjectileHitMonster = 0x004;
constexpr uint32_t kProjectileHitFloor = 0x008;
constexpr uint32_t kProjectileHitCeiling = 0x020;
constexpr uint32_t kProjectileHitMedia = 0x040;
constexpr uint32_t kProjectileHitLandscape = 0x080;  // a sky surface: the projectile vanishes
constexpr uint32_t kProjectileHitScenery = 0x100;
constexpr uint32_t kProjectileHitWall = 0x200;

// The contact kinds of the path search, and the game's table that turns a kind into the
// flags above (the case bodies' code addresses).
constexpr int32_t kContactNothing = 0, kContactFloor = 1, kContactMedia = 2, kContactCeiling = 3, kContactWall = 4,
                  kContactMonster = 5, kContactScenery = 6;
VH_JUMP_TABLE(kProjectileContactTable, 23936, 7);

// Options of an area-effect type (projectile_definition::turn_rate).
constexpr int16_t kAreaDetonatesNearProjectiles = 0x0001;
constexpr int16_t kAreaMayFindOwner = 0x0002;
constexpr int16_t kAreaDamagesOnlyVictim = 0x0004;
constexpr int16_t kAreaRemovedOnContact = 0x0010;

inline Ref<projectile_data> get_projectile(int32_t i) {
  return table_element<projectile_data>("get_projectile", projectiles.get(), i, [] { return kMaximumProjectiles; });
}
inline Ref<projectile_definition> get_projectile_definition(int32_t type) {
  return table_element<projectile_definition>("get_projectile_definition", projectile_definitions.get(), type,
                                              [] { return number_of_projectile_definitions.get(); });
}

}  // namespace game
