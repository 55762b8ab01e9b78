// PhysicsTest with the scenery in place: definitions from 'SCpx' records (through the
// writer), the animated-scenery block, the game's own scenery dimensions, and helpers that
// place scenery through the game's new_scenery.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "game/world/scenery.h"
#include "physics_fixture.h"
#include "support/scenery_writer.h"

class SceneryTest : public PhysicsTest {
 protected:
  // Definition types of the standard table.
  enum Type : int16_t { kLamp, kCrate, kSwingDoor, kSlidingDoor, kPanel, kBox, kSwingDoorMinus, kPlainCrate };

  void SetUp() override {
    PhysicsTest::SetUp();
    stand_in(game::get_scenery_dimensions, {});  // the real one from here on
    set_toc_word(29088, new_global(40));
    set_toc_half(29084, 0);
    definitions = {scenery_writer::lamp(), scenery_writer::crate(), scenery_writer::swing_door(),
                   scenery_writer::sliding_door()};
    scenery_writer::Scenery panel;  // a fixed panel of radius 10
    panel.flags = scenery_writer::kSolid | scenery_writer::kFixedPanel;
    panel.radius = 10;
    panel.height = 200;
    definitions.push_back(panel);
    scenery_writer::Scenery box;  // usable, solid, nothing more
    box.flags = scenery_writer::kSolid | scenery_writer::kUsable;
    box.radius = 100;
    box.height = 100;
    box.mass = 10;
    definitions.push_back(box);
    scenery_writer::Scenery minus = scenery_writer::swing_door();
    minus.flags = scenery_writer::kUsable | scenery_writer::kSwingsToFacingMinus;
    definitions.push_back(minus);
    scenery_writer::Scenery plain = scenery_writer::crate();  // no rubble, no shrapnel, no effect
    plain.destroyed_shape = 0xFFFFFFFFu;
    plain.shrapnel_type = -1;
    plain.destroyed_effect = -1;
    plain.mass = 80;
    definitions.push_back(plain);
    install_definitions();
  }

  // Writes `definitions` into the table (at most 8) and sets the count.
  void install_definitions() {
    std::vector<uint8_t> chunk = scenery_writer::write_scpx(definitions);
    std::memcpy(guest_ptr(scenery_table), chunk.data(), chunk.size());
    game::store<int16_t>(game::number_of_scenery_definitions.address(), int16_t(definitions.size()));
  }

  // new_scenery at (x, y) on the polygon's floor, with a facing; returns the object or -1.
  int32_t scenery(int16_t type, int16_t polygon, int16_t x, int16_t y, int16_t facing = 0) {
    uint32_t location = new_global(game::object_location::kSize);
    game::Ref<game::object_location> l{location};
    l.set(game::object_location::x, x);
    l.set(game::object_location::y, y);
    l.set(game::object_location::polygon_index, polygon);
    l.set(game::object_location::facing, facing);
    return s16(call(game::new_scenery, {location, uint32_t(int32_t(type))}));
  }

  std::vector<int16_t> animated() const {
    std::vector<int16_t> out;
    for (int k = 0; k < game::animated_scenery_count.get(); ++k)
      out.push_back(game::load<int16_t>(game::animated_scenery.get() + 2 * uint32_t(k)));
    return out;
  }

  // A damage record in the scratch area.
  uint32_t damage(int16_t type, int16_t base, int16_t random_range = 0, int32_t scale = 0x10000) {
    uint32_t d = new_global(12);
    game::Ref<game::damage_definition> r{d};
    r.set(game::damage_definition::type, type);
    r.set(game::damage_definition::base, base);
    r.set(game::damage_definition::random_range, random_range);
    r.set(game::damage_definition::scale, scale);
    return d;
  }

  std::vector<scenery_writer::Scenery> definitions;
};
