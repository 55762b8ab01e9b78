// MonsterTest for the routines that move a monster and choose its way and its target: every
// polygon of the 3 x 3 grid neighbours every other, the monsters' sizes come from their
// definitions, and a log of the calls that stood-in routines receive, each answered from
// `answers` (0 when the test gave no answer).
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/actors/monster_behaviour.h"
#include "monster_fixture.h"

class MonsterBehaviourTest : public MonsterTest {
 protected:
  struct Call {
    std::string name;
    GuestContext regs;
  };

  void SetUp() override {
    MonsterTest::SetUp();
    all_neighbours(9);
    game::world().set(game::world_state_data::tick_count, 100);
    // get_monster_dimensions answers from the monster's definition, as the game's does.
    stand_in(game::get_monster_dimensions, [this](GuestContext& g) {
      game::Ref<game::monster_definition> d = definition(monster_record(int16_t(g.r[3])).get(game::monster_data::type));
      game::store<int16_t>(g.r[4], d.get(game::monster_definition::radius));
      game::store<int16_t>(g.r[5], d.get(game::monster_definition::height));
    });
  }

  // Stands in for a routine: each call is logged under `name` and answered from `answers`.
  void log(HostRoutine routine, const std::string& name) {
    stand_in(routine, [this, name](GuestContext& g) {
      calls.push_back({name, g});
      auto it = answers.find(name);
      g.r[3] = it == answers.end() ? 0 : it->second(g);
    });
  }
  // A new action and a new mode are stored as the routines would store them.
  void log_action_and_mode() {
    log(game::set_monster_action, "set_action");
    answers["set_action"] = [this](GuestContext& g) {
      monster_record(int16_t(g.r[3])).set(game::monster_data::action, int16_t(g.r[4]));
      return 0u;
    };
    log(game::set_monster_mode, "set_mode");
    answers["set_mode"] = [this](GuestContext& g) {
      game::Ref<game::monster_data> m = monster_record(int16_t(g.r[3]));
      m.set(game::monster_data::mode, int16_t(g.r[4]));
      if (int16_t(g.r[4]) == 1) m.set(game::monster_data::target, int16_t(g.r[5]));
      if (int16_t(g.r[4]) == 0) m.set(game::monster_data::target, -1);
      return 0u;
    };
  }

  // The names of the logged calls, each with its first argument (or only those of `only`).
  std::vector<std::string> names(const std::string& only = "") const {
    std::vector<std::string> out;
    for (const Call& c : calls)
      if (only.empty() || c.name == only) out.push_back(c.name + "(" + std::to_string(int16_t(c.regs.r[3])) + ")");
    return out;
  }
  // The names of the logged calls, in order.
  std::vector<std::string> sequence() const {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(c.name);
    return out;
  }
  std::vector<Call> of(const std::string& name) const {
    std::vector<Call> out;
    for (const Call& c : calls)
      if (c.name == name) out.push_back(c);
    return out;
  }

  game::Ref<game::monster_data> m(int i) const { return monster_record(i); }
  game::Ref<game::map_object> o(int monster) const { return object(m(monster).get(game::monster_data::object)); }
  static uint32_t u(int32_t v) { return uint32_t(v); }

  std::vector<Call> calls;
  std::map<std::string, std::function<uint32_t(GuestContext&)>> answers;
};
