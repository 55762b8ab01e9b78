/*
 * Works out which routines of the table have no entry in any record and prints them by module. The
 * list text gives each routine's name and identifier, the sources under the game folder give each
 * identifier's module, and the record files give the entered names. never_entered joins the three
 * results and format_report lays them out. The join uses both keys: records are matched by name,
 * modules are looked up by identifier.
 */
#include "support/entered_report.h"

#include <fstream>
#include <regex>
#include <sstream>

namespace coverage {

namespace {
std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

// Each line is matched alone, so a row must fit on one line. VH_ROW(1, foo) gives name and
// identifier "foo"; VH_ROW_AS(1, foo, "Foo Bar") gives name "Foo Bar" and identifier "foo".
std::vector<ListedRoutine> listed_routines(const std::string& list_text) {
  static const std::regex row(R"(^\s*VH_ROW\(\s*[^,]+,\s*(\w+)\s*\))");
  static const std::regex row_as(R"re(^\s*VH_ROW_AS\(\s*[^,]+,\s*(\w+)\s*,\s*"([^"]+)"\s*\))re");
  std::vector<ListedRoutine> out;
  std::istringstream lines(list_text);
  std::string line;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (std::regex_search(line, m, row)) out.push_back({m[1], m[1]});
    else if (std::regex_search(line, m, row_as)) out.push_back({m[2], m[1]});
  }
  return out;
}

std::map<std::string, std::string> routine_modules(const std::filesystem::path& game_dir) {
  static const std::regex definition(R"(\bVH_(?:ROUTINE|ROUTINE_BODY|NOT_BUILT|NOT_BUILT_BODY)\((\w+)\))");
  std::map<std::string, std::string> out;
  std::error_code ec;
  // A missing folder, or an error during the walk, sets `ec` and ends the loop without throwing;
  // the modules found so far are returned.
  for (auto it = std::filesystem::recursive_directory_iterator(game_dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::filesystem::path& p = it->path();
    if (p.extension() != ".cpp") continue;
    const std::filesystem::path relative = p.lexically_relative(game_dir);
    // The path "a.cpp" has one component and is passed over; "world/a.cpp" has two and gives the
    // module "world".
    if (std::distance(relative.begin(), relative.end()) < 2) continue;  // no module folder
    const std::string module = relative.begin()->string();
    const std::string text = read_text(p);
    // emplace keeps an identifier's first module, so a second definition elsewhere changes
    // nothing.
    for (std::sregex_iterator m(text.begin(), text.end(), definition), end; m != end; ++m)
      out.emplace((*m)[1].str(), module);
  }
  return out;
}

EnteredRecords read_entered_records(const std::filesystem::path& dir) {
  EnteredRecords out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string file = e.path().filename().string();
    // The prefix is tested with rfind at position 0, which looks nowhere else in the name.
    if (file.rfind("entered-", 0) != 0 || e.path().extension() != ".txt") continue;
    ++out.files;
    std::istringstream lines(read_text(e.path()));
    std::string name;
    while (std::getline(lines, name))
      if (!name.empty()) out.names.insert(name);
  }
  return out;
}

std::map<std::string, std::vector<std::string>> never_entered(const std::vector<ListedRoutine>& listed,
                                                              const std::map<std::string, std::string>& modules,
                                                              const std::set<std::string>& entered) {
  std::map<std::string, std::vector<std::string>> out;
  for (const ListedRoutine& r : listed) {
    if (entered.count(r.name)) continue;
    auto module = modules.find(r.identifier);
    out[module == modules.end() ? "(no module)" : module->second].push_back(r.name);
  }
  return out;
}

std::string format_report(const std::map<std::string, std::vector<std::string>>& never, size_t listed,
                          const EnteredRecords& records) {
  size_t count = 0;
  for (const auto& [module, names] : never) count += names.size();
  std::ostringstream out;
  out << "Routines never entered by the unit tests or the program runs: " << count << " of " << listed << " ("
      << records.files << " records)\n";
  for (const auto& [module, names] : never) {
    out << "\n" << module << " (" << names.size() << "):\n";
    std::string line = " ";
    for (const std::string& name : names) {
      // Breaks before a name that would take the line past 100 characters. The size test keeps a
      // longer name on a line of its own without printing an empty line first.
      if (line.size() > 1 && line.size() + 1 + name.size() > 100) {
        out << line << "\n";
        line = " ";
      }
      line += " " + name;
    }
    out << line << "\n";
  }
  return out.str();
}

}  // namespace coverage
