// Lights: the 64-slot block of light records, the level's description each is made from
// (map chunk 'LITE'), and the per-state lighting functions. Polygons, sides, liquids and
// objects name lights by index and read their intensity; switches, platforms and trigger
// polygons turn them on and off.
#pragma once
#include "game/kit.h"
#include "game/world/world.h"

namespace game {

// How one state moves the intensity (14 bytes).
struct lighting_function_specification {
  VH_RECORD(lighting_function_specification, 14);
  VH_FIELD(int16_t, kind, 0);               // kLighting* below; any other kind is smooth
  VH_FIELD(int16_t, period, 2);             // ticks
  VH_FIELD(int16_t, period_spread, 4);      // random spread added to the period
  VH_FIELD(int32_t, intensity, 6);          // 16.16
  VH_FIELD(int32_t, intensity_spread, 10);  // random spread added to the intensity
};

// The level's description of a light (100 bytes; map chunk 'LITE'). The states' lighting
// functions lie in the order of the file, not of the states.
struct static_light_data {
  VH_RECORD(static_light_data, 100);
  VH_FIELD(int16_t, type, 0);
  VH_FIELD(uint16_t, flags, 2);             // kLightStartsOn
  VH_FIELD(int16_t, phase, 4);              // initial phase
  VH_RECORD_FIELD(lighting_function_specification, on_first, 6);       // state 1
  VH_RECORD_FIELD(lighting_function_specification, on_second, 20);     // state 2
  VH_RECORD_FIELD(lighting_function_specification, switching_on, 34);  // state 0
  VH_RECORD_FIELD(lighting_function_specification, off_first, 48);     // state 4
  VH_RECORD_FIELD(lighting_function_specification, off_second, 62);    // state 5
  VH_RECORD_FIELD(lighting_function_specification, switching_off, 76); // state 3
  VH_FIELD(int16_t, tag, 90);
  // +92..+99: not read.
};
constexpr uint16_t kLightStartsOn = 0x0001;

// A light (128 bytes, 64 in the block `lights`, game/world/world.h).
struct light_data {
  VH_RECORD(light_data, 128);
  VH_FIELD(uint16_t, flags, 0);             // kLightSlotUsed
  VH_FIELD(int16_t, state, 2);              // kLightSwitchingOn .. kLightOffSecond
  VH_FIELD(int32_t, intensity, 4);          // 16.16
  VH_FIELD(int16_t, phase, 8);              // ticks spent in the state
  VH_FIELD(int16_t, period, 10);            // ticks the state lasts
  VH_FIELD(int32_t, initial_intensity, 12);
  VH_FIELD(int32_t, final_intensity, 16);
  // +20..+27: never read or written.
  VH_RECORD_FIELD(static_light_data, static_data, 28);
  VH_FIELD(uint16_t, static_flags, 30);
  VH_FIELD(int16_t, initial_phase, 32);
  VH_FIELD(int16_t, tag, 118);              // the static copy's tag
};
constexpr uint32_t kLightStaticDataOffset = 28;
constexpr uint16_t kLightSlotUsed = 0x8000;

// States: on in 0..2, off in 3..5.
constexpr int16_t kLightSwitchingOn = 0;
constexpr int16_t kLightOnFirst = 1;
constexpr int16_t kLightOnSecond = 2;
constexpr int16_t kLightSwitchingOff = 3;
constexpr int16_t kLightOffFirst = 4;
constexpr int16_t kLightOffSecond = 5;

// Lighting function kinds.
constexpr int16_t kLightingConstant = 0;
constexpr int16_t kLightingLinear = 1;
constexpr int16_t kLightingSmooth = 2;
constexpr int16_t kLightingFlicker = 3;

// Light i of the block; i is not checked.
inline Ref<light_data> get_light(int32_t i) {
  return table_element<light_data>("get_light", lights.get(), i, [] { return kMaximumLights; });
}
// Whether i names one of the 64 slots.
constexpr bool light_index_valid(int32_t i) { return i >= 0 && i < kMaximumLights; }

}  // namespace game
