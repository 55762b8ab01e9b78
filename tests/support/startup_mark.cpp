/*
 * Runs a program, gathers what its output lines tell, and judges how far it got against a stored
 * mark. Each line goes into a run record, which is then reduced to one stop text, where an empty
 * text means the run failed. The verdict compares that text and the number of distinct routines
 * with the mark. The parser, the reduction and the ranking rely on the same stop wordings, so a
 * change to one must be made in all.
 */
#include "support/startup_mark.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <string_view>

#include "support/process.h"

namespace {
constexpr size_t kTranscriptKeep = 256 * 1024;
constexpr std::string_view kNotBuilt = "not built yet: ";

// A carriage return counts as blank, so a mark with CRLF line ends parses the same.
std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// The number must use up the whole text: "12x", "-1", an empty text and a value beyond 32 bits are
// all refused.
bool read_number(const std::string& text, uint32_t& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

bool known_stop(const std::string& stop) {
  return stop == "exit 0" || stop == "time limit" ||
         (stop.rfind(kNotBuilt, 0) == 0 && stop.size() > kNotBuilt.size());
}

// How far a stop is along the way: a routine not built, then running until the time
// limit, then quitting cleanly.
int stop_rank(const std::string& stop) {
  if (stop == "exit 0") return 2;
  if (stop == "time limit") return 1;
  // Every "not built yet" stop ranks 0 whichever routine it names, so two of them are told apart
  // only by the routine count.
  return 0;
}

std::string mark_lines(const std::string& stop, size_t routines) {
  return "  stop: " + stop + "\n  routines: " + std::to_string(routines) + "\n";
}

std::string tail(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  // Starts after the first line break in the kept part, so the excerpt does not open with half a
  // line; without a break it cuts mid-line.
  size_t at = text.find('\n', text.size() - bytes);
  return "...\n" + text.substr(at == std::string::npos ? text.size() - bytes : at + 1);
}
}  // namespace

std::optional<StartupMark> parse_startup_mark(const std::string& text, std::string* why) {
  StartupMark mark;
  bool have_stop = false, have_routines = false;
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    size_t colon = t.find(':');
    // Returns the empty result itself, so a failed check can record its reason and leave in one
    // statement.
    auto bad = [&](const std::string& what) {
      if (why) *why = "line " + std::to_string(number) + ": " + what;
      return std::nullopt;
    };
    if (colon == std::string::npos) return bad("no \"key: value\"");
    // Only the first colon splits, so "stop: not built yet: Foo" keeps "not built yet: Foo" as its
    // value.
    std::string key = trim(t.substr(0, colon)), value = trim(t.substr(colon + 1));
    if (key == "stop") {
      if (!known_stop(value)) return bad("the stop is \"not built yet: <routine>\", \"time limit\" or \"exit 0\"");
      mark.stop = value;
      have_stop = true;
    } else if (key == "routines") {
      if (!read_number(value, mark.routines)) return bad("routines is a count");
      have_routines = true;
    } else if (key == "seconds") {
      if (!read_number(value, mark.seconds) || mark.seconds == 0) return bad("seconds is a positive count");
    } else if (key == "input") {
      mark.input = value;
    } else if (key == "alerts") {
      // Ids add up over repeated alerts lines, while for the other keys the last line wins.
      std::istringstream ids(value);
      std::string id;
      while (ids >> id) {
        int v = 0;
        auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), v);
        if (ec != std::errc() || end != id.data() + id.size()) return bad("alerts are alert ids");
        mark.alerts.push_back(v);
      }
    } else {
      return bad("unknown key \"" + key + "\"");
    }
  }
  if (!have_stop || !have_routines) {
    if (why) *why = "the mark needs a \"stop:\" and a \"routines:\" line";
    return std::nullopt;
  }
  return mark;
}

void StartupRun::take_line(const std::string& line) {
  // A call line such as "-> Foo(1)" adds "Foo" to the set and stays out of the transcript; one
  // without a parenthesis is treated as ordinary output.
  if (line.rfind("-> ", 0) == 0) {
    size_t paren = line.find('(', 3);
    if (paren != std::string::npos) {
      entered.insert(line.substr(3, paren - 3));
      return;
    }
  }
  // Only the first fatal message is kept, and it decides the stop.
  if (fatal.empty() && line.rfind("FATAL: ", 0) == 0) fatal = line.substr(7);
  if (line == "ExitToShell") exit_to_shell = true;
  if (line == "__start returned") start_returned = true;
  if (line.rfind("Alert ", 0) == 0) {
    int id = 0;
    auto [end, ec] = std::from_chars(line.data() + 6, line.data() + line.size(), id);
    // The id must be followed by a colon; the bounds test comes first, so a line ending in the
    // number is not read past its end.
    if (ec == std::errc() && end < line.data() + line.size() && *end == ':') alerts.push_back(id);
  }
  transcript += line;
  transcript += '\n';
  // Cutting only at twice the limit, back to the last 256 KB, avoids moving the whole text for
  // every line.
  if (transcript.size() > 2 * kTranscriptKeep) transcript.erase(0, transcript.size() - kTranscriptKeep);
}

void run_watched_program(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const HangRule& rule, StartupRun& run,
                         const std::function<void(const std::string&)>& also,
                         const std::function<void(long long)>& on_clock) {
  StreamedOutcome out = run_process_lines(
      program, args, env, rule,
      [&](const std::string& line) {
        run.take_line(line);
        if (also) also(line);
      },
      {}, on_clock);
  // These two messages go through the same intake, so they end up in the transcript that a failed
  // verdict quotes; they are not passed to the caller's line callback.
  if (!out.started) run.take_line("cannot start " + program);
  if (out.killed) run.take_line("killed as hung: " + out.hang);
  run.hang = out.hang;
  run.exit_code = out.exit_code;
}

// Exit code 1 is accepted only with a "not built yet" fatal message. Exit code 0 without a fatal
// message is "exit 0" if the ExitToShell line was seen, otherwise "time limit". The exit code is
// set after the last line, so call this once the run is over.
std::string startup_stop(const StartupRun& run) {
  if (run.start_returned) return "";
  if (run.exit_code == 1 && run.fatal.rfind(kNotBuilt, 0) == 0) return run.fatal;
  if (run.exit_code == 0 && run.fatal.empty()) return run.exit_to_shell ? "exit 0" : "time limit";
  return "";
}

StartupVerdict judge_startup_run(const StartupMark& mark, const StartupRun& run, const std::string& mark_path) {
  StartupVerdict v;
  const size_t entered = run.entered.size();
  const std::string stop = startup_stop(run);
  const std::string where = " after " + std::to_string(entered) + " distinct routines";
  if (stop.empty()) {
    std::string how = run.start_returned          ? "the start routine returned"
                      : !run.fatal.empty()        ? "FATAL: " + run.fatal
                      : run.exit_code < 0         ? "it was killed or ended by a signal"
                                                  : "exit code " + std::to_string(run.exit_code);
    v.message = "The start-up run failed" + where + ": " + how + "\n\n" + tail(run.transcript, 16 * 1024);
    return v;
  }
  // Comes before the comparison with the mark, so an unexpected alert fails even a run that got
  // further. An expected alert that does not appear is no failure.
  for (int id : run.alerts) {
    if (std::find(mark.alerts.begin(), mark.alerts.end(), id) == mark.alerts.end()) {
      v.message = "The start-up run showed alert " + std::to_string(id) + ", which its script does not expect (" +
                  mark_path + ", \"alerts:\"); it stopped at \"" + stop + "\"" + where + ".\n\n" +
                  tail(run.transcript, 16 * 1024);
      return v;
    }
  }
  // Falling behind in either measure is enough: "time limit" after 90 routines is earlier than a
  // mark of "not built yet: Foo" after 100.
  const bool earlier = stop_rank(stop) < stop_rank(mark.stop) || entered < mark.routines;
  const std::string both = "The start-up run stopped at \"" + stop + "\"" + where + "; its mark (" + mark_path +
                           ") says \"" + mark.stop + "\" after " + std::to_string(mark.routines) + ".\n";
  if (earlier) {
    v.message = both + "It stops earlier than the mark. If that is meant, move the mark: set these lines in " +
                mark_path + ":\n" + mark_lines(stop, entered) + "\n" + tail(run.transcript, 16 * 1024);
    return v;
  }
  v.pass = true;
  // A passing run still carries a message when it differs from the mark, including a different
  // unbuilt routine at the same count.
  if (stop != mark.stop || entered != mark.routines)
    v.message = both + "It got further than the mark: move the mark in the same commit (" + mark_path + "):\n" +
                mark_lines(stop, entered);
  return v;
}
