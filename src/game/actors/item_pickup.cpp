// Picking items up: the sweep of the items within a player's reach, the test that nothing
// stands between the player and an item, the handing of an item to the player by its kind,
// and the revealing of hidden items when a trigger polygon is entered.
#include "game/actors/items.h"
#include "game/actors/monster_behaviour.h"
#include "game/files/saved_games.h"
#include "game/network/network.h"
#include "game/world/objects.h"
#include "game/world/platforms.h"

namespace game {
namespace {
Ref<item_definition> item_of(int32_t type) {
  return get_item_definition(type);
}
Ref<weapon_definition> weapon_of(int32_t weapon) {
  return get_weapon_definition(weapon);
}
int16_t item_count(int32_t player, int32_t type) { return get_player(player).get(player_data::items, uint32_t(type)); }
void set_item_count(int32_t player, int32_t type, int32_t c) {
  get_player(player).set(player_data::items, uint32_t(type), int16_t(c));
}
bool is_inventory_kind(int32_t kind) { return kind == kItemInventory || kind == kItemInventoryMovie; }
constexpr int16_t kPickupFade = 7;
constexpr int16_t kPickupMessageTicks = 300;
constexpr int32_t kNormalPitch = 0x10000;
constexpr int16_t kTopDifficulty = 4;
}  // namespace
}  // namespace game

// swipe_nearby_items(player): every visible item in the player's polygon and its neighbours
// that lies within reach across and from 512 below the feet to the top of the body, with
// nothing in the way, is offered to the player; a taken item restarts its polygon's walk.
VH_ROUTINE(swipe_nearby_items) {
  int16_t player = int16_t(ctx.r[3]);
  Frame<4> frame(self);
  uint32_t radius = frame.local(0), height = frame.local(2);
  auto player_object = [&] {
    return get_object(get_monster(get_player(player).get(player_data::monster_index)).get(monster_data::object));
  };
  int32_t polygon = player_object().get(map_object::polygon);
  for (int32_t n = 0; n < get_polygon(polygon).get(polygon_data::neighbor_count); ++n) {
    int32_t neighbour = load<int16_t>(map_index_address(get_polygon(polygon).get(polygon_data::first_neighbor_index) + n));
    if (!(get_polygon(neighbour).get(polygon_data::flags) & kPolygonDetached)) {
      int32_t k = get_polygon(neighbour).get(polygon_data::first_object);
      // A taken item leaves the list before the walk starts again, so a valid list restarts
      // at most once per slot.
      int32_t steps = 0, restarts = 0;
      while (k != -1 && !object_walk_looped(steps++, "swipe_nearby_items")) {
        Ref<map_object> o = get_object(k);
        uint16_t flags = o.get(map_object::flags);
        if ((flags & kObjectOwnerMask) == kObjectOwnerItem && !(flags & kObjectHidden)) {
          Ref<player_data> p = get_player(player);
          if (s16(self.call(guess_distance2d, p.address_of(player_data::x), o.address)) <= kItemReach) {
            self.call(get_monster_dimensions, get_player(player).get(player_data::monster_index), radius, height);
            int32_t z = o.get(map_object::z);
            int32_t feet = get_player(player).get(player_data::z);
            if (z >= feet - kItemReach && z <= feet + load<int16_t>(height) &&
                s16(self.call(test_item_retrieval, player_object().get(map_object::polygon),
                              player_object().at(map_object::location).address, o.address)) != 0 &&
                s16(self.call(get_item, player, int16_t(k))) != 0) {
              // The taken item has left the list: walk the polygon again from its start.
              k = get_polygon(neighbour).get(polygon_data::first_object);
              steps = 0;
              if (object_walk_looped(++restarts, "swipe_nearby_items")) break;
              self.poll();
              continue;
            }
          }
        }
        k = get_object(k).get(map_object::next_object);
        self.poll();
      }
    }
    self.poll();
  }
}

// test_item_retrieval(polygon, p0, p1) -> 1 when the way from p0 (in the polygon) to p1
// crosses no solid line and no polygon of a moving platform. A way that leaves the map
// through a line that is not solid counts as free. A walk longer than one step per polygon
// cannot be a straight line through convex polygons and counts as blocked.
VH_ROUTINE(test_item_retrieval) {
  int32_t polygon = s16(ctx.r[3]);
  uint32_t p0 = ctx.r[4], p1 = ctx.r[5];
  uint32_t result = 1;
  for (int32_t steps = 0;; ++steps) {
    if (steps > world().get(world_state_data::polygon_count)) {
      result = 0;
      break;
    }
    int32_t line = s16(self.call(find_line_crossed_leaving_polygon, int16_t(polygon), p0, p1));
    if (line == -1) break;
    polygon = s16(self.call(find_adjacent_polygon, int16_t(polygon), int16_t(line)));
    if (get_line(line).get(line_data::flags) & kLineSolid) result = 0;
    if (polygon != -1) {
      Ref<polygon_data> next = get_polygon(polygon);
      if (next.get(polygon_data::type) == kPolygonPlatform &&
          (get_platform(next.get(polygon_data::permutation)).get(platform_data::dynamic_flags) & kPlatformMoving))
        result = 0;
    }
    if (polygon == -1 || result == 0) break;
    self.poll();
  }
  ctx.r[3] = result;
}

// get_item(player, object) -> 1 when the player took the item; its object is then removed.
VH_ROUTINE(get_item) {
  int16_t player = int16_t(ctx.r[3]);
  int16_t object = int16_t(ctx.r[4]);
  Ref<map_object> o = get_object(object);
  uint32_t taken = self.call(try_and_add_player_item, player, o.get(map_object::owner_index), o.address);
  if (taken == 1) self.call(remove_map_object, object);
  ctx.r[3] = taken;
}

// try_and_add_player_item(player, type, item object) -> 1 when the player took the item:
// each of the definition's counts per pick-up goes through the case of the item's kind.
// The viewed player hears, sees and reads the pick-up.
VH_ROUTINE(try_and_add_player_item) {
  int16_t player = int16_t(ctx.r[3]);
  int16_t type = int16_t(ctx.r[4]);
  Ref<map_object> item{ctx.r[5]};
  uint32_t taken = 0;
  bool new_weapon = false;
  // A type that names no item definition, or no count of the player's, is not taken: its
  // definition and its count would be read, and the count written, outside their tables.
  if (type < 0 || type >= number_of_item_definitions.get() || type >= kPlayerItemTypes) {
    ctx.r[3] = 0;
    return;
  }
  for (int32_t pass = 0; pass < item_of(type).get(item_definition::count_per_pickup); ++pass) {
    int32_t kind = item_of(type).get(item_definition::kind);
    if (uint32_t(kind) < uint32_t(kItemKindCases)) {
      uint32_t target = kItemPickupTable.entry(uint32_t(kind));
      switch (target) {
        case 0x01010ABC: {  // a count: ammunition and inventory
          int32_t c = item_count(player, type);
          bool gained = true;
          if (c == -1)
            set_item_count(player, type, 1);
          else if (c < item_of(type).get(item_definition::maximum_count))
            set_item_count(player, type, c + 1);
          else if (world().get(world_state_data::difficulty_level) == kTopDifficulty && kind == kItemAmmunition)
            set_item_count(player, type, c + 1);
          else
            gained = false;
          if (gained) {
            taken = 1;
            self.call(process_new_item_for_reloading, player, type);
            if (player == local_player_index.get()) {
              if (is_inventory_kind(kind)) {
                self.call(mark_inventory_display_as_dirty, player);
              } else {
                for (int32_t w = 0; w < number_of_weapon_definitions.get(); ++w) {
                  Ref<trigger_definition> t{self.call(get_trigger_definition, player, int16_t(w))};
                  if (t.get(trigger_definition::ammunition_type) == type) {
                    self.call(mark_weapon_display_as_dirty, int16_t(w));
                    break;
                  }
                  self.poll();
                }
              }
            }
            if (is_inventory_kind(kind) && !(get_player(player).get(player_data::flags) & kPlayerHasScreenItemOpen))
              get_player(player).set(player_data::screen_item, type);
          }
          break;
        }
        case 0x010108E0: {  // a weapon and the rounds it carries
          int32_t c = item_count(player, type);
          if (c == -1) {
            set_item_count(player, type, 1);
            new_weapon = true;
          } else if (c < item_of(type).get(item_definition::maximum_count)) {
            set_item_count(player, type, c + 1);
          }
          // Only an item that carries rounds beyond its definition's amount goes further:
          // a new weapon without them is counted but not readied, and nothing is reported.
          int32_t x = item.get(map_object::mass) - item_of(type).get(item_definition::amount);
          if (x != 0) {
            int32_t w = s16(self.call(ItemTypeToWeaponType, type));
            // An item that no weapon names gives no weapon: it is counted, as one without
            // rounds is, and its rounds stay on it.
            if (!is_weapon_type(w)) break;
            int32_t ammunition = weapon_of(w).get(weapon_definition::ammunition_type);
            int32_t round = get_ammunition_definition(ammunition).get(item_definition::amount);
            int32_t n = divw(x, round);  // 0 for a round worth nothing
            Ref<trigger_data> t{self.call(GetTriggerData, player, int16_t(w))};
            int32_t loaded = t.get(trigger_data::rounds);
            int32_t magazine = weapon_of(w).get(weapon_definition::rounds_per_magazine);
            int32_t used;
            if (loaded + n > magazine) {
              int32_t spares = item_count(player, ammunition);
              if (spares < get_ammunition_definition(ammunition).get(item_definition::maximum_count)) {
                set_item_count(player, ammunition, spares == -1 ? 1 : spares + 1);
                int32_t rest = loaded + n - magazine;
                t.set(trigger_data::rounds, int16_t(rest == 0 ? 1 : rest));
                used = n;
              } else {
                used = magazine - loaded;
                t.set(trigger_data::rounds, int16_t(magazine));
              }
            } else {
              t.set(trigger_data::rounds, int16_t(loaded + n));
              used = n;
            }
            if (used != 0) {
              item.set(map_object::mass, int16_t(item.get(map_object::mass) - wrap_mul(used, get_ammunition_definition(ammunition).get(item_definition::amount))));
              if (get_player(player).address == local_player.get()) self.call(mark_weapon_display_as_dirty, int16_t(w));
              taken = 1;
            }
            if (new_weapon && self.call(should_switch_to_weapon, player, int16_t(w)) == 1 &&
                self.call(ready_weapon, player, int16_t(w)) == 0)
              self.call(dprintf, weapon_not_readied_format.address, int32_t(player), w);
            if (taken == 1) self.call(object_was_just_destroyed, int16_t(kObjectOwnerItem), type);
          }
          break;
        }
        case 0x0101086C:  // a powerup
          if (self.call(process_player_powerup, player, item_of(type).get(item_definition::powerup)) == 1) {
            self.call(object_was_just_destroyed, int16_t(kObjectOwnerItem), type);
            taken = 1;
          }
          break;
        case 0x0101089C:  // the ball, one at a time
          if (self.call(does_player_have_a_ball, player) == 0) {
            set_item_count(player, type, 1);
            self.call(process_new_item_for_reloading, player, load<int16_t>(physics_globals.get() + kPhysicsBallItemType));
            self.call(mark_inventory_display_as_dirty, player);
            taken = 1;
          }
          break;
        case 0x01010BCC: {  // an access level, from the item's facing
          int16_t level = int16_t((item.get(map_object::facing) + 15) >> 4);
          if (self.call(player_has_access_level, player, level) == 0) {
            self.call(set_player_access_level, player, level);
            if (player == current_player_index.get()) self.call(mark_access_display_as_dirty, int16_t(0));
            taken = 1;
          }
          break;
        }
        case 0x01010C1C:  // nothing
          break;
        default:
          self.dispatch(target);
          return;
      }
    }
    self.poll();
  }
  if (taken == 1 && player == current_player_index.get()) {
    int16_t sound = item_of(type).get(item_definition::pickup_sound);
    if (sound != -1) self.call(_play_sound, sound, uint32_t(0), int16_t(-1), kNormalPitch);
    self.call(start_fade, kPickupFade);
    self.call(set_message, item_of(type).address, kPickupMessageTicks);
  }
  ctx.r[3] = taken;
}

// trigger_nearby_items(polygon): the hidden items of every polygon the flood reaches from
// this one without entering a border polygon appear; those put out of play stay hidden.
VH_ROUTINE(trigger_nearby_items) {
  int16_t start = int16_t(ctx.r[3]);
  int32_t p = s16(self.call(flood_map, start, int32_t(kFloodUnlimitedCost), item_trigger_cost_vector.vector(),
                            int16_t(kFloodBreadthFirst), uint32_t(0)));
  while (p != -1) {
    int32_t steps = 0;
    for (int32_t k = get_polygon(p).get(polygon_data::first_object);
         k != -1 && !object_walk_looped(steps++, "trigger_nearby_items"); k = get_object(k).get(map_object::next_object)) {
      Ref<map_object> o = get_object(k);
      if ((o.get(map_object::flags) & kObjectOwnerMask) == kObjectOwnerItem && (o.get(map_object::flags) & kObjectHidden) &&
          o.get(map_object::owner_index) != -1)
        self.call(teleport_object_in, int16_t(k));
      self.poll();
    }
    p = s16(self.call(flood_map, int16_t(-1), int32_t(kFloodUnlimitedCost), item_trigger_cost_vector.vector(),
                      int16_t(kFloodBreadthFirst), uint32_t(0)));
    self.poll();
  }
}

// item_trigger_cost_function(source, line, destination, data) -> -1 into a border polygon,
// else 1.
VH_ROUTINE(item_trigger_cost_function) {
  ctx.r[3] = get_polygon(s16(ctx.r[5])).get(polygon_data::type) == kPolygonBorder ? uint32_t(-1) : 1u;
}
