// What a player has: powerups given by items, keywords and accumulated damage, the
// inventory cursor the shell's keys move, taking one item away, stripping a player on
// levels that ask for it, and the access levels items grant and doors and panels test.
#include "game/actors/items.h"
#include "game/actors/player_shapes.h"
#include "game/files/saved_games.h"  // item_definitions
#include "game/shell/panels.h"       // player_maximum_energy, kMaximumArmor
#include "game/world/map.h"

namespace game {
namespace {
Ref<item_definition> powerups_item_of(int32_t type) {
  return get_item_definition(type);
}

// The health display is redrawn only for the player whose view is shown.
void health_changed(Routine& self, int32_t i) {
  if (i == current_player_index.get()) self.call(mark_health_display_as_dirty);
}

// One step of the inventory cursor's search: whether item type t ends it. With no screen
// item open the cursor moves to t; with one open, only an item with a screen display
// becomes the open item and the cursor stays.
bool cursor_lands_on(Routine& self, int32_t t) {
  Ref<player_data> local{local_player.get()};
  if (local.get(player_data::items, uint32_t(t)) == -1) return false;
  int16_t kind = int16_t(self.call(get_item_kind, int16_t(t)));
  if (kind != kItemInventory && kind != kItemInventoryMovie) return false;
  Ref<player_data> current{current_player.get()};
  if (!(current.get(player_data::flags) & kPlayerHasScreenItemOpen)) {
    Ref<player_data>{local_player.get()}.set(player_data::inventory_cursor, int16_t(t));
    self.call(mark_inventory_display_as_dirty, local_player_index.get());
    return true;
  }
  if (powerups_item_of(t).get(item_definition::screen_display) == 0) return false;
  Ref<player_data>{local_player.get()}.set(player_data::open_item, int16_t(t));
  return true;
}
}  // namespace
}  // namespace game

// process_player_powerup(player, bits) -> 1 when any bit took effect. Each bit is tested on
// its own, in bit order; a timer already running is not stacked, except that invisibility
// adds another spell while at most one is left.
VH_ROUTINE(process_player_powerup) {
  const int16_t i = int16_t(s16(ctx.r[3]));
  const uint32_t bits = ctx.r[4];
  Ref<player_data> p = get_player(i);
  bool result = false;
  if ((bits & kPowerupInvisibility) && p.get(player_data::invisibility_duration) <= kInvisibilityTicks) {
    p.set(player_data::invisibility_duration, int16_t(p.get(player_data::invisibility_duration) + kInvisibilityTicks));
    result = true;
  }
  if ((bits & kPowerupInvincibility) && p.get(player_data::invincibility_duration) == 0) {
    p.set(player_data::invincibility_duration, kInvincibilityTicks);
    result = true;
  }
  if ((bits & kPowerupInfravision) && p.get(player_data::infravision_duration) == 0) {
    p.set(player_data::infravision_duration, kInfravisionTicks);
    result = true;
  }
  if ((bits & kPowerupExtravision) && p.get(player_data::extravision_duration) == 0) {
    p.set(player_data::extravision_duration, kExtravisionTicks);
    if (i == current_player_index.get()) self.call(start_extravision_effect, uint8_t(1));
    result = true;
  }
  if ((bits & kPowerupArmor) && p.get(player_data::armor) < kMaximumArmor) {
    int32_t armor = p.get(player_data::armor) + kArmorPowerup;
    p.set(player_data::armor, int16_t(armor > kMaximumArmor ? kMaximumArmor : armor));
    if (i == current_player_index.get()) self.call(mark_armor_display_as_dirty);
    result = true;
  }
  if ((bits & kPowerupEnergy) && p.get(player_data::energy) < player_maximum_energy.get()) {
    int32_t energy = p.get(player_data::energy) + kEnergyPowerup;
    int32_t maximum = player_maximum_energy.get();
    p.set(player_data::energy, int16_t(energy > maximum ? maximum : energy));
    health_changed(self, i);
    result = true;
  }
  if ((bits & kPowerupFullEnergy) && p.get(player_data::energy) < player_maximum_energy.get()) {
    p.set(player_data::energy, player_maximum_energy.get());
    health_changed(self, i);
    result = true;
  }
  if ((bits & kPowerupDoubleEnergy) && p.get(player_data::energy) < 2 * player_maximum_energy.get()) {
    p.set(player_data::energy, int16_t(2 * player_maximum_energy.get()));
    health_changed(self, i);
    result = true;
  }
  ctx.r[3] = result ? 1 : 0;
}

// go_to_next_inventory_item(): the local player's cursor to the next item it holds that the
// inventory shows, wrapping round; never onto the cursor's own item.
VH_ROUTINE(go_to_next_inventory_item) {
  const int32_t c = Ref<player_data>{local_player.get()}.get(player_data::inventory_cursor);
  if (c == -1) return;
  for (int32_t t = c + 1; t < kPlayerItemTypes; ++t) {
    if (cursor_lands_on(self, t)) return;
    self.poll();
  }
  if (c > 0) {
    for (int32_t t = 0; t < Ref<player_data>{local_player.get()}.get(player_data::inventory_cursor); ++t) {
      if (cursor_lands_on(self, t)) return;
      self.poll();
    }
  }
}

// go_to_previous_inventory_item(): the same, backward.
VH_ROUTINE(go_to_previous_inventory_item) {
  const int32_t c = Ref<player_data>{local_player.get()}.get(player_data::inventory_cursor);
  if (c == -1) return;
  for (int32_t t = c - 1; t >= 0; --t) {
    if (cursor_lands_on(self, t)) return;
    self.poll();
  }
  if (c < kPlayerItemTypes - 1) {
    for (int32_t t = kPlayerItemTypes - 1; t > Ref<player_data>{local_player.get()}.get(player_data::inventory_cursor); --t) {
      if (cursor_lands_on(self, t)) return;
      self.poll();
    }
  }
}

// try_and_subtract_player_item(player, type) -> 1 when the player held one and now holds
// one fewer (none left reads -1), else 0.
VH_ROUTINE(try_and_subtract_player_item) {
  const int16_t i = int16_t(s16(ctx.r[3]));
  const int16_t type = int16_t(s16(ctx.r[4]));
  Ref<player_data> p = get_player(i);
  int32_t n = p.get(player_data::items, uint32_t(type));
  if (n < 0) {
    ctx.r[3] = 0;
    return;
  }
  int16_t left = int16_t(n - 1);
  p.set(player_data::items, uint32_t(type), left == 0 ? int16_t(-1) : left);
  self.call(mark_inventory_display_as_dirty, i);
  ctx.r[3] = 1;
}

// try_and_strip_player_items(player): on a level that strips its players, every item but
// type 0 taken, the weapons reset, and the energy cut to a quarter of the maximum.
VH_ROUTINE(try_and_strip_player_items) {
  const int16_t i = int16_t(s16(ctx.r[3]));
  Ref<map_information_data> info{map_information.get()};
  if (!(info.get(map_information_data::environment_flags) & kLevelStripsPlayers)) return;
  Ref<player_data> p = get_player(i);
  for (int32_t t = kItemKeptWhenStripped + 1; t < kPlayerItemTypes; ++t) {
    p.set(player_data::items, uint32_t(t), -1);
    self.poll();
  }
  self.call(mark_inventory_display_as_dirty, i);
  self.call(reset_player_weapon_data, i);
  int16_t quarter = int16_t(divw(player_maximum_energy.get(), 4));
  if (p.get(player_data::energy) > quarter) p.set(player_data::energy, quarter);
}

// player_has_access_level(player, level) -> 1 when level <= 0 or the player holds it; levels
// 1 to 32 are bits 0 to 31 of the access mask, the others never held.
VH_ROUTINE(player_has_access_level) {
  const int16_t i = int16_t(s16(ctx.r[3]));
  const int32_t level = s16(ctx.r[4]);
  if (level <= 0) {
    ctx.r[3] = 1;
    return;
  }
  uint32_t b = uint32_t(level - 1) & 63;
  ctx.r[3] = b < 32 && (get_player(i).get(player_data::access_mask) & (1u << b)) ? 1 : 0;
}

// set_player_access_level(player, level): grants levels 1 to 32; nothing for the others.
VH_ROUTINE(set_player_access_level) {
  const int16_t i = int16_t(s16(ctx.r[3]));
  const int32_t level = s16(ctx.r[4]);
  uint32_t b = uint32_t(level - 1) & 63;
  if (b >= 32) return;
  Ref<player_data> p = get_player(i);
  p.set(player_data::access_mask, p.get(player_data::access_mask) | (1u << b));
}
