// Monster records: creation (with the difficulty's drop rule), the resets of a game and of a
// level, the alternate graphics, dimensions and heights, impact effects, sounds and
// collections of a type, the count of live aliens, and the random relocation of the
// special ability.
#include "game/actors/monsters.h"
#include "game/network/network.h"
#include "game/shell/shell.h"
#include "game/world/objects.h"
#include "game/world/physics.h"

namespace game {
namespace {
constexpr uint32_t kCollectionIndexMask = 0x03FF;
constexpr uint32_t kCollectionColourTableMask = 0x3C00;
constexpr uint16_t kGameOptionAliens = 0x0010;
constexpr uint16_t kEnvironmentEveryMonsterCounts = 0x0004;
constexpr int16_t kGoalBias = 2;
constexpr int16_t kTransferModeTeleporting = 7;
constexpr int32_t kLiveAlienThreshold = 8;
// random() yields at most 65,536 different values in a row: a candidate polygon not met in
// that many draws is never met.
constexpr int32_t kMaximumRelocationDraws = 65536;

uint16_t environment_flags() {
  return Ref<map_information_data>{map_information.get()}.get(map_information_data::environment_flags);
}

// The collection word of a pair switched to the pair's alternate collection when that
// exists: (colour table bits) | (c + 1) for a collection c that is a multiple of 5.
void switch_to_alternate(Routine& self, uint32_t word_address, bool bounded) {
  uint32_t word = load<uint16_t>(word_address);
  int32_t c = int32_t(word & kCollectionIndexMask);
  if (bounded) {
    uint32_t info = physics_globals.get();
    if (c < load<int16_t>(info + kPhysicsLowestPairedCollection) || c > load<int16_t>(info + kPhysicsHighestPairedCollection))
      return;
  }
  if (c % 5 != 0) return;
  if (!(self.call(collection_exists, int16_t(c + 1)) & 0xFF)) return;
  word = load<uint16_t>(word_address);
  store<uint16_t>(word_address, uint16_t((word & kCollectionColourTableMask) | uint32_t(c + 1)));
}
}  // namespace
}  // namespace game

// new_monster(location, type) -> the new, inactive monster's index, or -1: an alien dropped
// by the difficulty, aliens switched off, a type with no definition, or no free monster or
// object slot.
VH_ROUTINE(new_monster) {
  Ref<object_location> location{ctx.r[3]};
  int32_t type = s16(ctx.r[4]);
  ctx.r[3] = uint32_t(-1);
  // A type without a definition makes nothing (as for scenery).
  if (type >= number_of_monster_definitions.get()) return;
  Ref<monster_definition> d = get_monster_definition(type);

  // 1. The drop rule: at difficulty 0 one alien in four, at 1 one in eight is not made.
  if (d.get(monster_definition::flags) & kMonsterIsAlien) {
    if (!(world().get(world_state_data::game_options) & kGameOptionAliens)) return;
    int32_t difficulty = world().get(world_state_data::difficulty_level);
    int32_t mask = difficulty == 0 ? 3 : difficulty == 1 ? 7 : 0;
    if (!(d.get(monster_definition::flags) & kMonsterNeverDropped) && mask != 0) {
      int16_t counter = int16_t(world().get(world_state_data::monster_placement_counter) + 1);
      world().set(world_state_data::monster_placement_counter, counter);
      if ((counter & mask) == 0) return;
    }
  }

  // 2. A free slot.
  int32_t i = 0;
  for (; i < kMaximumMonsters; ++i) {
    if (!(get_monster(i).get(monster_data::flags) & kMonsterUsed)) break;
    self.poll();
  }
  if (i == kMaximumMonsters) return;

  // 3. Its object, standing still.
  uint32_t shape = uint32_t(d.get(monster_definition::collection)) << 10 |
                   uint32_t(d.get(monster_definition::stationary_shape));
  int32_t object = s16(self.call(new_map_object, location.address, shape, int16_t(kObjectOwnerMonster)));
  if (object == -1) return;

  // 4. The record.
  Ref<monster_data> m = get_monster(i);
  self.call(memset, m.address, 0, monster_data::kSize);
  m.set(monster_data::type, int16_t(type));
  uint16_t placement = location.get(object_location::flags);
  m.set(monster_data::activation_bias, int16_t(placement >> 12));
  m.set(monster_data::vitality, -1);
  m.set(monster_data::object, int16_t(object));
  uint16_t flags = kMonsterIdle;
  if (placement & kPlacementBlind) flags |= kMonsterBlind;
  if (placement & kPlacementDeaf) flags |= kMonsterDeaf;
  if (placement & kPlacementAmbush) flags |= kMonsterAmbush;
  if (placement & kPlacementFacesAlerts) flags |= kMonsterFacesAlerts;
  m.set(monster_data::flags, flags);
  if (m.get(monster_data::activation_bias) == kGoalBias)
    m.set(monster_data::goal_polygon,
          int16_t(self.call(nearest_goal_polygon_index, location.get(object_location::polygon_index))));
  else
    m.set(monster_data::goal_polygon, -1);
  Ref<map_object> o = get_object(object);
  m.set(monster_data::sound_polygon, o.get(map_object::polygon));
  m.set(monster_data::sound_x, o.get(map_object::x));
  m.set(monster_data::sound_y, o.get(map_object::y));
  m.set(monster_data::sound_z, o.get(map_object::z));
  m.set(monster_data::freeze, 0);
  m.set(monster_data::morale_countdown, -1);
  m.set(monster_data::projectile_lock_count, 0);
  m.set(monster_data::shot_clear, 0);
  m.set(monster_data::flags, uint16_t(m.get(monster_data::flags) | kMonsterUsed));

  // 5. The object: solid, weightless when the type floats, owned by the monster.
  if (d.get(monster_definition::flags) & kMonsterWeightless)
    o.set(map_object::flags, uint16_t(o.get(map_object::flags) | kObjectWeightless));
  o.set(map_object::flags, uint16_t(o.get(map_object::flags) | kObjectSolid));
  o.set(map_object::owner_index, int16_t(i));
  o.set(map_object::sound_pitch, d.get(monster_definition::sound_pitch));
  o.set(map_object::mass, d.get(monster_definition::mass));

  // 6 and 7.
  self.call(object_was_just_added, int16_t(kObjectOwnerMonster), int16_t(type));
  ctx.r[3] = uint32_t(i);
}

// initialize_monsters(): the cursors of the monster tick reset and the drop counter seeded;
// on a machine using the first collection of each pair, the monsters' (and, within the
// physics file's bounds, the projectiles') graphics switched to the alternate collection.
VH_ROUTINE(initialize_monsters) {
  world().set(world_state_data::reserved_74, 0);
  world().set(world_state_data::monster_target_cursor, -1);
  world().set(world_state_data::monster_path_cursor, -1);
  int16_t r = int16_t(self.call(random));
  world().set(world_state_data::reserved_70, r);
  r = int16_t(self.call(random));
  world().set(world_state_data::monster_placement_counter, r);

  if (system_info().get(system_information_data::memory_over_6656000) != 0) return;
  for (int32_t k = 0; k < number_of_monster_definitions.get(); ++k) {
    switch_to_alternate(self, get_monster_definition(k).address_of(monster_definition::collection), false);
    self.poll();
  }
  for (int32_t k = 0; k < number_of_projectile_definitions.get(); ++k) {
    switch_to_alternate(self, get_projectile_definition(k).address, true);
    self.poll();
  }
}

// initialize_monsters_for_new_level(): every monster the level brought back starts without
// a path, unlocked, and asks for a new path.
VH_ROUTINE(initialize_monsters_for_new_level) {
  for (int32_t i = 0; i < kMaximumMonsters; ++i) {
    if (get_monster(i).get(monster_data::flags) & kMonsterUsed) {
      get_monster(i).set(monster_data::path, -1);
      self.call(set_monster_mode, int16_t(i), int16_t(kMonsterUnlocked), int16_t(-1));
    }
    self.poll();
  }
}

// RandomizeMonsterLocation(monster record): the monster moved to the centre of a random
// other ordinary polygon. With none to be had it stays where it is.
VH_ROUTINE(RandomizeMonsterLocation) {
  Ref<monster_data> m{ctx.r[3]};
  const int32_t p0 = get_object(m.get(monster_data::object)).get(map_object::polygon);
  auto acceptable = [&](int32_t candidate) {
    return candidate != p0 && get_polygon(candidate).get(polygon_data::type) == 0;
  };
  // The game would draw for ever on a level with no other ordinary polygon.
  bool any = false;
  for (int32_t k = 0; k < world().get(world_state_data::polygon_count) && !any; ++k) {
    any = acceptable(k);
    self.poll();
  }
  if (!any) return;
  for (int32_t draws = 0; draws < kMaximumRelocationDraws; ++draws) {
    int32_t r = int32_t(self.call(random) & 0xFFFF);
    int32_t candidate = remw(r, world().get(world_state_data::polygon_count));
    if (acceptable(candidate)) {
      Frame<8> frame(self);
      Ref<point3d> where{frame.local(0)};
      Ref<polygon_data> poly = get_polygon(candidate);
      Ref<point2d> center = poly.at(polygon_data::center);
      where.set(point3d::x, center.get(point2d::x));
      where.set(point3d::y, center.get(point2d::y));
      where.set(point3d::z, poly.get(polygon_data::floor_height));
      self.call(translate_map_object, m.get(monster_data::object), where.address, int16_t(candidate));
      self.call(changed_polygon, int16_t(p0), int16_t(candidate), int16_t(-1));
      return;
    }
    self.poll();
  }
}

// get_monster_height(record, definition, index) -> the type's height; a player's body is as
// tall as the player's physics height.
VH_ROUTINE(get_monster_height) {
  Ref<monster_data> m{ctx.r[3]};
  Ref<monster_definition> d{ctx.r[4]};
  int32_t index = s16(ctx.r[5]);
  if (m.get(monster_data::type) != 0) {
    ctx.r[3] = uint32_t(int32_t(d.get(monster_definition::height)));
    return;
  }
  int32_t player = s16(self.call(monster_index_to_player_index, int16_t(index)));
  // A body of no player (the answer is then the player count) is as tall as its type.
  if (!is_player_in_game(player)) {
    ctx.r[3] = uint32_t(int32_t(d.get(monster_definition::height)));
    return;
  }
  int32_t height = get_player(player).at(player_data::physics).get(physics_variables::height) >> 6;
  ctx.r[3] = uint32_t(s16(uint32_t(height)));
}

// get_monster_dimensions(index, &radius, &height).
VH_ROUTINE(get_monster_dimensions) {
  int32_t index = s16(ctx.r[3]);
  uint32_t radius_out = ctx.r[4], height_out = ctx.r[5];
  Ref<monster_data> m = get_monster(index);
  Ref<monster_definition> d = get_monster_definition(m.get(monster_data::type));
  store<int16_t>(radius_out, d.get(monster_definition::radius));
  int16_t height = int16_t(self.call(get_monster_height, m.address, d.address, int16_t(index)));
  store<int16_t>(height_out, height);
}

// get_monster_impact_effect(index) -> the effect a projectile makes on it, or -1 (a
// player's body that is teleporting shows none).
VH_ROUTINE(get_monster_impact_effect) {
  Ref<monster_data> m = get_monster(s16(ctx.r[3]));
  int32_t effect = get_monster_definition(m.get(monster_data::type)).get(monster_definition::impact_effect);
  if (m.get(monster_data::type) == 0 &&
      get_object(m.get(monster_data::object)).get(map_object::transfer_mode) == kTransferModeTeleporting)
    effect = -1;
  ctx.r[3] = uint32_t(effect);
}

// load_monster_sounds(type): the sounds of its animations, of its two attacks' projectiles
// and its own eight.
VH_ROUTINE(load_monster_sounds) {
  int32_t type = s16(ctx.r[3]);
  if (type == -1) return;
  Ref<monster_definition> d = get_monster_definition(type);
  self.call(process_collection_sounds, int16_t(d.get(monster_definition::collection)),
            monster_sound_loader_vector.vector());
  self.call(load_projectile_sounds, d.get(monster_definition::ranged_attack_type));
  self.call(load_projectile_sounds, d.get(monster_definition::melee_attack_type));
  self.call(load_sounds, d.address_of(monster_definition::activation_sound), int16_t(8));
}

// mark_monster_collections(type, mode): its collection and its attacks' projectiles.
VH_ROUTINE(mark_monster_collections) {
  int32_t type = s16(ctx.r[3]);
  uint32_t mode = ctx.r[4];
  if (type == -1) return;
  Ref<monster_definition> d = get_monster_definition(type);
  self.call(mark_collection, int16_t(d.get(monster_definition::collection)), mode);
  self.call(mark_projectile_collections, d.get(monster_definition::ranged_attack_type), mode);
  self.call(mark_projectile_collections, d.get(monster_definition::melee_attack_type), mode);
}

// live_aliens_on_map() -> true while more than eight aliens live (where the level counts
// every monster, while any does).
VH_ROUTINE(live_aliens_on_map) {
  int32_t count = 0;
  for (int32_t i = 0; i < kMaximumMonsters; ++i) {
    Ref<monster_data> m = get_monster(i);
    if (m.get(monster_data::flags) & kMonsterUsed) {
      if (get_monster_definition(m.get(monster_data::type)).get(monster_definition::flags) & kMonsterIsAlien)
        ++count;
      else if ((environment_flags() & kEnvironmentEveryMonsterCounts) && m.get(monster_data::type) != 0)
        ++count;
    }
    self.poll();
  }
  int32_t threshold = (environment_flags() & kEnvironmentEveryMonsterCounts) ? 0 : kLiveAlienThreshold;
  ctx.r[3] = count > threshold ? 1 : 0;
}
