// The entries of the hooked routines and the hook slots.
#include "game/hooks.h"

#include "game/kit.h"

namespace game {
RoutineHook routine_hooks[kHookedCount] = {};

// Each routine has a single slot, so installing a second hook replaces the first instead of
// chaining to it.
void set_routine_hook(Hooked routine, RoutineHook hook) { routine_hooks[uint32_t(routine)] = hook; }
}  // namespace game

#define VH_HOOKED_ENTRY(name)                                              \
  void game::name(GuestContext& ctx) {                                     \
    vh_enter(ctx, ::game::entry::name);                                    \
    if (::game::stood_in(::game::entry::name, ctx)) return;                \
    if (::game::run_routine_hook(::game::Hooked::name, ctx) == 0) name##_body(ctx); \
  }
VH_HOOKED_ROUTINES(VH_HOOKED_ENTRY)
#undef VH_HOOKED_ENTRY
