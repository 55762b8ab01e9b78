// MapTest with the map objects in place: the object array behind its slot, the lists'
// cells, heads and cursors set up by the game's own initialize_object_links, the liquids,
// the map information, the scenery definitions, the physics file's settings and the
// system information record, all zeroed.
#pragma once
#include <vector>

#include "game/world/objects.h"
#include "support/map_fixture.h"

class ObjectTest : public MapTest {
 protected:
  void SetUp() override;

  game::Ref<game::map_object> object(int32_t i) const { return game::get_object(i); }
  uint16_t flags(int32_t i) const { return object(i).get(game::map_object::flags); }
  int32_t head(int32_t list) const { return game::load<int32_t>(game::object_list_head_address(list)); }
  int32_t cursor(int32_t list) const { return game::load<int32_t>(game::object_list_cursor_address(list)); }
  void set_cursor(int32_t list, int32_t v) { game::store<int32_t>(game::object_list_cursor_address(list), v); }
  int32_t next_link(int32_t i) const { return game::get_object_link(i).get(game::object_link::next); }
  // The objects of a kind's list (8: the free list), head first.
  std::vector<int32_t> list(int32_t kind) const;
  // The objects of a polygon's list, first first.
  std::vector<int32_t> polygon_list(int32_t polygon) const;
  // A new object through new_object; returns its index.
  int32_t make(int16_t kind, uint32_t shape = 0);
  // A new object placed at (x, y, z) in a polygon through new_map_object3d.
  int32_t place(int16_t kind, int16_t polygon, int16_t x, int16_t y, int16_t z = 0);
  // The liquid i: its surface height and current.
  void set_media(int i, int16_t height, int16_t direction = 0, int16_t magnitude = 0);
  // A scenery type's definition flags (the table holds 8 types).
  void set_scenery_flags(int type, uint16_t flags);
  // The whole object state: array, cells, heads and cursors.
  std::vector<uint8_t> snapshot() const;

  uint32_t objects_array = 0;
  uint32_t media_array = 0;
  uint32_t map_info = 0;
  uint32_t scenery_table = 0;
  uint32_t physics_info = 0;
  uint32_t system_info = 0;
};
