// Host services of the Operating System utilities and the file services: the wall clock,
// the default beep, and replacing a file in one step. Plain functions; no operating-system
// types leak out.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

// Seconds since 1 January 1970, 00:00 UTC, by the host's real-time clock.
int64_t wall_clock_seconds();
// Replaces the wall clock (a test run on a virtual clock); nullptr restores the host's.
using WallClockFn = int64_t (*)();
void set_wall_clock(WallClockFn clock);

// The host's default alert sound. Never blocks for long and never fails; where the host
// has no way to sound it, nothing happens.
void beep();

// Moves the file `from` to the name `to` in one step, replacing a file already there: at
// every moment `to` names either the old file or the new one, never neither and never a
// part. Both names lie in the same folder. False with the host's reason in `error` when
// the move did not happen (both files are then as they were).
bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to, std::string* error);

}  // namespace platform
