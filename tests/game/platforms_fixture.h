// ObjectTest with the blocks of lights, platforms and control panels in place: the light
// and platform arrays, the platform definitions in the data section (type 0, and type 1
// lying after it), a table of eight control panel definitions, and stand-ins for the
// routines of other modules that platforms, lights and panels call.
#pragma once
#include <cstring>
#include <vector>

#include "game/world/lights.h"
#include "game/world/platforms.h"
#include "support/object_fixture.h"
#include "support/platform_writer.h"

namespace pw = platform_writer;

class PlatformTest : public ObjectTest {
 protected:
  void SetUp() override;

  // Bytes into guest memory; returns their address.
  uint32_t put(const std::vector<uint8_t>& bytes);
  void write(uint32_t address, const std::vector<uint8_t>& bytes);

  // A level from polygons, loaded as the loader copies the chunks, with no platform yet.
  void level(const std::vector<map_builder::PolygonDef>& defs);
  // A platform made by new_platform from a description; returns its index.
  int32_t make_platform(const pw::MapPlatform& d, int16_t polygon);
  // A light made by new_light; returns its index.
  int32_t make_light(const pw::Light& light);
  // The definition of platform type `type` and of control panel type `type`.
  void set_platform_definition(int type, const pw::PlatformDefinition& d);
  void set_panel_definition(int type, const pw::ControlPanel& p);
  // Makes side `side` a control panel of a type and permutation, with extra side flags.
  void make_panel(int16_t side, int16_t type, int16_t permutation, uint16_t flags = 0);

  game::Ref<game::platform_data> platform(int32_t i) const { return game::get_platform(i); }
  game::Ref<game::light_data> light(int32_t i) const { return game::get_light(i); }
  uint16_t dynamic(int32_t i) const { return platform(i).get(game::platform_data::dynamic_flags); }
  int16_t floor_of(int32_t p) const { return game::get_polygon(p).get(game::polygon_data::floor_height); }
  int16_t ceiling_of(int32_t p) const { return game::get_polygon(p).get(game::polygon_data::ceiling_height); }
  void tick() { call(game::update_platforms); }
  // The sound indexes handed to play_polygon_sound, in order.
  std::vector<int16_t> polygon_sounds() const;

  uint32_t platform_array = 0;
  uint32_t light_array = 0;
  uint32_t panel_table = 0;
  Recorded* legal = nullptr;          // legal_polygon_height_change, answers 1
  Recorded* polygon_sound = nullptr;  // play_polygon_sound
  Recorded* side_sound = nullptr;     // _play_side_sound
  Recorded* monster_adjust = nullptr; // adjust_monster_for_polygon_height_change
  Recorded* media_sound = nullptr;    // get_media_sound, answers 500
  Recorded* ambient = nullptr;        // cause_ambient_sound_source_update
};

// Three 1024-unit squares in a row, their floors and ceilings given; the middle one
// (polygon 1) is of type 5, the platform's, with liquid `media1`.
std::vector<map_builder::PolygonDef> row(int16_t floor0, int16_t ceiling0, int16_t floor1, int16_t ceiling1,
                                         int16_t floor2, int16_t ceiling2, int16_t media1 = -1);

// The sounds of the platform definition of type 0 that PlatformTest installs.
constexpr int16_t kStartExtending = 11, kStartContracting = 12, kStopExtended = 13, kStopContracted = 14,
                  kObstructed = 15, kUncontrollable = 16, kMoving = 17;
