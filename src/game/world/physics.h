// Physics: the constants records of the physics file, the player's block of physics
// variables inside its player record, and the globals and data-section constants that the
// motion, collision and translation routines read.
//
// Units: positions, heights, speeds and every length-like constant are map units x 64
// (a map value becomes physics units by << 6 and comes back by an arithmetic >> 6 taken as
// 16 bits); the block's angles are the 512-unit angle x 65536; speeds are per tick.
#pragma once
#include "game/actors/monsters.h"  // monster_data: the collision tests and the physics read it
#include "game/kit.h"
#include "game/world/world.h"

namespace game {

// ---------------------------------------------------------------------------------------
// One record of constants (108 bytes, the physics file's 'PXpx'): 27 signed 32-bit fields.
// Record 0 holds the walking constants (and every non-player use), record 1 the running ones.
struct physics_constants {
  VH_RECORD(physics_constants, 108);
  VH_FIELD(int32_t, forward_speed_limit, 0);
  VH_FIELD(int32_t, backward_speed_limit, 4);
  VH_FIELD(int32_t, sidestep_speed_limit, 8);
  VH_FIELD(int32_t, acceleration, 12);
  VH_FIELD(int32_t, deceleration, 16);
  VH_FIELD(int32_t, reserved_20, 20);
  VH_FIELD(int32_t, gravity, 24);
  VH_FIELD(int32_t, climb_acceleration, 28);
  VH_FIELD(int32_t, terminal_speed, 32);
  VH_FIELD(int32_t, reserved_36, 36);
  VH_FIELD(int32_t, jump_impulse, 40);
  VH_FIELD(int32_t, turn_acceleration, 44);
  VH_FIELD(int32_t, turn_deceleration, 48);
  VH_FIELD(int32_t, turn_speed_limit, 52);
  VH_FIELD(int32_t, reserved_56, 56);
  VH_FIELD(int32_t, glance_rate, 60);
  VH_FIELD(int32_t, glance_limit, 64);
  VH_FIELD(int32_t, elevation_limit, 68);
  VH_FIELD(int32_t, reserved_72, 72);
  VH_FIELD(int32_t, step_rate, 76);
  VH_FIELD(int32_t, bob_height, 80);
  VH_FIELD(int32_t, reserved_84, 84);
  VH_FIELD(int32_t, standing_height, 88);
  VH_FIELD(int32_t, reserved_92, 92);
  VH_FIELD(int32_t, eye_drop, 96);
  VH_FIELD(int32_t, reserved_100, 100);
  VH_FIELD(int32_t, reserved_104, 104);
};
constexpr int32_t kWalkingConstants = 0;
constexpr int32_t kRunningConstants = 1;
// The action-flags bit that selects the running constants.
constexpr uint32_t kActionRun = 0x00010000;

// The table (the slot holds the variable that holds the table's address) and its 16-bit
// record count, both replaced when the physics file is installed.
VH_TOC_SLOT(uint32_t, physics_models, 30868, 4);
VH_TOC_SLOT(int16_t, number_of_physics_constants, 30872, 2);

// The ducked height is trunc(reduced_height_scale x standing_height).
VH_TOC_VAR(double, reduced_height_scale, 29304);
// The single-precision factor that TransferMomentum uses where a mass ratio is not below 1.
VH_TOC_VAR(float, momentum_transfer_factor, 29288);

// ---------------------------------------------------------------------------------------
// The player's physics block: 110 bytes from +240 of the 436-byte player record (offsets
// below are from the block's start; the player record embeds it as `physics`).
struct physics_variables {
  VH_RECORD(physics_variables, 110);
  VH_FIELD(int32_t, glance, 0);             // head turn relative to heading
  VH_FIELD(int32_t, previous_heading, 4);
  VH_FIELD(int32_t, heading, 8);            // kept in [0, 0x2000000)
  VH_FIELD(int32_t, elevation, 12);
  VH_FIELD(int32_t, turn_speed, 16);
  VH_FIELD(int32_t, pitch_speed, 20);
  VH_FIELD(int32_t, forward_speed, 24);     // negative: backwards
  VH_FIELD(int32_t, sidestep_speed, 28);
  VH_ARRAY_FIELD(int32_t, previous_position, 32, 3);
  VH_ARRAY_FIELD(int32_t, position, 44, 3);  // the feet
  VH_FIELD(int32_t, position_x, 44);
  VH_FIELD(int32_t, position_y, 48);
  VH_FIELD(int32_t, position_z, 52);
  VH_FIELD(int32_t, height, 56);
  VH_FIELD(int32_t, reserved_60, 60);       // 0 at a reset, read by nothing
  VH_FIELD(int32_t, reset_heading, 64);     // the heading at a reset, read by nothing
  // +68 to +79: not touched.
  VH_FIELD(int32_t, reserved_80, 80);       // 0 at a reset, read by nothing
  VH_FIELD(int32_t, step_phase, 84);        // 16.16 fraction of the walking cycle
  VH_FIELD(int32_t, step_amplitude, 88);    // 16.16 fraction of forward_speed_limit
  VH_FIELD(int32_t, floor_z, 92);
  VH_FIELD(int32_t, ceiling_z, 96);
  // +100 to +103: not touched.
  VH_FIELD(int16_t, motion_state, 104);     // 0 standing .. 4 airborne
  VH_FIELD(uint16_t, previous_physics_flags, 106);
  VH_FIELD(uint16_t, physics_flags, 108);
};
constexpr uint32_t kPlayerPhysicsOffset = 240;

// The walking cycle's phase taken to its turn [0, 0x10000): a step rate past a turn, or a
// block from a saved game, must not carry it out of the sine table it indexes. A phase
// within its turn is unchanged.
inline int32_t step_phase_in_turn(int32_t phase) { return phase & 0xFFFF; }

// physics_variables::physics_flags
constexpr uint16_t kPhysicsRecentering = 0x8000;
constexpr uint16_t kPhysicsAboveFloor = 0x4000;
constexpr uint16_t kPhysicsBelowFloor = 0x2000;
constexpr uint16_t kPhysicsFeetInMedia = 0x1000;
constexpr uint16_t kPhysicsHeadInMedia = 0x0800;
constexpr uint16_t kPhysicsStepped = 0x0400;

// physics_variables::motion_state
constexpr int16_t kMotionStanding = 0, kMotionWalking = 1, kMotionRunning = 2, kMotionDrifting = 3,
                  kMotionAirborne = 4;

// Map units to physics units and back.
constexpr int32_t kPhysicsShift = 6;
constexpr int32_t to_physics(int32_t map_units) { return int32_t(uint32_t(map_units) << kPhysicsShift); }
constexpr int32_t to_map(int32_t physics_units) { return int16_t(uint16_t(physics_units >> kPhysicsShift)); }

// ---------------------------------------------------------------------------------------
// Read by the player's physics (their module has no header yet): the level's elevators
// (52-byte records) with their count, both held in the TOC itself. The local player is
// world.h's local_player.
VH_TOC_VAR(uint32_t, elevators, 16868);
VH_TOC_VAR(int16_t, elevator_count, 16870);
constexpr uint32_t kElevatorRecordSize = 52;

// Polygon types the player's physics tests.
constexpr int16_t kPolygonElevatorPanel = 19;
constexpr int16_t kPolygonBouncing = 20;

// ---------------------------------------------------------------------------------------
// translate_object's stop reports: the switch on the hit code runs through the game's
// table of eight code addresses (entry 0 is never used).
VH_JUMP_TABLE(kTranslateObjectTable, 25056, 8);

// Hit codes of translate_object.
constexpr int32_t kHitNothing = 0, kHitFloor = 1, kHitMedia = 2, kHitCeiling = 3, kHitWall = 4, kHitMonster = 5,
                  kHitScenery = 6, kHitRestingOnFloor = 7;
// Its result flags.
constexpr uint16_t kTranslateStopped = 0x0002;
constexpr uint16_t kTranslateLandscaped = 0x0020;
// The most candidate obstacles one translation gathers.
constexpr int16_t kMaximumTranslationCandidates = 64;

// The polygon type that carries an object entering it to the polygon named by its +4.
constexpr int16_t kPolygonTeleporter = 10;

}  // namespace game
