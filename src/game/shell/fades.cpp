// Fades: timed changes of the screen's colour table from an initial to a final strength of
// one colour-table procedure, and the lasting fade effect applied under every fade. No
// pixel is redrawn: each step recomputes the animated table and loads it into the device.
#include <cstring>

#include "game/shell/fades.h"
#include "game/shell/utilities.h"
#include "runtime/log.h"

namespace game {
namespace {

constexpr uint32_t kFadeStateSize = 18;
constexpr int32_t kRestartTicks = 30;  // a type restarts only this long after it began
constexpr int16_t kFadesOutOfMemoryMessage = 14;
constexpr int16_t kFatalStrings = 128;

// Types and effects index tables of fixed room in the data; a number past that room
// would call through whatever lies there. Within the room, the application may leave a
// definition empty: a type whose procedure word names no routine is no fade either (the
// call through it would branch to nowhere), said once a type since effects ask again.
bool fade_type_known(int32_t type, const char* routine) {
  if (type < 0 || type >= kFadeDefinitionCount) {
    log_print(LOG_START, "%s: fade type %d lies outside the %d fade definitions; ignored\n", routine, type,
              kFadeDefinitionCount);
    return false;
  }
  const Ref<fade_definition> definition{fade_definitions.address + uint32_t(type) * fade_definition::kSize};
  const uint32_t procedure = definition.get(fade_definition::proc);
  if (vector_names_routine(procedure)) return true;
  static bool logged[kFadeDefinitionCount] = {};
  if (!logged[type]) {
    logged[type] = true;
    log_print(LOG_START, "%s: fade type %d has no procedure (its word is %08X); no fade is shown for it\n", routine,
              type, procedure);
  }
  return false;
}
bool fade_effect_known(int32_t effect, const char* routine) {
  if (effect >= 0 && effect < kFadeEffectDefinitionCount) return true;
  log_print(LOG_START, "%s: fade effect %d lies outside the %d effect definitions; ignored\n", routine, effect,
            kFadeEffectDefinitionCount);
  return false;
}

Ref<fade_definition> definition_of(Routine& self, int16_t type) {
  return Ref<fade_definition>{self.call(get_fade_definition, type)};
}

void clear_active(Ref<fade_state> fade) {
  fade.set(fade_state::flags, uint16_t(fade.get(fade_state::flags) & ~kFadeActive));
}

}  // namespace
}  // namespace game

// initialize_fades: the one fade record, no fade, no effect.
VH_ROUTINE(initialize_fades) {
  uint32_t block = self.call_import(Import::NewPtr, kFadeStateSize);
  current_fade.set(block);
  if (block == 0) {
    // Nothing here can run without the record.
    int16_t error = int16_t(s16(self.call_import(Import::MemError)));
    self.call(alert_user, int16_t(0), kFatalStrings, kFadesOutOfMemoryMessage, error);
    return;
  }
  Ref<fade_state> fade = current_fade_state();
  clear_active(fade);
  fade.set(fade_state::fade_effect, -1);
}

// update_fades -> 1 while a fade is active after this step.
VH_ROUTINE(update_fades) {
  Ref<fade_state> fade = current_fade_state();
  if ((fade.get(fade_state::flags) & kFadeActive) == 0) {
    ctx.r[3] = 0;
    return;
  }
  int16_t type = fade.get(fade_state::type);
  Ref<fade_definition> def = definition_of(self, type);
  uint32_t now = self.call_import(Import::TickCount);
  fade = current_fade_state();
  int32_t elapsed = int32_t(now - fade.get(fade_state::start_tick));
  int32_t initial = def.get(fade_definition::initial_transparency);
  int32_t final = def.get(fade_definition::final_transparency);
  int32_t period = def.get(fade_definition::period);
  int32_t t;
  if (period == kFadePeriodForever) {
    t = wrap_mul(divw(wrap_sub(final, initial), 3), 60);
  } else if (elapsed < period) {
    t = wrap_add(initial, divw(wrap_mul(elapsed, wrap_sub(final, initial)), period));
    if (def.get(fade_definition::flags) & kFadeFlagRandomJitter) {
      uint16_t seed = step_fades_random_seed();
      int32_t d = wrap_sub(def.get(fade_definition::final_transparency), t);
      t = wrap_add(t, remw(int32_t(seed), d));
    }
  } else {
    clear_active(fade);
    t = final;
  }
  self.call(recalculate_and_display_color_table, int16_t(fade.get(fade_state::type)), t,
            fade.get(fade_state::source_color_table), fade.get(fade_state::animated_color_table));
  ctx.r[3] = (current_fade_state().get(fade_state::flags) & kFadeActive) ? 1 : 0;
}

// set_fade_effect(effect): the lasting effect; shown at once when no fade runs.
VH_ROUTINE(set_fade_effect) {
  int16_t effect = int16_t(s16(ctx.r[3]));
  Ref<fade_state> fade = current_fade_state();
  if (effect == fade.get(fade_state::fade_effect)) return;
  if (effect != -1 && !fade_effect_known(effect, "set_fade_effect")) return;
  fade.set(fade_state::fade_effect, effect);
  if (fade.get(fade_state::flags) & kFadeActive) return;
  if (effect == -1) {
    self.call(animate_screen_clut, world_color_table.get(), false);
  } else {
    self.call(recalculate_and_display_color_table, int16_t(-1), int32_t(0), world_color_table.get(),
              visible_color_table.get());
  }
}

// start_fade(type): a fade from the world's table into the visible one.
VH_ROUTINE(start_fade) {
  int16_t type = int16_t(s16(ctx.r[3]));
  self.call(explicit_start_fade, type, world_color_table.get(), visible_color_table.get());
}

// explicit_start_fade(type, source, animated): starts the fade unless a fade of higher
// priority runs, or the same type began fewer than 30 ticks ago.
VH_ROUTINE(explicit_start_fade) {
  int16_t type = int16_t(s16(ctx.r[3]));
  uint32_t source = ctx.r[4], animated = ctx.r[5];
  if (!fade_type_known(type, "explicit_start_fade")) return;
  Ref<fade_definition> def = definition_of(self, type);
  uint32_t now = self.call_import(Import::TickCount);
  Ref<fade_state> fade = current_fade_state();
  if (fade.get(fade_state::flags) & kFadeActive) {
    Ref<fade_definition> running = definition_of(self, fade.get(fade_state::type));
    fade = current_fade_state();
    if (running.get(fade_definition::priority) > def.get(fade_definition::priority)) return;
    if (fade.get(fade_state::type) == type && int32_t(now - fade.get(fade_state::start_tick)) < kRestartTicks) return;
  }
  clear_active(fade);
  self.call(recalculate_and_display_color_table, type, def.get(fade_definition::initial_transparency), source,
            animated);
  if (def.get(fade_definition::period) != 0) {
    fade = current_fade_state();
    fade.set(fade_state::type, type);
    fade.set(fade_state::start_tick, now);
    fade.set(fade_state::source_color_table, source);
    fade.set(fade_state::animated_color_table, animated);
    fade.set(fade_state::flags, uint16_t(fade.get(fade_state::flags) | kFadeActive));
  }
}

// stop_fade: the active fade ends, shown at its final strength.
VH_ROUTINE(stop_fade) {
  Ref<fade_state> fade = current_fade_state();
  if ((fade.get(fade_state::flags) & kFadeActive) == 0) return;
  int16_t type = fade.get(fade_state::type);
  Ref<fade_definition> def = definition_of(self, type);
  fade = current_fade_state();
  self.call(recalculate_and_display_color_table, type, def.get(fade_definition::final_transparency),
            fade.get(fade_state::source_color_table), fade.get(fade_state::animated_color_table));
  clear_active(current_fade_state());
}

// fade_finished -> 1 when no fade is active.
VH_ROUTINE(fade_finished) {
  ctx.r[3] = (current_fade_state().get(fade_state::flags) & kFadeActive) ? 0 : 1;
}

// full_fade(type, source): a fade on a copy of the table that runs to its end before this
// returns. A fade that never ends by itself (its own or a running one that refused this
// type) is ended at once at its final strength instead of waiting for ever.
VH_ROUTINE(full_fade) {
  int16_t type = int16_t(s16(ctx.r[3]));
  uint32_t source = ctx.r[4];
  Frame<color_table::kSize> frame(self);
  uint32_t local = frame.local(0);
  std::memmove(guest_span(local, color_table::kSize), guest_span(source, color_table::kSize), color_table::kSize);
  self.call(explicit_start_fade, type, source, local);
  for (;;) {
    Ref<fade_state> fade = current_fade_state();
    if (fade.get(fade_state::flags) & kFadeActive) {
      Ref<fade_definition> def = definition_of(self, current_fade_state().get(fade_state::type));
      if (def.get(fade_definition::period) == kFadePeriodForever) {
        self.call(stop_fade);
        return;
      }
    }
    if (u8(self.call(update_fades)) == 0) return;
    self.poll();
  }
}

// get_fade_definition(type) -> its definition's address.
VH_ROUTINE(get_fade_definition) {
  ctx.r[3] = fade_definitions.address + uint32_t(wrap_mul(s16(ctx.r[3]), int32_t(fade_definition::kSize)));
}

// get_fade_effect_definition(effect) -> its definition's address.
VH_ROUTINE(get_fade_effect_definition) {
  ctx.r[3] = fade_effect_definitions.address + uint32_t(wrap_mul(s16(ctx.r[3]), int32_t(fade_effect_definition::kSize)));
}

// recalculate_and_display_color_table(type, t, source, animated): the effect, then the
// type at strength t, into the animated table, which the device then shows.
VH_ROUTINE(recalculate_and_display_color_table) {
  int16_t type = int16_t(s16(ctx.r[3]));
  int32_t transparency = int32_t(ctx.r[4]);
  uint32_t source = ctx.r[5], animated = ctx.r[6];
  bool whole_screen = false;
  int16_t effect = current_fade_state().get(fade_state::fade_effect);
  if (effect != -1 && fade_effect_known(effect, "recalculate_and_display_color_table")) {
    Ref<fade_effect_definition> eff{fade_effect_definitions.address + uint32_t(effect) * fade_effect_definition::kSize};
    int16_t effect_type = eff.get(fade_effect_definition::type);
    if (fade_type_known(effect_type, "recalculate_and_display_color_table")) {
      Ref<fade_definition> def = definition_of(self, effect_type);
      self.call_pointer(def.get(fade_definition::proc), source, animated, def.at(fade_definition::color).address,
                        eff.get(fade_effect_definition::transparency));
      source = animated;
    }
  }
  if (type != -1 && fade_type_known(type, "recalculate_and_display_color_table")) {
    Ref<fade_definition> def = definition_of(self, type);
    self.call_pointer(def.get(fade_definition::proc), source, animated, def.at(fade_definition::color).address,
                      transparency);
    whole_screen = (def.get(fade_definition::flags) & kFadeFlagWholeScreen) != 0;
  }
  self.call(animate_screen_clut, animated, whole_screen);
}
