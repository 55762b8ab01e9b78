// A fixture for the world's routines: GameTest with the world's pointer variables in place
// (and, on request, their blocks), and an ordered log of the calls that stood-in routines
// receive, so that a test can check which neighbours a routine calls, in which order and
// with which arguments.
#pragma once
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/world/map.h"
#include "support/game_fixture.h"

class WorldTest : public GameTest {
 protected:
  // Every pointer variable of game/world/world.h that lives behind a TOC slot gets its
  // variable (holding 0); the TOC-held pointers and map-structure words are 0.
  void SetUp() override;

  // Gives each world block a zeroed block of its size in the scratch area (the world
  // record, map information, monsters, projectiles, objects, effects, lights, liquids,
  // platforms, sound images, stains, annotations, placements), as allocate_map_memory
  // leaves them, without the map-structure buffer.
  void install_blocks();

  game::Ref<game::world_state_data> world() const { return {game::world_state.get()}; }

  struct Call {
    std::string name;   // the routine's name in the program's table
    GuestContext regs;  // the registers it was called with
  };
  // Every call of a logged routine, in the order they were made.
  std::vector<Call> calls;

  // Stands in for each routine: a call is appended to `calls` and answers `result` in r3.
  void log_calls(std::initializer_list<HostRoutine> routines, uint32_t result = 0);
  // Stands in for `routine`: a call is appended to `calls`, then `answer` gives r3 (it may
  // also change guest memory, as the routine would).
  void log_call(HostRoutine routine, std::function<uint32_t(GuestContext&)> answer);
  // The names in `calls`, in order.
  std::vector<std::string> call_names() const;
  // The calls of one routine, in order.
  std::vector<GuestContext> calls_of(const std::string& name) const;
};
