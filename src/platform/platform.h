// Host services the rest of the system needs from the operating system: address space,
// fault reporting, clocks, sleeping, the executable's folder, the fatal message box and
// ending the process. Plain functions and structs; no operating-system types leak out.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// Reserves `size` bytes of address space with no access. Returns null on failure.
uint8_t* reserve_address_space(uint64_t size);
// Makes [addr, addr + size) readable and writable (zero-filled on first touch).
bool commit_memory(uint8_t* addr, uint64_t size);

// What a fault looked like, in the terms the fatal report needs.
struct FaultInfo {
  bool access_violation = false;  // a bad memory access (address and direction known)
  uintptr_t address = 0;          // faulting host address, for an access violation
  bool is_write = false;          // the access was a write
  uint32_t code = 0;              // exception code otherwise (see codes below)
};
// Exception codes reported for faults that are not bad memory accesses. They follow the
// numbering the crash report has always printed.
constexpr uint32_t kCodeAccessViolation = 0xC0000005;
constexpr uint32_t kCodeIllegalInstruction = 0xC000001D;
constexpr uint32_t kCodeIntegerDivide = 0xC0000094;
constexpr uint32_t kCodeFloatingPoint = 0xC0000090;
constexpr uint32_t kCodeCppException = 0xE06D7363;

using FaultReporter = void (*)(const FaultInfo&);
// Installs `reporter` for memory faults, illegal instructions, arithmetic traps and
// uncaught C++ exceptions. It runs on the faulting thread, on an alternate stack, and
// must end the process; it is never expected to return.
void install_fault_handler(FaultReporter reporter);

// Clocks. Tests may replace them; nullptr restores the host clocks.
using ClockFn = uint64_t (*)();
uint64_t tick_ms();       // milliseconds of a monotonic clock
uint64_t monotonic_us();  // microseconds of a monotonic clock
void set_clocks(ClockFn ms, ClockFn us);

void sleep_ms(uint32_t ms);
// Replaces what sleep_ms does (a test run on a virtual clock advances it instead of
// waiting); nullptr restores the host's sleep.
using SleepFn = void (*)(uint32_t ms);
void set_sleep(SleepFn sleep);
// Asks for 1 ms timer resolution for the rest of the run (a no-op where sleeping is
// already that fine).
void raise_timer_resolution();

// Folder that holds the running executable, without a trailing separator.
std::string executable_dir();

// Shows a modal error box titled `title`. Skipped (returns at once) when there is no
// display to show it on.
void show_error_box(const char* title, const char* text);

// Ends the process at once with `code`; no static clean-up runs.
[[noreturn]] void exit_process(int code);

}  // namespace platform
