// The start every benchmark that runs game routines shares: guest memory reserved, an empty
// application heap, the routine table and code map installed and the Toolbox imports bound.
#pragma once
#include "runtime/guest_memory.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "translation/program.h"

inline void start_game_runtime() {
  reserve_guest_memory();
  mm_seed_free_ranges();
  install_program_routine_table();
  build_code_map();
  bind_imports();
}
