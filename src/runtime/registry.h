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
// The object's name is unique per line and per translation unit, also when several sources
// are compiled as one.
#define VH_REGISTER_HANDLER(name, fn) \
  static HandlerRegistration VH_REGISTER_CONCAT(VH_REGISTER_CONCAT(vh_registration_, __COUNTER__), \
                                                VH_REGISTER_CONCAT(_, __LINE__)){name, fn}

// A handler's OSErr result, sign-extended into r3.
inline uint32_t result_code(int16_t err) { return uint32_t(int32_t(err)); }
inline void set_result(GuestContext& ctx, int16_t result) { ctx.r[3] = result_code(result); }
// A handler's 32-bit result in r3.
inline void set_long_result(GuestContext& ctx, int32_t value) { ctx.r[3] = uint32_t(value); }
// A handler's 16-bit argument in register `reg`.
inline int16_t arg16(const GuestContext& ctx, int reg) { return int16_t(ctx.r[reg]); }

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
