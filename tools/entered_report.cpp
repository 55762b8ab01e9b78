// Prints the coverage report of the translation: the routines of the routine table that
// neither the unit tests nor the program runs entered, grouped by module, with their count.
// scripts/test prints it after the plain build's test run. By hand, after scripts/build:
//
//   rm -rf /tmp/entered
//   (cd build && VH_TEST_ENTERED_DIR=/tmp/entered ctest -j4)
//   build/tools/entered_report /tmp/entered
//
// With VH_TEST_ENTERED_DIR set, every test process and every program run that the tests
// start leaves the names of the routines it entered in that folder
// (runtime/entered_routines.h); `ctest -R` narrows the report to some tests. A second and a
// third argument name another routine list and another folder of the game's sources (the
// module of a routine is the folder of its definition). The report only informs: the tool
// fails only when it cannot read the routine list.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/entered_report.h"

#ifndef VH_SOURCE_DIR
#define VH_SOURCE_DIR "."
#endif

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: entered_report <records folder> [routine list] [game sources folder]\n");
    return 2;
  }
  const std::filesystem::path records_dir = argv[1];
  const std::filesystem::path list = argc > 2 ? argv[2] : VH_SOURCE_DIR "/src/translation/routine_list.inc";
  const std::filesystem::path game = argc > 3 ? argv[3] : VH_SOURCE_DIR "/src/game";
  std::ifstream in(list, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::vector<coverage::ListedRoutine> listed = coverage::listed_routines(text.str());
  if (!in || listed.empty()) {
    std::fprintf(stderr, "entered_report: %s holds no routine rows\n", list.string().c_str());
    return 1;
  }
  const coverage::EnteredRecords records = coverage::read_entered_records(records_dir);
  const std::string report = coverage::format_report(
      coverage::never_entered(listed, coverage::routine_modules(game), records.names), listed.size(), records);
  std::fputs(report.c_str(), stdout);
  return 0;
}
