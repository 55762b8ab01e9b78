// What translated game routines run on: the routine table and code map, the dispatcher
// of indirect branches, host-to-guest calls, the ring of recent entries, call watching,
// and the PowerPC instructions that need more than one host operation.
//
// The contract every translated routine keeps:
//  1. At entry, before anything else: vh_enter(ctx, start_address).
//  2. At every loop back edge: vh_poll(ctx).
//  3. A direct call of another translated routine sets ctx.lr to the guest return
//     address and calls its host routine with the same context.
//  4. Every other transfer goes through dispatch_indirect (a call through a function
//     pointer sets lr first).
//  5. The game's PowerPC conventions hold: arguments r3.. and f1.., results r3 or f1,
//     frames in guest memory below r1, globals through r2.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "runtime/guest_memory.h"

using HostRoutine = void (*)(GuestContext&);

struct RoutineEntry {
  uint32_t address;  // guest start address
  HostRoutine host;
  const char* name;
};

constexpr uint32_t kCodeMapSlots = (kCodeSectionSize + 3) / 4;  // 98,791

// The routine table the code map is built from (ascending addresses). The program
// installs the table of its translation; tests may install their own.
void set_routine_table(const RoutineEntry* rows, size_t count);
// Fills the code map from the routine table and sets up watching from VH_WATCH. Rows whose
// address lies past the code section (stand-ins for routines without a known guest
// address) get no code-map slot but can be watched and named.
void build_code_map();
// Makes `host` the routine of the code-map slot of `address` (inside the code section):
// for a routine the program finds only at run time, such as the start routine named by the
// application's main transition vector. Call after build_code_map.
void place_routine(uint32_t address, HostRoutine host);

extern HostRoutine code_map[kCodeMapSlots];
extern uint32_t recent_entries[256];
extern uint32_t entry_count;
extern uint8_t trace_enabled;

// Set by the timer thread every millisecond; translated loops test it at back edges.
// Relaxed atomic: a plain load on the host, but never hoisted out of a loop.
extern std::atomic<uint32_t> poll_flag;
void poll_routine(GuestContext& ctx);

// Prints the watch line for a watched routine's entry.
void trace_call(GuestContext& ctx, uint32_t address);

inline void vh_enter(GuestContext& ctx, uint32_t address) {
  recent_entries[uint8_t(entry_count)] = address;
  ++entry_count;
  if (__builtin_expect(trace_enabled, 0)) trace_call(ctx, address);
}

inline void vh_poll(GuestContext& ctx) {
  if (__builtin_expect(poll_flag.load(std::memory_order_relaxed) != 0, 0)) poll_routine(ctx);
}

// Slow paths of the dispatcher: import traps and the two fatal cases.
void dispatch_outside_code(GuestContext& ctx, uint32_t address);
[[noreturn]] void dispatch_not_a_start(uint32_t address);

// Runs the code at `address` on `ctx`: a translated routine or an import call.
inline void dispatch_indirect(GuestContext& ctx, uint32_t address) {
  uint32_t offset = address - kCodeSectionAddress;
  if (offset < kCodeSectionSize) {
    HostRoutine h = code_map[offset >> 2];
    if (__builtin_expect(h != nullptr, 1)) return h(ctx);
    dispatch_not_a_start(address);
  }
  dispatch_outside_code(ctx, address);
}

// A transition vector {code, the game's TOC} for a routine of the table that the game hands
// on by pointer where the word of the game's data holding its own vector is not known. The
// code word is the routine's row address (past the code section for a routine without a
// known guest address), which dispatch_indirect runs (a stand-in word is reached indirectly
// only through such a vector). Made in the system region once per
// routine for the code map built last; 0 for a routine that is not in the table.
uint32_t routine_vector(HostRoutine host);

// Whether a call through the transition vector at `vector` reaches code: the vector lies in
// memory, and its code word is a routine's start in the code map, the stand-in word of a
// vector routine_vector made, or an import's trap. A word of data that should hold a
// routine's vector is checked with this before the call: 0, or a word naming anything
// else, would otherwise end the program at the branch.
bool vector_names_routine(uint32_t vector);

// Calls the guest routine of the transition vector at `vector` with up to 8 arguments
// in a fresh frame 1,024 bytes below r1; restores the whole context and returns r3.
uint32_t call_guest(GuestContext& ctx, uint32_t vector, const uint32_t* args, int count);

// Name of the routine whose start is the greatest not above `address`, or "?" below every
// start. Past the code section, a stand-in row (a routine without a guest address) names
// only its own word; every other address there names the code section's last routine.
const char* guest_function_name(uint32_t address);

// PowerPC instructions.
uint32_t ppc_mfcr(const GuestContext& ctx);
void ppc_fcmp(GuestContext& ctx, int field, double a, double b);
double ppc_fctiw(double x, int truncate);
int32_t ppc_sraw(GuestContext& ctx, int32_t value, uint32_t amount);
