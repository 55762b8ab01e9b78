// Weapons: each player's weapon records (ten weapon slots with their triggers, four shell
// casings), the weapon, trigger and shell casing definitions of the physics model, the
// record the weapon display fills for the viewer sprite layer, and the weapon globals.
//
// The 8 player_weapon_data records are the saved game's "weap" chunk byte for byte, and
// every machine of a network game must lay them out alike: no field may move.
#pragma once
#include <cstdint>

#include "game/actors/players.h"  // kMaximumPlayers
#include "game/kit.h"

namespace game {

// ---------------------------------------------------------------------------------------
// Limits.

constexpr int32_t kMaximumWeaponsPerPlayer = 10;  // weapon slots; a longer physics table is cut here
constexpr int32_t kShellCasingsPerPlayer = 4;
constexpr int32_t kWeaponPlayers = 8;             // records in the weapon block
constexpr int16_t kNoWeapon = -1;
constexpr int16_t kNoItem = -1;  // a weapon definition's item when no item stands for it

// ---------------------------------------------------------------------------------------
// Player records.

// trigger_data (16 bytes, at weapon_slot +6; what GetTriggerData answers).
struct trigger_data {
  VH_RECORD(trigger_data, 16);
  VH_FIELD(int16_t, state, 0);           // kWeapon* states below
  VH_FIELD(int16_t, phase, 2);           // ticks left in the state
  VH_FIELD(int16_t, rounds, 4);          // rounds loaded
  VH_FIELD(int16_t, shots_fired, 6);     // never cleared
  VH_FIELD(int16_t, unused, 8);          // never cleared
  VH_FIELD(int16_t, ticks_since_last_shot, 10);
  VH_FIELD(int16_t, burst_ticks, 12);    // ticks of automatic fire
  VH_FIELD(uint16_t, sequence, 14);      // frame in bits 12..15, ticks in the frame below
};

// Trigger states (trigger_data::state).
constexpr int16_t kWeaponIdle = 0, kWeaponRaising = 1, kWeaponLowering = 2, kWeaponCharging = 3,
                  kWeaponCharged = 4, kWeaponFiring = 5, kWeaponRecovering = 6,
                  kWeaponAwaitingReload = 7, kWeaponReloading = 8, kWeaponFinishingReload = 9;

// weapon_slot (22 bytes; slot t holds weapon type t).
struct weapon_slot {
  VH_RECORD(weapon_slot, 22);
  VH_FIELD(int16_t, type, 0);
  VH_FIELD(uint16_t, flags, 2);  // kWeaponSlot* below
  VH_FIELD(int16_t, unused, 4);  // cleared at reset
  VH_RECORD_FIELD(trigger_data, trigger, 6);
};
constexpr uint16_t kWeaponSlotTriggerHeld = 0x0001;
constexpr uint16_t kWeaponSlotInHand = 0x0002;

// shell_casing_slot (22 bytes): a spent casing flying across the view, in fractions of the
// view (16.16): x from the left edge, y upwards from the bottom.
struct shell_casing_slot {
  VH_RECORD(shell_casing_slot, 22);
  VH_FIELD(int16_t, type, 0);    // index into the shell casing definitions
  VH_FIELD(int16_t, frame, 2);   // animation frame
  VH_FIELD(uint16_t, flags, 4);  // kShellCasing* below
  VH_FIELD(int32_t, x, 6);
  VH_FIELD(int32_t, y, 10);
  VH_FIELD(int32_t, vx, 14);
  VH_FIELD(int32_t, vy, 18);
};
constexpr uint16_t kShellCasingInUse = 0x8000;
constexpr uint16_t kShellCasingMirrored = 0x0001;  // horizontal velocity and acceleration negated

// player_weapon_data (312 bytes; player p at +312 x p of the weapon block).
struct player_weapon_data {
  VH_RECORD(player_weapon_data, 312);
  VH_FIELD(int16_t, current_weapon, 0);  // in hand, -1 none
  VH_FIELD(int16_t, desired_weapon, 2);  // wanted, -1 none
  VH_RECORD_FIELD(weapon_slot, weapons, 4);              // 10 slots
  VH_RECORD_FIELD(shell_casing_slot, shell_casings, 224);  // 4 slots
};
static_assert(4 + kMaximumWeaponsPerPlayer * weapon_slot::kSize == 224);
static_assert(224 + kShellCasingsPerPlayer * shell_casing_slot::kSize == player_weapon_data::kSize);
constexpr uint32_t kWeaponBlockSize = kWeaponPlayers * player_weapon_data::kSize;  // 2,496

// ---------------------------------------------------------------------------------------
// Definitions of the physics model.

// trigger_definition (36 bytes, at weapon_definition +60).
struct trigger_definition {
  VH_RECORD(trigger_definition, 36);
  VH_FIELD(int16_t, rounds_per_magazine, 0);
  VH_FIELD(int16_t, ammunition_type, 2);   // item type, -1 none
  VH_FIELD(int16_t, ticks_per_round, 4);   // firing ticks; -1 in the file: from the shape
  VH_FIELD(int16_t, recovery_ticks, 6);
  VH_FIELD(int16_t, charging_ticks, 8);    // 0: does not charge
  VH_FIELD(int16_t, recoil_magnitude, 10);
  VH_FIELD(int16_t, firing_sound, 12);
  VH_FIELD(int16_t, click_sound, 14);      // trigger pulled with no rounds
  VH_FIELD(int16_t, charging_sound, 16);
  VH_FIELD(int16_t, shell_casing_sound, 18);  // the end of an automatic burst
  VH_FIELD(int16_t, reloading_sound, 20);
  VH_FIELD(int16_t, charged_sound, 22);
  VH_FIELD(int16_t, projectile_type, 24);
  VH_FIELD(int16_t, theta_error, 26);      // spread, 512ths of a circle
  VH_FIELD(int16_t, dx, 28);               // sideways offset of the shot's origin
  VH_FIELD(int16_t, dz, 30);               // height of the origin above the eye
  VH_FIELD(int16_t, shell_casing_type, 32);  // -1 none
  VH_FIELD(int16_t, burst_count, 34);      // projectiles per shot; 0 is one
};

// weapon_definition (96 bytes; weapon type t at +96 x t of `weapon_definitions`).
struct weapon_definition {
  VH_RECORD(weapon_definition, 96);
  VH_FIELD(int16_t, item_type, 0);
  VH_FIELD(int16_t, weapon_class, 2);      // kWeaponClass* below
  VH_FIELD(uint16_t, flags, 4);            // kWeaponIs* below
  VH_FIELD(int16_t, firing_light_intensity_ticks, 6);
  VH_FIELD(int32_t, firing_intensity, 8);  // 16.16
  VH_FIELD(int32_t, idle_height, 12);      // 16.16 fractions of the view
  VH_FIELD(int32_t, bob_amplitude, 16);
  VH_FIELD(int32_t, kick_height, 20);
  VH_FIELD(int32_t, reload_height, 24);
  VH_FIELD(int32_t, idle_width, 28);
  VH_FIELD(int32_t, horizontal_amplitude, 32);
  VH_FIELD(uint16_t, collection, 36);      // collection in bits 0..9, colour table in 10..13
  VH_FIELD(int16_t, idle_shape, 38);
  VH_FIELD(int16_t, firing_shape, 40);
  VH_FIELD(int16_t, reloading_shape, 42);  // -1: lowered and raised instead
  VH_FIELD(int16_t, unused, 44);
  VH_FIELD(int16_t, charging_shape, 46);   // -1: the idle shape
  VH_FIELD(int16_t, charged_shape, 48);    // -1: the idle shape
  VH_FIELD(int16_t, ready_ticks, 50);      // raising and lowering
  VH_FIELD(int16_t, await_reload_ticks, 52);
  VH_FIELD(int16_t, loading_ticks, 54);
  VH_FIELD(int16_t, finish_loading_ticks, 56);
  VH_FIELD(int16_t, unused2, 58);
  VH_RECORD_FIELD(trigger_definition, trigger, 60);
  // The trigger's first two fields as the items and panels read them.
  VH_FIELD(int16_t, rounds_per_magazine, 60);
  VH_FIELD(int16_t, ammunition_type, 62);
};
constexpr int16_t kWeaponClassNoAmmunition = 0, kWeaponClassMagazine = 1;
constexpr uint16_t kWeaponIsAutomatic = 0x0001;
constexpr uint16_t kWeaponEjectsCasingOnReload = 0x0004;
constexpr uint16_t kWeaponFlingsFan = 0x0008;
constexpr uint16_t kWeaponComesWithRandomRounds = 0x0010;
constexpr uint16_t kWeaponComesEmpty = 0x0040;
constexpr uint16_t kWeaponFiresUnderLiquid = 0x0100;
constexpr uint16_t kWeaponIsContinuous = 0x0200;
constexpr uint16_t kWeaponIsSilent = 0x0400;
constexpr uint16_t kWeaponFiresWholeMagazine = 0x0800;
constexpr uint16_t kWeaponFiringSoundPerProjectile = 0x1000;

// A collection word: the collection and its colour table.
constexpr uint16_t kCollectionNumberMask = 0x03FF;
constexpr uint32_t kColorTableShift = 10;
constexpr uint16_t kColorTableMask = 0x000F;

// shell_casing_definition (28 bytes; 16.16 fractions of the view, per tick).
struct shell_casing_definition {
  VH_RECORD(shell_casing_definition, 28);
  VH_FIELD(uint16_t, collection, 0);  // as weapon_definition::collection
  VH_FIELD(int16_t, shape, 2);        // high-level shape
  VH_FIELD(int32_t, x0, 4);
  VH_FIELD(int32_t, y0, 8);
  VH_FIELD(int32_t, vx0, 12);
  VH_FIELD(int32_t, vy0, 16);
  VH_FIELD(int32_t, dvx, 20);
  VH_FIELD(int32_t, dvy, 24);
};

// weapon_display_information (24 bytes): one sprite for the viewer sprite layer; the
// caller may keep working fields of its own past +24.
struct weapon_display_information {
  VH_RECORD(weapon_display_information, 24);
  VH_FIELD(uint16_t, collection, 0);
  VH_FIELD(int16_t, low_level_shape_index, 2);
  VH_FIELD(int32_t, vertical_position, 4);    // 16.16, 0 top of the view, 1.0 the bottom
  VH_FIELD(int32_t, horizontal_position, 8);  // 16.16, 0 left edge, 1.0 right edge
  VH_FIELD(int16_t, vertical_positioning_mode, 12);
  VH_FIELD(int16_t, horizontal_positioning_mode, 14);
  VH_FIELD(int16_t, transfer_mode, 16);
  VH_FIELD(int32_t, transfer_phase, 18);
  VH_FIELD(uint8_t, flip_horizontal, 22);
  VH_FIELD(uint8_t, flip_vertical, 23);
};

// ---------------------------------------------------------------------------------------
// Globals.

// The 8 player_weapon_data records (a TOC-resident word holding the block's address).
VH_TOC_VAR(uint32_t, player_weapons, 28932);
// The physics model's weapon and shell casing tables and their 16-bit counts.
VH_TOC_SLOT(uint32_t, weapon_definitions, 30960, 4);
VH_TOC_SLOT(int16_t, number_of_weapon_definitions, 30964, 2);
inline Ref<weapon_definition> get_weapon_definition(int32_t type) {
  return table_element<weapon_definition>("get_weapon_definition", weapon_definitions.get(), type,
                                          [] { return number_of_weapon_definitions.get(); });
}
// Whether `type` names a weapon definition: ItemTypeToWeaponType answers the count when no
// weapon's item is the one asked for.
inline bool is_weapon_type(int32_t type) { return type >= 0 && type < number_of_weapon_definitions.get(); }
VH_TOC_SLOT(uint32_t, shell_casing_definitions, 30876, 4);
VH_TOC_SLOT(int16_t, number_of_shell_casing_definitions, 30880, 2);

// Fields of other records the weapons read.
// physics_globals (game/world/world.h) +32: the ball's weapon type.
constexpr uint32_t kPhysicsBallWeaponType = 32;
// system_information (game/shell/shell.h) +8: not 0 switches the collection remap off.
constexpr uint32_t kSystemNoCollectionRemap = 8;
// The collection of the weapons in hand that every weapon needs marked.
constexpr int16_t kWeaponsInHandCollection = 7;

// The player's weapon record.
inline Ref<player_weapon_data> weapons_of(int32_t player) {
  return table_element<player_weapon_data>("weapons_of", player_weapons.get(), player, [] { return kMaximumPlayers; });
}
inline Ref<weapon_slot> weapon_slot_of(Ref<player_weapon_data> w, int32_t type) {
  return table_element<weapon_slot>("weapon_slot_of", w.address + player_weapon_data::weapons.offset, type,
                                    [] { return kMaximumWeaponsPerPlayer; });
}
inline Ref<shell_casing_slot> shell_casing_of(Ref<player_weapon_data> w, int32_t i) {
  return table_element<shell_casing_slot>("shell_casing_of", w.address + player_weapon_data::shell_casings.offset, i,
                                          [] { return kShellCasingsPerPlayer; });
}

}  // namespace game
