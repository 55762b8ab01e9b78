// What belongs to the one build of the game the translation was made from.
#pragma once
#include <cstddef>

#include "runtime/translated.h"

// The translated routines of the game application, in ascending guest address order.
const RoutineEntry* program_routine_table(size_t* count);
// Installs program_routine_table as the table the code map is built from.
void install_program_routine_table();
// SHA-1 (lower-case hex) of the application data fork the translation was made from.
const char* expected_application_digest();

// Runs another program in place of the game: its routine table and the digest of its
// application. For the synthetic application the integration tests start.
void use_other_program(const RoutineEntry* rows, size_t count, const char* digest);
