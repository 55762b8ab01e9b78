/*
 * Gives each test zeroed guest memory for objects, liquids, map information, scenery, physics and
 * system settings, and helpers that work on it through the game's own routines. SetUp hangs the
 * memory on TOC slots and then has the game build its object lists. Tests create objects with make
 * or place, then walk the lists or compare snapshots to see what changed.
 */
#include "support/object_fixture.h"

#include "support/guest.h"

using game::load;
using game::map_object;
using game::store;

void ObjectTest::SetUp() {
  MapTest::SetUp();
  objects_array = new_global(game::kMapObjectArraySize);
  guest_write32(set_toc_slot(31044, 4), objects_array);
  set_toc_word(30780, new_global(game::kMaximumObjects * game::object_link::kSize));
  set_toc_slot(30776, 36);
  // 36 bytes are nine 32-bit values, one for each list 0 to 8.
  set_toc_slot(30784, 36);
  media_array = new_global(game::kMediaArraySize);
  guest_write32(set_toc_slot(31104, 4), media_array);
  map_info = new_global(game::map_information_data::kSize);
  guest_write32(set_toc_slot(31128, 4), map_info);
  scenery_table = new_global(8 * game::scenery_definition::kSize);
  guest_write32(set_toc_slot(30888, 4), scenery_table);
  store<int16_t>(set_toc_slot(30892, 2), 8);
  physics_info = new_global(128);
  guest_write32(set_toc_slot(30844, 4), physics_info);
  system_info = new_global(10);
  set_toc_word(16208, system_info);
  // Runs last because the links, heads and cursors it sets up live behind the slots filled above.
  call(game::initialize_object_links);
}

std::vector<int32_t> ObjectTest::list(int32_t kind) const {
  std::vector<int32_t> out;
  // The size limit ends a walk over a looped chain: there are 384 cells, so a result of 385
  // entries means the links form a cycle.
  for (int32_t i = head(kind); i != -1 && out.size() <= 384; i = next_link(i)) out.push_back(i);
  return out;
}

std::vector<int32_t> ObjectTest::polygon_list(int32_t p) const {
  std::vector<int32_t> out;
  for (int32_t i = load<int16_t>(polygon(p) + 60); i != -1 && out.size() <= 384;
       i = object(i).get(map_object::next_object))
    out.push_back(i);
  return out;
}

int32_t ObjectTest::make(int16_t kind, uint32_t shape) {
  // The kind is sign-extended before it becomes an argument word, so -1 is passed as 0xFFFFFFFF.
  return int32_t(call(game::new_object, {shape, 0, uint32_t(int32_t(kind))}));
}

int32_t ObjectTest::place(int16_t kind, int16_t p, int16_t x, int16_t y, int16_t z) {
  return int32_t(call(game::new_map_object3d, {point(x, y, z), uint32_t(int32_t(p)), 0, 0, uint32_t(int32_t(kind))}));
}

void ObjectTest::set_media(int i, int16_t height, int16_t direction, int16_t magnitude) {
  game::Ref<game::media_data> m = game::get_media(i);
  m.set(game::media_data::height, height);
  m.set(game::media_data::current_direction, direction);
  m.set(game::media_data::current_magnitude, magnitude);
}

void ObjectTest::set_scenery_flags(int type, uint16_t f) {
  game::get_scenery_definition(type).set(game::scenery_definition::flags, f);
}

std::vector<uint8_t> ObjectTest::snapshot() const {
  std::vector<uint8_t> out = bytes(objects_array, game::kMapObjectArraySize);
  for (uint32_t a : {game::object_links.address(), game::object_list_heads.address(), game::object_list_cursors.address()}) {
    uint32_t size = a == game::object_links.address() ? 384 * 8 : 36;
    std::vector<uint8_t> b = bytes(a, size);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}
