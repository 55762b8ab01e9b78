// The mark of the program runs: reads the records of the routines that the runs of the whole
// program entered (each runner keeps its runs' records in a folder of its own when CTest
// gives it VH_TEST_RUN_ENTERED_DIR), and judges them by the mark (tests/program_runs.mark)
// and the list of the routines the runs cannot enter on this system
// (tests/program_runs.unreachable). CTest runs it after the program runs.
//
//   program_runs_mark <mark file> <list file> <routine list> <game sources folder> <runner's folder>...
//
// Prints how far the runs went, the line to set when they went past the mark, and the
// routines neither entered nor listed; fails (exit code 1) as coverage::judge_program_runs
// says.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/first_line.h"
#include "support/program_runs_mark.h"

namespace fs = std::filesystem;

namespace {
bool read_text(const fs::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return bool(in);
}
}  // namespace

int main(int argc, char** argv) {
  say_started("program_runs_mark");
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s <mark file> <list file> <routine list> <game sources folder> <runner's folder>...\n",
                 argv[0]);
    return 2;
  }
  const fs::path mark_path = argv[1], list_path = argv[2], routines = argv[3], game = argv[4];
  std::string mark_text, list_text, routine_text, why;
  if (!read_text(mark_path, mark_text) || !read_text(list_path, list_text) || !read_text(routines, routine_text)) {
    std::printf("FAILED: cannot read %s, %s or %s\n", mark_path.string().c_str(), list_path.string().c_str(),
                routines.string().c_str());
    return 1;
  }
  const std::optional<size_t> mark = coverage::parse_runs_mark(mark_text, &why);
  if (!mark) {
    std::printf("FAILED: %s: %s\n", mark_path.string().c_str(), why.c_str());
    return 1;
  }
  const auto unreachable = coverage::parse_unreachable(list_text, &why);
  if (!unreachable) {
    std::printf("FAILED: %s: %s\n", list_path.string().c_str(), why.c_str());
    return 1;
  }
  const std::vector<coverage::ListedRoutine> listed = coverage::listed_routines(routine_text);
  if (listed.empty()) {
    std::printf("FAILED: %s holds no routine rows\n", routines.string().c_str());
    return 1;
  }
  // Each runner's records: a runner that left none fails the mark.
  coverage::EnteredRecords records;
  bool each_recorded = true;
  for (int i = 5; i < argc; ++i) {
    const fs::path folder = argv[i];
    const coverage::EnteredRecords one = coverage::read_entered_records(folder);
    std::printf("%s: %zu records, %zu routines\n", folder.filename().string().c_str(), one.files, one.names.size());
    if (one.files == 0) {
      std::printf("FAILED: %s left no records of the routines its runs entered in %s\n",
                  folder.filename().string().c_str(), folder.string().c_str());
      each_recorded = false;
    }
    records.files += one.files;
    records.names.insert(one.names.begin(), one.names.end());
  }
  const coverage::RunsVerdict v = coverage::judge_program_runs(listed, coverage::routine_modules(game), records, *mark,
                                                               *unreachable, mark_path.string(), list_path.string());
  for (const std::string& n : v.notes) std::printf("%s\n", n.c_str());
  for (const std::string& f : v.failures) std::printf("FAILED: %s\n", f.c_str());
  return v.pass && each_recorded ? 0 : 1;
}
