// The judgement of a world that stopped. The program built for the synthetic game, in its
// lockstep mode, tells each virtual second from the first in which a game was played as
//
//   world at <s> s: tick <t>, <status>
//
// the world's tick count at the end of that second and what the game did through it:
// "playing" only when it played through the whole second (state 7, the keyboard controller
// on, no other window in front), else "paused" (the game menu's pause: the run's own input),
// "in a dialog" or "not playing (state <n>)". A playing world ticks thirty times a second;
// one whose tick count stands still through a bound of playing seconds has stopped.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace world_progress {

// The whole virtual seconds of play a world may keep its tick count before it counts as
// stopped: sixty ticks missed. (The runs of random play and use never see one such second: a
// playing world that keeps its count through one is already stalled; two leave a margin,
// and the short runs of damaged files still play long enough to be judged.)
constexpr uint32_t kStillSeconds = 2;

// The routine whose entry is the run's own word that a game is being played (a new game, a
// saved game restored, a level changed): the runs that judge the world watch it (VH_WATCH).
constexpr const char* kPlayRoutine = "start_game";
// The whole virtual seconds after that entry by which the run must have told a second's
// line: the game's screen fades in before its state turns to playing, and a second is told
// once the clock has passed it. The fades take about a second; the rest is margin.
constexpr long long kFirstLineWithin = 5;

// One second's line, or nullopt for any other line.
struct Second {
  uint64_t second = 0;
  long tick = 0;  // -1: no world
  std::string status;
};
std::optional<Second> parse_line(const std::string& line);

// Follows a run's output, line by line.
class StoppedWorld {
 public:
  explicit StoppedWorld(uint32_t bound_seconds = kStillSeconds) : bound_(bound_seconds) {}
  void take_line(const std::string& line);
  // "" while no playing world stood still through the bound; else the first time it did,
  // as "the world stood still at tick 240 while playing, from 9 s to 60 s of the virtual
  // clock".
  std::string stopped() const;
  // Whether any second's line was seen: the run played a game.
  bool told() const { return told_; }

 private:
  uint32_t bound_;
  bool told_ = false;
  long last_tick_ = 0;
  uint64_t since_ = 0;  // the second the world last moved, or was last not playing
  bool stopped_ = false;
  long stopped_tick_ = 0;
  uint64_t stopped_from_ = 0, stopped_to_ = 0;
};

// The whole judgement of a run's world: a world that stopped while playing, and a run that
// reached play by its own log (kPlayRoutine entered) and told no second's line while its
// clock ran on past kFirstLineWithin, whose world went unjudged.
class WorldJudge {
 public:
  // Each line of the run's standard error, and each new whole second of its virtual clock,
  // in the order they came.
  void take_line(const std::string& line);
  void take_clock(long long second) { clock_ = second; }
  // "" while the run passes; else why it fails.
  std::string failure() const;

 private:
  StoppedWorld world_;
  long long clock_ = 0;
  long long played_at_ = -1;  // the clock's second when play was first entered, -1: never
};

}  // namespace world_progress
