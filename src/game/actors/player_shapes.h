// How a player is seen and what a player has: the game's table of the players' body shapes,
// the flicker table of running-out powerups, the powerup bits, and the limits of the
// powerup timers, armour and access levels.
#pragma once
#include "game/actors/players.h"
#include "game/kit.h"

namespace game {

// ---------------------------------------------------------------------------------------
// The players' shapes (82 bytes lying in the game's data at r2-24692; the values come with
// the game). Shapes are indexes within the players' collection.
struct player_shape_table {
  VH_RECORD(player_shape_table, 82);
  VH_FIELD(int16_t, collection, 0);
  VH_FIELD(int16_t, hard_dying_shape, 2);   // dying action 6
  VH_FIELD(int16_t, dying_shape, 4);        // the other dying actions
  VH_FIELD(int16_t, hard_dead_shape, 6);    // dying action 6
  VH_FIELD(int16_t, dead_shape, 8);         // the other dying actions
  VH_ARRAY_FIELD(int16_t, legs, 10, 6);     // by motion state (player +344) 0..5
  VH_ARRAY_FIELD(int16_t, torso_idle, 22, 10);      // by weapon type, weapon mode 0
  VH_ARRAY_FIELD(int16_t, torso_charging, 42, 10);  // weapon mode 1
  VH_ARRAY_FIELD(int16_t, torso_firing, 62, 10);    // weapon mode 2
};
static_assert(player_shape_table::kSize == 82);
VH_TOC_BLOCK(player_shapes, 24692, player_shape_table::kSize);
inline Ref<player_shape_table> get_player_shapes() { return Ref<player_shape_table>{player_shapes.address}; }

// A shape descriptor: (colour table << 20) | (collection << 10) | shape.
inline uint32_t player_shape_descriptor(int32_t color_table, int32_t collection, int32_t shape) {
  return (uint32_t(color_table) << 20) | (uint32_t(collection) << 10) | uint32_t(shape);
}
// The colour table of both halves of a stunned player's body (damage type 2).
constexpr int32_t kStunnedColorTable = 8;

// The physics file's record (physics_globals, game/world/world.h): the dying and dead
// shape descriptors (32-bit) of the special dying actions 8, 11 and 9.
constexpr uint32_t kPhysicsAction8DyingShape = 0, kPhysicsAction8DeadShape = 4;
constexpr uint32_t kPhysicsAction11DyingShape = 8, kPhysicsAction11DeadShape = 12;
constexpr uint32_t kPhysicsAction9DyingShape = 16, kPhysicsAction9DeadShape = 20;
// Dying actions (monster +14) of a player's body.
constexpr int16_t kPlayerDyingHard = 6, kPlayerDyingSoft = 7;
constexpr int16_t kPlayerDyingAction8 = 8, kPlayerDyingAction9 = 9, kPlayerDyingAction11 = 11;

// ---------------------------------------------------------------------------------------
// The flicker of a running-out powerup: 47 code addresses of two case bodies of
// get_player_transfer_mode, one per 5 ticks of the last 235.
VH_JUMP_TABLE(kPlayerFlickerTable, 24340, 47);
constexpr uint32_t kFlickerKeepsMode = 0x0102AE28;
constexpr uint32_t kFlickerReplacesMode = 0x0102ADE8;
constexpr int32_t kFlickerTicks = 300;     // a timer below this may flicker
constexpr int32_t kFlickerStep = 5;        // ticks per table entry

// Transfer modes a player is drawn with (the renderer's).
constexpr int16_t kPlayerDrawnNormally = -1;
constexpr int16_t kPlayerDrawnTinted = 2;         // invisibility running out
constexpr int16_t kPlayerDrawnInvisible = 3;      // more than 2100 ticks of it left
constexpr int16_t kPlayerDrawnInvincible = 7;     // static
constexpr int16_t kPlayerDrawnDisplayMode = 13;
constexpr int16_t kPlayerDrawnDisplayModeStart = 14;  // the display counter below 2

// ---------------------------------------------------------------------------------------
// Powerups (process_player_powerup's bits) and their timers in ticks; armour tops out at
// kMaximumArmor (game/shell/panels.h).
constexpr uint32_t kPowerupInvisibility = 0x01;
constexpr uint32_t kPowerupInvincibility = 0x02;
constexpr uint32_t kPowerupInfravision = 0x04;
constexpr uint32_t kPowerupExtravision = 0x08;
constexpr uint32_t kPowerupArmor = 0x10;
constexpr uint32_t kPowerupEnergy = 0x20;
constexpr uint32_t kPowerupFullEnergy = 0x40;
constexpr uint32_t kPowerupDoubleEnergy = 0x80;
constexpr int16_t kInvisibilityTicks = 2100;
constexpr int16_t kInvincibilityTicks = 1500;
constexpr int16_t kInfravisionTicks = 5400;
constexpr int16_t kExtravisionTicks = 600;
constexpr int16_t kArmorPowerup = 50;
constexpr int16_t kEnergyPowerup = 10;

// map_information_data +8: the level strips the players of their items.
constexpr uint16_t kLevelStripsPlayers = 0x0004;
// The item type a stripped player keeps.
constexpr int32_t kItemKeptWhenStripped = 0;

// world_state_data::game_options: the view may switch to players of any team.
constexpr uint16_t kGameOptionWatchAnyTeam = 0x0040;

// The cameras.
constexpr int16_t kTrailerCameraDistance = 2048;
constexpr int16_t kTrailerCameraRise = 408;
constexpr int16_t kTrailerCameraHeadroom = 102;  // kept from a floor or a ceiling
constexpr int16_t kTrailerCameraElevation = 500;  // 12/512 of a circle below level

}  // namespace game
