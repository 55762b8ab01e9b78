// What belongs to the one build of the game the translation was made from.
#pragma once
#include <cstddef>

#include "runtime/services.h"
#include "runtime/translated.h"

// The translated routines of the game application, in ascending order of their entry
// addresses: first the routines whose guest address is known, then those reached only by
// direct calls, under stand-in entry addresses above the code section (game/routines.h).
const RoutineEntry* program_routine_table(size_t* count);
// How many rows of that table carry a real guest address (they come first).
size_t program_routines_with_address();
// install_program_routine_table, place_start_routine, place_program_vector_routines and
// expected_application_digest, which the runtime's start-up calls, are declared in
// runtime/services.h.
// Accepts the application of this digest in place of the one given at configure time; the
// game's routine table stays. For the program built for the synthetic game folder.
void use_application_digest(const char* digest);

// Runs another program in place of the game: its routine table and the digest of its
// application. For the synthetic application the integration tests start.
void use_other_program(const RoutineEntry* rows, size_t count, const char* digest);
