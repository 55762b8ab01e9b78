// The rules a sound world keeps: the counts within the world's capacities, the geometry's
// indexes within their arrays and the polygons and lines agreeing with each other, the
// object lists (per polygon, per owner kind, the riders' chains) finite and each object in
// the lists it belongs to, and the owners (monsters, projectiles, effects, players) and
// their objects naming each other. They are listed once, in one table, so that the test
// runs' check after every tick and the check of a level as it is loaded share them.
//
// Checking only reads guest memory: the world is the same, byte for byte, afterwards.
// A block whose pointer is 0 does not exist yet, and its rules are not applied.
#pragma once
#include <cstdint>
#include <string>

namespace game {

// When a rule applies.
enum WorldRuleStage : uint32_t {
  kRuleAfterTick = 1,  // between two ticks of a running world
  // A map file's level as read, before anything walks it: the records the file gives that
  // the rest of the loading reads (the lines, the polygons' lines, the placements).
  kRuleMapLevel = 2,
  // A map file's level once loaded: its derived records, made by the loading or taken from
  // the file, and the objects placed so far.
  kRuleNewLevel = 4,
  // A saved game's level as read, before anything walks it: every record the file gives.
  kRuleSavedLevel = 8,
  // A map file's level once its polygons' derived indexes and the map indexes are final
  // (the file's own, or derived from the lines), before its platforms and scenery are made
  // from them.
  kRuleMapGeometry = 16,
};

struct WorldRule {
  const char* name;
  uint32_t stages;  // WorldRuleStage bits
  // Writes what breaks the rule into `detail` and returns false; true when it holds.
  bool (*holds)(std::string& detail);
};

// The table, in the order the rules are checked (indexes before the records they index).
// No rule relies on another: each reads a record only through an index it has found within
// its array, so any rule can be judged alone, whichever others the world breaks.
const WorldRule* world_rules(uint32_t& count);

// A set of rules of the table, bit i for the rule at place i.
using WorldRuleSet = uint64_t;

// The rules of `stage` that the running world breaks.
WorldRuleSet broken_world_rules(WorldRuleStage stage);

// The first rule of `stage` outside `excused` that the running world breaks: its name (null
// when every such rule holds) and what breaks it in `detail`.
const char* first_broken_world_rule(WorldRuleStage stage, std::string& detail, WorldRuleSet excused = 0);

// The judge of a running world in the test runs (the fuzz runs of the game's files, the
// synthetic program). A rule a level breaks as it is about to be played, before its first
// tick, is what its file says, not what the game did (a damaged map may hold a line naming
// other polygons than the polygons naming it, which the load does not look for): it is left
// out of that level's judging alone, and every other rule is judged after every tick.
struct WorldRulesJudge {
  WorldRuleSet broken_as_loaded = 0;
  // Before the level's first tick: notes the rules it breaks. The result says what breaks
  // each, a line "the level as loaded breaks world rule "<name>": <detail>" for each.
  std::string note_level();
  // After a tick: the first rule broken that the level kept as loaded (null when none), and
  // what breaks it in `detail`.
  const char* after_tick(std::string& detail) const;
};

}  // namespace game
