#include "translation/program.h"

#include "game/routines.h"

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
}  // namespace

const RoutineEntry* program_routine_table(size_t* count) {
  *count = sizeof kRoutineTable / sizeof kRoutineTable[0];
  return kRoutineTable;
}

size_t program_routines_with_address() { return game::detail::kPlacedRows; }

void install_program_routine_table() {
  size_t n = 0;
  const RoutineEntry* t = program_routine_table(&n);
  set_routine_table(t, n);
}

void place_start_routine() {
  uint32_t start = guest_read32(kMainVectorAddress);
  if (start - kCodeSectionAddress < kCodeSectionSize && code_map[(start - kCodeSectionAddress) >> 2] == nullptr)
    place_routine(start, game::start);
}

const char* expected_application_digest() { return VH_EXPECTED_APPLICATION_DIGEST; }
