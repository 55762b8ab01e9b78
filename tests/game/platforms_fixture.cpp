/*
 * Puts guest memory into the state that the light, platform and panel routines expect, then gives
 * tests short ways to fill it. SetUp allocates the arrays and tables, makes their addresses known
 * to the game and installs recorders in place of outside routines. A test then calls level first,
 * and only after it make_platform or make_panel, which refer to polygons or sides of the loaded
 * map. Descriptions travel as byte vectors: a platform_writer function builds them, put copies
 * them to fresh memory, and the guest routine gets the address.
 */
#include "platforms_fixture.h"

#include <cmath>

#include "support/guest.h"

void PlatformTest::SetUp() {
  ObjectTest::SetUp();
  game::world().set(game::world_state_data::platform_count, 0);  // the record outlives a test
  platform_array = new_global(game::kPlatformArraySize);
  guest_write32(set_toc_slot(31116, 4), platform_array);
  light_array = new_global(game::kLightArraySize);
  game::lights.set(light_array);
  // The cosine table of magnitude 1024 that the smooth lighting function reads.
  uint32_t cosine = new_global(512 * 4);
  // Index 512 would be a full turn, so entry 0 holds 1024, entry 128 holds 0 and entry 256 holds
  // -1024.
  for (int a = 0; a < 512; ++a)
    game::store<int32_t>(cosine + 4u * uint32_t(a), int32_t(std::lround(1024 * std::cos(2 * M_PI * a / 512))));
  guest_write32(set_toc_slot(30812, 4), cosine);
  panel_table = new_global(8 * 46);
  guest_write32(set_toc_slot(30908, 4), panel_table);
  game::store<int16_t>(set_toc_slot(30912, 2), 8);
  pw::PlatformDefinition d;
  d.start_extending_sound = kStartExtending;
  d.start_contracting_sound = kStartContracting;
  d.stop_extended_sound = kStopExtended;
  d.stop_contracted_sound = kStopContracted;
  d.obstructed_sound = kObstructed;
  d.uncontrollable_sound = kUncontrollable;
  d.moving_sound = kMoving;
  d.damage_base = 7;
  set_platform_definition(0, d);
  // Height changes are accepted until a test sets legal->result to 0.
  legal = &record(game::legal_polygon_height_change, 1);
  polygon_sound = &record(game::play_polygon_sound);
  side_sound = &record(game::_play_side_sound);
  monster_adjust = &record(game::adjust_monster_for_polygon_height_change);
  media_sound = &record(game::get_media_sound, 500);
  ambient = &record(game::cause_ambient_sound_source_update);
}

uint32_t PlatformTest::put(const std::vector<uint8_t>& bytes) {
  // The two extra bytes keep the size above zero when bytes is empty.
  uint32_t a = new_global(uint32_t(bytes.size()) + 2, 2);
  write(a, bytes);
  return a;
}

void PlatformTest::write(uint32_t address, const std::vector<uint8_t>& bytes) {
  if (!bytes.empty()) std::memcpy(guest_ptr(address), bytes.data(), bytes.size());
}

void PlatformTest::level(const std::vector<map_builder::PolygonDef>& defs) {
  load_map(map_builder::build(defs));
  // Indexes start again from 0, so a test can load several levels in one loop.
  game::world().set(game::world_state_data::platform_count, 0);
}

int32_t PlatformTest::make_platform(const pw::MapPlatform& d, int16_t polygon) {
  return int32_t(call(game::new_platform, {put(pw::plat(d)), uint32_t(int32_t(polygon))}));
}

int32_t PlatformTest::make_light(const pw::Light& l) { return int32_t(call(game::new_light, {put(pw::lite(l))})); }

void PlatformTest::set_platform_definition(int type, const pw::PlatformDefinition& d) {
  write(game::platform_definitions.address + 60u * uint32_t(type), pw::platform_definition(d));
}

void PlatformTest::set_panel_definition(int type, const pw::ControlPanel& p) {
  write(panel_table + 46u * uint32_t(type), pw::cppx(p));
}

void PlatformTest::make_panel(int16_t side, int16_t type, int16_t permutation, uint16_t flags) {
  game::Ref<game::side_data> s = game::get_side(side);
  // The flags are replaced, not merged with what the map gave the side, and 0x0002 is in them
  // whatever the caller passes.
  s.set(game::side_data::flags, uint16_t(0x0002 | flags));
  s.set(game::side_data::control_panel_type, type);
  s.set(game::side_data::control_panel_permutation, permutation);
}

std::vector<int16_t> PlatformTest::polygon_sounds() const {
  std::vector<int16_t> out;
  // r[4] holds the second argument, the sound; r[3] holds the polygon.
  for (const GuestContext& c : polygon_sound->calls) out.push_back(int16_t(c.r[4]));
  return out;
}

std::vector<map_builder::PolygonDef> row(int16_t floor0, int16_t ceiling0, int16_t floor1, int16_t ceiling1,
                                         int16_t floor2, int16_t ceiling2, int16_t media1) {
  auto square = [](int16_t x0, int16_t floor, int16_t ceiling) {
    map_builder::PolygonDef s;
    s.vertices = {{x0, 0}, {int16_t(x0 + 1024), 0}, {int16_t(x0 + 1024), 1024}, {x0, 1024}};
    s.floor = floor;
    s.ceiling = ceiling;
    return s;
  };
  std::vector<map_builder::PolygonDef> defs = {square(0, floor0, ceiling0), square(1024, floor1, ceiling1),
                                               square(2048, floor2, ceiling2)};
  defs[1].type = 5;
  defs[1].media = media1;
  return defs;
}
