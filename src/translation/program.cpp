#include "translation/program.h"

#include "game/data_section.h"
#include "game/routines.h"
#include "runtime/entered_routines.h"

#ifndef VH_EXPECTED_APPLICATION_DIGEST
#define VH_EXPECTED_APPLICATION_DIGEST "0000000000000000000000000000000000000000"
#endif

namespace {
// One row per listed routine, in list order: rows with a guest address first (ascending),
// then the routines known only by name, each under its stand-in entry address (ascending
// too; see game/routines.h), so the whole table is in ascending order.
const RoutineEntry kRoutineTable[] = {
#define VH_ROW(address, name) {game::entry::name, game::name, #name},
#define VH_ROW_AS(address, name, text) {game::entry::name, game::name, text},
#include "translation/routine_list.inc"
#undef VH_ROW
#undef VH_ROW_AS
};
static_assert(sizeof kRoutineTable / sizeof kRoutineTable[0] == game::detail::kRowCount);

// The tests' record of entered routines names the game's own routines only.
[[maybe_unused]] const bool kGameRoutinesRecorded =
    (set_recorded_routines(kRoutineTable, sizeof kRoutineTable / sizeof kRoutineTable[0]), true);
}  // namespace

const RoutineEntry* program_routine_table(size_t* count) {
  *count = sizeof kRoutineTable / sizeof kRoutineTable[0];
  return kRoutineTable;
}

size_t program_routines_with_address() { return game::detail::kPlacedRows; }

namespace {
const RoutineEntry* g_other_rows = nullptr;
size_t g_other_count = 0;
const char* g_other_digest = nullptr;
const char* g_digest_override = nullptr;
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

void place_start_routine() {
  if (g_other_rows) return;  // another program brings its own start
  uint32_t start = guest_read32(kMainVectorAddress);
  if (start - kCodeSectionAddress < kCodeSectionSize && code_map[(start - kCodeSectionAddress) >> 2] == nullptr)
    place_routine(start, game::start);
}

void place_program_vector_routines() {
  if (g_other_rows) return;  // another program's data section holds no such vectors
  game::place_vector_routines();
}

void use_application_digest(const char* digest) { g_digest_override = digest; }

const char* expected_application_digest() {
  if (g_other_digest) return g_other_digest;
  return g_digest_override ? g_digest_override : VH_EXPECTED_APPLICATION_DIGEST;
}
