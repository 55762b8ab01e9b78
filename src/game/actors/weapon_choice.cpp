// Weapon choice: which weapon a player may ask for, whether a weapon just picked up should
// replace the one in hand, the search for the next best weapon when one runs dry, and the
// check of the weapons in hand when a level begins. Each only names the desired weapon; the
// weapon tick lowers the old one and raises the new one. A higher weapon type is a better
// weapon.
#include "game/actors/players.h"
#include "game/actors/weapons.h"
#include "game/world/world.h"

namespace game {
namespace {

Ref<weapon_definition> choice_definition_of(int32_t type) {
  return get_weapon_definition(type);
}

int32_t ball_weapon_type() { return load<int16_t>(physics_globals.get() + kPhysicsBallWeaponType); }

}  // namespace
}  // namespace game

using namespace game;

// find_weapon_power_index(weapon) -> the weapon's rank: -1 for none, the type itself for a
// defined weapon, the definition count for anything else.
VH_ROUTINE(find_weapon_power_index) {
  const int32_t w = s16(ctx.r[3]);
  int32_t rank;
  if (w == kNoWeapon) {
    rank = -1;
  } else if (w >= 0 && w < number_of_weapon_definitions.get()) {
    rank = w;
  } else {
    rank = number_of_weapon_definitions.get();
  }
  ctx.r[3] = uint32_t(rank);
}

// weapon_works_in_current_environment(weapon) -> whether the level's environment allows
// the weapon's item; no weapon, and a weapon of no item (-1), always works.
VH_ROUTINE(weapon_works_in_current_environment) {
  const int32_t w = s16(ctx.r[3]);
  if (w == kNoWeapon || choice_definition_of(w).get(weapon_definition::item_type) == kNoItem) {
    ctx.r[3] = 1;
    return;
  }
  ctx.r[3] = self.call(item_valid_in_current_environment, choice_definition_of(w).get(weapon_definition::item_type)) & 0xFF;
}

// ready_weapon(player, weapon) -> 1 when the weapon became the desired one: it must work
// here, not be desired already, be held (the ball needs no item of its own) and have
// ammunition. The viewed player's weapon displays are redrawn.
VH_ROUTINE(ready_weapon) {
  const int32_t player = s16(ctx.r[3]);
  const int16_t w = int16_t(s16(ctx.r[4]));
  const auto refuse = [&ctx] { ctx.r[3] = 0; };
  if ((self.call(weapon_works_in_current_environment, w) & 0xFF) == 0) return refuse();
  Ref<player_weapon_data> weapons = weapons_of(player);
  if (w == weapons.get(player_weapon_data::desired_weapon)) return refuse();
  // A weapon of no item (-1) is never held through one: only the ball's is readied so.
  const int32_t item = choice_definition_of(w).get(weapon_definition::item_type);
  const bool held = item != kNoItem && get_player(player).get(player_data::items, uint32_t(item)) > 0;
  if (!(held || w == ball_weapon_type())) return refuse();
  if ((self.call(player_weapon_has_ammo, int16_t(player), w) & 0xFF) == 0) return refuse();

  const int16_t old = weapons.get(player_weapon_data::desired_weapon);
  weapons.set(player_weapon_data::desired_weapon, w);
  if (player == current_player_index.get()) {
    self.call(mark_weapon_display_as_dirty, old);
    self.call(mark_weapon_display_as_dirty, w);
    self.call(mark_weapon_picture_display_as_dirty);
  }
  ctx.r[3] = 1;
}

// should_switch_to_weapon(player, weapon just picked up) -> 1 when the player should change
// to it. A better weapon waits while the one in hand charges or its trigger is held; a
// weaker one is taken only when the one in hand has run dry. Weapon numbers compare signed.
VH_ROUTINE(should_switch_to_weapon) {
  const int32_t player = s16(ctx.r[3]);
  const int16_t n = int16_t(s16(ctx.r[4]));
  const auto refuse = [&ctx] { ctx.r[3] = 0; };
  if ((self.call(player_weapon_has_ammo, int16_t(player), n) & 0xFF) == 0) return refuse();
  if ((self.call(weapon_works_in_current_environment, n) & 0xFF) == 0) return refuse();
  Ref<player_weapon_data> weapons = weapons_of(player);
  if (!(n > weapons.get(player_weapon_data::desired_weapon) || n == ball_weapon_type())) return refuse();

  const int16_t c = weapons.get(player_weapon_data::current_weapon);
  const int32_t rank_n = int32_t(self.call(find_weapon_power_index, n));
  const int32_t rank_c = int32_t(self.call(find_weapon_power_index, c));
  if (rank_n > rank_c) {
    if (c == kNoWeapon || n == ball_weapon_type()) {
      ctx.r[3] = 1;
      return;
    }
    Ref<weapon_slot> slot = weapon_slot_of(weapons, c);
    const int16_t state = slot.at(weapon_slot::trigger).get(trigger_data::state);
    if (state == kWeaponCharging || state == kWeaponCharged || (slot.get(weapon_slot::flags) & kWeaponSlotTriggerHeld)) {
      ctx.r[3] = 0;
      return;
    }
    ctx.r[3] = 1;
    return;
  }
  ctx.r[3] = (self.call(player_weapon_has_ammo, int16_t(player), c) & 0xFF) == 0 ? 1 : 0;
}

// select_next_best_weapon(player): readies the first usable weapon above the one in hand;
// only when the upward search ran to the end of the definitions, the first one below it.
VH_ROUTINE(select_next_best_weapon) {
  const int32_t player = s16(ctx.r[3]);
  const int32_t p = int32_t(self.call(find_weapon_power_index, weapons_of(player).get(player_weapon_data::current_weapon)));
  bool readied = false;
  int32_t i = p + 1;
  for (; i < number_of_weapon_definitions.get(); ++i) {
    if (self.call(ready_weapon, int16_t(player), int16_t(i)) & 0xFF) {
      readied = true;
      break;
    }
    self.poll();
  }
  if (!readied && i == number_of_weapon_definitions.get()) {
    for (i = p - 1; i >= 0; --i) {
      if (self.call(ready_weapon, int16_t(player), int16_t(i)) & 0xFF) break;
      self.poll();
    }
  }
}

// check_player_weapons_for_environment_change(): at level entry a weapon the level forbids
// leaves every player's hand at once (no lowering) and the next usable one is readied; then
// the shape-derived tick counts are taken from the level's collections.
VH_ROUTINE(check_player_weapons_for_environment_change) {
  for (int32_t p = 0; p < world().get(world_state_data::player_count); ++p) {
    const int16_t current = weapons_of(p).get(player_weapon_data::current_weapon);
    if (current != kNoWeapon && (self.call(weapon_works_in_current_environment, current) & 0xFF) == 0) {
      weapons_of(p).set(player_weapon_data::current_weapon, kNoWeapon);
      self.call(select_next_best_weapon, int16_t(p));
    }
    self.poll();
  }
  self.call(calculate_ticks_from_shapes);
}
