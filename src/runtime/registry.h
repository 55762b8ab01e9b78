// The Toolbox handler registry: every handler is registered under the published name of
// the routine it answers, by a static object, before program_main runs.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "runtime/guest_memory.h"

using ToolboxHandler = void (*)(GuestContext&);
using HandlerRegistry = std::map<std::string, ToolboxHandler>;

// The registry, created on first use (safe whatever the static initialisation order).
HandlerRegistry& handler_registry();

struct HandlerRegistration {
  HandlerRegistration(const char* name, ToolboxHandler handler);
};
// A later registration of a name replaces an earlier one.
HandlerRegistration& register_toolbox_handler(HandlerRegistration& reg, const char* name,
                                              ToolboxHandler handler);

// Registers `fn` under `name` from any translation unit:
//   static void h_TickCount(GuestContext& ctx) { ... }
//   VH_REGISTER_HANDLER("TickCount", h_TickCount);
#define VH_REGISTER_CONCAT2(a, b) a##b
#define VH_REGISTER_CONCAT(a, b) VH_REGISTER_CONCAT2(a, b)
#define VH_REGISTER_HANDLER(name, fn) \
  static HandlerRegistration VH_REGISTER_CONCAT(vh_registration_, __LINE__){name, fn}

// The trivial handlers shared by many names.
void hle_empty_handler(GuestContext& ctx);    // leaves r3 as it is
void hle_zero_handler(GuestContext& ctx);     // r3 = 0
void hle_dispose_handler(GuestContext& ctx);  // disposes of the handle in r3

constexpr uint32_t kImportCount = 399;
// The application's imported names, in import order.
extern const char* const import_names[kImportCount];

// Writes the import transition vectors and binds each import to its handler.
void bind_imports();
// Runs import `index` on the context: interrupt-time work, the call log, the handler.
void import_trap(GuestContext& ctx, uint32_t index);
// Calls of each import so far.
uint32_t import_call_count(uint32_t index);
// Millisecond tick of the last host event pump (shared with the poll routine).
extern uint64_t last_pump_ms;
