// The player's life in the world: the game's table of damage responses (how each kind of hurt
// sounds and tints the screen, and how a killing blow of it kills), the armour's
// pass-through threshold, the tick of the last respawn pass, and the constants of the
// per-tick update, death, revival and respawning that other modules do not declare.
#pragma once
#include "game/kit.h"
#include "game/network/network.h"  // game types
#include "game/world/physics.h"  // kActionRun, kPolygonTeleporter

namespace game {

// One response to a damage type (14 bytes). The values come with the game's data.
struct damage_response {
  VH_RECORD(damage_response, 14);
  VH_FIELD(int16_t, type, 0);            // the damage type the record answers
  VH_FIELD(int16_t, fade_threshold, 2);  // -1 none; a hit above it uses the next fade type
  VH_FIELD(int16_t, fade, 4);            // fade type for start_fade, -1 none
  VH_FIELD(int16_t, sound, 6);           // sound of a hit
  VH_FIELD(int16_t, death_sound, 8);
  VH_FIELD(int16_t, stun_sound, 10);     // sound of a hit that stunned; 0: use the hit's sound
  VH_FIELD(int16_t, death_action, 12);   // dying action, -1: chosen by the size of the blow
};
static_assert(damage_response::kSize == 14);
constexpr int32_t kDamageResponseCount = 14;

// The 14 records, in the data itself.
VH_TOC_BLOCK(damage_responses, 24610, kDamageResponseCount * damage_response::kSize);
inline Ref<damage_response> get_damage_response(int32_t k) {
  return table_element<damage_response>("get_damage_response", damage_responses.address, k,
                                        [] { return kDamageResponseCount; });
}

// A percentage of the remaining armour: an absorption that uses up more than this lets part
// of the absorbed damage through.
VH_TOC_VAR(int16_t, armor_pass_through_threshold, 29272);

// The world tick of the last respawn pass; only a tick count below it (a new game) resets it.
VH_TOC_VAR(int32_t, last_recreation_tick, 29284);

// Damage types with a rule of their own for players.
constexpr int16_t kDamageStunning = 2;     // builds the stun accumulator; /8 from monsters
constexpr int16_t kDamageDoubled = 4;      // x2 between players in a network game
constexpr int16_t kDamageNone = 5;         // invincibility: no effect on armour or energy
constexpr int16_t kDamageQuadrupled = 6;   // x4 between players in a network game
constexpr int16_t kDamageTeleport = 8;     // the hit objects near a teleport's arrival take
constexpr int16_t kDamageCannotKill = 10;
constexpr int16_t kDamageArmorOnly = 11;
constexpr int16_t kDamageFaceToFace = 12;  // stuns when dealt head-on
constexpr int16_t kDamageDrowning = 15;    // no aggressor scaling, no armour
// damage_definition::flags: the damage builds up the player's accumulator (+74).
constexpr int16_t kDamageAccumulates = 0x0002;

// Dying actions of a player's monster.
constexpr int16_t kDyingHard = 6;
constexpr int16_t kDyingSoft = 7;
constexpr int16_t kMonsterActionMoving = 2;  // a revived player's monster

// Stun and death timers, in ticks.
constexpr int16_t kStunTicks = 60;
constexpr int16_t kNetworkStunTicks = 150;
constexpr int16_t kReincarnationDelay = 60;
constexpr int16_t kDrowningStart = 150;  // ticks with the head under before the first point
constexpr int16_t kDrowningPeriod = 5;

// player_preferences_data::camera_mode
constexpr int16_t kTrailerCamera = 1;
constexpr int16_t kMonsterCamera = 2;

// Action flags the tick reads (besides physics.h's kActionRun).
constexpr uint32_t kActionKey = 0x00400000;
constexpr uint32_t kActionToggle = 0x10000000;

// The polygon type that teleports a player to another level (physics.h's
// kPolygonTeleporter stays within the level), and the type of a monster spawn polygon.
constexpr int16_t kPolygonLevelTeleporter = 18;
constexpr int16_t kPolygonMonsterSpawn = 24;

// Game states the player code asks the shell for.
constexpr int16_t kStateLevelChange = 13;
constexpr int16_t kStateSinglePlayerDeath = 12;

// physics_globals (game/world/world.h): +24 the number of item types, +48 up to ten initial
// item types of a player (-1 ends the list).
constexpr uint32_t kPhysicsNumberOfItemTypes = 24;
constexpr uint32_t kPhysicsInitialItems = 48;
constexpr int32_t kInitialItemCount = 10;

// world_state_data::game_options
constexpr uint16_t kOptionMonstersRespawn = 0x0010;
constexpr uint16_t kOptionDeadDropNothing = 0x0080;

// A respawn pass runs when more than this many ticks have passed since the last.
constexpr int32_t kRecreationPeriod = 300;

}  // namespace game
