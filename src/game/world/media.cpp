// Liquids: creation from the level's records, the surface height and texture that follow
// the liquid's light and definition every tick, the drift of the texture with the current,
// and what the definition says of damage, splashes, sounds and the view from below.
#include "game/world/media.h"

#include <cstring>

#include "game/world/lights.h"

namespace game {
namespace {
Ref<media_definition> definition_of(int32_t i) { return get_media_definition(get_media(i).get(media_data::type)); }
}  // namespace
}  // namespace game

// new_media(record) -> the first free slot made a liquid from the 42-byte record, its
// texture at the origin and its surface already placed; -1 when all 16 are in use or the
// record names no liquid type of the definitions (a later lookup would reach past them).
VH_ROUTINE(new_media) {
  uint32_t record = ctx.r[3];
  int32_t type = load<int16_t>(record + media_data::type.offset);
  if (type < 0 || type >= number_of_media_definitions.get()) {
    ctx.r[3] = uint32_t(-1);
    return;
  }
  int32_t i = 0;
  for (; i < kMaximumMedias; ++i) {
    if (!(get_media(i).get(media_data::flags) & kMediaSlotUsed)) break;
    self.poll();
  }
  if (i == kMaximumMedias) {
    ctx.r[3] = uint32_t(-1);
    return;
  }
  Ref<media_data> media = get_media(i);
  std::memmove(guest_span(media.address, media_data::kSize), guest_span(record, media_data::kSize), media_data::kSize);
  self.call(CalculateVelocityVector, int16_t((media.get(media_data::current_direction) - kFullCircle / 2) & (kFullCircle - 1)),
            media.get(media_data::current_magnitude), int16_t(0), media.address + media_data::current_velocity.offset);
  media = get_media(i);
  media.set(media_data::flags, media.get(media_data::flags) | kMediaSlotUsed);
  media.set(media_data::origin_y, 0);
  media.set(media_data::origin_x, 0);
  self.call(update_one_media, int16_t(i), true);
  ctx.r[3] = uint32_t(i);
}

// update_one_media(liquid, unused): the surface at the light's intensity between low and
// high, and the texture and transfer mode of the liquid's type.
VH_ROUTINE(update_one_media) {
  int32_t i = s16(ctx.r[3]);
  int32_t intensity = int32_t(self.call(get_light_intensity, get_media(i).get(media_data::light_index)));
  Ref<media_data> media = get_media(i);
  Ref<media_definition> d = definition_of(i);
  int32_t low = media.get(media_data::low), high = media.get(media_data::high);
  media.set(media_data::height, int16_t(wrap_add(low, wrap_mul(high - low, intensity) >> 16)));
  media.set(media_data::texture, (int32_t(d.get(media_definition::collection)) << 10) | int32_t(d.get(media_definition::shape)));
  media.set(media_data::transfer_mode, d.get(media_definition::transfer_mode));
}

// update_medias(): one tick of every liquid: surface and texture recomputed, and the texture
// origin carried by the current, wrapping within 1024.
VH_ROUTINE(update_medias) {
  for (int32_t i = 0; i < kMaximumMedias; ++i) {
    if (get_media(i).get(media_data::flags) & kMediaSlotUsed) {
      self.call(update_one_media, int16_t(i), false);
      Ref<media_data> media = get_media(i);
      int32_t direction = media.get(media_data::current_direction);
      int32_t magnitude = media.get(media_data::current_magnitude);
      int32_t dx = wrap_mul(magnitude, trig_entry(cosine_table.get(), direction)) >> kTrigShift;
      media.set(media_data::origin_x, int16_t((media.get(media_data::origin_x) + dx) & 0x3FF));
      int32_t dy = wrap_mul(magnitude, trig_entry(sine_table.get(), direction)) >> kTrigShift;
      media.set(media_data::origin_y, int16_t((media.get(media_data::origin_y) + dy) & 0x3FF));
    }
    self.poll();
  }
}

// get_media_damage(liquid, scale) -> the address of the type's damage, now at the caller's
// scale, on the ticks its frequency mask lets through; 0 on the others and for a liquid
// that does no damage. The scale is written whatever the answer.
VH_ROUTINE(get_media_damage) {
  Ref<media_definition> d = definition_of(s16(ctx.r[3]));
  d.set(media_definition::damage_scale, int32_t(ctx.r[4]));
  bool hurts = d.get(media_definition::damage_type) != -1 &&
               (world().get(world_state_data::tick_count) & int32_t(d.get(media_definition::damage_frequency))) == 0;
  ctx.r[3] = hurts ? d.address_of(media_definition::damage_type) : 0;
}

// get_media_detonation_effect(liquid, kind, &effect): the type's effect for a detonation of
// that kind written to `effect`; with kind -1, or no effect for the kind, it is left alone.
VH_ROUTINE(get_media_detonation_effect) {
  int32_t kind = s16(ctx.r[4]);
  uint32_t out = ctx.r[5];
  if (kind == -1) return;
  int16_t effect = definition_of(s16(ctx.r[3])).get(media_definition::detonation_effects, uint32_t(kind));
  if (effect != -1) store<int16_t>(out, effect);
}

// get_media_sound(liquid, kind) -> the type's sound of that kind.
VH_ROUTINE(get_media_sound) {
  int32_t kind = s16(ctx.r[4]);
  ctx.r[3] = uint32_t(int32_t(definition_of(s16(ctx.r[3])).get(media_definition::sounds, uint32_t(kind))));
}

// get_media_submerged_fade_effect(liquid) -> the fade that tints the view from below.
VH_ROUTINE(get_media_submerged_fade_effect) {
  ctx.r[3] = uint32_t(int32_t(definition_of(s16(ctx.r[3])).get(media_definition::submerged_fade_effect)));
}
