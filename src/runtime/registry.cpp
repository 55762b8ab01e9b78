/*
 * Routes the guest's calls of imported routines to host handlers. Registrations fill a map keyed
 * by name; bind_imports then resolves every import name into an array, so import_trap dispatches
 * by index without a string lookup. A handler registered later has no effect until bind_imports
 * runs again, which also clears the call counts and the record of reported imports.
 */
#include "runtime/registry.h"

#include <mutex>
#include <set>

#include "platform/platform.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "runtime/services.h"
#include "runtime/timer.h"


namespace {
ToolboxHandler g_import_handlers[kImportCount];
uint32_t g_import_call_counts[kImportCount];
std::set<uint32_t> g_reported_unimplemented;
}  // namespace

HandlerRegistry& handler_registry() {
  // A function-local static: created on first use, thread-safe, whatever the order in
  // which the static registrations of other files run.
  static HandlerRegistry registry;
  return registry;
}

HandlerRegistration& register_toolbox_handler(HandlerRegistration& reg, const char* name,
                                              ToolboxHandler handler) {
  handler_registry()[name] = handler;
  return reg;
}

HandlerRegistration::HandlerRegistration(const char* name, ToolboxHandler handler) {
  register_toolbox_handler(*this, name, handler);
}

void hle_empty_handler(GuestContext&) {}
void hle_zero_handler(GuestContext& ctx) { ctx.r[3] = 0; }
void hle_dispose_handler(GuestContext& ctx) { dispose_handle(ctx.r[3]); }

void bind_imports() {
  unsigned bound = 0;
  const HandlerRegistry& reg = handler_registry();
  for (uint32_t i = 0; i < kImportCount; ++i) {
    g_import_handlers[i] = nullptr;
    g_import_call_counts[i] = 0;
    // Each import gets an 8-byte transition vector: the address of its own 4-byte trap slot, then
    // a zero TOC word. Import 3 has its vector at offset 24 and its trap at offset 12.
    guest_write32(kImportVectorArea + 8 * i, kImportTrapArea + 4 * i);
    guest_write32(kImportVectorArea + 8 * i + 4, 0);
    auto it = reg.find(import_names[i]);
    if (it != reg.end()) {
      g_import_handlers[i] = it->second;
      ++bound;
    }
  }
  g_reported_unimplemented.clear();
  log_print(LOG_START, "HLE: %u of %u imports implemented\n", bound, unsigned(kImportCount));
}

uint32_t import_call_count(uint32_t index) { return g_import_call_counts[index]; }

void import_trap(GuestContext& ctx, uint32_t i) {
  ++g_import_call_counts[i];
  set_current_context(&ctx);
  // Due work runs before the handler, so a game that keeps calling imports also keeps its timers,
  // sound callbacks and events moving.
  run_time_manager_tasks(ctx);
  run_poll_work(ctx);
  snd_run_callbacks(ctx);
  pump_host_events_when_due();
  if (ToolboxHandler h = g_import_handlers[i]) {
    if (log_mask & LOG_HLE)
      log_print(LOG_HLE, "%-24s r3=%08X r4=%08X r5=%08X r6=%08X  LR=%08X\n", import_names[i], ctx.r[3], ctx.r[4],
                ctx.r[5], ctx.r[6], ctx.lr);
    h(ctx);
    return;
  }
  // insert succeeds only the first time, so an import without a handler is reported once at
  // LOG_START and afterwards at LOG_HLE.
  uint32_t mask = g_reported_unimplemented.insert(i).second ? LOG_START : LOG_HLE;
  log_print(mask, "UNIMPLEMENTED %-20s r3=%08X r4=%08X r5=%08X  LR=%08X\n", import_names[i], ctx.r[3], ctx.r[4],
            ctx.r[5], ctx.lr);
  ctx.r[3] = 0;
}
