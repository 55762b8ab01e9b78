// The record of entered routines, for the tests' coverage report (tools/entered_report).
//
// When the environment variable VH_TEST_ENTERED_DIR names a folder (created if missing),
// every routine entry is counted by routine through the entries' slow path (so a run
// without the variable pays nothing), and save_entered_routines writes the names of the
// routines of the installed tables whose bodies ran, sorted, one a line, into a file of that
// folder that is this process's own ("entered-<random>.txt"; none when no routine ran). A
// process that returns from main or calls exit writes it by itself; the paths that end the
// program at once call save_entered_routines first. The folder is read again whenever a
// routine table is installed or the code map is built: a record begun for one folder is
// saved there before one for another begins.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/translated.h"

// The bits of trace_enabled (runtime/translated.h): why entries take the slow path.
constexpr uint8_t kTraceWatch = 0x1;   // VH_WATCH names a routine of the table
constexpr uint8_t kTraceRecord = 0x2;  // VH_TEST_ENTERED_DIR is set

void save_entered_routines();
// The entry at `address` was answered by a test stand-in: the routine's body did not run.
void entry_stood_in(uint32_t address);
// The routines the record may name: the program's own (translation/program.cpp gives them).
// A row of an installed table is named only when its host routine is one of theirs, so that
// a test's routine under a game routine's name, or another program's, is not taken for it.
// Until they are given, every row is named.
void set_recorded_routines(const RoutineEntry* rows, size_t count);
