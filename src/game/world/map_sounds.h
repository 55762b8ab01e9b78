// Sounds placed in the map: the random sound images that polygons name (read from the
// level's 'bonk' chunk into the block behind `random_sound_images`, game/world/world.h).
// The routines that play a sound at an object, a polygon, a side or a point are declared
// by the routine table.
#pragma once
#include "game/kit.h"
#include "game/world/world.h"

namespace game {

// A random sound image (32 bytes): a sound that plays now and then, with a random volume,
// direction and pitch, while the viewed player's camera is in a polygon that names it.
struct random_sound_image_data {
  VH_RECORD(random_sound_image_data, 32);
  VH_FIELD(uint16_t, flags, 0);
  VH_FIELD(int16_t, sound_index, 2);  // a random sound number
  VH_FIELD(int16_t, volume, 4);
  VH_FIELD(int16_t, delta_volume, 6);  // extra volume 0 .. this - 1
  VH_FIELD(int16_t, period, 8);        // ticks between plays
  VH_FIELD(int16_t, delta_period, 10);
  VH_FIELD(int16_t, direction, 12);    // angle 0..511
  VH_FIELD(int16_t, delta_direction, 14);
  VH_FIELD(int32_t, pitch, 16);        // 16.16
  VH_FIELD(int32_t, delta_pitch, 20);
  VH_FIELD(int16_t, phase, 24);        // ticks until the next play; it plays at 0
};

// The image's sound has no direction: both ears hear it alike.
constexpr uint16_t kRandomSoundNondirectional = 0x0001;

inline Ref<random_sound_image_data> get_random_sound_image(int32_t i) {
  return table_element<random_sound_image_data>("get_random_sound_image", random_sound_images.get(), i, [] {
    return world().get(world_state_data::random_sound_image_count);
  });
}

}  // namespace game
