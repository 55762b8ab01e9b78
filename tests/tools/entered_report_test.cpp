// The coverage report: the listed routines that no record names, grouped by the module
// whose sources define them.
#include <gtest/gtest.h>

#include "support/entered_report.h"
#include "support/guest.h"

namespace VH_TEST_UNIT {

namespace {

// Builds a small source tree, a routine list and two records, and follows them through to the
// report. Each file stands for one rule about what defines a routine, what places it in a module
// or what counts as a record.
TEST(EnteredReport, ListsTheRoutinesNoRecordNamesByModule) {
  TempDir tmp;
  const std::filesystem::path game = tmp.path / "game", records = tmp.path / "entered";
  std::filesystem::create_directories(game / "world" / "deep");
  std::filesystem::create_directories(game / "shell");
  std::filesystem::create_directories(records);
  write_file(game / "world" / "tick.cpp", "VH_ROUTINE(update_world) {}\nVH_NOT_BUILT(game_timed_out)\n");
  // Two folders down, yet still of module world: the first folder under the root names the module.
  write_file(game / "world" / "deep" / "lights.cpp", "VH_ROUTINE_BODY(update_lights) {\n}\n");
  write_file(game / "world" / "tick.h", "VH_ROUTINE(in_a_header)\n");  // headers define none
  write_file(game / "shell" / "start.cpp", "  VH_ROUTINE(start) {}\nVH_ROUTINE(idle) {}\n");
  // Directly in the root, so its routine belongs to no module.
  write_file(game / "kit.cpp", "VH_ROUTINE(outside_modules) {}\n");
  write_file(records / "entered-0001.txt", "update_world\n__start\n");
  write_file(records / "entered-0002.txt", "update_world\nnot_listed\n");
  // If this file were read, idle would count as entered and drop out of the report.
  write_file(records / "other.txt", "idle\n");  // not a record

  const std::string list =
      "// world: the tick\n"
      "VH_ROW(0x01000100, update_lights)\n"
      "VH_ROW(0, update_world)\n"
      "VH_ROW(0, game_timed_out)\n"
      "  VH_ROW(0, idle)\n"
      "VH_ROW(0, outside_modules)\n"
      "VH_ROW_AS(0, start, \"__start\")\n"
      "VH_ROW(0, in_a_header)\n";
  const std::vector<coverage::ListedRoutine> listed = coverage::listed_routines(list);
  ASSERT_EQ(listed.size(), 7u);
  EXPECT_EQ(listed[5].name, "__start");
  // The two names serve different steps: records say "__start", while the sources define the
  // identifier start, which leads to the module.
  EXPECT_EQ(listed[5].identifier, "start");

  const coverage::EnteredRecords entered = coverage::read_entered_records(records);
  EXPECT_EQ(entered.files, 2u);
  const auto never = coverage::never_entered(listed, coverage::routine_modules(game), entered.names);
  // Of the seven listed, update_world and __start were entered, which leaves five. Within a module
  // the names keep the order of the list.
  const std::map<std::string, std::vector<std::string>> expected = {
      {"world", {"update_lights", "game_timed_out"}},
      {"shell", {"idle"}},
      {"(no module)", {"outside_modules", "in_a_header"}},
  };
  EXPECT_EQ(never, expected);
  // Modules come in the map's sorted order, where "(" precedes letters.
  EXPECT_EQ(coverage::format_report(never, listed.size(), entered),
            "Routines never entered by the unit tests or the program runs: 5 of 7 (2 records)\n"
            "\n(no module) (2):\n  outside_modules in_a_header\n"
            "\nshell (1):\n  idle\n"
            "\nworld (2):\n  update_lights game_timed_out\n");
  // Without a records folder every listed routine is reported.
  EXPECT_EQ(coverage::read_entered_records(tmp.path / "missing").files, 0u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
