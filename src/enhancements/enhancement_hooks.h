// The hooks of smooth motion, mouse look and the revisit guards on game routines, and the
// transition vectors through which the host calls game routines back. Main thread only.
#pragma once
#include <cstdint>

#include "runtime/guest_memory.h"

// Installs mouse look, the two revisit guards and the four smooth-motion hooks.
void enhancement_hooks_install();

// SaveLevel's guard (r3: the level): a level above 27 has no revisit record and is not saved.
uint32_t save_level_guard(GuestContext& ctx);
// PlaceRevisitedLevelObjects' guard (r3: the revisit record): a record outside the 28
// places the level's objects afresh instead.
uint32_t revisit_record_guard(GuestContext& ctx);

// The 28 revisit records of the game's data (levels 0 to 27).
constexpr uint32_t kRevisitRecordsFirst = 0x011040C4;
constexpr uint32_t kRevisitRecordsLast = 0x01144473;  // the last byte

// Transition vectors of render_view, update_screen and find_new_object_polygon, and the
// scratch block of two points (x, y each, big-endian 16-bit) passed to the last. Built
// once, on the first call, in the system region; kept for the run.
struct InterpVectors {
  uint32_t render_view = 0;
  uint32_t update_screen = 0;
  uint32_t find_new_object_polygon = 0;
  uint32_t point_block = 0;
};
const InterpVectors& interp_transition_vectors();
// Forgets the vectors (tests only: a fresh guest memory needs them again).
void interp_vectors_reset_for_tests();
