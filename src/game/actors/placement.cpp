// Placing items and monsters from the level's placement table: at the map's own placement
// points when one of the right kind is free, otherwise, where the type allows it, at the
// centre of a random polygon no player can see. Also the per-type live counts and the
// monster types' collections and sounds that a level needs.
#include "game/actors/placement.h"

#include "game/actors/monsters.h"
#include "game/network/network.h"  // kPhysicsBallItemType
#include "game/world/map.h"
#include "game/world/world.h"

namespace game {
namespace {
// In physics_globals: +24 the number of item types.
constexpr uint32_t kPhysicsItemTypeCount = 24;
constexpr int16_t kBallGameType = 3;
constexpr int32_t kRandomPolygonTries = 10;
constexpr int32_t kFacingTries = 4;
constexpr int16_t kFacingProbeDistance = 1024;
constexpr int16_t kMonsterCollectionsExtra = 8;
// polygon_data::flags: no object is ever dropped here.
constexpr uint16_t kPolygonRefusesDrops = 0x4000;

// Type counts taken from files (the monster count, the physics file's item count) stop at
// the tables' 64 types.
int32_t bounded_type_count(int32_t n) { return n > kPlacementTypes ? kPlacementTypes : n; }
bool valid_type(int32_t t) { return t >= 0 && t < kPlacementTypes; }

// A monster type the level uses: one it starts with, keeps, or may bring back at random.
bool monster_type_used(int32_t t) {
  Ref<placement_entry> e = monster_placement(t);
  int16_t random_count = e.get(placement_entry::random_count);
  return e.get(placement_entry::initial_count) > 0 || e.get(placement_entry::minimum_count) > 0 ||
         ((random_count > 0 || random_count == -1) && e.get(placement_entry::random_chance) > 1);
}
}  // namespace
}  // namespace game

// load_placement_data(monster entries, item entries): the block cleared and filled from the
// two 768-byte tables; monster entry 0 (the players' own type) stays clear.
VH_ROUTINE(load_placement_data) {
  uint32_t monster_source = ctx.r[3];
  uint32_t item_source = ctx.r[4];
  uint32_t block = placement_info.address();
  item_placements.set(block);
  monster_placements.set(block + kPlacementTableSize);
  std::memset(guest_span(block, kPlacementInfoSize), 0, kPlacementInfoSize);
  std::memcpy(guest_span(block + kPlacementTableSize, kPlacementTableSize), guest_span(monster_source, kPlacementTableSize),
              kPlacementTableSize);
  std::memcpy(guest_span(block, kPlacementTableSize), guest_span(item_source, kPlacementTableSize), kPlacementTableSize);
  std::memset(guest_span(block + kPlacementTableSize, placement_entry::kSize), 0, placement_entry::kSize);
}

// get_placement_info() -> the block's address.
VH_ROUTINE(get_placement_info) { ctx.r[3] = placement_info.address(); }

// place_initial_objects(): each monster type's, then each item type's initial count put into
// the level, and each type's random-respawn allowance set.
VH_ROUTINE(place_initial_objects) {
  world().set(world_state_data::level_tally_b, 0);
  world().set(world_state_data::level_tally_a, 0);
  for (int32_t t = 1; t < bounded_type_count(number_of_monster_definitions.get()); ++t) {
    int16_t initial = monster_placement(t).get(placement_entry::initial_count);
    if (initial != 0) self.call(add_objects, kObjectOwnerMonster, int16_t(t), initial, uint8_t(1));
    world().set(world_state_data::random_monster_counts, uint32_t(t),
                monster_placement(t).get(placement_entry::random_count));
    self.poll();
  }
  for (int32_t t = 0; t < bounded_type_count(load<int16_t>(physics_globals.get() + kPhysicsItemTypeCount)); ++t) {
    int16_t initial = item_placement(t).get(placement_entry::initial_count);
    if (initial != 0) self.call(add_objects, kObjectOwnerItem, int16_t(t), initial, uint8_t(1));
    world().set(world_state_data::random_item_counts, uint32_t(t), item_placement(t).get(placement_entry::random_count));
    self.poll();
  }
}

// add_objects(kind, type, count, initial): tries to create count objects of the type, each
// at a free placement point or, when the type allows, a random invisible polygon. A
// respawned monster starts awake with a target.
VH_ROUTINE(add_objects) {
  int16_t kind = int16_t(s16(ctx.r[3]));
  int16_t type = int16_t(s16(ctx.r[4]));
  int32_t count = s16(ctx.r[5]);
  bool initial = u8(ctx.r[6]) != 0;
  Frame<object_location::kSize> frame(self);
  Ref<object_location> location{frame.local(0)};

  int16_t saved_type = kind == kObjectOwnerItem ? kSavedItem : kSavedMonster;
  if (kind == kObjectOwnerItem && game_is_networked.get() != 0 &&
      world().get(world_state_data::game_type) == kBallGameType &&
      type == load<int16_t>(physics_globals.get() + kPhysicsBallItemType)) {
    count = 1;  // the ball exists once at most
  }
  uint16_t flags = kind == kObjectOwnerMonster ? monster_placement(type).get(placement_entry::flags)
                                               : item_placement(type).get(placement_entry::flags);
  bool may_go_anywhere = (flags & kPlacementRandomLocation) != 0;

  for (int32_t n = 0; n < count; ++n) {
    std::memset(guest_span(location.address, object_location::kSize), 0, object_location::kSize);
    location.set(object_location::polygon_index, -1);
    bool placed;
    if (!initial && may_go_anywhere) {
      placed = false;
    } else {
      placed = self.call(pick_random_initial_location_of_type, saved_type, type, location.address, uint8_t(initial)) != 0;
      if (!placed && !(initial && may_go_anywhere)) {
        self.poll();
        continue;
      }
    }
    if (!placed) {
      if (self.call(choose_invisible_random_point, location.address_of(object_location::polygon_index),
                    location.address, kind, uint8_t(initial)) == 0) {
        self.poll();
        continue;
      }
      if (kind != kObjectOwnerItem) {
        int16_t facing = int16_t(s16(self.call(pick_random_facing, location.get(object_location::polygon_index),
                                               location.address)));
        location.set(object_location::facing, facing);
      }
    }
    if (kind == kObjectOwnerItem) {
      self.call(new_item, location.address, type);
    } else {
      int16_t monster = int16_t(s16(self.call(new_monster, location.address, type)));
      if (monster != -1 && !initial) {
        self.call(activate_monster, monster);
        self.call(find_closest_appropriate_target, monster, int16_t(1));
      }
    }
    self.poll();
  }
}

// pick_random_initial_location_of_type(saved type, object type, location, initial): each
// placement point of the kind tried once, in a circle from a random start; true when one
// is valid (and written to the location).
VH_ROUTINE(pick_random_initial_location_of_type) {
  int16_t saved_type = int16_t(s16(ctx.r[3]));
  int16_t object_type = int16_t(s16(ctx.r[4]));
  Ref<object_location> location{ctx.r[5]};
  uint8_t initial = uint8_t(ctx.r[6]);
  int32_t n = world().get(world_state_data::saved_object_count);
  if (n <= 0) {
    ctx.r[3] = 0;
    return;
  }
  int32_t start = remw(int32_t(self.call(random) & 0xFFFF), world().get(world_state_data::saved_object_count));
  for (int32_t k = 0; k < world().get(world_state_data::saved_object_count); ++k) {
    int32_t i = remw(start + k, world().get(world_state_data::saved_object_count));
    Ref<saved_object> point = get_saved_object(i);
    if (point.get(saved_object::type) == saved_type && point.get(saved_object::index) == object_type) {
      location.set(object_location::x, load<int16_t>(point.address + 8));
      location.set(object_location::y, load<int16_t>(point.address + 10));
      location.set(object_location::z, point.get(saved_object::z));
      location.set(object_location::polygon_index, point.get(saved_object::polygon_index));
      location.set(object_location::facing, point.get(saved_object::facing));
      location.set(object_location::flags, point.get(saved_object::flags));
      int16_t kind = saved_type == kSavedItem ? kObjectOwnerItem : kObjectOwnerMonster;
      if (self.call(polygon_is_valid_for_object_drop, location.address, location.get(object_location::polygon_index),
                    kind, initial, uint8_t(0)) != 0) {
        ctx.r[3] = 1;
        return;
      }
    }
    self.poll();
  }
  ctx.r[3] = 0;
}

// choose_invisible_random_point(polygon out, point out, kind, initial): up to ten random
// polygons' centres tried; true with the polygon stored when one is valid.
VH_ROUTINE(choose_invisible_random_point) {
  uint32_t polygon_out = ctx.r[3];
  uint32_t point = ctx.r[4];
  int16_t kind = int16_t(s16(ctx.r[5]));
  uint8_t initial = uint8_t(ctx.r[6]);
  for (int32_t tries = 0; tries < kRandomPolygonTries; ++tries) {
    int16_t p = int16_t(remw(int32_t(self.call(random) & 0xFFFF), world().get(world_state_data::polygon_count)));
    self.call(find_center_of_polygon, p, point);
    if (self.call(polygon_is_valid_for_object_drop, point, p, kind, initial, uint8_t(1)) != 0) {
      store<int16_t>(polygon_out, p);
      ctx.r[3] = 1;
      return;
    }
    self.poll();
  }
  ctx.r[3] = 0;
}

// pick_random_facing(polygon, point) -> a random facing from which the point looks into the
// map, tried at four quarter turns; the first one when none does.
VH_ROUTINE(pick_random_facing) {
  int16_t polygon = int16_t(s16(ctx.r[3]));
  uint32_t point = ctx.r[4];
  Frame<4> frame(self);
  uint32_t moved = frame.local(0);
  int16_t facing = int16_t(self.call(random) & 511);
  for (int32_t tries = 0; tries < kFacingTries; ++tries) {
    store<uint32_t>(moved, load<uint32_t>(point));
    self.call(translate_point2d, moved, kFacingProbeDistance, facing);
    if (s16(self.call(find_new_object_polygon, point, moved, polygon)) != -1) {
      ctx.r[3] = uint32_t(int32_t(facing));
      return;
    }
    facing = int16_t((facing + 128) & 511);
    self.poll();
  }
  ctx.r[3] = uint32_t(int32_t(facing));
}

// polygon_is_valid_for_object_drop(point, polygon, kind, initial, random point): whether an
// object of the kind may be dropped at the point. A placement point in none of the level's
// polygons (a damaged map's -1) takes nothing.
VH_ROUTINE(polygon_is_valid_for_object_drop) {
  uint32_t point = ctx.r[3];
  int16_t polygon = int16_t(s16(ctx.r[4]));
  int16_t kind = int16_t(s16(ctx.r[5]));
  bool initial = u8(ctx.r[6]) != 0;
  bool random_point = u8(ctx.r[7]) != 0;
  if (!polygon_in_level(polygon)) {
    ctx.r[3] = 0;
    return;
  }
  Ref<polygon_data> p = get_polygon(polygon);
  switch (p.get(polygon_data::type)) {
    case 2:
    case 5:
    case 10:
      if (random_point) {
        ctx.r[3] = 0;
        return;
      }
      break;
    case 1:
      if (kind == kObjectOwnerItem || random_point) {
        ctx.r[3] = 0;
        return;
      }
      break;
    default:
      break;
  }
  if (p.get(polygon_data::flags) & kPolygonRefusesDrops) {
    ctx.r[3] = 0;
    return;
  }
  {
    Frame<4> frame(self);
    uint32_t distance = frame.local(0);
    if (self.call(point_is_player_visible, world().get(world_state_data::player_count), polygon, point, distance) != 0 &&
        !initial && game_is_networked.get() == 0) {
      ctx.r[3] = 0;
      return;
    }
  }
  int16_t x = load<int16_t>(point), y = load<int16_t>(point + 2);
  int32_t steps = 0;
  for (int16_t o = get_polygon(polygon).get(polygon_data::first_object);
       o != -1 && !object_walk_looped(steps++, "polygon_is_valid_for_object_drop");) {
    Ref<map_object> object = get_object(o);
    if (!random_point) {
      if (object.get(map_object::x) == x && object.get(map_object::y) == y) {
        ctx.r[3] = 0;
        return;
      }
    } else {
      int16_t owner = int16_t(object.get(map_object::flags) & kObjectOwnerMask);
      bool blocks = kind == kObjectOwnerItem
                        ? owner == kObjectOwnerItem
                        : (owner == kObjectOwnerMonster || owner == kObjectOwnerProjectile || owner == kObjectOwnerEffect);
      if (blocks) {
        ctx.r[3] = 0;
        return;
      }
    }
    o = object.get(map_object::next_object);
    self.poll();
  }
  ctx.r[3] = 1;
}

// object_was_just_added(kind, type): the type's live count + 1 (items and monsters; a type
// outside the tables counts nowhere).
VH_ROUTINE(object_was_just_added) {
  int16_t kind = int16_t(s16(ctx.r[3]));
  int16_t type = int16_t(s16(ctx.r[4]));
  if (!valid_type(type)) return;
  if (kind == kObjectOwnerItem) {
    world().set(world_state_data::live_item_counts, uint32_t(type),
                int16_t(world().get(world_state_data::live_item_counts, uint32_t(type)) + 1));
  } else if (kind == kObjectOwnerMonster) {
    world().set(world_state_data::live_monster_counts, uint32_t(type),
                int16_t(world().get(world_state_data::live_monster_counts, uint32_t(type)) + 1));
  }
}

// object_was_just_destroyed(kind, type): the type's live count - 1; an item count stops at 0,
// a monster count does not.
VH_ROUTINE(object_was_just_destroyed) {
  int16_t kind = int16_t(s16(ctx.r[3]));
  int16_t type = int16_t(s16(ctx.r[4]));
  if (!valid_type(type)) return;
  if (kind == kObjectOwnerItem) {
    int16_t live = world().get(world_state_data::live_item_counts, uint32_t(type));
    if (live != 0) world().set(world_state_data::live_item_counts, uint32_t(type), int16_t(live - 1));
  } else if (kind == kObjectOwnerMonster) {
    world().set(world_state_data::live_monster_counts, uint32_t(type),
                int16_t(world().get(world_state_data::live_monster_counts, uint32_t(type)) - 1));
  }
}

// mark_all_monster_collections(load): the collections of every monster type the level uses,
// then collection 8.
VH_ROUTINE(mark_all_monster_collections) {
  uint8_t load_them = uint8_t(ctx.r[3]);
  for (int32_t t = 1; t < bounded_type_count(number_of_monster_definitions.get()); ++t) {
    if (monster_type_used(t)) self.call(mark_monster_collections, int16_t(t), load_them);
    self.poll();
  }
  self.call(mark_collection, kMonsterCollectionsExtra, load_them);
}

// load_all_monster_sounds(): the sounds of every monster type the level uses.
VH_ROUTINE(load_all_monster_sounds) {
  for (int32_t t = 1; t < bounded_type_count(number_of_monster_definitions.get()); ++t) {
    if (monster_type_used(t)) self.call(load_monster_sounds, int16_t(t));
    self.poll();
  }
}
