// The coverage report of the translation: which routines of the routine table neither the
// unit tests nor the program runs entered, by module. It reads the records that processes
// leave in the folder named by VH_TEST_ENTERED_DIR (runtime/entered_routines.h), the routine
// list (translation/routine_list.inc) and the game's sources, which tell each routine's
// module. tools/entered_report prints it.
#pragma once
#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace coverage {

struct ListedRoutine {
  std::string name;        // the table's name (the watch lines' and records' name)
  std::string identifier;  // the host routine's identifier in the sources
};
// The rows of a routine list's text (VH_ROW and VH_ROW_AS lines), in list order.
std::vector<ListedRoutine> listed_routines(const std::string& list_text);

// Each routine defined in the sources under `game_dir` (VH_ROUTINE, VH_ROUTINE_BODY and
// their not-built forms in .cpp files), by identifier: the module, which is the first
// folder below `game_dir`.
std::map<std::string, std::string> routine_modules(const std::filesystem::path& game_dir);

struct EnteredRecords {
  size_t files = 0;
  std::set<std::string> names;
};
// Every name of every record ("entered-*.txt") in `dir`; none when the folder is missing.
EnteredRecords read_entered_records(const std::filesystem::path& dir);

// The listed routines not in `entered`, grouped by module (modules in name order, routines
// in list order; a routine of no known module under "(no module)").
std::map<std::string, std::vector<std::string>> never_entered(const std::vector<ListedRoutine>& listed,
                                                              const std::map<std::string, std::string>& modules,
                                                              const std::set<std::string>& entered);

// The report's text: the count of never-entered routines of all listed, then each module's
// count and names.
std::string format_report(const std::map<std::string, std::vector<std::string>>& never, size_t listed,
                          const EnteredRecords& records);

}  // namespace coverage
