// Hooked game routines: twelve routines whose entry calls a host hook before the game's own
// body. The entry records itself like every routine, then calls the hook with the context
// unchanged (arguments in r3.., the link register still the caller's); a hook answering 0
// lets the entry run the body, any other answer means the hook has done the routine's work
// (possibly by running the body itself). No hook is installed until the port's enhancements
// install theirs; an empty slot answers 0.
//
// The entries are in game/hooks.cpp. A module builds the body of a hooked routine with
//
//   VH_ROUTINE_BODY(update_screen) { ... }    // defines game::update_screen_body
//
// (same `ctx` and `self` as VH_ROUTINE, without a second entry record). A caller that
// carries a hooked routine's entry test inline runs run_hooked_inline(ctx, Hooked::x,
// x_body), so the hook sees every call.
#pragma once
#include <cstdint>

#include "runtime/guest_memory.h"

#define VH_HOOKED_ROUTINES(X)                 \
  X(idle_game_state)                          \
  X(SaveLevel)                                \
  X(test_mouse)                               \
  X(PlaceRevisitedLevelObjects)               \
  X(initialize_view_data)                     \
  X(update_view_data)                         \
  X(_prelandscape_horizontal_polygon_lines)   \
  X(calculate_destination_frame)              \
  X(darken_world_window)                      \
  X(blackout_world_window)                    \
  X(render_screen)                            \
  X(update_screen)

namespace game {

enum class Hooked : uint8_t {
#define VH_HOOKED_ENUM(name) name,
  VH_HOOKED_ROUTINES(VH_HOOKED_ENUM)
#undef VH_HOOKED_ENUM
      kCount
};
constexpr uint32_t kHookedCount = uint32_t(Hooked::kCount);

// The bodies: the game's own code of each hooked routine.
#define VH_HOOKED_BODY_DECL(name) void name##_body(GuestContext& ctx);
VH_HOOKED_ROUTINES(VH_HOOKED_BODY_DECL)
#undef VH_HOOKED_BODY_DECL

// A hook: 0 lets the body run; anything else returns from the routine at once.
using RoutineHook = uint32_t (*)(GuestContext& ctx);

// Installs (or, with nullptr, removes) the hook of a hooked routine. Main thread.
void set_routine_hook(Hooked routine, RoutineHook hook);

extern RoutineHook routine_hooks[kHookedCount];

inline uint32_t run_routine_hook(Hooked routine, GuestContext& ctx) {
  RoutineHook h = routine_hooks[uint32_t(routine)];
  return h ? h(ctx) : 0;
}

// The entry test of a hooked routine, for callers that carry it inline.
inline void run_hooked_inline(GuestContext& ctx, Hooked routine, void (*body)(GuestContext&)) {
  if (run_routine_hook(routine, ctx) == 0) body(ctx);
}

}  // namespace game

// Defines game::name_body, the body of the hooked routine `name`.
#define VH_ROUTINE_BODY(name)                                                                    \
  namespace game {                                                                               \
  static void name##_routine_body(GuestContext& ctx, Routine& self);                            \
  }                                                                                              \
  void game::name##_body(GuestContext& ctx) {                                                    \
    ::game::Routine self(ctx, ::game::entry::name, ::game::Routine::kAlreadyEntered);            \
    ::game::name##_routine_body(ctx, self);                                                      \
  }                                                                                              \
  void game::name##_routine_body([[maybe_unused]] GuestContext& ctx, [[maybe_unused]] Routine& self)

// The body of a hooked routine not built yet.
#define VH_NOT_BUILT_BODY(name) \
  void game::name##_body(GuestContext&) { ::game::not_built_yet(#name); }
