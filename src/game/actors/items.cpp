// Items on the map and their small queries: creating an item for a placement, its kind,
// shape and validity, the level's and the player's item questions, and the description of
// the inventory item the renderer draws in the player's hand.
#include "game/actors/items.h"
#include "game/files/saved_games.h"
#include "game/network/network.h"
#include "game/world/objects.h"

namespace game {
namespace {
Ref<item_definition> items_item_of(int32_t type) {
  return get_item_definition(type);
}
Ref<weapon_definition> items_weapon_of(int32_t weapon) {
  return get_weapon_definition(weapon);
}
int16_t items_item_count(Ref<player_data> p, int32_t type) { return p.get(player_data::items, uint32_t(type)); }
bool items_is_inventory_kind(int32_t kind) { return kind == kItemInventory || kind == kItemInventoryMovie; }
}  // namespace
}  // namespace game

// get_item_kind(type) -> the definition's kind; -1, a kind no caller acts on, for a type
// that names no item definition (its definition would be read from outside the table).
VH_ROUTINE(get_item_kind) {
  const int32_t type = s16(ctx.r[3]);
  if (type < 0 || type >= number_of_item_definitions.get()) {
    ctx.r[3] = uint32_t(-1);
    return;
  }
  ctx.r[3] = uint32_t(int32_t(items_item_of(type).get(item_definition::kind)));
}

// get_item_shape(type) -> the shape descriptor the item lies on the map with.
VH_ROUTINE(get_item_shape) { ctx.r[3] = items_item_of(s16(ctx.r[3])).get(item_definition::shape); }

// item_valid_in_current_environment(type) -> 0 when one of the item's invalid environments
// is among the level's environment flags, else 1.
VH_ROUTINE(item_valid_in_current_environment) {
  uint16_t invalid = items_item_of(s16(ctx.r[3])).get(item_definition::invalid_environments);
  uint16_t environment = Ref<map_information_data>{map_information.get()}.get(map_information_data::environment_flags);
  ctx.r[3] = (invalid & environment) != 0 ? 0u : 1u;
}

// mark_item_collections(load): both item collections marked for the next load (or unload).
VH_ROUTINE(mark_item_collections) {
  uint32_t load = ctx.r[3];
  self.call(mark_collection, int16_t(2), load);
  self.call(mark_collection, int16_t(1), load);
}

// new_item(location, type) -> the new item's object, or -1 when the game, the machine or
// the object array refuses it. A weapon comes with a random number of magazines' rounds in
// its amount; a placement kept out of games for one player is hidden for good.
VH_ROUTINE(new_item) {
  uint32_t location = ctx.r[3];
  int16_t type = int16_t(ctx.r[4]);
  Ref<object_location> where{location};
  bool refused = false;
  if (game_is_networked.get() != 0) {
    if (items_item_of(type).get(item_definition::invalid_environments) & kItemNotInNetworkGames) refused = true;
    if (items_item_of(type).get(item_definition::kind) == kItemBall) {
      if (self.call(current_game_has_balls) == 0) {
        refused = true;
      } else if (world().get(world_state_data::game_type) == 3) {
        world().set(world_state_data::game_point_x, where.get(object_location::x));
        world().set(world_state_data::game_point_y, where.get(object_location::y));
      }
    }
  } else if (items_item_of(type).get(item_definition::invalid_environments) & kItemNotInSoloGames) {
    refused = true;
  }
  uint32_t movies = self.call(machine_has_quicktime) & 0xFF;
  if (movies == 1) {
    if (where.get(object_location::flags) & kLocationNeedsNoMovies) refused = true;
  } else if (movies == 0) {
    if (items_item_of(type).get(item_definition::kind) == kItemInventoryMovie) refused = true;
  }
  if (refused) {
    ctx.r[3] = uint32_t(-1);
    return;
  }

  int32_t index = s16(self.call(new_map_object, location, items_item_of(type).get(item_definition::shape),
                                int16_t(kObjectOwnerItem)));
  if (index == -1) {
    ctx.r[3] = uint32_t(-1);
    return;
  }
  get_object(index).set(map_object::owner_index, type);
  int32_t amount = items_item_of(type).get(item_definition::amount);
  if (items_item_of(type).get(item_definition::kind) == kItemWeapon) {
    int32_t weapon = s16(self.call(ItemTypeToWeaponType, type));
    int32_t r = int32_t(u16(self.call(random)));
    // An item of the weapon kind that no weapon names (the physics file's weapons name other
    // items) carries no rounds: there is no magazine or ammunition to count them by.
    if (is_weapon_type(weapon)) {
      Ref<weapon_definition> w = items_weapon_of(weapon);
      int32_t magazine = w.get(weapon_definition::rounds_per_magazine);
      if (magazine != 0) r = wrap_sub(r, wrap_mul(divw(r, magazine), magazine));
      int32_t round = get_ammunition_definition(w.get(weapon_definition::ammunition_type)).get(item_definition::amount);
      amount = wrap_add(amount, wrap_mul(r + 1, round));
    }
  }
  get_object(index).set(map_object::mass, int16_t(amount));
  if ((where.get(object_location::flags) & kLocationOutOfPlayAlone) && game_is_networked.get() == 0) {
    Ref<map_object> o = get_object(index);
    o.set(map_object::flags, uint16_t(o.get(map_object::flags) | kObjectHidden));
    o.set(map_object::owner_index, int16_t(-1));
  }
  self.call(object_was_just_added, int16_t(kObjectOwnerItem), type);
  ctx.r[3] = uint32_t(index);
}

// unretrieved_items_on_map() -> 1 while any item lies on the map.
VH_ROUTINE(unretrieved_items_on_map) {
  ctx.r[3] = int32_t(self.call(get_first_object_link, int16_t(kObjectOwnerItem))) != -1 ? 1u : 0u;
}

// does_player_have_a_ball(player) -> 1 when the player holds at least one ball.
VH_ROUTINE(does_player_have_a_ball) {
  Ref<player_data> p = get_player(s16(ctx.r[3]));
  int16_t ball = load<int16_t>(physics_globals.get() + kPhysicsBallItemType);
  ctx.r[3] = items_item_count(p, ball) > 0 ? 1u : 0u;
}

// get_item_display_information(&slot, &count, display) -> 1 when the viewed player holds an
// inventory item of the slot's type or a later one: its count and its hand shape are given,
// and the slot moves past it (past the last type after a fruitless search). Only while the
// player shows an item in hand.
VH_ROUTINE(get_item_display_information) {
  uint32_t slot = ctx.r[3], count_out = ctx.r[4];
  Ref<item_display_data> display{ctx.r[5]};
  store<int16_t>(count_out, 0);
  uint32_t found = 0;
  Ref<player_data> p = get_player(current_player_index.get());
  if (!(p.get(player_data::flags) & kPlayerShowsItemInHand)) {
    ctx.r[3] = 0;
    return;
  }
  while (load<int16_t>(slot) < kNumberOfItemTypes) {
    int32_t type = load<int16_t>(slot);
    int16_t count = items_item_count(p, type);
    if (count != -1 && items_is_inventory_kind(items_item_of(type).get(item_definition::kind))) {
      found = 1;
      store<int16_t>(count_out, count);
      break;
    }
    store<int16_t>(slot, int16_t(type + 1));
    self.poll();
  }
  if (found) {
    int32_t type = load<int16_t>(slot);
    int32_t shape = s16(items_item_of(type).get(item_definition::shape));
    display.set(item_display_data::collection, int16_t((uint32_t(shape) >> 10) & 0x3FFF));
    uint32_t animation = self.call(get_shape_animation_data, shape);
    display.set(item_display_data::low_level_shape, load<int16_t>(animation + kAnimationFirstLowLevelShape));
    display.set(item_display_data::flags, int16_t(3));
    display.set(item_display_data::unused, 0);
    display.set(item_display_data::current,
                int16_t(get_player(current_player_index.get()).get(player_data::screen_item) == type ? 1 : 0));
  }
  store<int16_t>(slot, int16_t(load<int16_t>(slot) + 1));
  ctx.r[3] = found;
}
