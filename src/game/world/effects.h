// Visual effects: explosions, splashes, blood and flashes, each a map object of owner kind 4
// that plays one animation and goes. 64 slots in the block `effects` (game/world/world.h);
// the definitions of the effect types lie in a table whose address the TOC holds
// (`effect_definitions`, game/files/saved_games.h; the physics file's 'FXpx').
#pragma once
#include "game/files/saved_games.h"  // effect_definitions, number_of_effect_definitions
#include "game/kit.h"
#include "game/world/objects.h"
#include "game/world/world.h"

namespace game {

// An effect (32 bytes).
struct effect_data {
  VH_RECORD(effect_data, 32);
  VH_FIELD(int16_t, type, 0);
  VH_FIELD(int16_t, object_index, 2);  // its map object
  VH_FIELD(uint16_t, flags, 4);        // kEffectSlotUsed
  VH_FIELD(int16_t, data, 6);          // the object revealed at the end (kEffectRevealsObject)
  VH_FIELD(int16_t, delay, 8);         // ticks left hidden; 0 once shown
  // +10..+31: never read or written.
};
constexpr uint16_t kEffectSlotUsed = 0x8000;

// An effect type's definition (16 bytes).
struct effect_definition {
  VH_RECORD(effect_definition, 16);
  VH_FIELD(int16_t, collection, 0);
  VH_FIELD(int16_t, shape, 2);
  VH_FIELD(int32_t, sound_pitch, 4);   // 16.16, given to the effect's object
  VH_FIELD(uint16_t, flags, 8);
  VH_FIELD(int16_t, delay, 10);        // random delay: random() modulo this, when not 0
  VH_FIELD(int16_t, delay_sound, 12);  // played when the delay runs out
  VH_FIELD(int16_t, fade, 14);         // fade effect started with the effect, -1 for none
};
// effect_definition::flags
constexpr uint16_t kEffectEndsWhenAnimationLoops = 0x0001;
constexpr uint16_t kEffectEndsWhenTransferLoops = 0x0002;
constexpr uint16_t kEffectSoundOnly = 0x0004;
constexpr uint16_t kEffectRevealsObject = 0x0008;
constexpr uint16_t kEffectUnclippedAtMedia = 0x0010;

// Effect i of the block and the definition of a type (neither checked).
inline Ref<effect_data> get_effect(int32_t i) {
  return table_element<effect_data>("get_effect", effects.get(), i, [] { return kMaximumEffects; });
}
inline Ref<effect_definition> get_effect_definition(int32_t type) {
  return table_element<effect_definition>("get_effect_definition", effect_definitions.get(), type,
                                          [] { return number_of_effect_definitions.get(); });
}

}  // namespace game
