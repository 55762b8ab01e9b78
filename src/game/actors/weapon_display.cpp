// Weapon display: the sprites of the viewed player's weapon and its flying shell casings,
// handed one at a time to the viewer sprite layer. For the weapon it picks the shape and
// frame and places it on the view as fractions (16.16) of the view's height and width: the
// walking bob at rest, the drop and rise while lowering, raising and reloading, the kick of
// a shot, the shake of a charged weapon. An automatic weapon's firing loop steps here, once
// per drawn frame, so its speed follows the frame rate.
#include "game/actors/players.h"
#include "game/actors/weapons.h"
#include "game/render/shapes.h"
#include "game/world/mathematics.h"
#include "game/world/objects.h"
#include "game/world/world.h"

namespace game {
namespace {

constexpr int32_t kBelowTheView = 0x18000;  // 1.5: the sprite's position out of view

// Sprite kinds of get_weapon_data_type_for_count.
constexpr int16_t kWeaponSprite = 0, kShellCasingSprite = 1;

// The frame list of a high-level shape follows its 50-byte animation record.
constexpr uint32_t kAnimationFrameList = shape_animation_data::kSize;

Ref<weapon_definition> display_definition_of(int32_t type) {
  return get_weapon_definition(type);
}

uint32_t shape_descriptor(uint16_t collection, int16_t shape) {
  return (uint32_t(collection) << 10) | uint32_t(uint16_t(shape));
}

// The shell casing sprite choice: count 0 the weapon, later counts the casings in use.
uint32_t casing_or_weapon(Routine& self, int32_t n, int32_t first_casing, uint32_t kind, uint32_t casing) {
  if (n >= 0 && n < first_casing) {
    store<int16_t>(kind, kWeaponSprite);
    store<int16_t>(casing, 0);
    return 1;
  }
  store<int16_t>(kind, kShellCasingSprite);
  store<int16_t>(casing, int16_t(n - first_casing));
  return self.call(get_shell_casing_display_data, uint32_t(0), int16_t(n - first_casing)) & 0xFF;
}

}  // namespace
}  // namespace game

using namespace game;

// get_weapon_data_type_for_count(player, count, kind, casing, flags) -> 1 when the count
// names a sprite: the weapon first (twice for a weapon of no ammunition whose item is held
// twice and which is in hand), then each shell casing in use. Weapons of other classes
// follow the magazine weapons' rule, so a caller drawing until the answer is 0 stops.
VH_ROUTINE(get_weapon_data_type_for_count) {
  const int32_t player = s16(ctx.r[3]);
  const int32_t n = s16(ctx.r[4]);
  const uint32_t kind = ctx.r[5], casing = ctx.r[6], flags = ctx.r[7];
  store<int16_t>(flags, 0);
  Ref<player_weapon_data> weapons = weapons_of(player);
  const int16_t current = weapons.get(player_weapon_data::current_weapon);
  Ref<weapon_definition> def = display_definition_of(current);
  int32_t first_casing = 1;
  if (def.get(weapon_definition::weapon_class) == kWeaponClassNoAmmunition) {
    const int32_t item = def.get(weapon_definition::item_type);
    if (get_player(player).get(player_data::items, uint32_t(item)) >= 2 &&
        (weapon_slot_of(weapons, current).get(weapon_slot::flags) & kWeaponSlotInHand)) {
      first_casing = 2;
    }
  }
  ctx.r[3] = casing_or_weapon(self, n, first_casing, kind, casing);
}

// calculate_weapon_position_for_idle(player, weapon, vertical, horizontal): adds the walking
// bob: up and down twice per step cycle, side to side once.
VH_ROUTINE(calculate_weapon_position_for_idle) {
  const int32_t player = s16(ctx.r[3]);
  Ref<weapon_definition> def = display_definition_of(s16(ctx.r[4]));
  const uint32_t vertical = ctx.r[5], horizontal = ctx.r[6];
  const int32_t phase =
      step_phase_in_turn(get_player(player).at(player_data::physics).get(physics_variables::step_phase));
  const int32_t th = phase >> 7;
  int32_t a = 2 * th;
  if (a >= 512) a -= 512;
  const int32_t cosine = trig_entry(cosine_table.get(), a);
  store<int32_t>(vertical, wrap_sub(load<int32_t>(vertical),
                                    wrap_mul(wrap_neg(cosine), def.get(weapon_definition::bob_amplitude)) >> 10));
  const int32_t sine = trig_entry(sine_table.get(), th);
  store<int32_t>(horizontal, wrap_add(load<int32_t>(horizontal),
                                      wrap_mul(def.get(weapon_definition::horizontal_amplitude), sine) >> 10));
}

// add_random_flutter(amount, vertical, horizontal): a shake drawn anew every frame. It
// draws on the C library's generator so that drawing frames never moves the replayable
// random sequence.
VH_ROUTINE(add_random_flutter) {
  const int32_t amount = int32_t(ctx.r[3]);
  const uint32_t vertical = ctx.r[4], horizontal = ctx.r[5];
  const int32_t a = amount >> 4, b = amount >> 6;
  if (a > 0) {
    const int32_t r = int32_t(self.call(game::rand));
    store<int32_t>(vertical, wrap_add(load<int32_t>(vertical), wrap_sub(wrap_sub(r, wrap_mul(divw(r, a), a)), divw(a, 2))));
  }
  if (b != 0) {
    const int32_t r = int32_t(self.call(game::rand));
    store<int32_t>(horizontal, wrap_add(load<int32_t>(horizontal), wrap_sub(wrap_sub(r, wrap_mul(divw(r, b), b)), divw(b, 2))));
  }
}

// update_automatic_sequence(player): one frame of an automatic weapon's firing loop while it
// fires (or still fires at rest); at rest and no longer firing the loop starts over.
VH_ROUTINE(update_automatic_sequence) {
  const int32_t player = s16(ctx.r[3]);
  Ref<player_weapon_data> weapons = weapons_of(player);
  const int16_t current = weapons.get(player_weapon_data::current_weapon);
  if (current == kNoWeapon) return;
  if (!(display_definition_of(current).get(weapon_definition::flags) & kWeaponIsAutomatic)) return;
  Ref<trigger_data> trigger = weapon_slot_of(weapons, current).at(weapon_slot::trigger);
  switch (trigger.get(trigger_data::state)) {
    case kWeaponIdle:
      if ((self.call(automatic_still_firing, int16_t(player)) & 0xFF) == 0) {
        trigger.set(trigger_data::sequence, 0);
        return;
      }
      break;
    case kWeaponFiring:
    case kWeaponRecovering:
      break;
    default:
      return;
  }
  Ref<weapon_definition> def = display_definition_of(current);
  Ref<shape_animation_data> a{self.call(get_shape_animation_data,
                                        shape_descriptor(def.get(weapon_definition::collection),
                                                         def.get(weapon_definition::firing_shape)))};
  int32_t frame = (trigger.get(trigger_data::sequence) >> 12) + 1;
  if (frame >= a.get(shape_animation_data::frames_per_view)) frame = 0;
  trigger.set(trigger_data::sequence, uint16_t(frame << 12));
}

// get_weapon_display_information(count, record) -> 1 when the record now holds a sprite of
// the viewed player's weapon or of one of its casings; the count steps once a call while
// there is a weapon. Only the first sprite of a frame takes the transfer mode of the
// player's body; later ones keep what the record holds.
VH_ROUTINE(get_weapon_display_information) {
  const uint32_t count = ctx.r[3];
  Ref<weapon_display_information> record{ctx.r[4]};
  const int16_t p = current_player_index.get();
  if ((self.call(player_has_valid_weapon, p) & 0xFF) == 0) {
    ctx.r[3] = 0;
    return;
  }

  // Locals handed on by address: sprite kind, casing, mirror flags, the two positions and
  // the body's shape and transfer mode.
  Frame<32> frame(self);
  const uint32_t kind = frame.local(0), casing = frame.local(2), flags = frame.local(4);
  const uint32_t vertical = frame.local(8), horizontal = frame.local(12);
  const uint32_t body = frame.local(16);

  Ref<player_weapon_data> weapons = weapons_of(p);
  const int16_t weapon =
      weapon_slot_of(weapons, weapons.get(player_weapon_data::current_weapon)).get(weapon_slot::type);
  Ref<weapon_definition> def = display_definition_of(weapon);
  Ref<trigger_definition> td = def.at(weapon_definition::trigger);
  Ref<trigger_data> trigger = weapon_slot_of(weapons, weapon).at(weapon_slot::trigger);
  store<int32_t>(vertical, def.get(weapon_definition::idle_height));
  store<int32_t>(horizontal, def.get(weapon_definition::idle_width));

  uint32_t answer = 0;
  if (self.call(get_weapon_data_type_for_count, p, load<int16_t>(count), kind, casing, flags) & 0xFF) {
    answer = 1;
    if (load<int16_t>(kind) == kShellCasingSprite) {
      self.call(get_shell_casing_display_data, record.address, load<int16_t>(casing));
    } else if (load<int16_t>(kind) == kWeaponSprite) {
      const int32_t t = trigger.get(trigger_data::phase);
      self.call(calculate_weapon_position_for_idle, p, weapon, vertical, horizontal);
      const int32_t drop = wrap_sub(kBelowTheView, def.get(weapon_definition::idle_height));
      int16_t shape = def.get(weapon_definition::idle_shape);
      switch (trigger.get(trigger_data::state)) {
        case kWeaponIdle:
          if (def.get(weapon_definition::flags) & kWeaponIsAutomatic) {
            if (self.call(automatic_still_firing, p) & 0xFF) {
              shape = def.get(weapon_definition::firing_shape);
            } else {
              shape = def.get(weapon_definition::idle_shape);
              trigger.set(trigger_data::sequence, 0);
            }
          }
          break;
        case kWeaponRaising:
          store<int32_t>(vertical, wrap_add(load<int32_t>(vertical),
                                            divw(wrap_mul(t, drop), def.get(weapon_definition::ready_ticks))));
          break;
        case kWeaponLowering:
          store<int32_t>(vertical, wrap_sub(kBelowTheView, divw(wrap_mul(t, drop), def.get(weapon_definition::ready_ticks))));
          break;
        case kWeaponCharging:
          if (def.get(weapon_definition::charging_shape) != -1) shape = def.get(weapon_definition::charging_shape);
          break;
        case kWeaponCharged:
          self.call(add_random_flutter, int32_t(0x10000), vertical, horizontal);
          if (def.get(weapon_definition::charged_shape) != -1) shape = def.get(weapon_definition::charged_shape);
          break;
        case kWeaponFiring: {
          const int32_t ticks = td.get(trigger_definition::ticks_per_round);
          store<int32_t>(vertical, wrap_sub(load<int32_t>(vertical),
                                            divw(wrap_mul(wrap_sub(ticks, t), def.get(weapon_definition::kick_height)), ticks)));
          shape = def.get(weapon_definition::firing_shape);
          break;
        }
        case kWeaponRecovering:
          store<int32_t>(vertical, wrap_sub(load<int32_t>(vertical),
                                            divw(wrap_mul(def.get(weapon_definition::kick_height), t),
                                                 td.get(trigger_definition::recovery_ticks))));
          shape = def.get(weapon_definition::firing_shape);
          break;
        case kWeaponAwaitingReload:
          if (def.get(weapon_definition::reloading_shape) == -1) {
            const int32_t ticks = def.get(weapon_definition::await_reload_ticks);
            store<int32_t>(vertical, wrap_add(load<int32_t>(vertical), divw(wrap_mul(drop, wrap_sub(ticks, t)), ticks)));
          } else {
            store<int32_t>(vertical, def.get(weapon_definition::reload_height));
            shape = def.get(weapon_definition::reloading_shape);
          }
          break;
        case kWeaponReloading:
          if (def.get(weapon_definition::reloading_shape) == -1) {
            answer = 0;  // out of view: neither the weapon nor its casings are drawn
          } else {
            store<int32_t>(vertical, def.get(weapon_definition::reload_height));
            shape = def.get(weapon_definition::reloading_shape);
          }
          break;
        case kWeaponFinishingReload:
          if (def.get(weapon_definition::reloading_shape) == -1) {
            store<int32_t>(vertical, wrap_add(load<int32_t>(vertical),
                                              divw(wrap_mul(drop, t), def.get(weapon_definition::finish_loading_ticks))));
          } else {
            store<int32_t>(vertical, def.get(weapon_definition::reload_height));
            shape = def.get(weapon_definition::reloading_shape);
          }
          break;
        default:
          break;  // no such state: the idle shape where it stands
      }

      // The frame drawn is the one before the firing loop steps.
      const int32_t drawn = trigger.get(trigger_data::sequence) >> 12;
      self.call(update_automatic_sequence, p);
      const uint16_t collection = def.get(weapon_definition::collection);
      const uint32_t a = self.call(get_shape_animation_data, shape_descriptor(collection, shape));
      const uint16_t mirror = load<uint16_t>(flags);
      record.set(weapon_display_information::collection, def.get(weapon_definition::collection));
      record.set(weapon_display_information::low_level_shape_index,
                 load<int16_t>(a + kAnimationFrameList + 2 * uint32_t(drawn)));
      record.set(weapon_display_information::vertical_position, load<int32_t>(vertical));
      record.set(weapon_display_information::horizontal_position, load<int32_t>(horizontal));
      record.set(weapon_display_information::vertical_positioning_mode, 1);
      record.set(weapon_display_information::horizontal_positioning_mode, 1);
      record.set(weapon_display_information::flip_horizontal, (mirror & 0x0008) ? 1 : 0);
      record.set(weapon_display_information::flip_vertical, (mirror & 0x0010) ? 1 : 0);
      if (load<int16_t>(count) == 0) {
        Ref<player_data> player = get_player(p);
        self.call(get_object_shape_and_transfer_mode, player.address_of(player_data::camera_x),
                  player.get(player_data::object_index), body);
        Ref<shape_and_transfer_mode_data> result{body};
        record.set(weapon_display_information::transfer_mode, result.get(shape_and_transfer_mode_data::transfer_mode));
        record.set(weapon_display_information::transfer_phase, result.get(shape_and_transfer_mode_data::transfer_phase));
      }
    }
  }
  store<int16_t>(count, int16_t(load<int16_t>(count) + 1));
  ctx.r[3] = answer;
}
