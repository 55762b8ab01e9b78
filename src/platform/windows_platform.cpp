// The host services on Windows: VirtualAlloc for the guest reservation, a vectored
// exception handler for faults, the tick and performance counters, the multimedia
// timer's resolution, the module's path and the error message box.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <mmsystem.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/platform.h"
#include "platform/setup_window.h"
#include "platform/windows_text.h"

namespace platform {

namespace {
// The log and the crash report read byte for byte as on Linux: line feeds are not
// turned into carriage return and line feed.
const bool g_binary_output = [] {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return true;
}();
}  // namespace

uint8_t* reserve_address_space(uint64_t size) {
  return static_cast<uint8_t*>(VirtualAlloc(nullptr, SIZE_T(size), MEM_RESERVE, PAGE_NOACCESS));
}

bool commit_memory(uint8_t* addr, uint64_t size) {
  return VirtualAlloc(addr, SIZE_T(size), MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

namespace {

FaultReporter g_reporter = nullptr;

// Faults of the processor itself. Exceptions that software raises on purpose (C++
// exceptions, debug output, thread names and whatever a system library throws and
// catches inside its own calls) pass on to their handlers; one that nobody handles
// reaches the unhandled-exception filter below and is reported there.
bool processor_fault(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_STACK_OVERFLOW:
      return true;
    default:
      return false;
  }
}

[[noreturn]] void report(const EXCEPTION_RECORD* rec) {
  FaultInfo f;
  f.code = uint32_t(rec->ExceptionCode);
  if ((rec->ExceptionCode == EXCEPTION_ACCESS_VIOLATION || rec->ExceptionCode == EXCEPTION_IN_PAGE_ERROR) &&
      rec->NumberParameters >= 2) {
    f.access_violation = true;
    f.is_write = rec->ExceptionInformation[0] == 1;  // 0 read, 1 write, 8 execute
    f.address = uintptr_t(rec->ExceptionInformation[1]);
  }
  if (g_reporter) g_reporter(f);
  exit_process(2);
}

LONG CALLBACK on_vectored_exception(EXCEPTION_POINTERS* info) {
  if (!processor_fault(info->ExceptionRecord->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
  report(info->ExceptionRecord);
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* info) { report(info->ExceptionRecord); }

void on_terminate() {
  FaultInfo f;
  f.code = kCodeCppException;
  if (g_reporter) g_reporter(f);
  exit_process(2);
}

}  // namespace

void install_fault_handler(FaultReporter reporter) {
  g_reporter = reporter;
  static bool installed = false;
  if (!installed) {
    AddVectoredExceptionHandler(1, on_vectored_exception);
    SetUnhandledExceptionFilter(on_unhandled_exception);
    installed = true;
  }
  std::set_terminate(on_terminate);
}

namespace {
uint64_t host_tick_ms() { return uint64_t(GetTickCount64()); }
uint64_t host_monotonic_us() {
  static const uint64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return uint64_t(f.QuadPart);
  }();
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  const uint64_t count = uint64_t(c.QuadPart);
  return count / frequency * 1000000u + count % frequency * 1000000u / frequency;
}
ClockFn g_ms = host_tick_ms;
ClockFn g_us = host_monotonic_us;
}  // namespace

uint64_t tick_ms() { return g_ms(); }
uint64_t monotonic_us() { return g_us(); }
void set_clocks(ClockFn ms, ClockFn us) {
  g_ms = ms ? ms : host_tick_ms;
  g_us = us ? us : host_monotonic_us;
}

namespace {
void host_sleep_ms(uint32_t ms) { Sleep(DWORD(ms)); }
SleepFn g_sleep = host_sleep_ms;
}  // namespace

void sleep_ms(uint32_t ms) { g_sleep(ms); }
void set_sleep(SleepFn sleep) { g_sleep = sleep ? sleep : host_sleep_ms; }

void raise_timer_resolution() { timeBeginPeriod(1); }

std::string executable_dir() {
  wchar_t buf[1040];
  const DWORD n = GetModuleFileNameW(nullptr, buf, DWORD(std::size(buf)));
  if (n == 0 || n >= std::size(buf)) return ".";
  std::wstring path(buf, n);
  const size_t sep = path.find_last_of(L"\\/");
  if (sep == std::wstring::npos) return ".";
  if (sep == 2 && path[1] == L':') return narrow_utf8(path.substr(0, 3));  // a drive's root keeps its separator
  return narrow_utf8(path.substr(0, sep));
}

bool desktop_display_available() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  return !(driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0));
}

void show_error_box(const char* title, const char* text) {
  if (!desktop_display_available()) return;
  MessageBoxW(nullptr, widen_utf8(text).c_str(), widen_utf8(title).c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

void exit_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  ExitProcess(UINT(code));
}

}  // namespace platform
