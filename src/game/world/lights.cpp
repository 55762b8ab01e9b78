// Lights: creation from the level's description, the per-tick state machine with its
// lighting functions, and switching lights on and off singly or by tag.
#include "game/world/lights.h"

#include "game/world/mathematics.h"
#include "game/world/platforms.h"

namespace game {
namespace {
// The state that follows each state at the end of its period.
constexpr int16_t kNextLightState[6] = {kLightOnFirst,  kLightOnSecond, kLightOnFirst,
                                        kLightOffFirst, kLightOffSecond, kLightOffFirst};

int16_t next_light_state(int16_t state) { return state >= 0 && state < 6 ? kNextLightState[state] : state; }

// The address of a state's lighting function in a light's static copy; a state outside 0..5
// names the copy itself.
uint32_t lighting_function_of(uint32_t copy, int16_t state) {
  switch (state) {
    case kLightSwitchingOn: return copy + static_light_data::switching_on.offset;
    case kLightOnFirst: return copy + static_light_data::on_first.offset;
    case kLightOnSecond: return copy + static_light_data::on_second.offset;
    case kLightSwitchingOff: return copy + static_light_data::switching_off.offset;
    case kLightOffFirst: return copy + static_light_data::off_first.offset;
    case kLightOffSecond: return copy + static_light_data::off_second.offset;
    default: return copy;
  }
}

// Whether every period the state can draw is 0, whatever random() answers: a period of 0
// with a spread that leaves no remainder (spread + 1 is 1 or -1).
bool draws_only_empty_periods(uint32_t light, int16_t state) {
  Ref<lighting_function_specification> f{lighting_function_of(light + kLightStaticDataOffset, state)};
  int32_t spread = f.get(lighting_function_specification::period_spread);
  return f.get(lighting_function_specification::period) == 0 && (spread == 0 || spread == -2);
}

// Whether the light, at a period of 0, is in the cycle of states it keeps (1-2 or 4-5) and
// that cycle can only draw periods of 0: its phase then never runs out.
bool in_endless_empty_cycle(int32_t i) {
  Ref<light_data> light = get_light(i);
  int16_t state = light.get(light_data::state);
  int16_t a = next_light_state(state), b = next_light_state(a);
  return light.get(light_data::period) == 0 && (state == a || state == b) &&
         draws_only_empty_periods(light.address, a) && draws_only_empty_periods(light.address, b);
}

// A backstop for descriptions whose periods cancel out (a negative period beside a positive
// one): far above the 65,536 or so changes that the largest 16-bit phase takes when every
// other period comes out 0.
constexpr int32_t kMostLightStateChanges = 1 << 18;

// The intensity of the light's current state at its phase, from its lighting function.
void evaluate_light(Routine& self, int32_t i) {
  uint32_t function = self.call(get_lighting_function_specification, get_light(i).address + kLightStaticDataOffset,
                                get_light(i).get(light_data::state));
  Ref<light_data> light = get_light(i);
  int32_t intensity = int32_t(self.call(
      lighting_function_dispatch, Ref<lighting_function_specification>{function}.get(lighting_function_specification::kind),
      light.get(light_data::initial_intensity), light.get(light_data::final_intensity), light.get(light_data::phase),
      light.get(light_data::period)));
  get_light(i).set(light_data::intensity, intensity);
}
}  // namespace
}  // namespace game

// new_light(description) -> the first free slot made a light from the 100-byte description,
// already in its first on or off state, at its initial phase; -1 when all 64 are in use.
VH_ROUTINE(new_light) {
  uint32_t description = ctx.r[3];
  int32_t i = 0;
  for (; i < kMaximumLights; ++i) {
    if (!(get_light(i).get(light_data::flags) & kLightSlotUsed)) break;
    self.poll();
  }
  if (i == kMaximumLights) {
    ctx.r[3] = uint32_t(-1);
    return;
  }
  Ref<light_data> light = get_light(i);
  std::memmove(guest_span(light.address + kLightStaticDataOffset, static_light_data::kSize),
               guest_span(description, static_light_data::kSize), static_light_data::kSize);
  light.set(light_data::flags, light.get(light_data::flags) | kLightSlotUsed);
  light.set(light_data::intensity, 0);
  bool on = load<uint16_t>(description + 2) & kLightStartsOn;
  self.call(change_light_state, int16_t(i), on ? kLightOnSecond : kLightOffSecond);
  get_light(i).set(light_data::intensity, get_light(i).get(light_data::final_intensity));
  self.call(change_light_state, int16_t(i), on ? kLightOnFirst : kLightOffFirst);
  get_light(i).set(light_data::phase, load<int16_t>(description + 4));
  self.call(rephase_light, int16_t(i));
  evaluate_light(self, i);
  ctx.r[3] = uint32_t(i);
}

// update_lights(): one tick of every light in use: its phase advances, the states whose
// period has run out are left, and the intensity follows the current state's function.
VH_ROUTINE(update_lights) {
  for (int32_t i = 0; i < kMaximumLights; ++i) {
    if (get_light(i).get(light_data::flags) & kLightSlotUsed) {
      Ref<light_data> light = get_light(i);
      light.set(light_data::phase, int16_t(light.get(light_data::phase) + 1));
      self.call(rephase_light, int16_t(i));
      evaluate_light(self, i);
    }
    self.poll();
  }
}

// get_light_intensity(light) -> its 16.16 intensity; 0 for an index that names no slot.
VH_ROUTINE(get_light_intensity) {
  int32_t i = s16(ctx.r[3]);
  ctx.r[3] = light_index_valid(i) ? uint32_t(get_light(i).get(light_data::intensity)) : 0;
}

// get_light_status(light) -> 1 while on (states 0..2), 0 while off (3..5) or for an index
// that names no slot.
VH_ROUTINE(get_light_status) {
  int32_t i = s16(ctx.r[3]);
  if (!light_index_valid(i)) {
    ctx.r[3] = 0;
    return;
  }
  int16_t state = get_light(i).get(light_data::state);
  ctx.r[3] = (state >= kLightSwitchingOn && state <= kLightOnSecond) ? 1 : 0;
}

// set_light_status(light, status) -> true when the light was switched: it starts switching
// on or off at once, from its current intensity, and the light switches showing it follow.
// A light already in that status, or an index that names no slot, changes nothing.
VH_ROUTINE(set_light_status) {
  int32_t i = s16(ctx.r[3]);
  uint8_t status = uint8_t(u8(ctx.r[4]));
  if (!light_index_valid(i)) {
    ctx.r[3] = 0;
    return;
  }
  bool on = self.call(get_light_status, int16_t(i)) & 0xFF;
  if (on == (status != 0)) {
    ctx.r[3] = 0;
    return;
  }
  self.call(change_light_state, int16_t(i), status ? kLightSwitchingOn : kLightSwitchingOff);
  self.call(assume_correct_switch_position, kPanelLightSwitch, int16_t(i), status);
  ctx.r[3] = 1;
}

// set_tagged_light_statuses(tag, status) -> true when any light of the tag was switched;
// tag 0 names no light.
VH_ROUTINE(set_tagged_light_statuses) {
  int16_t tag = int16_t(s16(ctx.r[3]));
  uint8_t status = uint8_t(u8(ctx.r[4]));
  bool changed = false;
  if (tag != 0) {
    for (int32_t i = 0; i < kMaximumLights; ++i) {
      Ref<light_data> light = get_light(i);
      if ((light.get(light_data::flags) & kLightSlotUsed) && light.get(light_data::tag) == tag) {
        if (self.call(set_light_status, int16_t(i), status) & 0xFF) changed = true;
      }
      self.poll();
    }
  }
  ctx.r[3] = changed ? 1 : 0;
}

// change_light_state(light, state): enters the state at phase 0 with a period and a target
// intensity drawn within the state's spreads, starting from the current intensity.
VH_ROUTINE(change_light_state) {
  int32_t i = s16(ctx.r[3]);
  int16_t state = int16_t(s16(ctx.r[4]));
  if (!light_index_valid(i)) return;
  Ref<lighting_function_specification> function{
      self.call(get_lighting_function_specification, get_light(i).address + kLightStaticDataOffset, state)};
  get_light(i).set(light_data::phase, 0);
  int32_t r = int32_t(self.call(random));
  int32_t period = wrap_add(function.get(lighting_function_specification::period),
                            remw(r, wrap_add(function.get(lighting_function_specification::period_spread), 1)));
  get_light(i).set(light_data::period, int16_t(period));
  get_light(i).set(light_data::initial_intensity, get_light(i).get(light_data::intensity));
  r = int32_t(self.call(random));
  int32_t target = wrap_add(function.get(lighting_function_specification::intensity),
                            remw(r, wrap_add(function.get(lighting_function_specification::intensity_spread), 1)));
  get_light(i).set(light_data::final_intensity, target);
  get_light(i).set(light_data::state, state);
}

// rephase_light(light): while the phase has reached the period, the state is left for the
// next one and the excess phase carried into it. A light that sits in a cycle of states
// that can only draw periods of 0 would never leave it: the loop ends there, phase kept.
VH_ROUTINE(rephase_light) {
  int32_t i = s16(ctx.r[3]);
  if (!light_index_valid(i)) return;
  int16_t phase = get_light(i).get(light_data::phase);
  for (int32_t changes = 0; changes < kMostLightStateChanges; ++changes) {
    int16_t period = get_light(i).get(light_data::period);
    if (phase < period || in_endless_empty_cycle(i)) break;
    phase = int16_t(phase - period);
    self.call(change_light_state, int16_t(i), next_light_state(get_light(i).get(light_data::state)));
    self.poll();
  }
  get_light(i).set(light_data::phase, phase);
}

// get_lighting_function_specification(static copy, state) -> the state's specification.
VH_ROUTINE(get_lighting_function_specification) {
  ctx.r[3] = lighting_function_of(ctx.r[3], int16_t(s16(ctx.r[4])));
}

// lighting_function_dispatch(kind, from, to, phase, period) -> the intensity at the phase:
// constant (the target), linear, a half cosine from `from` to `to`, or that curve with a
// random flicker toward the target.
VH_ROUTINE(lighting_function_dispatch) {
  int16_t kind = int16_t(s16(ctx.r[3]));
  int32_t a = int32_t(ctx.r[4]), b = int32_t(ctx.r[5]);
  int32_t phase = s16(ctx.r[6]), period = s16(ctx.r[7]);
  int32_t result;
  if (kind == kLightingConstant) {
    result = b;
  } else if (kind == kLightingLinear) {
    result = period == 0 ? a : wrap_add(a, divw(wrap_mul(wrap_sub(b, a), phase), period));
  } else {
    int32_t f = period == 0 ? 0 : divw(phase * 256, period);
    int32_t cosine = trig_entry(cosine_table.get(), kFullCircle / 2 + f);
    result = wrap_add(a, wrap_mul(cosine + kTrigMagnitude, wrap_sub(b, a)) >> 11);
    if (kind == kLightingFlicker) {
      int32_t delta = wrap_sub(b, result);
      if (delta != 0) {
        int32_t r = int32_t(self.call(random));
        result = wrap_add(result, remw(r, delta));
      }
    }
  }
  ctx.r[3] = uint32_t(result);
}
