// Monsters: the 220-slot array of monster records (every monster of a level and the body of
// every player), the monster definitions of the physics file, the modes and actions that
// steer a monster, and the game's tables that turn an action into a shape and into the
// tick's behaviour.
#pragma once
#include "game/kit.h"
#include "game/world/mathematics.h"
#include "game/world/world.h"
#include "game/actors/projectiles.h"

namespace game {

// ---------------------------------------------------------------------------------------
// The monster record (64 bytes, 220 slots behind `monsters`, game/world/world.h; the whole
// array is the saved game's chunk 'mOns'). A monster is named by its slot index.
struct monster_data {
  VH_RECORD(monster_data, 64);
  VH_FIELD(int16_t, type, 0);                   // definition index; 0 = a player's body
  VH_FIELD(int16_t, vitality, 2);               // -1 until the first activation fills it
  VH_FIELD(uint16_t, flags, 4);
  VH_FIELD(int16_t, path, 6);                   // -1 none
  VH_FIELD(int16_t, path_segment_length, 8);
  VH_FIELD(int16_t, desired_height, 10);
  VH_FIELD(int16_t, mode, 12);
  VH_FIELD(int16_t, action, 14);
  VH_FIELD(int16_t, target, 16);                // monster index, -1 none
  VH_FIELD(int16_t, ticks_since_attack, 18);
  VH_FIELD(int16_t, attack_repetitions, 20);
  VH_FIELD(int16_t, lock_loss_count, 22);
  VH_FIELD(int16_t, aim_slope, 24);
  VH_FIELD(int16_t, object, 26);                // the monster's map object
  VH_FIELD(int32_t, last_alert_tick, 28);
  VH_FIELD(int16_t, activation_bias, 32);       // 0..15, from the placement flags
  VH_FIELD(int16_t, goal_polygon, 34);          // -1 none
  VH_RECORD_FIELD(point3d, sound_location, 36);
  VH_FIELD(int16_t, sound_x, 36);
  VH_FIELD(int16_t, sound_y, 38);
  VH_FIELD(int16_t, sound_z, 40);
  VH_FIELD(int16_t, sound_polygon, 42);
  VH_FIELD(int16_t, random_desired_height, 44);
  VH_FIELD(int32_t, freeze, 46);                // freezing damage, then the frozen countdown
  VH_FIELD(int16_t, morale_countdown, 50);      // -1: no morale
  VH_FIELD(int16_t, morale, 52);
  VH_FIELD(int16_t, projectile_lock_count, 54);
  VH_FIELD(int16_t, shot_clear, 56);
  VH_ARRAY_FIELD(uint8_t, reserved_58, 58, 6);
};

// monster_data::flags
constexpr uint16_t kMonsterUsed = 0x8000;
constexpr uint16_t kMonsterNeedsPath = 0x4000;
constexpr uint16_t kMonsterFlag2000 = 0x2000;
constexpr uint16_t kMonsterActive = 0x1000;
constexpr uint16_t kMonsterWaiting = 0x0800;
constexpr uint16_t kMonsterBerserk = 0x0400;
constexpr uint16_t kMonsterHitByTarget = 0x0200;
constexpr uint16_t kMonsterAmbush = 0x0100;
constexpr uint16_t kMonsterFacesAlerts = 0x0020;
constexpr uint16_t kMonsterDeaf = 0x0010;
constexpr uint16_t kMonsterBlind = 0x0008;
constexpr uint16_t kMonsterIdle = 0x0004;
constexpr uint16_t kMonsterTypeLowered = 0x0002;
constexpr uint16_t kMonsterTypeRaised = 0x0001;

// Placement flags of an object_location that new_monster reads (bits 12..15: the bias).
constexpr uint16_t kPlacementBlind = 0x0004;
constexpr uint16_t kPlacementDeaf = 0x0008;
constexpr uint16_t kPlacementAmbush = 0x0040;
constexpr uint16_t kPlacementFacesAlerts = 0x0080;

// Modes.
constexpr int16_t kMonsterUnlocked = 0, kMonsterLocked = 1, kMonsterLosingLock = 2, kMonsterLostLock = 3;
// Actions (0..15).
constexpr int16_t kActionStationary = 0, kActionWaitingToAttackAgain = 1, kActionMoving = 2, kActionMeleeAttack = 3,
                  kActionRangedAttack = 4, kActionBeingHit = 5, kActionDyingHard = 6, kActionDyingSoft = 7,
                  kActionDyingFlaming = 8, kActionHitType1 = 9, kActionFrozen = 10, kActionFrozenKilled = 11,
                  kActionMorale = 15;
constexpr int32_t kNumberOfMonsterActions = 16;

// ---------------------------------------------------------------------------------------
// A monster attack (18 bytes, twice in a definition).
struct attack_definition {
  VH_RECORD(attack_definition, 18);
  VH_FIELD(int16_t, type, 0);             // projectile (or weapon) type, -1 no such attack
  VH_FIELD(uint16_t, flags, 2);           // 0x0001: through a weapon definition
  VH_FIELD(int16_t, repetitions, 4);
  VH_FIELD(int16_t, error, 6);
  VH_FIELD(int16_t, range, 8);
  VH_FIELD(int16_t, attack_shape, 10);    // shape index in the monster's collection
  VH_FIELD(int16_t, reserved_12, 12);
  VH_FIELD(int16_t, reserved_14, 14);
  VH_FIELD(int16_t, muzzle_height, 16);
};

// A monster type (266 bytes, the physics file's 'MNpx').
struct monster_definition {
  VH_RECORD(monster_definition, 266);
  VH_FIELD(uint16_t, collection, 24);           // bits 0..9 collection, 10..13 colour table
  VH_FIELD(int16_t, vitality, 26);
  VH_FIELD(uint32_t, immunities, 28);
  VH_FIELD(uint32_t, weaknesses, 32);
  VH_FIELD(uint32_t, flags, 36);
  VH_FIELD(uint32_t, monster_class, 40);
  VH_FIELD(uint32_t, friends, 44);
  VH_FIELD(uint32_t, enemies, 48);
  VH_FIELD(int32_t, sound_pitch, 52);           // 16.16
  VH_ARRAY_FIELD(int16_t, sounds, 56, 8);       // -1 none
  VH_FIELD(int16_t, activation_sound, 56);
  VH_FIELD(int16_t, friendly_activation_sound, 58);
  VH_FIELD(int16_t, clear_sound, 60);
  VH_FIELD(int16_t, lost_target_sound, 62);
  VH_FIELD(int16_t, apology_sound, 64);
  VH_FIELD(int16_t, friendly_fire_sound, 66);
  VH_FIELD(int16_t, flaming_sound, 68);
  VH_FIELD(int16_t, random_sound, 70);
  VH_FIELD(int16_t, random_sound_mask, 72);
  VH_ARRAY_FIELD(int16_t, carried_item_types, 74, 5);  // -1 none
  VH_FIELD(int16_t, radius, 84);
  VH_FIELD(int16_t, height, 86);
  VH_FIELD(int16_t, lowest_step_down, 90);      // negative
  VH_FIELD(int16_t, highest_step_up, 92);
  VH_FIELD(int16_t, impact_effect, 98);         // -1 none
  VH_FIELD(int16_t, falling_effect, 104);       // -1 none
  VH_FIELD(int16_t, half_visual_arc, 106);
  VH_FIELD(int16_t, half_vertical_visual_arc, 108);
  VH_FIELD(int16_t, visual_range, 110);
  VH_FIELD(int16_t, dark_visual_range, 112);
  VH_FIELD(int16_t, changes_until_lock_lost, 114);
  VH_FIELD(int16_t, speed, 116);                // world units per tick
  VH_FIELD(int16_t, terminal_falling_speed, 120);
  VH_FIELD(int16_t, platform_retry_mask, 122);
  VH_FIELD(int32_t, hit_shapes, 124);
  VH_FIELD(int32_t, flaming_dying_shape, 136);  // -1: the physics record's +0
  VH_FIELD(int32_t, flaming_dead_shape, 140);   // -1: the physics record's +4
  VH_FIELD(int32_t, type1_dying_shape, 144);    // -1: the physics record's +16
  VH_FIELD(int32_t, type1_dead_shape, 148);     // -1: the physics record's +20
  VH_FIELD(int32_t, hard_dying_shape, 152);     // -1 none
  VH_FIELD(int32_t, soft_dying_shape, 156);
  VH_FIELD(int32_t, hard_dead_shapes, 160);
  VH_FIELD(int32_t, soft_dead_shapes, 164);
  VH_FIELD(int32_t, stationary_shape, 168);
  VH_FIELD(int32_t, moving_shape, 172);
  VH_FIELD(int16_t, attack_frequency, 176);     // ticks
  VH_RECORD_FIELD(attack_definition, melee_attack, 178);
  VH_RECORD_FIELD(attack_definition, ranged_attack, 196);
  VH_FIELD(int16_t, melee_attack_type, 178);
  VH_FIELD(int16_t, melee_attack_range, 186);
  VH_FIELD(int16_t, melee_attack_shape, 188);
  VH_FIELD(int16_t, ranged_attack_type, 196);
  VH_FIELD(int16_t, ranged_attack_range, 204);
  VH_FIELD(int16_t, ranged_attack_shape, 206);
  VH_FIELD(int16_t, morale_check_period, 214);  // 0: no morale
  VH_ARRAY_FIELD(int16_t, morale_thresholds, 216, 3);
  VH_ARRAY_FIELD(int16_t, morale_reactions, 222, 3);
  VH_ARRAY_FIELD(int16_t, morale_sounds, 228, 3);
  VH_ARRAY_FIELD(int16_t, morale_changes, 234, 9);
  VH_FIELD(int32_t, special_ability_shape, 252);  // -1: the ability runs every tick
  VH_FIELD(int16_t, special_ability_kind, 256);
  VH_FIELD(int16_t, special_ability_sound, 258);
  VH_FIELD(int16_t, mass, 260);
  VH_FIELD(int16_t, blood_projectile_type, 262);
  VH_FIELD(int16_t, death_projectile_type, 264);
};

// monster_definition::flags
constexpr uint32_t kMonsterSeesWithoutLineOfSight = 0x00000001;
constexpr uint32_t kMonsterIsAlien = 0x00000004;
constexpr uint32_t kMonsterNeverDropped = 0x00000020;
constexpr uint32_t kMonsterFlees = 0x00000080;
constexpr uint32_t kMonsterKeepsHeightWhileLocked = 0x00000100;
constexpr uint32_t kMonsterWeightless = 0x00002000;
constexpr uint32_t kMonsterFallsWithEffect = 0x00004000;
constexpr uint32_t kMonsterAttacksOnlyInFront = 0x00020000;
constexpr uint32_t kMonsterWaitsAfterAttacks = 0x00080000;
constexpr uint32_t kMonsterFixedFirstAttackDelay = 0x00200000;
constexpr uint32_t kMonsterActivatesInMedia = 0x04000000;
constexpr uint32_t kMonsterRangedInMelee = 0x08000000;

// The table and its 16-bit count: each slot holds the variable that the physics file's
// import replaces.
VH_TOC_SLOT(uint32_t, monster_definitions, 30848, 4);
VH_TOC_SLOT(int16_t, number_of_monster_definitions, 30852, 2);
inline Ref<monster_definition> get_monster_definition(int32_t type) {
  return table_element<monster_definition>("get_monster_definition", monster_definitions.get(), type,
                                           [] { return number_of_monster_definitions.get(); });
}


// The physics-file record (physics_globals): shapes used where a definition has none.
constexpr uint32_t kPhysicsFlamingDyingShape = 0;   // u32
constexpr uint32_t kPhysicsType1DyingShape = 16;    // u32
// ... and the dead shapes a corpse keeps.
constexpr uint32_t kPhysicsFlamingDeadShape = 4;    // u32
constexpr uint32_t kPhysicsType1DeadShape = 20;     // u32

// The procedure process_collection_sounds hands every sound of a monster's collection to
// when the monster's sounds are loaded: the sound module's loader of one sound index.
VH_TOC_FUNCTION(monster_sound_loader_vector, 30788, load_sound);

// ---------------------------------------------------------------------------------------
// The game's tables of an action's code: set_monster_action's shape cases and
// move_monsters' behaviour cases (16 code addresses each), and the report of a bad action
// (a C format with one integer, lying between the two tables).
VH_JUMP_TABLE(kMonsterActionShapeTable, 25244, 16);
VH_JUMP_TABLE(kMonsterActionTable, 25336, 16);
VH_TOC_BLOCK(bad_monster_action_format, 25272, 28);

// Monster i of the array.
inline Ref<monster_data> get_monster(int32_t i) {
  return table_element<monster_data>("get_monster", monsters.get(), i, [] { return kMaximumMonsters; });
}

}  // namespace game
