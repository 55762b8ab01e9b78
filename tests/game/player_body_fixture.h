// ObjectTest with the players in place: the player and monster arrays, the current and
// local player globals, the players' maximum energy, the item definitions, the players'
// shape and flicker tables with their synthetic values, the trigonometric tables, and an
// ordered log of the calls that stood-in routines receive.
#pragma once
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/actors/items.h"
#include "game/actors/monsters.h"
#include "game/actors/player_shapes.h"
#include "game/files/saved_games.h"
#include "game/shell/panels.h"
#include "support/guest.h"
#include "support/object_fixture.h"
#include "support/player_tables.h"

class PlayerBodyTest : public ObjectTest {
 protected:
  static constexpr int16_t kMaximumEnergy = 150;

  void SetUp() override {
    ObjectTest::SetUp();
    build_trig_tables();
    player_array = new_global(8 * game::player_data::kSize);
    guest_write32(set_toc_slot(31140, 4), player_array);
    monster_array = new_global(game::kMonsterArraySize);
    guest_write32(set_toc_slot(30996, 4), monster_array);
    for (uint32_t below : {31124u, 30948u}) set_toc_slot(below, 4);
    for (uint32_t below : {30992u, 30944u}) set_toc_slot(below, 2);
    set_toc_slot(30952, 2);
    game::player_maximum_energy.set(kMaximumEnergy);
    item_table = new_global(64 * game::item_definition::kSize);
    set_toc_word(16268, item_table);
    set_toc_half(16264, 64);
    player_tables::place();
    world().set(game::world_state_data::player_count, 1);
    set_local(0);
    set_current(0);
  }

  game::Ref<game::world_state_data> world() const { return game::world(); }
  game::Ref<game::player_data> player(int i) const { return game::get_player(i); }
  game::Ref<game::monster_data> monster(int i) const { return game::get_monster(i); }
  void set_local(int16_t i) {
    game::local_player_index.set(i);
    game::local_player.set(player(i).address);
  }
  void set_current(int16_t i) {
    game::current_player_index.set(i);
    game::current_player.set(player(i).address);
  }
  game::Ref<game::item_definition> item(int type) const { return game::Ref<game::item_definition>{item_table}[type]; }

  // The player's body: monster `m` of type 0 whose map object (the legs) carries a rider
  // (the torso). Returns the legs' object index.
  int32_t give_body(int i, int16_t m, int16_t polygon = 0) {
    int32_t legs = make(2);
    object(legs).set(game::map_object::polygon, polygon);
    int32_t torso = make(0);
    object(legs).set(game::map_object::parasitic_object, int16_t(torso));
    monster(m).set(game::monster_data::flags, game::kMonsterUsed);
    monster(m).set(game::monster_data::type, 0);
    monster(m).set(game::monster_data::object, int16_t(legs));
    player(i).set(game::player_data::monster_index, m);
    player(i).set(game::player_data::object_index, int16_t(legs));
    return legs;
  }

  struct Call {
    std::string name;
    GuestContext regs;
  };
  std::vector<Call> calls;
  // Stands in for each routine: every call is appended to `calls` and answers `result`.
  void log_calls(std::initializer_list<std::pair<HostRoutine, const char*>> routines, uint32_t result = 0) {
    for (auto [routine, name] : routines) log_call(routine, name, [result](GuestContext&) { return result; });
  }
  void log_call(HostRoutine routine, const char* name, std::function<uint32_t(GuestContext&)> answer) {
    stand_in(routine, [this, name, answer](GuestContext& c) {
      calls.push_back({name, c});
      c.r[3] = answer(c);
    });
  }
  std::vector<std::string> call_names() const {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(c.name);
    return out;
  }

  uint32_t player_array = 0;
  uint32_t monster_array = 0;
  uint32_t item_table = 0;
};

#define LOGGED(routine) std::pair<HostRoutine, const char*> { game::routine, #routine }
