// GameTest with a level's geometry in guest memory: the map arrays and the map-index buffer
// behind their globals, the world record's counts, the saved objects, and the flood's
// tables, loaded from a map_builder map as the level loader copies the chunks.
#pragma once
#include <cstring>
#include <vector>

#include "game/world/map.h"
#include "support/game_fixture.h"
#include "support/map_builder.h"

class MapTest : public GameTest {
 protected:
  void SetUp() override;

  // Copies the chunks into new arrays, sets the counts, and sizes the index buffer as the
  // loader does (polygon count x 64 + 2,048 bytes) unless `index_capacity` is given.
  void load_map(const map_builder::Map& map, int32_t index_capacity = -1);
  // Moves the loaded polygons behind a zeroed record of a polygon's size and returns that
  // record's address: what a read or write of polygon -1 would touch, for a test to fill
  // and to find unchanged.
  uint32_t guard_before_polygons();
  // A sound-source placement (saved object of type 5) at (x, y); returns its index.
  int16_t add_sound_source(int16_t x, int16_t y);
  // The loader's recalculate_redundant_map: every polygon, then every line, then every
  // endpoint, in index order.
  void recalculate_redundant_map();
  // What the precalculation leaves a level without sound sources: every polygon's list of
  // them is one closing -1, appended to the map indexes.
  void end_sound_source_lists();

  uint32_t point(int16_t x, int16_t y);
  uint32_t point(int16_t x, int16_t y, int16_t z);
  int16_t half(uint32_t address) const { return game::load<int16_t>(address); }
  std::vector<uint8_t> bytes(uint32_t address, uint32_t size) const;

  uint32_t endpoints_address() const { return game::endpoints.get(); }
  uint32_t lines_address() const { return game::lines.get(); }
  uint32_t sides_address() const { return game::sides.get(); }
  uint32_t polygons_address() const { return game::polygons.get(); }
  uint32_t polygon(int i) const { return game::get_polygon(i).address; }
  uint32_t line(int i) const { return game::get_line(i).address; }
  uint32_t side(int i) const { return game::get_side(i).address; }
  uint32_t endpoint(int i) const { return game::get_endpoint(i).address; }
  int16_t map_index(int i) const { return game::load<int16_t>(game::map_index_address(i)); }
  int16_t map_index_count() const { return game::world().get(game::world_state_data::map_index_count); }

  uint32_t world_record = 0;
  uint32_t saved_object_array = 0;
  int16_t saved_object_count = 0;
};
