/*
 * Gives a runner what it needs to run a whole program: a scratch folder, a copy of the program
 * placed in it, a log setting, and a check that hanging runs still end in time. The runner lists
 * its runs in one RunLimits; limits_fit_timeout weighs their hang bounds against VH_TEST_TIMEOUT,
 * and ListedRuns then counts each start against the same list by name. The check speaks for the
 * real runs only when both use one list and it comes before the first start.
 */
#include "support/program_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace fs = std::filesystem;

fs::path make_scratch_folder(const std::string& prefix, std::error_code& ec) {
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) return {};
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = base / (prefix + std::to_string(random()));
    // create_directory returns false without an error when the folder is already there, so only a
    // taken name leads to another number; a real error ends the search at once.
    if (fs::create_directory(candidate, ec)) return candidate;
    if (ec) return {};
  }
  // After a hundred taken names `ec` is still clear, so the reason is set here; otherwise the
  // caller would get an empty path and no error.
  ec = std::make_error_code(std::errc::file_exists);
  return {};
}

fs::path runner_scratch_folder(const std::string& name) {
  std::error_code ec;
  fs::path scratch = make_scratch_folder("vh_" + name + "_", ec);
  if (ec) std::fprintf(stderr, "%s: cannot make a scratch folder: %s\n", name.c_str(), ec.message().c_str());
  return scratch;
}

fs::path place_program(const fs::path& program, const fs::path& folder, std::error_code& ec, const std::string& name) {
  fs::create_directories(folder, ec);
  if (ec) return {};
  const fs::path copy = folder / (name.empty() ? program.filename() : fs::path(name + program.extension().string()));
  // A link shares its contents with the original, so writing into the placed program in place
  // would change the source program too. Linking fails across volumes, for instance, which is why
  // its error is dropped and a real copy tried.
  fs::create_hard_link(program, copy, ec);
  if (ec) {
    ec.clear();
    fs::copy_file(program, copy, ec);
    if (ec) return {};
  }
  for (auto it = fs::directory_iterator(program.parent_path(), ec); !ec && it != fs::directory_iterator();
       it.increment(ec))
    if (it->path().extension() == ".dll") fs::copy_file(it->path(), folder / it->path().filename(), ec);
  return ec ? fs::path() : copy;
}

std::string alert_log_setting() {
  const char* log = std::getenv("VH_LOG");
  // VH_LOG=a becomes "VH_LOG=a,unimpl"; unset or empty gives "VH_LOG=unimpl" with no stray comma.
  return std::string("VH_LOG=") + (log && *log ? std::string(log) + "," : "") + "unimpl";
}

std::string sanitizer_report_line(const std::string& line) {
  // The markers are sought anywhere in the line, because sanitizers put a process number or a
  // source position before them.
  for (const char* marker : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                             "SUMMARY: UndefinedBehaviorSanitizer", "WARNING: ThreadSanitizer"})
    if (line.find(marker) != std::string::npos) return line;
  return "";
}

std::string limits_over_timeout(const RunLimits& limits, long long timeout_seconds, std::string* summary) {
  // Zero jobs count as one, so thread_total has an element for min_element and max_element to
  // point at.
  const unsigned jobs = std::max(limits.jobs, 1u);
  // Seconds each thread spends if every run hangs. With 2 jobs, 1 run alone and bounds 10, 30, 20,
  // 5 the totals go 10/10, 40/10, 40/30, 40/35, and the result is 40.
  std::vector<long long> thread_total(jobs, 0);
  std::string unbounded;
  long long longest = 0;
  for (size_t i = 0; i < limits.runs.size(); ++i) {
    const std::optional<std::chrono::seconds> bound = hang_bound(limits.runs[i].second);
    // A run without a bound adds nothing to the totals, so it is named apart and refused below
    // whatever the sum.
    if (!bound) {
      unbounded += (unbounded.empty() ? "" : ", ") + limits.runs[i].first;
      continue;
    }
    // The first runs hold every thread up; then the threads take the runs in turn, each run
    // going to the thread that is free first, which when every run hangs is the one with the
    // least time spent so far.
    if (i < limits.alone)
      for (long long& t : thread_total) t += bound->count();
    else
      *std::min_element(thread_total.begin(), thread_total.end()) += bound->count();
    longest = std::max<long long>(longest, bound->count());
  }
  const long long total = *std::max_element(thread_total.begin(), thread_total.end());
  const std::string figures = limits.runner + ": " + std::to_string(limits.runs.size()) + " runs" +
                              (jobs > 1 ? " on " + std::to_string(jobs) + " threads" : "") +
                              ", each ended at most " + std::to_string(longest) +
                              " s after its last progress when it hangs: " + std::to_string(total) +
                              " s if every one hangs, against CTest's TIMEOUT of " + std::to_string(timeout_seconds) +
                              " s";
  if (summary) *summary = figures;
  if (!unbounded.empty()) return limits.runner + ": no bound on the wall clock for " + unbounded;
  // A total equal to the timeout is refused too: the runner needs time left to name the runs that
  // hung.
  if (total >= timeout_seconds)
    return figures + ": CTest would end the runner before it names the runs that hung; lower the runs' bounds, "
                     "make fewer runs or raise the TIMEOUT";
  return "";
}

namespace {
// Repeated runs are repeated entries of one name, so the number of matches is the number of starts
// allowed.
size_t listed(const RunLimits& limits, const std::string& what) {
  return size_t(std::count_if(limits.runs.begin(), limits.runs.end(), [&](const auto& r) { return r.first == what; }));
}
}  // namespace

bool ListedRuns::start(const std::string& what, std::string& why) {
  auto it = std::find_if(started_.begin(), started_.end(), [&](const auto& s) { return s.first == what; });
  // A new name begins at 0 even when the list lacks it. The count rises only after the check
  // below, so a refused start is not counted.
  if (it == started_.end()) it = started_.insert(started_.end(), {what, 0});
  const size_t list = listed(limits_, what);
  if (it->second >= list) {
    why = list == 0 ? "a run that the runner's list lacks, whose bound was not checked: \"" + what + "\""
                    : "more runs than the runner's list holds, whose bounds were not checked: \"" + what +
                          "\" started again after " + std::to_string(list) + " of " + std::to_string(list);
    return false;
  }
  ++it->second;
  return true;
}

std::string ListedRuns::unstarted() const {
  std::string missing;
  std::vector<std::string> seen;
  for (const auto& run : limits_.runs) {
    // A name listed three times is reported once, as "1 of 3" for example.
    if (std::find(seen.begin(), seen.end(), run.first) != seen.end()) continue;
    seen.push_back(run.first);
    auto it = std::find_if(started_.begin(), started_.end(), [&](const auto& s) { return s.first == run.first; });
    const size_t made = it == started_.end() ? 0 : it->second, list = listed(limits_, run.first);
    if (made < list)
      missing += (missing.empty() ? "" : ", ") + ("\"" + run.first + "\" ") + std::to_string(made) + " of " +
                 std::to_string(list);
  }
  return missing.empty() ? "" : "fewer runs started than the runner's list holds: " + missing;
}

bool limits_fit_timeout(const RunLimits& limits) {
  const char* text = std::getenv("VH_TEST_TIMEOUT");
  if (!text || !*text) return true;
  char* end = nullptr;
  const long long timeout = std::strtoll(text, &end, 10);
  // `end` stands at the first character not read, so "90s" is refused, as are 0 and negative
  // numbers.
  if (*end != '\0' || timeout <= 0) {
    std::fprintf(stderr, "%s: VH_TEST_TIMEOUT \"%s\" is not a number of seconds\n", limits.runner.c_str(), text);
    return false;
  }
  std::string summary;
  const std::string refusal = limits_over_timeout(limits, timeout, &summary);
  std::printf("%s\n", summary.c_str());
  // Flushed now, because output to a pipe or file is buffered and the figures would be lost if the
  // runner were killed later.
  std::fflush(stdout);
  if (refusal.empty()) return true;
  std::fprintf(stderr, "%s\n", refusal.c_str());
  return false;
}
