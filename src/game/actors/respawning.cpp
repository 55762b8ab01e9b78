// Respawning and player starting locations: every 301 ticks the items that were picked up
// and (when the game's options ask) the monsters that were killed come back up to their
// placement minimum, with random extras up to the maximum; and the choice of a starting
// point for a player entering or re-entering the level: the one farthest from the eyes of
// other players and from monsters.
#include "game/actors/monsters.h"
#include "game/actors/placement.h"
#include "game/actors/player_life.h"
#include "game/actors/weapon_play.h"  // kPhysicsBallItemType
#include "game/world/map.h"
#include "game/files/files.h"
#include "game/files/levels.h"
#include "game/shell/utilities.h"
#include "game/world/objects.h"
#include "runtime/log.h"
#include "storage/mac_roman.h"
#include "toolbox/dialog.h"

namespace game {
namespace {
constexpr int16_t kAnyTeam = -1;

// A monster or item count that counts up at most to the table's 64 types.
int32_t respawning_bounded_type_count(int32_t n) { return n > kPlacementTypes ? kPlacementTypes : n; }

int16_t counter(uint32_t array, int32_t t) { return load<int16_t>(array + 2 * uint32_t(t)); }

// Whether this pass adds one at random: allowed while the allowance lasts (or for ever with
// a random count of -1) and while the minimum or live count is below the maximum.
bool draws_random_extra(Routine& self, Ref<placement_entry> e, uint32_t live, uint32_t random_counts, int32_t t,
                        int32_t deficit) {
  if (e.get(placement_entry::random_count) != -1 && counter(random_counts, t) <= 0) return false;
  if (deficit + counter(live, t) >= e.get(placement_entry::maximum_count)) return false;
  uint32_t r = self.call(random);
  return u16(r) < e.get(placement_entry::random_chance);
}
}  // namespace
}  // namespace game

// recreate_objects(): a respawn pass when more than 300 ticks have passed since the last
// one; monsters only when the game's options ask for it, items always.
VH_ROUTINE(recreate_objects) {
  if (world().get(world_state_data::tick_count) < last_recreation_tick.get()) last_recreation_tick.set(0);
  if (wrap_sub(world().get(world_state_data::tick_count), last_recreation_tick.get()) > kRecreationPeriod) {
    last_recreation_tick.set(world().get(world_state_data::tick_count));
    if (world().get(world_state_data::game_options) & kOptionMonstersRespawn) {
      self.call(_recreate_monsters, monster_placements.get(), world().address + world_state_data::live_monster_counts.offset,
                world().address + world_state_data::random_monster_counts.offset);
    }
    self.call(_recreate_objects, kObjectOwnerItem, load<int16_t>(physics_globals.get() + kPhysicsNumberOfItemTypes),
              item_placements.get(), world().address + world_state_data::live_item_counts.offset,
              world().address + world_state_data::random_item_counts.offset);
  }
}

// _recreate_monsters(table, live, random): at most one monster for each spawn polygon, in
// polygon order, while its type is short of its minimum (or wins a random draw); monsters
// made for earlier polygons count.
VH_ROUTINE(_recreate_monsters) {
  uint32_t table = ctx.r[3], live = ctx.r[4], random_counts = ctx.r[5];
  Frame<16> frame(self);
  Ref<object_location> location{frame.local(0)};
  for (int32_t poly = 0; poly < world().get(world_state_data::polygon_count); ++poly) {
    if (get_polygon(poly).get(polygon_data::type) == kPolygonMonsterSpawn) {
      int16_t t = get_polygon(poly).get(polygon_data::permutation);
      Ref<placement_entry> e = Ref<placement_entry>{table}[t];
      int32_t deficit = e.get(placement_entry::minimum_count) - counter(live, t);
      if (deficit < 0) deficit = 0;
      bool random_respawn = draws_random_extra(self, e, live, random_counts, t, deficit);
      if (random_respawn) ++deficit;
      if (deficit > 0) {
        std::memset(guest_span(location.address, object_location::kSize), 0, object_location::kSize);
        Ref<polygon_data> polygon = get_polygon(poly);
        location.set(object_location::polygon_index, int16_t(poly));
        location.set(object_location::x, polygon.at(polygon_data::center).get(point2d::x));
        location.set(object_location::y, polygon.at(polygon_data::center).get(point2d::y));
        location.set(object_location::z, polygon.get(polygon_data::floor_height));
        int16_t monster = int16_t(s16(self.call(new_monster, location.address, t)));
        if (monster != -1) {
          self.call(activate_monster, monster);
          self.call(find_closest_appropriate_target, monster, int16_t(1));
        }
        if (random_respawn && e.get(placement_entry::random_count) != -1) {
          store<int16_t>(random_counts + 2 * uint32_t(t), int16_t(counter(random_counts, t) - 1));
        }
      }
    }
    self.poll();
  }
}

// _recreate_objects(kind, n, table, live, random): for each type the whole shortfall below
// its minimum (and one random extra when the draw says so), through add_objects. The ball of
// a network ball game never comes back this way.
VH_ROUTINE(_recreate_objects) {
  int16_t kind = int16_t(s16(ctx.r[3]));
  int32_t n = respawning_bounded_type_count(s16(ctx.r[4]));
  uint32_t table = ctx.r[5], live = ctx.r[6], random_counts = ctx.r[7];
  for (int32_t t = kind == kObjectOwnerMonster ? 1 : 0; t < n; ++t) {
    Ref<placement_entry> e = Ref<placement_entry>{table}[t];
    bool ball = kind == kObjectOwnerItem && game_is_networked.get() &&
                world().get(world_state_data::game_type) == game_type_ball &&
                t == load<int16_t>(physics_globals.get() + kPhysicsBallItemType);
    if (!ball) {
      int32_t deficit = e.get(placement_entry::minimum_count) - counter(live, t);
      if (deficit < 0) deficit = 0;
      bool random_respawn = draws_random_extra(self, e, live, random_counts, t, deficit);
      if (random_respawn) ++deficit;
      if (deficit != 0) {
        self.call(add_objects, kind, int16_t(t), int16_t(deficit), false);
        if (random_respawn && e.get(placement_entry::random_count) != -1) {
          store<int16_t>(random_counts + 2 * uint32_t(t), int16_t(counter(random_counts, t) - 1));
        }
      }
    }
    self.poll();
  }
}

// get_random_player_starting_location_and_facing(players, team, key, location): of the
// team's starting points, from a random one on, the first with the best score: the
// distance to the nearest of the first `players` players who can see it plus half the
// distance to the nearest monster. A team with no starting point starts anywhere; a level
// with none at all is a damaged map: the game's fatal alert for one, and nothing is written.
VH_ROUTINE(get_random_player_starting_location_and_facing) {
  int16_t players = int16_t(s16(ctx.r[3]));
  int16_t team = int16_t(s16(ctx.r[4]));
  int16_t key = int16_t(s16(ctx.r[5]));
  uint32_t result = ctx.r[6];
  Frame<24> frame(self);
  Ref<object_location> candidate{frame.local(0)};
  const uint32_t player_distance = frame.local(16), monster_distance = frame.local(20);

  int32_t n = s16(self.call(get_player_starting_location_and_facing, team, int16_t(0), key, uint32_t(0)));
  if (n == 0 && team != kAnyTeam) {
    team = kAnyTeam;
    n = s16(self.call(get_player_starting_location_and_facing, team, int16_t(0), key, uint32_t(0)));
  }
  if (n <= 0) {
    const uint8_t* level_name = guest_span(map_information.get() + 18, 64);
    const std::string file_name = fs_spec_name(map_file_spec.address);
    log_print(LOG_START, "level \"%s\" of \"%s\" has no starting point for a player: the map file is damaged\n",
              std::string(reinterpret_cast<const char*>(level_name), strnlen(reinterpret_cast<const char*>(level_name), 64))
                  .c_str(),
              mac_roman_to_utf8(file_name).c_str());
    alert_name_file(file_name);
    self.call(alert_user, int16_t(0), kAlertStrings, kBadChunkLengthMessage, int16_t(0));
    return;
  }

  int32_t start = remw(int32_t(u16(self.call(random))), n);
  uint32_t best = 0;
  bool taken = false;
  for (int32_t k = 0; k < n; ++k) {
    int32_t index = remw(start + k, n);
    self.call(get_player_starting_location_and_facing, team, int16_t(index), key, candidate.address);
    self.call(point_is_player_visible, players, candidate.get(object_location::polygon_index), candidate.address,
              player_distance);
    self.call(point_is_monster_visible, candidate.get(object_location::polygon_index), candidate.address,
              monster_distance);
    int32_t pd = load<int32_t>(player_distance), md = load<int32_t>(monster_distance);
    if (md != 0 && pd != 0) {
      uint32_t score = uint32_t(wrap_add(pd, md >> 1));
      if (score > best) {
        best = score;
        std::memcpy(guest_span(result, object_location::kSize), guest_span(candidate.address, object_location::kSize),
                    object_location::kSize);
        taken = true;
      }
    }
    self.poll();
  }
  if (!taken) {
    std::memcpy(guest_span(result, object_location::kSize), guest_span(candidate.address, object_location::kSize),
                object_location::kSize);
  }
}
