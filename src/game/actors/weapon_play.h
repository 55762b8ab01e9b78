// The weapons in play: the per-tick weapon update, the triggers and the shot, the loading
// of magazines. What these routines share: the current weapon's records, the action-flag
// bits they read, and the debug texts of the reload.
#pragma once
#include <cstdint>

#include "game/actors/players.h"
#include "game/actors/weapons.h"
#include "game/kit.h"

namespace game {

// The tick's action-flags word: the trigger, and a weapon number n (weapon type n - 1; 0 none).
constexpr uint32_t kActionTrigger = 0x00100000;
constexpr uint32_t kActionWeaponNumberShift = 24;
constexpr uint32_t kActionWeaponNumberMask = 0xF;

// player_data::physics_flags: the head is under a liquid.
constexpr uint16_t kPlayerHeadUnderLiquid = 0x0800;
// player_data::flags that keep a charge when the trigger is released.
constexpr uint16_t kPlayerKeepsCharge = kPlayerDisplayModeA | kPlayerDisplayModeB;

// Ticks of the states that do not come from a definition.
constexpr int16_t kIdleTicks = 1000;
constexpr int16_t kChargedTicks = 1800;
constexpr int16_t kAutomaticIdleTicks = 4;   // a shot that ends with an automatic's trigger held
constexpr int32_t kFullCharge = 0x10000;     // 16.16
constexpr int32_t kChargeToFire = 0xE666;    // a release above 0.9 of a charge fires
constexpr int32_t kNormalWeaponPitch = 0x10000;
constexpr int32_t kRestingIntensity = 0x8000;

// Debug texts of the reload (dprintf formats, C strings in the data; the text comes with
// the user's copy, the size is the room up to the next global).
VH_TOC_BLOCK(reload_not_started_format, 21977, 48);
VH_TOC_BLOCK(weapon_not_readied_on_pickup_format, 22036, 48);  // the player and the weapon

inline Ref<weapon_definition> weapon_definition_of(int32_t type) {
  return get_weapon_definition(type);
}
inline Ref<trigger_definition> trigger_definition_of(int32_t type) {
  return weapon_definition_of(type).at(weapon_definition::trigger);
}
inline Ref<trigger_data> trigger_of(int32_t player, int32_t type) {
  return weapon_slot_of(weapons_of(player), type).at(weapon_slot::trigger);
}
inline int32_t current_weapon_of(int32_t player) {
  return weapons_of(player).get(player_weapon_data::current_weapon);
}
// The descriptor get_shape_animation_data takes: the collection word above the shape.
inline uint32_t weapon_shape_descriptor(uint16_t collection, int16_t shape) {
  return (uint32_t(collection) << 10) | uint32_t(int32_t(shape));
}

}  // namespace game
