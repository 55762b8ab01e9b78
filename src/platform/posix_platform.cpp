/*
 * Provides the host services through POSIX calls, and the error box through SDL. A fatal signal or
 * an uncaught exception is turned into a FaultInfo and handed to the one installed reporter, with
 * _exit behind it in case the reporter returns. Clocks and sleeping go through function pointers
 * that start at the host versions, so a replacement serves later callers until null puts the host
 * version back.
 */
#include "platform/platform.h"
#include "platform/setup_window.h"

#include <SDL.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace platform {

uint8_t* reserve_address_space(uint64_t size) {
  // PROT_NONE with MAP_NORESERVE claims addresses without setting swap space aside; touching them
  // faults until commit_memory opens them.
  void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

bool commit_memory(uint8_t* addr, uint64_t size) {
  // mprotect works on whole pages and refuses an addr that is not page-aligned.
  return mprotect(addr, size, PROT_READ | PROT_WRITE) == 0;
}

namespace {

FaultReporter g_reporter = nullptr;

bool fault_was_write(void* uc_void) {
#if defined(__x86_64__)
  auto* uc = static_cast<ucontext_t*>(uc_void);
  return (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;  // page-fault error code: bit 1 = write
#else
  (void)uc_void;
  return false;
#endif
}

void on_signal(int sig, siginfo_t* info, void* uc) {
  FaultInfo f;
  if (sig == SIGSEGV || sig == SIGBUS) {
    f.access_violation = true;
    f.address = reinterpret_cast<uintptr_t>(info->si_addr);
    f.is_write = fault_was_write(uc);
    f.code = kCodeAccessViolation;
  } else if (sig == SIGILL) {
    f.code = kCodeIllegalInstruction;
  } else if (sig == SIGFPE) {
    f.code = (info->si_code == FPE_INTDIV || info->si_code == FPE_INTOVF) ? kCodeIntegerDivide
                                                                         : kCodeFloatingPoint;
  }
  if (g_reporter) g_reporter(f);
  _exit(2);
}

void on_terminate() {
  FaultInfo f;
  f.code = kCodeCppException;
  if (g_reporter) g_reporter(f);
  _exit(2);
}

}  // namespace

void install_fault_handler(FaultReporter reporter) {
  // Set before the handlers go in, so that a fault right after sigaction already finds its
  // reporter.
  g_reporter = reporter;
  static bool stack_ready = false;
  if (!stack_ready) {
    stack_t ss{};
    ss.ss_size = 64 * 1024;
    // This memory is never freed once installed, since the kernel switches to it when a signal
    // arrives, even if the normal stack has overflowed.
    ss.ss_sp = std::malloc(ss.ss_size);
    if (ss.ss_sp && sigaltstack(&ss, nullptr) == 0) stack_ready = true;
  }
  struct sigaction sa {};
  sa.sa_sigaction = on_signal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigaction(sig, &sa, nullptr);
  std::set_terminate(on_terminate);
}

namespace {
uint64_t host_tick_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // For example, 2 s and 345678901 ns give 2345 ms.
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}
uint64_t host_monotonic_us() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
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
void host_sleep_ms(uint32_t ms) {
  // 1500 ms becomes 1 s and 500000000 ns. When a signal interrupts the sleep, nanosleep writes the
  // time left back into ts, so the loop waits only for the rest.
  timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}
SleepFn g_sleep = host_sleep_ms;
}  // namespace

void sleep_ms(uint32_t ms) { g_sleep(ms); }
void set_sleep(SleepFn sleep) { g_sleep = sleep ? sleep : host_sleep_ms; }

void raise_timer_resolution() {}

std::string executable_dir() {
  char buf[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, size_t(n));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // For an executable directly in the root, cutting at the slash would leave an empty string.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool desktop_display_available() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)) return false;
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wl && *wl);
}

void show_error_box(const char* title, const char* text) {
  if (!desktop_display_available()) return;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
}

void exit_process(int code) {
  // _exit does not flush stdio buffers, so pending output would be lost without these calls.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

}  // namespace platform
