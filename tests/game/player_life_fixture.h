// WorldTest with players in their records: the player array, the two player indexes, the
// players' maximum energy, the monster and item definitions, the physics record, the player
// preferences, a table of plain polygons, and the damage responses and armour threshold of
// the synthetic tables. Player i's body is monster 10 + i with map object 20 + i carrying
// its torso, object 40 + i; the tick's action flags come from a per-player list.
#pragma once
#include <cstring>
#include <deque>
#include <map>

#include "game/actors/items.h"
#include "game/actors/monsters.h"
#include "game/actors/player_life.h"
#include "game/actors/players.h"
#include "game/files/preferences.h"
#include "game/files/saved_games.h"
#include "game/shell/shell.h"
#include "game/shell/panels.h"
#include "game/world/map.h"
#include "game/world/objects.h"
#include "support/player_life_tables.h"
#include "support/world_fixture.h"

class PlayerLifeTest : public WorldTest {
 protected:
  static constexpr int16_t kMaximumEnergy = 150;
  static constexpr int kPolygons = 16;
  uint32_t physics = 0, preferences = 0, definitions = 0, item_table = 0, polygon_array = 0;
  // The action flags dequeued for each player, in order (0 once a list is empty).
  std::map<int, std::deque<uint32_t>> action_flags;

  void SetUp() override {
    WorldTest::SetUp();
    install_blocks();
    set_toc_slot(31140, 4);
    game::players.set(new_global(8 * game::player_data::kSize));
    for (uint32_t below : {31124u, 30948u}) set_toc_slot(below, 4);
    for (uint32_t below : {30992u, 30944u, 30852u}) set_toc_slot(below, 2);
    set_toc_slot(30952, 2);
    game::player_maximum_energy.set(kMaximumEnergy);
    definitions = new_global(2 * game::monster_definition::kSize);
    game::store<uint32_t>(set_toc_slot(30848, 4), definitions);
    game::store<int16_t>(set_toc_slot(30852, 2), 2);
    for (uint32_t k = 0; k < 5; ++k) game::get_monster_definition(0).set(game::monster_definition::carried_item_types, k, -1);
    physics = new_global(68);  // up to the ten initial item types at +48
    game::store<uint32_t>(set_toc_slot(30844, 4), physics);
    for (uint32_t k = 0; k < 10; ++k) game::store<int16_t>(physics + 48 + 2 * k, -1);
    preferences = new_global(game::player_preferences_data::kSize);
    game::store<uint32_t>(set_toc_slot(30840, 4), preferences);
    item_table = new_global(64 * game::item_definition::kSize);
    game::item_definitions.set(item_table);
    game::number_of_item_definitions.set(64);
    polygon_array = new_global(kPolygons * game::polygon_data::kSize);
    game::polygons.set(polygon_array);
    world().set(game::world_state_data::polygon_count, kPolygons);
    for (int i = 0; i < kPolygons; ++i) {
      game::Ref<game::polygon_data> p = game::get_polygon(i);
      p.set(game::polygon_data::first_object, -1);
      p.set(game::polygon_data::media_index, -1);
      p.set(game::polygon_data::ceiling_height, 1024);
    }
    world().set(game::world_state_data::polygon_count, kPolygons);
    world().set(game::world_state_data::game_player, -1);
    player_life_tables::place();
    stand_in(game::dequeue_action_flags, [this](GuestContext& c) {
      std::deque<uint32_t>& q = action_flags[game::s16(c.r[3])];
      uint32_t w = 0;
      if (!q.empty()) {
        w = q.front();
        q.pop_front();
      }
      game::store<uint32_t>(c.r[4], w);
    });
  }

  game::Ref<game::player_data> player(int i) const { return game::get_player(i); }
  game::Ref<game::monster_data> body(int i) const { return game::get_monster(10 + i); }

  // n players with full energy, no armour and no items, standing in polygon 0; player 0
  // is the current and local player.
  void make_players(int n) {
    world().set(game::world_state_data::player_count, int16_t(n));
    for (int i = 0; i < n; ++i) {
      game::Ref<game::player_data> p = player(i);
      p.set(game::player_data::energy, kMaximumEnergy);
      p.set(game::player_data::monster_index, int16_t(10 + i));
      p.set(game::player_data::object_index, int16_t(20 + i));
      p.set(game::player_data::team, int16_t(i));
      for (uint32_t t = 0; t < 64; ++t) p.set(game::player_data::items, t, -1);
      body(i).set(game::monster_data::flags, 0x8000);
      body(i).set(game::monster_data::object, int16_t(20 + i));
      game::get_object(20 + i).set(game::map_object::flags, 0x8002);
      game::get_object(20 + i).set(game::map_object::parasitic_object, int16_t(40 + i));
      game::get_object(40 + i).set(game::map_object::flags, 0x8000);
    }
    game::current_player_index.set(0);
    game::local_player_index.set(0);
  }
  // A monster of a type (not a player's) whose object faces the given way.
  void make_monster(int m, int16_t type, int16_t facing = 0) {
    game::get_monster(m).set(game::monster_data::type, type);
    game::get_monster(m).set(game::monster_data::flags, 0x8000);
    game::get_monster(m).set(game::monster_data::object, int16_t(60 + m));
    game::get_object(60 + m).set(game::map_object::facing, facing);
  }
  // A damage definition of a fixed amount.
  uint32_t damage(int16_t type, int16_t amount, int16_t flags = 0) {
    uint32_t d = new_global(12, 4);
    game::store<int16_t>(d, type);
    game::store<int16_t>(d + 2, flags);
    game::store<int16_t>(d + 4, amount);
    game::store<int32_t>(d + 8, 0x10000);
    return d;
  }
  int16_t live_items(int t) const { return world().get(game::world_state_data::live_item_counts, uint32_t(t)); }
};
