/*
 * Reads the two texts that say what the program runs must reach, and judges the runs' records by
 * them. The count from parse_runs_mark and the map from parse_unreachable go into
 * judge_program_runs together with the routine table and the records. The parsers stop at the
 * first bad line and give its number, counted from 1 with blank and comment lines included. The
 * judging goes through all its checks instead, so that one verdict shows everything there is to
 * change.
 */
#include "support/program_runs_mark.h"

#include <cctype>
#include <sstream>

namespace coverage {

namespace {
// The casts matter: isspace is undefined for negative values, which a plain char may hold for
// bytes above 127. Blanks alone give an empty string, and the '\r' of a CRLF line goes too.
std::string trimmed(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}
}  // namespace

std::optional<size_t> parse_runs_mark(const std::string& text, std::string* why) {
  std::istringstream lines(text);
  std::string line;
  std::optional<size_t> count;
  for (int number = 1; std::getline(lines, line); ++number) {
    line = trimmed(line);
    if (line.empty() || line[0] == '#') continue;
    const std::string key = "entered:";
    // A line that does not begin with the key gets an empty value, so the one check below refuses
    // it as well.
    const std::string value = line.rfind(key, 0) == 0 ? trimmed(line.substr(key.size())) : "";
    // Nine digits at most keep the value below 1,000,000,000, which fits even a 32-bit unsigned
    // long, so stoul cannot throw.
    if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos) {
      if (why) *why = "line " + std::to_string(number) + " is not \"entered: <count>\": " + line;
      return std::nullopt;
    }
    // A later count line replaces an earlier one.
    count = size_t(std::stoul(value));
  }
  if (!count && why) *why = "no \"entered: <count>\" line";
  return count;
}

std::optional<std::map<std::string, std::string>> parse_unreachable(const std::string& text, std::string* why) {
  std::istringstream lines(text);
  std::string line;
  std::map<std::string, std::string> out;
  for (int number = 1; std::getline(lines, line); ++number) {
    line = trimmed(line);
    if (line.empty() || line[0] == '#') continue;
    const size_t colon = line.find(':');
    // Without a colon the whole line becomes the name and the reason stays empty, which is refused
    // below. Only the first colon splits: "foo: needs a: b" gives "foo" and "needs a: b".
    const std::string name = trimmed(line.substr(0, colon));
    const std::string reason = colon == std::string::npos ? "" : trimmed(line.substr(colon + 1));
    if (name.empty() || name.find_first_of(" \t") != std::string::npos || reason.empty()) {
      if (why) *why = "line " + std::to_string(number) + " is not \"<routine>: <reason>\": " + line;
      return std::nullopt;
    }
    // emplace leaves an existing entry alone and reports false, which is how a repeated name is
    // noticed.
    if (!out.emplace(name, reason).second) {
      if (why) *why = "line " + std::to_string(number) + " names " + name + " a second time";
      return std::nullopt;
    }
  }
  return out;
}

RunsVerdict judge_program_runs(const std::vector<ListedRoutine>& listed,
                               const std::map<std::string, std::string>& modules, const EnteredRecords& records,
                               size_t mark, const std::map<std::string, std::string>& unreachable,
                               const std::string& mark_path, const std::string& list_path) {
  RunsVerdict v;
  std::set<std::string> table;
  for (const ListedRoutine& r : listed) {
    table.insert(r.name);
    // Counted over the table's entries, so a recorded name that the table lacks does not help to
    // reach the mark.
    if (records.names.count(r.name)) ++v.entered;
  }
  if (records.files == 0) v.failures.push_back("the program runs left no records of the routines they entered");
  if (v.entered < mark)
    v.failures.push_back("the program runs entered " + std::to_string(v.entered) + " of the " +
                         std::to_string(listed.size()) + " routines, fewer than the mark of " + std::to_string(mark) +
                         " (" + mark_path + ")");
  for (const auto& [name, reason] : unreachable) {
    // The table is asked first, so an unknown name gives this one failure even if the records hold
    // it.
    if (!table.count(name))
      v.failures.push_back(list_path + " names " + name + ", which is no routine of the routine table");
    else if (records.names.count(name))
      v.failures.push_back(name + " is listed as one the runs cannot enter (" + reason +
                           "), yet they entered it: take it off " + list_path);
  }
  // With a mark of 120, 118 entered routines fail, 120 say nothing here, and 125 only bring a note
  // with the new figure.
  if (v.entered > mark)
    v.notes.push_back("the program runs went past the mark: set \"entered: " + std::to_string(v.entered) + "\" in " +
                      mark_path);
  // The routines neither entered nor listed: what the runs have yet to reach.
  std::set<std::string> covered = records.names;
  // Listed routines count as covered here, so the open ones are only those that nothing accounts
  // for.
  for (const auto& [name, reason] : unreachable) covered.insert(name);
  const std::map<std::string, std::vector<std::string>> open = never_entered(listed, modules, covered);
  size_t open_count = 0;
  for (const auto& [module, names] : open) open_count += names.size();
  std::ostringstream summary;
  summary << "entered " << v.entered << " of " << listed.size() << " routines (mark " << mark << "), "
          << unreachable.size() << " listed as unreachable on this system, " << open_count
          << " neither entered nor listed";
  v.notes.push_back(summary.str());
  if (open_count > 0) {
    std::ostringstream names;
    names << "not entered yet, by module:";
    for (const auto& [module, list] : open) {
      names << "\n  " << module << " (" << list.size() << "):";
      for (const std::string& n : list) names << " " << n;
    }
    v.notes.push_back(names.str());
  }
  // Notes do not affect the verdict; only failures do.
  v.pass = v.failures.empty();
  return v;
}

}  // namespace coverage
