/*
 * Keeps a table from routine entry address to replacement function and runs the replacement when a
 * lookup finds one. Installing, removing and clearing also update the flag, which stays 1 while
 * the table holds an entry and 0 otherwise.
 */
#include "game/stand_ins.h"

#include <unordered_map>

#include "game/kit.h"
#include "runtime/entered_routines.h"

namespace game {

uint8_t stand_ins_active = 0;

namespace {
std::unordered_map<uint32_t, StandIn>& stand_ins() {
  static std::unordered_map<uint32_t, StandIn> table;
  return table;
}
}  // namespace

void set_stand_in(uint32_t entry, StandIn stand_in) {
  if (stand_in) stand_ins()[entry] = std::move(stand_in);
  else stand_ins().erase(entry);
  stand_ins_active = stand_ins().empty() ? 0 : 1;
}

void clear_stand_ins() {
  stand_ins().clear();
  stand_ins_active = 0;
}

bool run_stand_in(uint32_t entry, GuestContext& ctx) {
  auto it = stand_ins().find(entry);
  if (it == stand_ins().end()) return false;
  entry_stood_in(entry);
  // A copy: the stand-in may replace or remove itself while it runs.
  StandIn run = it->second;
  run(ctx);
  return true;
}

}  // namespace game
