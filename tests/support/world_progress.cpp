/*
 * Turns a run's output lines into a verdict: empty text, or a sentence saying why the run fails.
 * Lines pass a strict parser, then update a record of when the tick count last moved; the judge
 * adds the case of play entered without any second's line.
 */
#include "support/world_progress.h"

#include <cctype>
#include <cstdlib>

namespace world_progress {

namespace {

// Reads the digits (after an optional minus sign) at `at`, moving past them; false when
// there are none.
bool read_number(const std::string& line, size_t& at, long long& out) {
  const size_t start = at;
  if (at < line.size() && line[at] == '-') ++at;
  const size_t digits = at;
  while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) ++at;
  if (at == digits) return false;
  out = std::strtoll(line.c_str() + start, nullptr, 10);
  return true;
}

// Moves past `text` at `at`; false when the line does not hold it there.
bool read_text(const std::string& line, size_t& at, const char* text) {
  const std::string t(text);
  if (line.compare(at, t.size(), t) != 0) return false;
  at += t.size();
  return true;
}

}  // namespace

std::optional<Second> parse_line(const std::string& text) {
  std::string line = text;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  size_t at = 0;
  long long second = 0, tick = 0;
  // "world at 9 s: tick 240, playing" gives 9, 240 and "playing". A tick of -1 passes; a negative
  // second or an empty status does not.
  if (!read_text(line, at, "world at ") || !read_number(line, at, second) || second < 0 ||
      !read_text(line, at, " s: tick ") || !read_number(line, at, tick) || !read_text(line, at, ", ") ||
      at == line.size())
    return std::nullopt;
  return Second{uint64_t(second), long(tick), line.substr(at)};
}

void StoppedWorld::take_line(const std::string& line) {
  const std::optional<Second> s = parse_line(line);
  if (!s) return;
  const bool still = told_ && s->status == "playing" && s->tick == last_tick_;
  told_ = true;
  last_tick_ = s->tick;
  if (!still) {
    since_ = s->second;
    return;
  }
  // With a bound of 2 and tick 240 playing at seconds 9, 10 and 11, second 9 sets since_, 10 is
  // within the bound, and 11 records a stop from 9 to 11.
  if (s->second - since_ < bound_) return;
  // The first stop is the one told, through as long as it lasted.
  if (!stopped_) {
    stopped_ = true;
    stopped_tick_ = s->tick;
    stopped_from_ = since_;
  }
  // An equal start means the same standstill goes on; a later one has another since_ and leaves
  // the report alone.
  if (stopped_from_ == since_) stopped_to_ = s->second;
}

std::string StoppedWorld::stopped() const {
  if (!stopped_) return "";
  return "the world stood still at tick " + std::to_string(stopped_tick_) + " while playing, from " +
         std::to_string(stopped_from_) + " s to " + std::to_string(stopped_to_) + " s of the virtual clock";
}

void WorldJudge::take_line(const std::string& line) {
  world_.take_line(line);
  const std::string entry = std::string("-> ") + kPlayRoutine + "(";
  if (played_at_ < 0 && line.compare(0, entry.size(), entry) == 0) played_at_ = clock_;
}

std::string WorldJudge::failure() const {
  if (!world_.stopped().empty()) return world_.stopped();
  // With play entered at 10 s, the run passes up to clock 14 and fails from 15 on, unless some
  // second's line was told.
  if (played_at_ < 0 || world_.told() || clock_ < played_at_ + kFirstLineWithin) return "";
  return "no \"world at\" line told, so its world went unjudged: the run reached play (" +
         std::string(kPlayRoutine) + " entered at " + std::to_string(played_at_) +
         " s of the virtual clock) and its clock ran on to " + std::to_string(clock_) + " s";
}

}  // namespace world_progress
