#include "runtime/fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "runtime/entered_routines.h"
#include "runtime/translated.h"

GuestContext* crash_context = nullptr;

namespace {

[[noreturn]] void fatal_text(const char* text, bool with_crash_report) {
  std::fprintf(stderr, "FATAL: %s\n", text);
  if (with_crash_report) crash_report();
  std::fflush(stderr);
  if (!std::getenv("VH_RUN_SECONDS")) platform::show_error_box("Vexhold", text);
  save_entered_routines();
  platform::exit_process(1);
}

void report_fault(const platform::FaultInfo& f) {
  // Runs in a signal handler: the process is ending, so formatted output is acceptable
  // here, but nothing may allocate guest memory or take a lock.
  uintptr_t base = reinterpret_cast<uintptr_t>(guest_base);
  if (f.access_violation) {
    if (guest_base && f.address >= base && f.address - base < (uint64_t(1) << 32)) {
      std::fprintf(stderr, "FATAL: guest %s of unmapped address %08X\n", f.is_write ? "write" : "read",
                   uint32_t(f.address - base));
    } else {
      std::fprintf(stderr, "FATAL: host access violation at %p\n", reinterpret_cast<void*>(f.address));
    }
  } else {
    std::fprintf(stderr, "FATAL: exception %08lX\n", static_cast<unsigned long>(f.code));
  }
  crash_report();
  std::fflush(stderr);
  platform::exit_process(2);
}

}  // namespace

// The message is formatted whole, however long: a message cut to a fixed size can lose
// its reason, which often comes after a long path or name. Only when no memory is left
// for it is it cut to what the fixed buffer holds.
[[noreturn]] static void fatal_va(const char* fmt, va_list ap, bool with_crash_report = true) {
  char buf[1024];
  va_list again;
  va_copy(again, ap);
  const int length = std::vsnprintf(buf, sizeof buf, fmt, ap);
  if (length >= 0 && size_t(length) >= sizeof buf) {
    if (char* whole = static_cast<char*>(std::malloc(size_t(length) + 1))) {
      std::vsnprintf(whole, size_t(length) + 1, fmt, again);
      va_end(again);
      fatal_text(whole, with_crash_report);
    }
  }
  va_end(again);
  fatal_text(buf, with_crash_report);
}

void fatal_error(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  fatal_va(fmt, ap);
}

void fatal_format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  fatal_va(fmt, ap);
}

void fatal_input_error(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  fatal_va(fmt, ap, false);
}

void crash_report() {
  if (crash_context) {
    std::fputs("registers (as last stored):", stderr);
    for (int i = 0; i < 32; ++i) std::fprintf(stderr, "%s r%d=%08X", i % 8 == 0 ? "\n " : "", i, crash_context->r[i]);
    std::fprintf(stderr, "\n  lr=%08X\n", crash_context->lr);
  }
  std::fputs("recent function entries (oldest first):\n", stderr);
  for (uint32_t k = 0; k < 32; ++k) {
    uint32_t addr = recent_entries[uint8_t(entry_count - 32 + k)];
    if (addr == 0) continue;
    std::fprintf(stderr, "  %08X %s\n", addr, guest_function_name(addr));
  }
  std::fflush(stderr);
}

void install_fatal_exception_handler() { platform::install_fault_handler(report_fault); }
