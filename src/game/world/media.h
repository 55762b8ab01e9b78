// Liquids: the definitions of the liquid types (from the physics file's 'MDpx' chunk) that
// the 16 liquids of a level (`media_data`, game/world/objects.h) name by type. A liquid's
// surface follows a light between its low and high levels, its texture drifts with its
// current, and its definition says what it does to things in it.
#pragma once
#include "game/files/saved_games.h"  // media_definitions, number_of_media_definitions
#include "game/kit.h"
#include "game/world/mathematics.h"
#include "game/world/objects.h"

namespace game {

constexpr int32_t kMaximumMedias = 16;
constexpr uint16_t kMediaSlotUsed = 0x8000;

// The kinds that index a definition's detonation effects (4) and sounds (9).
constexpr int32_t kMediaDetonationKinds = 4;
constexpr int32_t kMediaSoundKinds = 9;

// A liquid type's definition (84 bytes; the physics file's 'MDpx'). Bytes +0..+31 and
// +36..+39 are not read by the world's routines.
struct media_definition {
  VH_RECORD(media_definition, 84);
  VH_FIELD(int16_t, collection, 32);
  VH_FIELD(int16_t, shape, 34);
  VH_FIELD(int16_t, frozen_shape, 38);  // its frozen surface (same collection); -1 cannot freeze
  VH_FIELD(int16_t, transfer_mode, 40);
  VH_FIELD(int16_t, damage_frequency, 42);  // a mask of the tick count: damage when it gives 0
  VH_RECORD_FIELD(damage_definition, damage, 44);  // type -1: the liquid does no damage
  VH_FIELD(int16_t, damage_type, 44);
  VH_FIELD(int32_t, damage_scale, 52);
  VH_ARRAY_FIELD(int16_t, detonation_effects, 56, kMediaDetonationKinds);  // -1 for none
  VH_ARRAY_FIELD(int16_t, sounds, 64, kMediaSoundKinds);
  VH_FIELD(int16_t, submerged_fade_effect, 82);
};

// The definition of liquid type `type` (not checked).
inline Ref<media_definition> get_media_definition(int32_t type) {
  return table_element<media_definition>("get_media_definition", media_definitions.get(), type,
                                         [] { return number_of_media_definitions.get(); });
}

}  // namespace game
