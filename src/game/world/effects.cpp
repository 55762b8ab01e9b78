// Visual effects: making one (or only its sound) with its delay and fade, the per-tick
// countdown and animation until the definition's end rule, removal, the collections they
// draw from, and bringing a hidden object into view.
#include "game/world/effects.h"

#include "game/render/shapes.h"

namespace game {
namespace {
// The shape descriptor of an effect type: the collection in the bits above the shape index.
uint32_t effect_shape(Ref<effect_definition> d) {
  return uint32_t((int32_t(d.get(effect_definition::collection)) << 10) | int32_t(d.get(effect_definition::shape)));
}
}  // namespace
}  // namespace game

// new_effect(location, polygon, type, facing) -> the effect made at the location, -1 when
// none was: no polygon, a sound-only type (its shape's first-frame sound is played there),
// no free effect slot or no object slot. The type's fade starts whether or not a slot was
// had (but not for no polygon or a sound-only type).
VH_ROUTINE(new_effect) {
  uint32_t location = ctx.r[3];
  int16_t polygon = int16_t(s16(ctx.r[4]));
  int32_t type = s16(ctx.r[5]);
  int16_t facing = int16_t(s16(ctx.r[6]));
  if (polygon == -1) {
    ctx.r[3] = uint32_t(-1);
    return;
  }
  if (get_effect_definition(type).get(effect_definition::flags) & kEffectSoundOnly) {
    Ref<shape_animation_data> animation{self.call(get_shape_animation_data, effect_shape(get_effect_definition(type)))};
    self.call(play_world_sound, polygon, location, animation.get(shape_animation_data::first_frame_sound));
    ctx.r[3] = uint32_t(-1);
    return;
  }
  int32_t result = -1;
  int32_t i = 0;
  for (; i < kMaximumEffects; ++i) {
    if (!(get_effect(i).get(effect_data::flags) & kEffectSlotUsed)) break;
    self.poll();
  }
  if (i < kMaximumEffects) {
    int32_t object = s16(self.call(new_map_object3d, location, polygon, effect_shape(get_effect_definition(type)), facing,
                                   kObjectOwnerEffect));
    if (object != -1) {
      Ref<effect_data> effect = get_effect(i);
      effect.set(effect_data::type, int16_t(type));
      effect.set(effect_data::flags, 0);
      effect.set(effect_data::object_index, int16_t(object));
      effect.set(effect_data::data, 0);
      int32_t delay = 0;
      if (get_effect_definition(type).get(effect_definition::delay) != 0) {
        int32_t r = int32_t(self.call(random));
        int32_t range = get_effect_definition(type).get(effect_definition::delay);
        delay = wrap_sub(r, wrap_mul(range, divw(r, range)));
      }
      effect = get_effect(i);
      effect.set(effect_data::delay, int16_t(delay));
      effect.set(effect_data::flags, effect.get(effect_data::flags) | kEffectSlotUsed);
      Ref<effect_definition> d = get_effect_definition(type);
      Ref<map_object> o = get_object(object);
      o.set(map_object::sound_pitch, d.get(effect_definition::sound_pitch));
      if (effect.get(effect_data::delay) != 0) o.set(map_object::flags, o.get(map_object::flags) | kObjectHidden);
      if (d.get(effect_definition::flags) & kEffectUnclippedAtMedia)
        o.set(map_object::flags, o.get(map_object::flags) | kObjectUnclippedAtMedia);
      o.set(map_object::owner_index, int16_t(i));
      result = i;
    }
  }
  int16_t fade = get_effect_definition(type).get(effect_definition::fade);
  if (fade != -1) self.call(start_fade, fade);
  ctx.r[3] = uint32_t(result);
}

// update_effects(): one tick of every effect. A delayed one counts down and, on its last
// tick hidden, shows itself with the delay sound; a shown one animates and ends by its
// definition's rule (past its last frame, or its transfer phase wrapped), revealing the
// object its `data` names when the definition says so.
VH_ROUTINE(update_effects) {
  for (int32_t i = 0; i < kMaximumEffects; ++i) {
    Ref<effect_data> effect = get_effect(i);
    if (effect.get(effect_data::flags) & kEffectSlotUsed) {
      int32_t object = effect.get(effect_data::object_index);
      int32_t type = effect.get(effect_data::type);
      if (effect.get(effect_data::delay) != 0) {
        effect.set(effect_data::delay, int16_t(effect.get(effect_data::delay) - 1));
        if (effect.get(effect_data::delay) == 0) {
          Ref<map_object> o = get_object(object);
          o.set(map_object::flags, o.get(map_object::flags) & uint16_t(~kObjectHidden));
          self.call(play_object_sound, int16_t(object), get_effect_definition(type).get(effect_definition::delay_sound));
        }
      } else {
        self.call(animate_object, int16_t(object));
        uint16_t events = get_object(object).get(map_object::flags);
        uint16_t rules = get_effect_definition(type).get(effect_definition::flags);
        if (((events & kObjectLastFrame) && (rules & kEffectEndsWhenAnimationLoops)) ||
            ((events & kObjectTransferPhaseWrapped) && (rules & kEffectEndsWhenTransferLoops))) {
          self.call(remove_effect, int16_t(i));
          if (get_effect_definition(type).get(effect_definition::flags) & kEffectRevealsObject) {
            Ref<map_object> revealed = get_object(get_effect(i).get(effect_data::data));
            revealed.set(map_object::flags, revealed.get(map_object::flags) & uint16_t(~kObjectHidden));
          }
        }
      }
    }
    self.poll();
  }
}

// remove_effect(effect): its object removed from the map and its slot freed.
VH_ROUTINE(remove_effect) {
  int32_t i = s16(ctx.r[3]);
  self.call(remove_map_object, get_effect(i).get(effect_data::object_index));
  Ref<effect_data> effect = get_effect(i);
  effect.set(effect_data::flags, effect.get(effect_data::flags) & uint16_t(~kEffectSlotUsed));
}

// remove_all_nonpersistent_effects(): every effect that would end by itself is removed;
// those whose type names no end rule stay.
VH_ROUTINE(remove_all_nonpersistent_effects) {
  for (int32_t i = 0; i < kMaximumEffects; ++i) {
    Ref<effect_data> effect = get_effect(i);
    if ((effect.get(effect_data::flags) & kEffectSlotUsed) &&
        (get_effect_definition(effect.get(effect_data::type)).get(effect_definition::flags) &
         (kEffectEndsWhenAnimationLoops | kEffectEndsWhenTransferLoops)))
      self.call(remove_effect, int16_t(i));
    self.poll();
  }
}

// mark_effect_collections(type, loading): the type's collection marked for loading or
// unloading; type -1 marks nothing.
VH_ROUTINE(mark_effect_collections) {
  int32_t type = s16(ctx.r[3]);
  uint8_t loading = uint8_t(u8(ctx.r[4]));
  if (type != -1) self.call(mark_collection, get_effect_definition(type).get(effect_definition::collection), loading);
}

// teleport_object_in(object): a hidden object is shown, silently.
VH_ROUTINE(teleport_object_in) {
  Ref<map_object> o = get_object(s16(ctx.r[3]));
  if (o.get(map_object::flags) & kObjectHidden) o.set(map_object::flags, o.get(map_object::flags) & uint16_t(~kObjectHidden));
}
