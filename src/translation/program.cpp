#include "translation/program.h"

#include <vector>

#ifndef VH_EXPECTED_APPLICATION_DIGEST
#define VH_EXPECTED_APPLICATION_DIGEST "0000000000000000000000000000000000000000"
#endif

namespace {
// Rows are added as the game's modules are translated.
const std::vector<RoutineEntry>& rows() {
  static const std::vector<RoutineEntry> table = {};
  return table;
}
}  // namespace

const RoutineEntry* program_routine_table(size_t* count) {
  *count = rows().size();
  return rows().data();
}

void install_program_routine_table() {
  size_t n = 0;
  const RoutineEntry* t = program_routine_table(&n);
  set_routine_table(t, n);
}

const char* expected_application_digest() { return VH_EXPECTED_APPLICATION_DIGEST; }
