// The weapon tick: once per player per world tick the casings fly, the current weapon's
// firing intensity decays, its sequence steps, its trigger is read, its state counts down
// and, when the state runs out, moves on; then a weapon change is asked for and carried
// out by lowering one weapon and raising the next. Also the state times that the weapons'
// shapes give.
#include "game/actors/weapon_play.h"
#include "game/render/shapes.h"
#include "game/world/world.h"

namespace game {
namespace {

void go_idle(Ref<trigger_data> t) {
  t.set(trigger_data::state, kWeaponIdle);
  t.set(trigger_data::phase, kIdleTicks);
  t.set(trigger_data::sequence, 0);
}

Ref<shape_animation_data> animation_of(Routine& self, uint16_t collection, int16_t shape) {
  return Ref<shape_animation_data>{self.call(get_shape_animation_data, weapon_shape_descriptor(collection, shape))};
}

// raise_weapon and lower_weapon: a raise turned into a lowering (or back) takes only the
// time already spent.
void start_raise_or_lower(Routine& self, int16_t to_state) {
  const int32_t player = s16(self.ctx.r[3]);
  const int32_t w = s16(self.ctx.r[4]);
  Ref<trigger_data> t = trigger_of(player, w);
  const int32_t state = t.get(trigger_data::state);
  if (state == to_state) return;
  const int32_t ready = weapon_definition_of(w).get(weapon_definition::ready_ticks);
  t.set(trigger_data::phase, int16_t(state == kWeaponIdle ? ready : ready - t.get(trigger_data::phase)));
  t.set(trigger_data::state, to_state);
  t.set(trigger_data::sequence, 0);
  if (to_state == kWeaponRaising) {
    Ref<weapon_slot> slot = weapon_slot_of(weapons_of(player), w);
    slot.set(weapon_slot::flags, uint16_t(slot.get(weapon_slot::flags) | kWeaponSlotInHand));
  }
}

}  // namespace
}  // namespace game

using namespace game;

// update_player_weapons(player, flags address or 0): one tick of the player's weapons.
VH_ROUTINE(update_player_weapons) {
  const int16_t player = int16_t(s16(ctx.r[3]));
  const uint32_t flags_address = ctx.r[4];
  self.call(update_shell_casings, player);
  if (self.call(player_has_valid_weapon, player) != 0) {
    // Taken once: a transition that changes the weapon finishes its work on this one.
    Ref<weapon_slot> slot{self.call(GetPlayerCurrentWeapon, player)};
    Ref<trigger_data> t{self.call(GetPlayerCurrentTriggerData, player)};
    Ref<weapon_definition> def{self.call(get_current_weapon_definition, player)};
    Ref<trigger_definition> tdef{self.call(get_player_trigger_definition, player)};
    Ref<player_data> p = get_player(player);

    // The firing intensity, from the countdown before it drops.
    const int32_t n = p.get(player_data::weapon_intensity_decay);
    if (n > 0) {
      const int32_t ticks = def.get(weapon_definition::firing_light_intensity_ticks);
      if (ticks == 0) {
        p.set(player_data::weapon_intensity_decay, 0);
      } else {
        const int32_t rise = wrap_sub(def.get(weapon_definition::firing_intensity), kRestingIntensity);
        p.set(player_data::weapon_intensity, wrap_add(kRestingIntensity, divw(wrap_mul(rise, n), ticks)));
        p.set(player_data::weapon_intensity_decay, int16_t(n - 1));
      }
    }

    self.call(update_sequence, player);
    const uint32_t flags = flags_address != 0 ? load<uint32_t>(flags_address) : 0;
    if (flags & kActionTrigger)
      self.call(handle_trigger_down, player);
    else
      self.call(handle_trigger_up, player);

    t.set(trigger_data::ticks_since_last_shot, int16_t(t.get(trigger_data::ticks_since_last_shot) + 1));
    t.set(trigger_data::phase, int16_t(t.get(trigger_data::phase) - 1));

    const int32_t state = t.get(trigger_data::state);
    bool bursting;
    if ((def.get(weapon_definition::flags) & kWeaponIsAutomatic) &&
        (state == kWeaponFiring || state == kWeaponRecovering))
      bursting = true;
    else
      bursting = state == kWeaponIdle && self.call(automatic_still_firing, player) != 0;
    t.set(trigger_data::burst_ticks, bursting ? int16_t(t.get(trigger_data::burst_ticks) + 1) : int16_t(0));

    if (t.get(trigger_data::phase) <= 0) {
      switch (t.get(trigger_data::state)) {
        case kWeaponIdle:
          go_idle(t);
          break;
        case kWeaponRaising:
          go_idle(t);
          self.call(check_reload, player);
          break;
        case kWeaponLowering: {
          if (def.get(weapon_definition::item_type) == load<int16_t>(physics_globals.get() + kPhysicsBallItemType))
            self.call(destroy_current_weapon, player);
          Ref<player_weapon_data> w = weapons_of(player);
          if (w.get(player_weapon_data::current_weapon) != w.get(player_weapon_data::desired_weapon))
            self.call(change_to_desired_weapon, player);
          slot.set(weapon_slot::flags, uint16_t(slot.get(weapon_slot::flags) & ~kWeaponSlotInHand));
          go_idle(t);
          break;
        }
        case kWeaponCharging:
        case kWeaponCharged:
          t.set(trigger_data::state, kWeaponCharged);
          t.set(trigger_data::phase, kChargedTicks);
          break;
        case kWeaponFiring:
          if (def.get(weapon_definition::flags) & kWeaponIsContinuous) {
            // A held trigger keeps the state at 0 ticks: handle_trigger_down fires again.
            t.set(trigger_data::phase, 0);
            if (!(slot.get(weapon_slot::flags) & kWeaponSlotTriggerHeld)) {
              t.set(trigger_data::state, kWeaponIdle);
              t.set(trigger_data::sequence, 0);
            }
          } else if (tdef.get(trigger_definition::recovery_ticks) != 0) {
            t.set(trigger_data::state, kWeaponRecovering);
            t.set(trigger_data::phase, tdef.get(trigger_definition::recovery_ticks));
          } else {
            t.set(trigger_data::state, kWeaponIdle);
            t.set(trigger_data::phase, 0);
            if ((slot.get(weapon_slot::flags) & kWeaponSlotTriggerHeld) &&
                (def.get(weapon_definition::flags) & kWeaponIsAutomatic))
              t.set(trigger_data::phase, kAutomaticIdleTicks);
            else
              t.set(trigger_data::sequence, 0);
            self.call(check_reload, player);
          }
          break;
        case kWeaponRecovering:
          go_idle(t);
          self.call(check_reload, player);
          break;
        case kWeaponAwaitingReload:
          t.set(trigger_data::state, kWeaponReloading);
          t.set(trigger_data::phase, def.get(weapon_definition::loading_ticks));
          break;
        case kWeaponReloading:
          if (def.get(weapon_definition::finish_loading_ticks) != 0) {
            t.set(trigger_data::state, kWeaponFinishingReload);
            t.set(trigger_data::phase, def.get(weapon_definition::finish_loading_ticks));
          } else {
            go_idle(t);
          }
          self.call(put_rounds_into_weapon, player, int16_t(current_weapon_of(player)));
          break;
        case kWeaponFinishingReload:
          go_idle(t);
          break;
        default:  // no such state: nothing
          break;
      }
    }
  }

  const uint32_t flags = flags_address != 0 ? load<uint32_t>(flags_address) : 0;
  const int32_t n = int32_t((flags >> kActionWeaponNumberShift) & kActionWeaponNumberMask);
  if (n != 0 && n - 1 < number_of_weapon_definitions.get() &&
      current_weapon_of(player) != load<int16_t>(physics_globals.get() + kPhysicsBallWeaponType))
    self.call(ready_weapon, player, int16_t(n - 1));
  self.call(idle_weapon, player);
}

// idle_weapon(player): carries out a pending change: a weapon comes up when none is in
// hand, the one in hand goes down when it is idle or raising, a reload without an
// animation is abandoned, and a change taken back while lowering raises again.
VH_ROUTINE(idle_weapon) {
  const int16_t player = int16_t(s16(ctx.r[3]));
  Ref<player_weapon_data> w = weapons_of(player);
  const int32_t c = w.get(player_weapon_data::current_weapon);
  const int32_t d = w.get(player_weapon_data::desired_weapon);
  if (c != d) {
    if (c == kNoWeapon) {
      if (d != kNoWeapon && (self.call(item_is_not_open, int16_t(d)) & 0xFF) != 0)
        self.call(change_to_desired_weapon, player);
      return;
    }
    Ref<trigger_data> t = trigger_of(player, c);
    switch (t.get(trigger_data::state)) {
      case kWeaponIdle:
      case kWeaponRaising:
        self.call(lower_weapon, player, int16_t(c));
        break;
      case kWeaponReloading:
        if (weapon_definition_of(c).get(weapon_definition::reloading_shape) == -1) {
          t.set(trigger_data::state, kWeaponLowering);
          t.set(trigger_data::phase, 1);
          t.set(trigger_data::sequence, 0);
        }
        break;
      default:  // the change waits for the weapon to come back to idle or raising
        break;
    }
  } else if (c != kNoWeapon && trigger_of(player, c).get(trigger_data::state) == kWeaponLowering) {
    self.call(raise_weapon, player, int16_t(c));
  }
}

// raise_weapon(player, weapon): starts raising unless it is raising already.
VH_ROUTINE(raise_weapon) { start_raise_or_lower(self, kWeaponRaising); }

// lower_weapon(player, weapon): starts lowering unless it is lowering already.
VH_ROUTINE(lower_weapon) { start_raise_or_lower(self, kWeaponLowering); }

// change_to_desired_weapon(player): the wanted weapon comes into hand, raising. An empty
// weapon without a reload animation is loaded on the way up; one with an animation reloads
// when the raise ends.
VH_ROUTINE(change_to_desired_weapon) {
  const int16_t player = int16_t(s16(ctx.r[3]));
  Ref<player_weapon_data> w = weapons_of(player);
  if (w.get(player_weapon_data::current_weapon) != kNoWeapon)
    weapon_slot_of(w, w.get(player_weapon_data::current_weapon)).set(weapon_slot::flags, 0);
  w.set(player_weapon_data::current_weapon, w.get(player_weapon_data::desired_weapon));
  const int32_t c = w.get(player_weapon_data::current_weapon);
  if (c == kNoWeapon) return;
  Ref<weapon_slot> slot = weapon_slot_of(w, c);
  Ref<trigger_data> t = slot.at(weapon_slot::trigger);
  Ref<weapon_definition> def = weapon_definition_of(c);
  slot.set(weapon_slot::flags, 0);
  t.set(trigger_data::phase, def.get(weapon_definition::ready_ticks));
  t.set(trigger_data::state, kWeaponRaising);
  slot.set(weapon_slot::flags, uint16_t(slot.get(weapon_slot::flags) | kWeaponSlotInHand));
  const int32_t ammunition = def.at(weapon_definition::trigger).get(trigger_definition::ammunition_type);
  if (t.get(trigger_data::rounds) == 0 && def.get(weapon_definition::reloading_shape) == -1 && ammunition != -1 &&
      get_player(player).get(player_data::items, uint32_t(ammunition)) > 0)
    self.call(put_rounds_into_weapon, player, int16_t(c));
}

// update_sequence(player): steps the animation of the current weapon's state. A held
// animation stays on its last frame, repeating the key-frame step there.
VH_ROUTINE(update_sequence) {
  const int16_t player = int16_t(s16(ctx.r[3]));
  Ref<weapon_definition> def{self.call(get_current_weapon_definition, player)};
  Ref<trigger_definition> tdef = def.at(weapon_definition::trigger);
  Ref<trigger_data> t{self.call(GetPlayerCurrentTriggerData, player)};
  uint32_t animation = 0;
  bool hold = false, eject = false;
  int16_t sound = -1;
  const int32_t pitch = kNormalWeaponPitch;
  const int32_t state = t.get(trigger_data::state);
  const bool automatic = (def.get(weapon_definition::flags) & kWeaponIsAutomatic) != 0;
  switch (state) {
    case kWeaponCharged:
      animation = animation_of(self, def.get(weapon_definition::collection), def.get(weapon_definition::charged_shape)).address;
      sound = tdef.get(trigger_definition::charged_sound);
      break;
    case kWeaponIdle:
      if (!automatic) t.set(trigger_data::sequence, 0);  // an automatic's loop is the display's
      break;
    case kWeaponFiring:
    case kWeaponRecovering:
      if (!automatic)
        animation = animation_of(self, def.get(weapon_definition::collection), def.get(weapon_definition::firing_shape)).address;
      break;
    case kWeaponAwaitingReload:
    case kWeaponReloading:
    case kWeaponFinishingReload:
      if (def.get(weapon_definition::reloading_shape) == -1) {
        t.set(trigger_data::sequence, 0);
      } else {
        animation = animation_of(self, def.get(weapon_definition::collection), def.get(weapon_definition::reloading_shape)).address;
        hold = true;
        eject = tdef.get(trigger_definition::shell_casing_type) != -1 &&
                (def.get(weapon_definition::flags) & kWeaponEjectsCasingOnReload);
      }
      break;
    default:  // raising, lowering, charging, and no state at all
      t.set(trigger_data::sequence, 0);
      break;
  }
  if (animation == 0) return;

  Ref<shape_animation_data> a{animation};
  const uint32_t sequence = t.get(trigger_data::sequence);
  int32_t frame = int32_t(sequence >> 12);
  int32_t phase = int32_t(sequence & 0xFFF) + 1;
  if (phase >= a.get(shape_animation_data::ticks_per_frame)) {
    frame += 1;
    if (frame >= a.get(shape_animation_data::frames_per_view)) frame = hold ? frame - 1 : 0;
    if (frame == a.get(shape_animation_data::key_frame)) {
      self.call(play_weapon_sound, player, sound, pitch);
      if (eject) self.call(new_shell_casing, player, tdef.get(trigger_definition::shell_casing_type), int16_t(0));
    }
    phase = 0;
  }
  t.set(trigger_data::sequence, uint16_t((uint32_t(frame) << 12) | (uint32_t(phase) & 0xFFF)));
}

// calculate_ticks_from_shapes(): the firing, recovery and reload times that the weapons'
// shapes give. They stay in the loaded definitions: a firing time computed once is kept.
VH_ROUTINE(calculate_ticks_from_shapes) {
  for (int32_t w = 0; w < number_of_weapon_definitions.get(); ++w) {
    Ref<weapon_definition> def = weapon_definition_of(w);
    Ref<trigger_definition> tdef = def.at(weapon_definition::trigger);
    if (tdef.get(trigger_definition::ticks_per_round) == -1) {
      Ref<shape_animation_data> a = animation_of(self, def.get(weapon_definition::collection), def.get(weapon_definition::firing_shape));
      const int32_t per_frame = a.get(shape_animation_data::ticks_per_frame);
      const int32_t whole = wrap_mul(per_frame, a.get(shape_animation_data::frames_per_view));
      if (def.get(weapon_definition::flags) & kWeaponIsAutomatic) {
        tdef.set(trigger_definition::ticks_per_round, int16_t(whole));
        tdef.set(trigger_definition::recovery_ticks, 0);
      } else {
        const int32_t firing = wrap_mul(per_frame, a.get(shape_animation_data::key_frame) + 1);
        tdef.set(trigger_definition::ticks_per_round, int16_t(firing));
        tdef.set(trigger_definition::recovery_ticks, int16_t(whole - s16(uint32_t(firing))));
      }
    }
    if (def.get(weapon_definition::reloading_shape) == -1) {
      const int32_t sum = s16(uint32_t(def.get(weapon_definition::await_reload_ticks) + def.get(weapon_definition::loading_ticks) +
                                       def.get(weapon_definition::finish_loading_ticks)));
      const int16_t third = int16_t(divw(sum, 3));
      def.set(weapon_definition::await_reload_ticks, third);
      def.set(weapon_definition::loading_ticks, third);
      def.set(weapon_definition::finish_loading_ticks, third);
    } else {
      Ref<shape_animation_data> a = animation_of(self, def.get(weapon_definition::collection), def.get(weapon_definition::reloading_shape));
      const int32_t per_frame = a.get(shape_animation_data::ticks_per_frame);
      const int32_t loading = wrap_mul(a.get(shape_animation_data::key_frame) + 1, per_frame);
      def.set(weapon_definition::await_reload_ticks, 0);
      def.set(weapon_definition::loading_ticks, int16_t(loading));
      def.set(weapon_definition::finish_loading_ticks,
              int16_t(wrap_sub(wrap_mul(per_frame, a.get(shape_animation_data::frames_per_view)), s16(uint32_t(loading)))));
    }
    self.poll();
  }
}
