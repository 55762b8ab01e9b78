// Writes the records of lights, platforms and control panels as the game's files and data
// hold them, big-endian, from plain descriptions, independently of the game's routines and
// headers: a light's 'LITE' record (100 bytes), a platform's description 'plat' (32), a
// whole platform record 'PLAT' (142, as maps and saved games carry them), a platform
// definition of the game's data (60) and a control panel definition 'CPpx' (46).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform_writer {

// One state's lighting function.
struct LightingFunction {
  int16_t kind = 0;  // 0 constant, 1 linear, 2 smooth, 3 flicker
  int16_t period = 0, period_spread = 0;
  int32_t intensity = 0, intensity_spread = 0;
};
// A light's description; `states` by state number (0 switching on, 1 and 2 on, 3 switching
// off, 4 and 5 off): the writer puts each where the file keeps it.
struct Light {
  int16_t type = 0;
  uint16_t flags = 0;  // 0x0001 starts on
  int16_t phase = 0;
  std::array<LightingFunction, 6> states{};
  int16_t tag = 0;
};
std::vector<uint8_t> lite(const Light& light);

// A platform's description, as the level gives it.
struct MapPlatform {
  int16_t type = 0, speed = 0, delay = 0;
  int16_t top_level = -1, bottom_level = -1;
  uint32_t static_flags = 0;
  int16_t polygon = -1, tag = 0, access_level = 0;
};
std::vector<uint8_t> plat(const MapPlatform& platform);

// A whole platform record.
struct VertexOwners {
  int16_t first_polygon = 0, polygon_count = 0, first_line = 0, line_count = 0;
};
struct Platform {
  int16_t type = 0;
  uint32_t static_flags = 0;
  int16_t speed = 0, delay = 0;
  int16_t lowest_floor = 0, highest_floor = 0, lowest_ceiling = 0, highest_ceiling = 0;
  int16_t polygon = -1;
  uint16_t dynamic_flags = 0;
  int16_t floor = 0, ceiling = 0, restart_countdown = 0;
  std::array<VertexOwners, 8> owners{};
  int16_t parent = -1, tag = 0, access_level = 0;
};
std::vector<uint8_t> platform_record(const Platform& platform);

// A platform type's definition: its sounds, its defaults and its crushing damage.
struct PlatformDefinition {
  int16_t start_extending_sound = -1, start_contracting_sound = -1;
  int16_t stop_extended_sound = -1, stop_contracted_sound = -1;
  int16_t obstructed_sound = -1, uncontrollable_sound = -1, moving_sound = -1;
  MapPlatform defaults{};
  int16_t damage_type = 0, damage_flags = 0, damage_base = 0, damage_random = 0;
  int32_t damage_scale = 0x10000;
};
std::vector<uint8_t> platform_definition(const PlatformDefinition& definition);

// A control panel definition.
struct ControlPanel {
  int16_t panel_class = 0;  // 0 light switch, 3 platform switch, 4 tag switch
  int16_t collection = 0, off_shape = 0, on_shape = 0;
  int16_t activating_sound = -1, deactivating_sound = -1, unusable_sound = -1;
  int32_t pitch = 0x10000;
  int16_t item_type = -1;
};
std::vector<uint8_t> cppx(const ControlPanel& panel);

// Records one after another, as a chunk holds them.
std::vector<uint8_t> chunk(const std::vector<std::vector<uint8_t>>& records);

}  // namespace platform_writer
