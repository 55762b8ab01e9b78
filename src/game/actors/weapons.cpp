// The weapon records: the start-up block of the 8 players' weapons, the reset of a player's
// weapons, the collection remap and marking of the weapon definitions, and the accessors
// through which the rest of the game reaches a player's weapons and their definitions.
#include "game/actors/weapons.h"

#include "game/network/network.h"
#include "game/shell/shell.h"
#include "game/world/world.h"
#include "runtime/fatal.h"

namespace game {
namespace {

constexpr int32_t kRestingFiringIntensity = 0x8000;

Ref<weapon_definition> weapons_definition_of(int32_t type) {
  return get_weapon_definition(type);
}

// The slots a reset walks: one per definition, never past the ten a record holds (a physics
// file with more definitions would otherwise write over the casings and the next player).
int32_t weapon_slot_count() {
  int32_t n = number_of_weapon_definitions.get();
  return n < kMaximumWeaponsPerPlayer ? n : kMaximumWeaponsPerPlayer;
}

// The remapped collection word, or the word itself when it stays: a collection that is a
// multiple of 5 (0 included) moves to the next one when that one exists. The colour table
// (bits 10..13) stays; bits 14 and 15 are dropped.
bool remap_collection(Routine& self, uint32_t word_address) {
  uint16_t word = load<uint16_t>(word_address);
  int32_t c = word & kCollectionNumberMask;
  if (remw(c, 5) != 0) return false;
  if ((self.call(collection_exists, int16_t(c + 1)) & 0xFF) == 0) return false;
  word = load<uint16_t>(word_address);  // read again after the call
  c = word & kCollectionNumberMask;
  store<uint16_t>(word_address, uint16_t((((word >> kColorTableShift) & kColorTableMask) << kColorTableShift) | (c + 1)));
  return true;
}

}  // namespace
}  // namespace game

using namespace game;

// initialize_weapon_manager(): the block of the 8 players' weapon records, made once and
// cleared. Every later weapon routine writes through it, so a heap that cannot give it ends
// the program here, naming the block.
VH_ROUTINE(initialize_weapon_manager) {
  uint32_t block = self.call_import(Import::NewPtr, kWeaponBlockSize);
  if (block == 0) fatal_error("initialize_weapon_manager: no memory for player_weapons (%u bytes)", kWeaponBlockSize);
  player_weapons.set(block);
  self.call(memset, player_weapons.get(), 0, kWeaponBlockSize);
}

// reset_trigger_data(player, weapon): state, ticks, rounds, the shot timer, the burst count
// and the sequence start from 0; the shots fired and the word at +8 stay.
VH_ROUTINE(reset_trigger_data) {
  Ref<player_weapon_data> w = weapons_of(s16(ctx.r[3]));
  Ref<trigger_data> t = weapon_slot_of(w, s16(ctx.r[4])).at(weapon_slot::trigger);
  t.set(trigger_data::state, 0);
  t.set(trigger_data::phase, 0);
  t.set(trigger_data::rounds, 0);
  t.set(trigger_data::ticks_since_last_shot, 0);
  t.set(trigger_data::burst_ticks, 0);
  t.set(trigger_data::sequence, 0);
}

// reset_player_weapon_data(player): every slot reset to its own type, no weapon current or
// wanted, the firing intensity back at rest, then the collection remap.
VH_ROUTINE(reset_player_weapon_data) {
  const int16_t player = int16_t(s16(ctx.r[3]));
  for (int32_t w = 0; w < weapon_slot_count(); ++w) {
    self.call(reset_trigger_data, player, int16_t(w));
    Ref<weapon_slot> slot = weapon_slot_of(weapons_of(player), w);
    slot.set(weapon_slot::type, int16_t(w));
    slot.set(weapon_slot::flags, 0);
    slot.set(weapon_slot::unused, 0);
    self.poll();
  }
  Ref<player_weapon_data> weapons = weapons_of(player);
  weapons.set(player_weapon_data::current_weapon, kNoWeapon);
  weapons.set(player_weapon_data::desired_weapon, kNoWeapon);
  Ref<player_data> p = get_player(player);
  p.set(player_data::weapon_intensity, kRestingFiringIntensity);
  p.set(player_data::weapon_intensity_decay, int16_t(0));
  self.call(initialize_player_weapons);
}

// initialize_player_weapons(): the collection remap of the weapon and shell casing
// definitions, unless the system information switches it off. The rewrite stays in the
// loaded definitions; a second run changes nothing (c + 1 is never a multiple of 5).
VH_ROUTINE(initialize_player_weapons) {
  if (load<uint8_t>(system_information.get() + kSystemNoCollectionRemap) != 0) return;
  for (int32_t w = 0; w < number_of_weapon_definitions.get(); ++w) {
    remap_collection(self, weapons_definition_of(w).address_of(weapon_definition::collection));
    self.poll();
  }
  for (int32_t s = 0; s < number_of_shell_casing_definitions.get(); ++s) {
    Ref<shell_casing_definition> def = Ref<shell_casing_definition>{shell_casing_definitions.get()}[s];
    remap_collection(self, def.address_of(shell_casing_definition::collection));
    self.poll();
  }
}

// mark_weapon_collections(load): each weapon's in-hand collection and, but for the ball's,
// its projectile's collections; then the collection every weapon in hand shares.
VH_ROUTINE(mark_weapon_collections) {
  const bool load_them = (ctx.r[3] & 0xFF) != 0;
  for (int32_t w = 0; w < number_of_weapon_definitions.get(); ++w) {
    self.call(mark_collection, int16_t(weapons_definition_of(w).get(weapon_definition::collection)), load_them);
    if (w != load<int16_t>(physics_globals.get() + kPhysicsBallWeaponType)) {
      Ref<trigger_definition> trigger = weapons_definition_of(w).at(weapon_definition::trigger);
      self.call(mark_projectile_collections, trigger.get(trigger_definition::projectile_type), load_them);
    }
    self.poll();
  }
  self.call(mark_collection, kWeaponsInHandCollection, load_them);
}

// calculate_weapon_array_length() -> the bytes of the saved game's weapon chunk: 312 for
// each player of the world, at most the 8 the block holds.
VH_ROUTINE(calculate_weapon_array_length) {
  int32_t count = world().get(world_state_data::player_count);
  if (count > kWeaponPlayers) count = kWeaponPlayers;
  ctx.r[3] = uint32_t(wrap_mul(count, int32_t(player_weapon_data::kSize)));
}

// get_weapon_array() -> the block of the 8 records, for saving and restoring.
VH_ROUTINE(get_weapon_array) { ctx.r[3] = player_weapons.get(); }

// GetPlayerWeaponTable(player) -> the player's player_weapon_data.
VH_ROUTINE(GetPlayerWeaponTable) { ctx.r[3] = weapons_of(s16(ctx.r[3])).address; }

// get_player_desired_weapon(player) -> the weapon the player wants, -1 none.
VH_ROUTINE(get_player_desired_weapon) {
  ctx.r[3] = uint32_t(int32_t(weapons_of(s16(ctx.r[3])).get(player_weapon_data::desired_weapon)));
}

// get_player_weapon_ammo_count(player, weapon) -> rounds loaded in that weapon.
VH_ROUTINE(get_player_weapon_ammo_count) {
  Ref<trigger_data> t = weapon_slot_of(weapons_of(s16(ctx.r[3])), s16(ctx.r[4])).at(weapon_slot::trigger);
  ctx.r[3] = uint32_t(int32_t(t.get(trigger_data::rounds)));
}

// GetPlayerCurrentWeapon(player) -> the current weapon's slot.
VH_ROUTINE(GetPlayerCurrentWeapon) {
  Ref<player_weapon_data> w = weapons_of(s16(ctx.r[3]));
  ctx.r[3] = weapon_slot_of(w, w.get(player_weapon_data::current_weapon)).address;
}

// GetTriggerData(player, weapon) -> that weapon's trigger_data.
VH_ROUTINE(GetTriggerData) {
  ctx.r[3] = weapon_slot_of(weapons_of(s16(ctx.r[3])), s16(ctx.r[4])).at(weapon_slot::trigger).address;
}

// GetPlayerCurrentTriggerData(player) -> GetTriggerData(player, current weapon).
VH_ROUTINE(GetPlayerCurrentTriggerData) {
  const int16_t player = int16_t(s16(ctx.r[3]));
  ctx.r[3] = self.call(GetTriggerData, player, weapons_of(player).get(player_weapon_data::current_weapon));
}

// get_current_weapon_definition(player) -> the current weapon's definition.
VH_ROUTINE(get_current_weapon_definition) {
  ctx.r[3] = weapons_definition_of(weapons_of(s16(ctx.r[3])).get(player_weapon_data::current_weapon)).address;
}

// get_trigger_definition(player, weapon) -> that weapon's trigger definition (the player
// is not read).
VH_ROUTINE(get_trigger_definition) {
  ctx.r[3] = weapons_definition_of(s16(ctx.r[4])).at(weapon_definition::trigger).address;
}

// get_player_trigger_definition(player) -> get_trigger_definition(player, current weapon).
VH_ROUTINE(get_player_trigger_definition) {
  const int16_t player = int16_t(s16(ctx.r[3]));
  ctx.r[3] = self.call(get_trigger_definition, player, weapons_of(player).get(player_weapon_data::current_weapon));
}

// player_has_valid_weapon(player) -> 1 with a current weapon, else 0.
VH_ROUTINE(player_has_valid_weapon) {
  ctx.r[3] = weapons_of(s16(ctx.r[3])).get(player_weapon_data::current_weapon) != kNoWeapon ? 1 : 0;
}

// ItemTypeToWeaponType(item) -> the first weapon type whose definition names the item, or
// the definition count when none does.
VH_ROUTINE(ItemTypeToWeaponType) {
  const int32_t item = s16(ctx.r[3]);
  int32_t w = 0;
  for (; w < number_of_weapon_definitions.get(); ++w) {
    if (weapons_definition_of(w).get(weapon_definition::item_type) == item) break;
    self.poll();
  }
  ctx.r[3] = uint32_t(w);
}
