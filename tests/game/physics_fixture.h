// ObjectTest with what the physics and collision routines read besides the objects: the
// trigonometric tables built by the game's own routine, the physics constants table from
// 'PXpx' records, the monster and player arrays, the momentum factor, and stand-ins for the
// monster and scenery dimensions (a later module's) that answer from the test's values.
#pragma once
#include <cstring>
#include <map>
#include <vector>

#include "game/network/network.h"
#include "game/world/physics.h"
#include "support/guest.h"
#include "support/object_fixture.h"
#include "support/physics_writer.h"

class PhysicsTest : public ObjectTest {
 protected:
  void SetUp() override {
    ObjectTest::SetUp();
    build_trig_tables();

    walking = physics_writer::walking();
    running = physics_writer::running();
    constants_variable = set_toc_slot(30868, 4);
    count_variable = set_toc_slot(30872, 2);
    install_constants({walking, running});
    set_factor(1.0f);
    // translate_object's reports by hit code (floor, liquid, ceiling, wall, monster,
    // scenery, resting), as move_object's handling implies.
    set_jump_table(25056, {0x01021F34, 0x01021F00, 0x01021F08, 0x01021F18, 0x01021EF8, 0x01021F10, 0x01021F20,
                           0x01021F28});

    monster_array = new_global(game::kMonsterArraySize);
    guest_write32(set_toc_slot(30996, 4), monster_array);
    player_array = new_global(8 * game::player_data::kSize);
    guest_write32(set_toc_slot(31140, 4), player_array);

    // A removed object's sounds are the sound module's business.
    record(game::orphan_sound);
    // Scenery from its definition's radius and height; monsters from the test's table.
    stand_in(game::get_scenery_dimensions, [](GuestContext& c) {
      game::Ref<game::scenery_definition> d = game::get_scenery_definition(int16_t(c.r[3]));
      game::store<int16_t>(c.r[4], d.get(game::scenery_definition::radius));
      game::store<int16_t>(c.r[5], d.get(game::scenery_definition::height));
    });
    stand_in(game::get_monster_dimensions, [this](GuestContext& c) {
      auto it = monster_sizes.find(int16_t(c.r[3]));
      std::pair<int16_t, int16_t> size = it == monster_sizes.end() ? std::make_pair<int16_t, int16_t>(100, 400) : it->second;
      game::store<int16_t>(c.r[4], size.first);
      game::store<int16_t>(c.r[5], size.second);
    });
  }

  // The constants table from these records (through the 'PXpx' writer).
  void install_constants(const std::vector<physics_writer::Constants>& records) {
    std::vector<uint8_t> chunk = physics_writer::write_pxpx(records);
    table = new_global(uint32_t(chunk.size()) + 16);
    std::memcpy(guest_ptr(table), chunk.data(), chunk.size());
    guest_write32(constants_variable, table);
    game::store<int16_t>(count_variable, int16_t(records.size()));
  }
  void set_factor(float u) { game::store<float>(toc_address(29288), u); }

  // A monster's object at (x, y, z) in a polygon: monster record `monster` of type 1.
  int32_t place_monster(int16_t monster, int16_t polygon, int16_t x, int16_t y, int16_t z = 0, int16_t action = 0) {
    int32_t o = place(2, polygon, x, y, z);
    object(o).set(game::map_object::owner_index, monster);
    game::Ref<game::monster_data> m = monster_record(monster);
    m.set(game::monster_data::type, 1);
    m.set(game::monster_data::action, action);
    m.set(game::monster_data::object, int16_t(o));
    return o;
  }
  // Scenery of a type at (x, y, z), solid (object flag 0x0010) unless told otherwise.
  int32_t place_scenery(int16_t type, int16_t polygon, int16_t x, int16_t y, int16_t z = 0, int16_t facing = 0,
                        bool solid = true) {
    int32_t o = place(1, polygon, x, y, z);
    object(o).set(game::map_object::owner_index, type);
    object(o).set(game::map_object::facing, facing);
    if (solid) object(o).set(game::map_object::flags, uint16_t(flags(o) | 0x0010));
    return o;
  }
  void set_scenery(int type, uint16_t definition_flags, int16_t radius, int16_t height) {
    game::Ref<game::scenery_definition> d = game::get_scenery_definition(type);
    d.set(game::scenery_definition::flags, definition_flags);
    d.set(game::scenery_definition::radius, radius);
    d.set(game::scenery_definition::height, height);
  }
  // Each polygon's neighbour list (in the map-index buffer) as given.
  void set_neighbours(const std::vector<std::vector<int16_t>>& lists) {
    int32_t next = 0;
    for (size_t p = 0; p < lists.size(); ++p) {
      game::store<int16_t>(polygon(int(p)) + 88, int16_t(next));
      game::store<int16_t>(polygon(int(p)) + 90, int16_t(lists[p].size()));
      for (int16_t n : lists[p]) game::store<int16_t>(game::map_index_address(next++), n);
    }
  }
  // Every polygon of an n-polygon map neighbours every other (and itself first).
  void all_neighbours(int n) {
    std::vector<std::vector<int16_t>> lists(static_cast<size_t>(n));
    for (int p = 0; p < n; ++p) {
      lists[size_t(p)].push_back(int16_t(p));
      for (int q = 0; q < n; ++q)
        if (q != p) lists[size_t(p)].push_back(int16_t(q));
    }
    set_neighbours(lists);
  }

  game::Ref<game::monster_data> monster_record(int32_t i) const { return game::Ref<game::monster_data>{monster_array}[i]; }
  game::Ref<game::player_data> player(int32_t i) const { return game::Ref<game::player_data>{player_array}[i]; }
  game::Ref<game::physics_variables> block(int32_t i) const { return player(i).at(game::player_data::physics); }
  uint32_t record_address(int i) const { return table + uint32_t(i) * 108; }
  std::vector<int16_t> coords(uint32_t p) const { return {half(p), half(p + 2), half(p + 4)}; }
  std::vector<int32_t> velocity(int32_t i) const {
    return {object(i).get(game::map_object::velocity_x), object(i).get(game::map_object::velocity_y),
            object(i).get(game::map_object::velocity_z)};
  }
  void set_velocity(int32_t i, int32_t x, int32_t y, int32_t z) {
    object(i).set(game::map_object::velocity_x, x);
    object(i).set(game::map_object::velocity_y, y);
    object(i).set(game::map_object::velocity_z, z);
  }
  static int32_t s16(uint32_t v) { return int16_t(uint16_t(v)); }

  physics_writer::Constants walking, running;
  uint32_t constants_variable = 0, count_variable = 0, table = 0;
  uint32_t monster_array = 0, player_array = 0;
  std::map<int16_t, std::pair<int16_t, int16_t>> monster_sizes;  // monster -> radius, height
};
