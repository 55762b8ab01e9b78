/*
 * Builds a level in guest memory in two stages. SetUp gives each test its globals, and load_map
 * then puts fresh arrays and counts behind them. The other methods share the world record's counts
 * and the game's own array pointers, so those that walk polygons, lines or endpoints need load_map
 * first.
 */
#include "support/map_fixture.h"

#include "support/guest.h"

using game::store;
using game::world_state_data;

void MapTest::SetUp() {
  GameTest::SetUp();
  world_record = set_toc_slot(31136, 604);
  saved_object_array = new_global(384 * 16);
  guest_write32(set_toc_slot(31120, 4), saved_object_array);
  // The flood's tables, as allocate_flood_map_memory leaves them.
  set_toc_word(29484, new_global(255 * 16));
  set_toc_word(29488, new_global(1000));
  // The integer-to-double bias and the rounding constants of find_line_intersection.
  set_toc_word(29368, 0x43300000);
  // This word and the one above make up the eight bytes of the double 0x4330000080000000, which is
  // 2^52 + 2^31.
  set_toc_word(29364, 0x80000000);
  set_toc_double(29360, 0.5);
  set_toc_word(29352, 0);  // 0.0f
}

void MapTest::load_map(const map_builder::Map& map, int32_t index_capacity) {
  auto array = [&](uint32_t below, const std::vector<uint8_t>& chunk) {
    // The 16 spare bytes give an empty chunk storage of its own too, so its global still gets an
    // address.
    uint32_t storage = new_global(uint32_t(chunk.size()) + 16);
    if (!chunk.empty()) std::memcpy(guest_ptr(storage), chunk.data(), chunk.size());
    // The slot holds the array's address, not the array, so a second load_map repoints it at new
    // storage.
    guest_write32(set_toc_slot(below, 4), storage);
  };
  array(31132, map.poly);
  array(31148, map.sids);
  array(30968, map.epnt);
  array(31144, map.lins);
  int32_t polygons = int32_t(map.polygons.size());
  // The byte size is halved into 16-bit entries: 3 polygons give 3 x 64 + 2048 = 2240 bytes, so
  // 1120 entries. A given capacity of 0 is kept, as only a negative one selects this formula.
  int32_t capacity = index_capacity >= 0 ? index_capacity : (polygons * 64 + 2048) >> 1;
  uint32_t buffer = new_global(uint32_t(capacity) * 2 + 16);
  guest_write32(set_toc_slot(31108, 4), buffer);
  set_toc_word(29348, uint32_t(capacity));
  game::Ref<world_state_data> w = game::world();
  w.set(world_state_data::endpoint_count, int16_t(map.endpoints.size()));
  w.set(world_state_data::line_count, int16_t(map.lines.size()));
  w.set(world_state_data::side_count, int16_t(map.sides.size()));
  w.set(world_state_data::polygon_count, int16_t(polygons));
  w.set(world_state_data::map_index_count, 0);
  // Restores the count from the fixture's own counter, so sources added before loading stay
  // counted.
  w.set(world_state_data::saved_object_count, saved_object_count);
}

uint32_t MapTest::guard_before_polygons() {
  const uint32_t size = uint32_t(game::world().get(world_state_data::polygon_count)) * game::polygon_data::kSize;
  const uint32_t guard = new_global(game::polygon_data::kSize + size + 16);
  std::memset(guest_ptr(guard), 0, game::polygon_data::kSize);
  std::memcpy(guest_ptr(guard + game::polygon_data::kSize), guest_ptr(game::polygons.get()), size);
  // Index -1 now resolves to the guard. Polygon addresses taken before this call still point at
  // the old copy.
  game::polygons.set(guard + game::polygon_data::kSize);
  return guard;
}

// Appends a 16-byte record: the first call writes at +0 and returns 0, the second writes at +16
// and returns 1. The array has room for 384.
int16_t MapTest::add_sound_source(int16_t x, int16_t y) {
  uint32_t o = saved_object_array + 16u * uint32_t(saved_object_count);
  store<int16_t>(o, 5);
  store<int16_t>(o + 8, x);
  store<int16_t>(o + 10, y);
  ++saved_object_count;
  game::world().set(world_state_data::saved_object_count, saved_object_count);
  return int16_t(saved_object_count - 1);
}

void MapTest::recalculate_redundant_map() {
  game::Ref<world_state_data> w = game::world();
  for (int i = 0; i < w.get(world_state_data::polygon_count); ++i)
    call(game::recalculate_redundant_polygon_data, {uint32_t(i)});
  for (int i = 0; i < w.get(world_state_data::line_count); ++i)
    call(game::recalculate_redundant_line_data, {uint32_t(i)});
  for (int i = 0; i < w.get(world_state_data::endpoint_count); ++i)
    call(game::recalculate_redundant_endpoint_data, {uint32_t(i)});
}

// One entry serves all polygons: with 10 indexes present, the -1 goes to entry 10, the count
// becomes 11 and each list starts at 10. The index buffer must have room for it.
void MapTest::end_sound_source_lists() {
  const int16_t entry = map_index_count();
  store<int16_t>(game::map_index_address(entry), -1);
  game::world().set(world_state_data::map_index_count, int16_t(entry + 1));
  for (int p = 0; p < game::world().get(world_state_data::polygon_count); ++p)
    game::get_polygon(p).set(game::polygon_data::sound_source_indexes, entry);
}

uint32_t MapTest::point(int16_t x, int16_t y) {
  uint32_t p = new_global(4, 2);
  store<int16_t>(p, x);
  store<int16_t>(p + 2, y);
  return p;
}

uint32_t MapTest::point(int16_t x, int16_t y, int16_t z) {
  uint32_t p = new_global(6, 2);
  store<int16_t>(p, x);
  store<int16_t>(p + 2, y);
  store<int16_t>(p + 4, z);
  return p;
}

// Returns a copy, so it can be compared with guest memory after a later call has changed it.
std::vector<uint8_t> MapTest::bytes(uint32_t address, uint32_t size) const {
  const uint8_t* p = guest_ptr(address);
  return std::vector<uint8_t>(p, p + size);
}
