// Ammunition: a magazine at a time from the player's ammunition items. What a newly given
// item does to the weapons, the start of a reload, the loading of a magazine, an empty
// weapon's fate, whether a weapon can fire at all, and the removal of the weapon's item.
#include "game/actors/weapon_play.h"
#include "game/world/mathematics.h"
#include "game/world/objects.h"
#include "game/world/world.h"

namespace game {
namespace {

constexpr int32_t kItemKindWeapon = 0, kItemKindAmmunition = 1, kItemKindBall = 6;

int32_t held(int32_t player, int32_t item) { return get_player(player).get(player_data::items, uint32_t(item)); }

}  // namespace
}  // namespace game

using namespace game;

// process_new_item_for_reloading(player, item): ammunition for the empty, idle weapon in
// hand reloads it at once (a weapon busy otherwise reloads when its state ends); a weapon
// is reset and loaded as it comes, and perhaps readied.
VH_ROUTINE(process_new_item_for_reloading) {
  const int16_t player = int16_t(s16(ctx.r[3]));
  const int16_t item = int16_t(s16(ctx.r[4]));
  const int32_t kind = s16(self.call(get_item_kind, item));
  if (kind == kItemKindAmmunition) {
    if (self.call(player_has_valid_weapon, player) == 0) return;
    Ref<player_weapon_data> w = weapons_of(player);
    const int32_t c = w.get(player_weapon_data::current_weapon);
    Ref<trigger_data> t = trigger_of(player, c);
    if (trigger_definition_of(c).get(trigger_definition::ammunition_type) == item &&
        w.get(player_weapon_data::desired_weapon) == c && t.get(trigger_data::state) == kWeaponIdle &&
        t.get(trigger_data::rounds) == 0) {
      if (self.call(reload_weapon, player) == 0) self.call(dprintf, reload_not_started_format.address);
    }
  } else if (kind == kItemKindWeapon || kind == kItemKindBall) {
    int32_t w = 0;
    for (; w < number_of_weapon_definitions.get(); ++w) {
      if (weapon_definition_of(w).get(weapon_definition::item_type) == item) break;
      self.poll();
    }
    if (w == number_of_weapon_definitions.get()) return;
    self.call(reset_trigger_data, player, int16_t(w));
    Ref<weapon_definition> def = weapon_definition_of(w);
    Ref<trigger_data> t = trigger_of(player, w);
    const int32_t magazine = def.at(weapon_definition::trigger).get(trigger_definition::rounds_per_magazine);
    if (def.get(weapon_definition::flags) & kWeaponComesWithRandomRounds) {
      // From half a magazine to twice that.
      const int32_t half = divw(magazine, 2);
      const int32_t r = int32_t(self.call(random) & 0xFFFF);
      t.set(trigger_data::rounds, int16_t(half + remw(r, half + 1)));
    } else if (!(def.get(weapon_definition::flags) & kWeaponComesEmpty)) {
      t.set(trigger_data::rounds, int16_t(magazine));
    }
    if ((self.call(should_switch_to_weapon, player, int16_t(w)) & 0xFF) != 0 &&
        (self.call(ready_weapon, player, int16_t(w)) & 0xFF) == 0)
      self.call(dprintf, weapon_not_readied_on_pickup_format.address, int32_t(player), int32_t(w));
  }
}

// put_rounds_into_weapon(player, weapon): a full magazine from one of the player's
// ammunition items (what was left in the weapon is thrown away); nothing without one.
VH_ROUTINE(put_rounds_into_weapon) {
  const int16_t player = int16_t(s16(ctx.r[3]));
  const int16_t w = int16_t(s16(ctx.r[4]));
  Ref<trigger_definition> tdef{self.call(get_trigger_definition, player, w)};
  Ref<trigger_data> t{self.call(GetTriggerData, player, w)};
  const int16_t a = tdef.get(trigger_definition::ammunition_type);
  if (a == -1 || held(player, a) <= 0) return;
  t.set(trigger_data::rounds, tdef.get(trigger_definition::rounds_per_magazine));
  Ref<player_data> p = get_player(player);
  p.set(player_data::items, uint32_t(a), int16_t(p.get(player_data::items, uint32_t(a)) - 1));  // the last leaves 0
  self.call(object_was_just_destroyed, kObjectOwnerItem, a);
  if (player == current_player_index.get()) self.call(mark_weapon_display_as_dirty, w);
  self.call(play_weapon_sound, player, tdef.get(trigger_definition::reloading_sound), kNormalWeaponPitch);
}

// reload_weapon(player) -> 1 when a reload of the weapon in hand started (the magazine goes
// in at the end of state 8), 0 when the player holds no ammunition for it.
VH_ROUTINE(reload_weapon) {
  const int16_t player = int16_t(s16(ctx.r[3]));
  Ref<weapon_definition> def{self.call(get_current_weapon_definition, player)};
  Ref<trigger_data> t{self.call(GetPlayerCurrentTriggerData, player)};
  const int32_t a = def.at(weapon_definition::trigger).get(trigger_definition::ammunition_type);
  if (a == -1 || held(player, a) <= 0) {
    ctx.r[3] = 0;
    return;
  }
  if (def.get(weapon_definition::await_reload_ticks) != 0) {
    t.set(trigger_data::state, kWeaponAwaitingReload);
    t.set(trigger_data::phase, def.get(weapon_definition::await_reload_ticks));
  } else {
    t.set(trigger_data::state, kWeaponReloading);
    t.set(trigger_data::phase, def.get(weapon_definition::loading_ticks));
  }
  t.set(trigger_data::sequence, 0);
  ctx.r[3] = 1;
}

// check_reload(player) -> 1 when a reload started: an empty magazine weapon reloads or
// gives way to the next best weapon; a weapon that needs no ammunition gets its round back.
VH_ROUTINE(check_reload) {
  const int16_t player = int16_t(s16(ctx.r[3]));
  Ref<weapon_definition> def{self.call(get_current_weapon_definition, player)};
  Ref<trigger_data> t{self.call(GetPlayerCurrentTriggerData, player)};
  uint32_t started = 0;
  if (t.get(trigger_data::rounds) == 0) {
    const int32_t weapon_class = def.get(weapon_definition::weapon_class);
    if (weapon_class == kWeaponClassMagazine) {
      if (self.call(reload_weapon, player) != 0)
        started = 1;
      else
        self.call(select_next_best_weapon, player);
    } else if (weapon_class == kWeaponClassNoAmmunition) {
      t.set(trigger_data::rounds, 1);
    }
  }
  ctx.r[3] = started;
}

// player_weapon_has_ammo(player, weapon) -> 1 when the weapon can fire: it needs no
// ammunition, has rounds loaded, or the player holds its ammunition.
VH_ROUTINE(player_weapon_has_ammo) {
  const int16_t player = int16_t(s16(ctx.r[3]));
  const int16_t w = int16_t(s16(ctx.r[4]));
  Ref<weapon_definition> def = weapon_definition_of(w);
  const int32_t a = def.at(weapon_definition::trigger).get(trigger_definition::ammunition_type);
  ctx.r[3] = def.get(weapon_definition::weapon_class) == kWeaponClassNoAmmunition ||
                     trigger_of(player, w).get(trigger_data::rounds) > 0 || (a != -1 && held(player, a) > 0)
                 ? 1
                 : 0;
}

// destroy_current_weapon(player): one of the weapon's items leaves the inventory; for the
// ball's kind, one ball. The weapon's own records stay.
VH_ROUTINE(destroy_current_weapon) {
  const int16_t player = int16_t(s16(ctx.r[3]));
  Ref<weapon_definition> def{self.call(get_current_weapon_definition, player)};
  int32_t item = def.get(weapon_definition::item_type);
  if (s16(self.call(get_item_kind, int16_t(item))) == kItemKindBall)
    item = load<int16_t>(physics_globals.get() + kPhysicsBallItemType);
  Ref<player_data> p = get_player(player);
  int32_t count = p.get(player_data::items, uint32_t(item)) - 1;
  if (count <= 0) count = -1;
  p.set(player_data::items, uint32_t(item), int16_t(count));
}
