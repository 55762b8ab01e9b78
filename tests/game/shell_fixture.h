// What the shell's tests share: GameTest with a fresh Toolbox (QuickDraw, windows, menus,
// resources, the event queue, the cursor), a test tick clock, the QuickDraw globals and
// the shell's pointers in place, Toolbox handlers stood in through the registry, and one
// trace of the calls that stand-ins and traced handlers see, in order.
#pragma once
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/shell/shell.h"
#include "platform/platform.h"
#include "presentation/cursor.h"
#include "presentation/input.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "storage/resource_manager.h"
#include "support/game_fixture.h"
#include "toolbox/menu.h"
#include "toolbox/quickdraw.h"

// toolbox/window.h and toolbox/menu.h both define the Window Manager port's global, so one
// translation unit cannot include both; the one Window Manager call needed here:
void wm_reset_for_tests();

namespace shell_test {

// One call seen by a stand-in or a traced handler: its name and r3 to r10.
struct Call {
  std::string name;
  uint32_t r[8] = {};
};
inline std::vector<Call> trace;
inline std::vector<std::string> trace_names() {
  std::vector<std::string> names;
  for (const Call& c : trace) names.push_back(c.name);
  return names;
}
inline void note(const char* name, const GuestContext& c) {
  Call call{name, {}};
  for (int i = 0; i < 8; ++i) call.r[i] = c.r[3 + i];
  trace.push_back(call);
}
// The first traced call of `name`; a failure when there is none.
inline Call first_call(const std::string& name) {
  for (const Call& c : trace)
    if (c.name == name) return c;
  ADD_FAILURE() << "no call of " << name;
  return Call{};
}
inline size_t count_calls(const std::string& name) {
  size_t n = 0;
  for (const Call& c : trace) n += c.name == name;
  return n;
}

// The handlers that traced imports forward to.
inline std::map<std::string, ToolboxHandler> originals;
template <const char* Name>
void traced_handler(GuestContext& c) {
  note(Name, c);
  originals.at(Name)(c);
}

// The test clock: milliseconds, moved `clock_step` ms at every reading.
using tick_clock::clock_ms;
using tick_clock::clock_step;
using tick_clock::test_clock;

}  // namespace shell_test

using game::Ref;

struct ShellTest : GameTest {
  uint32_t system_top = 0;
  uint32_t qd_globals = 0;  // the QuickDraw globals named by the TOC slot r2-31060

  void SetUp() override {
    GameTest::SetUp();
    system_top = system_region_top;
    qd_reset_for_tests();
    wm_reset_for_tests();
    menu_reset_for_tests();
    resource_manager_reset();
    input_reset_for_tests();
    cursor_reset_for_tests();
    shell_test::trace.clear();
    shell_test::originals.clear();
    shell_test::clock_ms = 100000;
    shell_test::clock_step = 0;
    platform::set_clocks(shell_test::test_clock, nullptr);
    qd_globals = set_toc_slot(31060, 206);
  }
  void TearDown() override {
    restore_handlers();
    bind_imports();
    platform::set_clocks(nullptr, nullptr);
    input_reset_for_tests();
    menu_reset_for_tests();
    wm_reset_for_tests();
    qd_reset_for_tests();
    resource_manager_reset();
    cursor_reset_for_tests();
    system_region_top = system_top;
    GameTest::TearDown();
  }

  // The import keeps its handler and notes each call in the trace first.
  template <const char* Name>
  void trace_import() {
    shell_test::originals[Name] = handler_registry().at(Name);
    replace_handler(Name, shell_test::traced_handler<Name>);
  }
  // Every call of the game routine notes itself in the trace and answers `result`.
  void trace_routine(HostRoutine routine, const char* name, uint32_t result = 0) {
    stand_in(routine, [name, result](GuestContext& c) {
      shell_test::note(name, c);
      c.r[3] = result;
    });
  }

  // The state record's fields.
  Ref<game::game_state_data> state_record() const { return game::game_state_record(); }
  void set_state(int16_t state) { state_record().set(game::game_state_data::state, state); }
  int16_t state() const { return state_record().get(game::game_state_data::state); }
  int32_t phase() const { return state_record().get(game::game_state_data::phase); }

  // A guest EventRecord in a new global.
  uint32_t event_at(uint16_t what, uint32_t message, uint16_t modifiers, int16_t v = 0, int16_t h = 0) {
    uint32_t e = new_global(16, 4);
    guest_write16(e, what);
    guest_write32(e + 2, message);
    guest_write32(e + 6, ticks());
    guest_write16(e + 10, uint16_t(v));
    guest_write16(e + 12, uint16_t(h));
    guest_write16(e + 14, modifiers);
    return e;
  }
};
