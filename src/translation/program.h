// What belongs to the one build of the game the translation was made from.
#pragma once
#include <cstddef>

#include "runtime/translated.h"

// The translated routines of the game application, in ascending order of their entry
// addresses: first the routines whose guest address is known, then those reached only by
// direct calls, under stand-in entry addresses above the code section (game/routines.h).
const RoutineEntry* program_routine_table(size_t* count);
// How many rows of that table carry a real guest address (they come first).
size_t program_routines_with_address();
// Installs program_routine_table (or the other program's table) as the table the code map
// is built from.
void install_program_routine_table();
// Puts the game's start routine into the code map at the code address of the loaded
// application's main transition vector, unless a routine of the table starts there
// already, and not for another program. Call after build_code_map.
void place_start_routine();
// Places the routines the game reaches only through function pointers at the code addresses
// their transition vectors hold (game/data_section.h), not for another program. Call after
// build_code_map.
void place_program_vector_routines();
// SHA-1 (lower-case hex) of the application data fork the translation was made from.
const char* expected_application_digest();
// Accepts the application of this digest in place of the one given at configure time; the
// game's routine table stays. For the program built for the synthetic game folder.
void use_application_digest(const char* digest);

// Runs another program in place of the game: its routine table and the digest of its
// application. For the synthetic application the integration tests start.
void use_other_program(const RoutineEntry* rows, size_t count, const char* digest);
