// A test fixture for calling game routines: guest memory with a synthetic data section
// (TOC words and slots, jump tables, definition tables placed by the test; every declared
// function word holds a transition vector of its routine, placed in the code map as start-up
// places it), the program's routine table plus test routines at chosen code addresses,
// stand-ins for routines, bound imports, and calls with chosen registers that check the
// callee kept the PowerPC conventions.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "game/kit.h"
#include "game/stand_ins.h"
#include "runtime/registry.h"
#include "support/tick_clock.h"

class GameTest : public ::testing::Test {
 public:
  // Free code addresses for test routines: past the program's last addressed routine.
  static constexpr uint32_t kTestCode = 0x01060600;
  // The link register a call starts with.
  static constexpr uint32_t kCallerLr = 0x01060700;

 protected:
  void SetUp() override;
  void TearDown() override;

  // The synthetic data section. `below` is N of r2-N.
  static uint32_t toc_address(uint32_t below) { return kGameTocValue - below; }
  void set_toc_word(uint32_t below, uint32_t value) { guest_write32(toc_address(below), value); }
  void set_toc_half(uint32_t below, uint16_t value) { guest_write16(toc_address(below), value); }
  void set_toc_double(uint32_t below, double value) { game::store<double>(toc_address(below), value); }
  // The world's sine, cosine and tangent tables built by the game's own build_trig_tables
  // (a full circle of 512, magnitude 1024), with the constants it reads.
  void build_trig_tables();
  // Zeroed bytes for a test global or table, in a scratch area past the data section.
  uint32_t new_global(uint32_t size, uint32_t align = 8);
  // A new global of `size` bytes whose address the TOC slot r2-N holds; returns it.
  uint32_t set_toc_slot(uint32_t below, uint32_t size);
  // Writes a jump table of code addresses at r2-N.
  void set_jump_table(uint32_t below, std::initializer_list<uint32_t> entries);
  // Big-endian 32-bit words in a new global; returns its address.
  uint32_t put_words(std::initializer_list<uint32_t> words);
  // A zero-terminated string in a new global.
  uint32_t put_cstring(const std::string& text);
  // A transition vector {code, toc} in a new global.
  uint32_t new_vector(uint32_t code, uint32_t toc = kGameTocValue);

  // Adds a test routine at a code address (inside the code section, not used by the
  // program's table) and rebuilds the code map; `name` must outlive the test.
  void add_routine(uint32_t address, HostRoutine host, const char* name);
  // Makes every call of the game routine `routine` (direct, through its transition vector,
  // through a jump table's fallback) run `stand_in` instead, for the rest of the test.
  void stand_in(HostRoutine routine, game::StandIn stand_in);
  // A stand-in that records the registers of each call and answers `result` in r3.
  struct Recorded {
    std::vector<GuestContext> calls;
    uint32_t result = 0;
  };
  Recorded& record(HostRoutine routine, uint32_t result = 0);
  // Registers `handler` under `name` until restore_handlers (at the latest the test's end)
  // and binds the imports anew.
  void replace_handler(const char* name, ToolboxHandler handler);
  // Puts back what replace_handler replaced, last first (the caller binds the imports).
  void restore_handlers();
  // The guest entry address of a routine of the program's table.
  uint32_t entry_of(HostRoutine routine) const;

  // Calls `routine` as game code would: r1 on the guest stack, r2 the game's TOC, the
  // arguments in r3 onwards, the link register a marker. Afterwards expects r1, r2,
  // r13-r31, f14-f31 and condition fields 2-4 unchanged. Returns r3 (call_fp: f1).
  uint32_t call(HostRoutine routine, std::initializer_list<uint32_t> args = {});
  double call_fp(HostRoutine routine, std::initializer_list<double> fargs, std::initializer_list<uint32_t> args = {});

  // The tick count (60 a second) of the test clock of support/tick_clock.h: set, and read.
  void set_ticks(uint32_t t) { tick_clock::set_ticks(t); }
  uint32_t ticks() const { return tick_clock::ticks(); }

  GuestContext ctx{};

 private:
  void run(HostRoutine routine);
  void install_table();
  std::vector<RoutineEntry> table_;
  std::deque<Recorded> recordings_;
  std::vector<std::pair<std::string, ToolboxHandler>> replaced_;
  uint32_t scratch_top_ = 0;
};
