// Death, revival and re-creation of players: the body a player gets when a game or level
// starts, its death, the items a dead player drops once the dying animation has ended, a
// fresh body at a starting point for a dead player who presses the action key, and the
// starting inventory.
#include "game/actors/items.h"
#include "game/actors/monsters.h"
#include "game/actors/player_life.h"
#include "game/actors/players.h"
#include "game/files/saved_games.h"  // item_definitions
#include "game/shell/panels.h"       // player_maximum_energy
#include "game/world/objects.h"
#include "runtime/fatal.h"

namespace game {
namespace {
constexpr int32_t kCarriedItemTypes = 5;
constexpr int32_t kDropTries = 5;
constexpr int16_t kDropRadius = 256;
constexpr uint16_t kPlayerRevivalCleared = kPlayerIsDead | kPlayerDeathSequenceDone | kPlayerDisplayModeB | kPlayerDisplayModeA;
constexpr uint16_t kPlayerFlagsKeptAtRecreation = kPlayerDisplayModeA | kPlayerDisplayModeB;

bool is_current(int32_t i) { return current_player_index.get() == i; }

void clear_location(Ref<object_location> location) {
  std::memset(guest_span(location.address, object_location::kSize), 0, object_location::kSize);
}
}  // namespace
}  // namespace game

// kill_player(i, action): the player is dead. The body stops being a monster and plays the
// dying action; the torso is hidden; the action key cannot revive for 60 ticks.
VH_ROUTINE(kill_player) {
  int16_t i = int16_t(s16(ctx.r[3]));
  int16_t action = int16_t(s16(ctx.r[4]));
  Ref<player_data> p = get_player(i);
  self.call(discharge_charged_weapons, i);
  self.call(reset_player_weapon_data, i);
  Ref<monster_data> body = get_monster(p.get(player_data::monster_index));
  self.call(set_object_owner, body.get(monster_data::object), int16_t(kObjectOwnerNone));
  body.set(monster_data::action, action);
  self.call(monster_died, p.get(player_data::monster_index));
  self.call(set_player_dead_shape, i, true);
  p.set(player_data::stun_ticks, 0);
  p.set(player_data::pitch_stun_ticks, 0);
  p.set(player_data::flags, uint16_t(p.get(player_data::flags) & ~kPlayerFlaggedDamage));
  Ref<map_object> torso = get_object(get_object(body.get(monster_data::object)).get(map_object::parasitic_object));
  torso.set(map_object::flags, uint16_t(torso.get(map_object::flags) | kObjectHidden));
  p.set(player_data::flags, uint16_t(p.get(player_data::flags) | kPlayerIsDead));
  p.set(player_data::reincarnation_delay, kReincarnationDelay);
  if (game_is_networked.get()) {
    self.call(mark_access_display_as_dirty, i);
  } else {
    self.call(CloseOpenScreenItem);
  }
}

// remove_dead_player_items(i): the dead player loses one of each item the players' monster
// definition lists, then drops everything else near the body (or, where nothing may or can
// be dropped, gives it back to the placement minimum).
VH_ROUTINE(remove_dead_player_items) {
  int16_t i = int16_t(s16(ctx.r[3]));
  Ref<player_data> p = get_player(i);
  Frame<24> frame(self);
  Ref<point2d> point{frame.local(0)};
  const uint32_t polygon = frame.local(4);
  Ref<object_location> location{frame.local(8)};

  for (uint32_t k = 0; k < kCarriedItemTypes; ++k) {
    int16_t u = get_monster_definition(0).get(monster_definition::carried_item_types, k);
    if (u == -1) break;
    int16_t count = p.get(player_data::items, uint32_t(u));
    if (count > 0) p.set(player_data::items, uint32_t(u), int16_t(count - 1));
    self.poll();
  }

  for (int16_t t = 0; t < kPlayerItemTypes; ++t) {
    int32_t c = p.get(player_data::items, uint32_t(t));
    if (c != -1) {
      bool drop = (world().get(world_state_data::game_options) & kOptionDeadDropNothing) == 0;
      int16_t kind = int16_t(s16(self.call(get_item_kind, t)));
      int32_t n = c;
      if (kind == kItemAmmunition) {
        int32_t d = get_item_definition(t).get(item_definition::count_per_pickup);
        n = d == 0 ? 0 : divw(wrap_sub(wrap_add(c, d), 1), d);
      } else if (kind == kItemInventory || kind == kItemInventoryMovie || kind == kItemBall) {
        drop = game_is_networked.get() != 0;
      }
      for (int32_t k = 0; k < n; ++k) {
        bool placed = false;
        if (drop) {
          for (int32_t tries = 0; tries < kDropTries; ++tries) {
            self.call(random_point_on_circle, p.address_of(player_data::x), p.get(player_data::polygon), kDropRadius,
                      point.address, polygon);
            if (load<int16_t>(polygon) != -1) break;
            self.poll();
          }
          if (load<int16_t>(polygon) != -1) {
            clear_location(location);
            location.set(object_location::x, point.get(point2d::x));
            location.set(object_location::y, point.get(point2d::y));
            location.set(object_location::polygon_index, load<int16_t>(polygon));
            self.call(new_item, location.address, t);
            placed = true;
          }
        }
        if (!placed) self.call(object_was_just_destroyed, kObjectOwnerItem, t);
        self.poll();
      }
      p.set(player_data::items, uint32_t(t), -1);
    }
    self.poll();
  }
  self.call(mark_inventory_display_as_dirty, i);
}

// revive_player(i): a new body at a starting point seen by as few players and monsters as
// possible, with full energy and armour and the starting items; the old body is removed (in
// a network game) or left as debris.
VH_ROUTINE(revive_player) {
  int16_t i = int16_t(s16(ctx.r[3]));
  Ref<player_data> p = get_player(i);
  Frame<16> frame(self);
  Ref<object_location> location{frame.local(0)};

  int16_t team = int16_t(s16(self.call(calculate_player_team, p.get(player_data::team))));
  self.call(get_random_player_starting_location_and_facing, world().get(world_state_data::player_count), team, int16_t(0),
            location.address);
  Ref<monster_data> body = get_monster(p.get(player_data::monster_index));
  body.set(monster_data::action, kMonsterActionMoving);
  self.call(remove_parasitic_object, body.get(monster_data::object));
  if (game_is_networked.get()) {
    self.call(remove_map_object, body.get(monster_data::object));
  } else {
    self.call(turn_object_to_shit, body.get(monster_data::object));
  }

  int16_t o = int16_t(s16(self.call(new_map_object, location.address, uint32_t(0), int16_t(kObjectOwnerMonster))));
  // The body the old one was just freed for: without it the player would have none.
  if (o == -1) fatal_error("revive_player: no free map object for player %d's body", int(i));
  body.set(monster_data::object, o);
  p.set(player_data::object_index, o);
  Ref<map_object> object = get_object(o);
  object.set(map_object::flags, uint16_t(object.get(map_object::flags) | kObjectSolid));
  object.set(map_object::owner_index, p.get(player_data::monster_index));
  // Two values of the players' monster definition go into the revived monster's record.
  Ref<monster_definition> definition = get_monster_definition(0);
  store<int32_t>(body.address + 30, definition.get(monster_definition::sound_pitch));
  store<int16_t>(body.address + 48, definition.get(monster_definition::mass));
  self.call(attach_parasitic_object, o, uint32_t(0), location.get(object_location::facing));
  self.call(initialize_player_physics_variables, i);

  p.set(player_data::weapon_intensity_decay, 0);
  p.set(player_data::energy, player_maximum_energy.get());
  p.set(player_data::armor, 100);
  p.set(player_data::flags, uint16_t(p.get(player_data::flags) & ~kPlayerRevivalCleared));
  p.set(player_data::invincibility_duration, 0);
  p.set(player_data::invisibility_duration, 0);
  p.set(player_data::infravision_duration, 0);
  p.set(player_data::extravision_duration, 0);
  p.set(player_data::head_in_media_ticks, 0);
  p.set(player_data::reserved_418, -1);

  self.call(give_player_initial_items, i);
  self.call(set_player_shapes, i, false);
  self.call(try_and_strip_player_items, i);
  if (is_current(i)) self.call(update_interface, int16_t(-1));
}

// recreate_player(i, key, level change): a new body for a new game or level, at a starting
// point of the player's team (of team 9 matched by the key on a level change). A player
// who was dead arrives dead.
VH_ROUTINE(recreate_player) {
  int16_t i = int16_t(s16(ctx.r[3]));
  int16_t key = int16_t(s16(ctx.r[4]));
  bool level_change = u8(ctx.r[5]) != 0;
  Ref<player_data> p = get_player(i);
  Frame<16> frame(self);
  Ref<object_location> location{frame.local(0)};

  int16_t team = level_change ? int16_t(9) : int16_t(s16(self.call(calculate_player_team, p.get(player_data::team))));
  self.call(get_random_player_starting_location_and_facing, i, team, key, location.address);
  int16_t m = int16_t(s16(self.call(new_monster, location.address, int16_t(0))));
  // Every later step works on the body: a level with no room for it cannot go on.
  if (m == -1) fatal_error("recreate_player: no free monster for player %d's body", int(i));
  Ref<monster_data> body = get_monster(m);
  self.call(attach_parasitic_object, body.get(monster_data::object), uint32_t(0), location.get(object_location::facing));

  bool dead_again = (p.get(player_data::flags) & (kPlayerDeathSequenceDone | kPlayerIsDead)) != 0;
  p.set(player_data::flags, uint16_t(p.get(player_data::flags) & kPlayerFlagsKeptAtRecreation));
  p.set(player_data::monster_index, m);
  p.set(player_data::object_index, body.get(monster_data::object));
  p.set(player_data::elevation, 0);
  p.set(player_data::facing, 0);
  p.set(player_data::z, 0);
  p.set(player_data::y, 0);
  p.set(player_data::x, 0);
  p.set(player_data::camera_z, 0);
  p.set(player_data::camera_y, 0);
  p.set(player_data::camera_x, 0);
  self.call(mark_inventory_display_as_dirty, i);
  // The physics words start again from nothing.
  for (uint32_t offset = 240; offset <= 340; offset += 4) store<int32_t>(p.address + offset, 0);
  p.set(player_data::motion_state, 0);
  p.set(player_data::previous_physics_flags, 0);
  p.set(player_data::physics_flags, 0);

  self.call(initialize_player_physics_variables, i);
  self.call(set_player_shapes, i, false);
  p.set(player_data::reserved_418, -1);
  self.call(try_and_strip_player_items, i);
  if (dead_again) self.call(kill_player, i, kDyingSoft);
}

// give_player_initial_items(i): one more of each starting item type of the physics file,
// each handed to the weapons for loading. A type that names no item (no definition, or no
// count in the player's record) is passed over: its count would be written outside the
// player's item counts.
VH_ROUTINE(give_player_initial_items) {
  int16_t i = int16_t(s16(ctx.r[3]));
  Ref<player_data> p = get_player(i);
  for (uint32_t k = 0; k < uint32_t(kInitialItemCount); ++k) {
    int16_t t = load<int16_t>(physics_globals.get() + kPhysicsInitialItems + 2 * k);
    if (t == -1) break;
    if (t < 0 || t >= number_of_item_definitions.get() || t >= kPlayerItemTypes) continue;
    int16_t count = p.get(player_data::items, uint32_t(t));
    p.set(player_data::items, uint32_t(t), count == -1 ? int16_t(1) : int16_t(count + 1));
    self.call(process_new_item_for_reloading, i, t);
    self.poll();
  }
}
