// The one way the program stops on an error, the exception handler, and the crash report.
#pragma once
#include "runtime/guest_memory.h"
#include "runtime/printf_check.h"

// Context whose registers the crash report prints; null until the game is entered.
extern GuestContext* crash_context;

// Prints "FATAL: " and the message, the crash report, shows the message box (unless
// VH_RUN_SECONDS is present) and ends the process with exit code 1.
[[noreturn]] void fatal_error(const char* fmt, ...) VH_PRINTF_LIKE(1, 2);
// Formats the message, then fatal_error("%s", text). No message is cut, however long.
[[noreturn]] void fatal_format(const char* fmt, ...) VH_PRINTF_LIKE(1, 2);

// For bad outside input the user can mend (a wrong file, say): as fatal_error, but without
// the crash report, which tells of faults of the program, not of the user's files.
[[noreturn]] void fatal_input_error(const char* fmt, ...) VH_PRINTF_LIKE(1, 2);

// Registers and recent routine entries, straight to standard error.
void crash_report();

// Installs the handler that reports faults, illegal instructions and uncaught C++
// exceptions ("FATAL: guest read of unmapped address ...") and ends with exit code 2.
void install_fatal_exception_handler();
