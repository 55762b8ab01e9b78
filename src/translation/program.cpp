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

namespace {
const RoutineEntry* g_other_rows = nullptr;
size_t g_other_count = 0;
const char* g_other_digest = nullptr;
}  // namespace

void use_other_program(const RoutineEntry* rows, size_t count, const char* digest) {
  g_other_rows = rows;
  g_other_count = count;
  g_other_digest = digest;
}

void install_program_routine_table() {
  if (g_other_rows) return set_routine_table(g_other_rows, g_other_count);
  size_t n = 0;
  const RoutineEntry* t = program_routine_table(&n);
  set_routine_table(t, n);
}

const char* expected_application_digest() {
  return g_other_digest ? g_other_digest : VH_EXPECTED_APPLICATION_DIGEST;
}
