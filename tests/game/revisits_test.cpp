// Revisited levels, through guest calls: a record made by the independent writer brings
// back items, monsters and loose objects with their saved flags and heights, breaks its
// lines and restores the seen polygons; a damaged record's counts are held to what the
// record and the level can hold.
#include <cstring>
#include <vector>

#include "game/actors/revisits.h"
#include "game/files/saved_games.h"
#include "monster_fixture.h"
#include "support/item_writer.h"
#include "support/revisit_writer.h"

namespace VH_TEST_UNIT {

namespace {

using game::get_line;
using game::get_side;
using game::line_data;
using game::map_object;
using game::side_data;

class RevisitTest : public MonsterTest {
 protected:
  void SetUp() override {
    MonsterTest::SetUp();
    std::vector<uint8_t> chunk = item_writer::write_itpx(
        {item_writer::weapon(), item_writer::ammunition(), item_writer::powerup(), item_writer::access()});
    uint32_t table = new_global(uint32_t(chunk.size()));
    std::memcpy(guest_ptr(table), chunk.data(), chunk.size());
    set_toc_word(16268, table);
    set_toc_half(16264, 4);
    record(game::object_was_just_added);
    record(game::machine_has_quicktime, 1);
    record(game::nearest_goal_polygon_index, uint32_t(-1));
    // The polygon bits of a 9-polygon level (2 bytes), with watched bytes after them.
    bits = new_global(2 + kWatched, 4);
    std::memset(guest_ptr(bits), 0xA5, 2 + kWatched);
    guest_write32(set_toc_slot(30976, 4), bits);
  }

  // Writes the record of `level` into the game's revisit records and places it.
  void revisit(const revisit_writer::Level& level, uint32_t n = 3) {
    std::vector<uint8_t> r = revisit_writer::write_record(level);
    uint32_t at = game::revisit_records.address + n * revisit_writer::kRecordSize;
    std::memcpy(guest_ptr(at), r.data(), r.size());
    call(game::PlaceRevisitedLevelObjects, {at});
  }
  // The first line that has a clockwise side.
  int32_t line_with_side() const {
    for (int32_t l = 0; l < game::world().get(game::world_state_data::line_count); ++l)
      if (get_line(l).get(line_data::clockwise_polygon_side_index) != -1) return l;
    return -1;
  }
  std::vector<int32_t> objects_in_use() const {
    std::vector<int32_t> in_use;
    for (int32_t i = 0; i < game::kMaximumObjects; ++i)
      if (flags(i) & 0x8000) in_use.push_back(i);
    return in_use;
  }

  static constexpr uint32_t kWatched = 64;
  uint32_t bits = 0;
};

TEST_F(RevisitTest, ObjectsComeBackWithTheirFlagsAndHeights) {
  const int32_t before = int32_t(objects_in_use().size());
  revisit_writer::Level level;
  level.entries = {
      {5, 2, 0xFFFFFFFF, 512, 512, 0, 0, 64, 0, 0x8025},           // an item, hidden when left
      {2, kMeleeAlien, 0xFFFFFFFF, 1536, 512, 0, 1, 128, 0, 0x8012},  // a monster
      {7, 9, 0x00050006, 1536, 1536, -100, 4, 0, 0x0002, 0x8007},   // loose, 100 below the ceiling
      {3, 0, 0xFFFFFFFF, 512, 1536, 0, 3, 0, 0, 0x8003},            // a kind not kept: skipped
  };
  // The ceiling moved since the level was left: the loose object keeps its distance to it.
  game::get_polygon(4).set(game::polygon_data::ceiling_height, 900);
  revisit(level);

  std::vector<int32_t> made = objects_in_use();
  ASSERT_EQ(int32_t(made.size()), before + 3);
  const int32_t item = made[size_t(before)], monster_object = made[size_t(before) + 1], loose = made[size_t(before) + 2];
  EXPECT_EQ(flags(item), 0x8025);
  EXPECT_EQ(object(item).get(map_object::owner_index), 2);
  EXPECT_EQ(object(item).get(map_object::facing), 64);
  EXPECT_EQ(flags(monster_object), 0x8012);
  EXPECT_EQ(object(monster_object).get(map_object::polygon), 1);
  EXPECT_EQ(object(loose).get(map_object::shape), 0x00050006u);
  EXPECT_EQ(flags(loose) & 7, 7);
  EXPECT_EQ(object(loose).get(map_object::z), 800) << "100 below the ceiling at 900";
  EXPECT_EQ(object(loose).get(map_object::polygon), 4);
}

TEST_F(RevisitTest, BrokenLinesLoseOneLayerAndTheSeenPolygonsReturn) {
  const int32_t l = line_with_side();
  ASSERT_NE(l, -1);
  const int16_t s = get_line(l).get(line_data::clockwise_polygon_side_index);
  get_line(l).set(line_data::flags, 0x4040);
  get_line(l).set(line_data::texture_movie, 7);
  get_side(s).set(side_data::transparent_texture_descriptor, 0x00020003);
  get_side(s).at(side_data::primary_texture).set(game::side_texture_definition::texture, 0x00020004);

  revisit_writer::Level level;
  level.broken_lines = {int16_t(l)};
  level.polygon_bits = {0x1B, 0x01};
  revisit(level);
  EXPECT_EQ(get_line(l).get(line_data::flags), 0x2300);
  EXPECT_EQ(get_line(l).get(line_data::texture_movie), 0);
  EXPECT_EQ(get_side(s).get(side_data::transparent_texture_descriptor), 0xFFFFFFFFu) << "the outer layer goes";
  EXPECT_EQ(get_side(s).at(side_data::primary_texture).get(game::side_texture_definition::texture), 0x00020004u);

  revisit(level);  // broken once more: now the next layer goes
  EXPECT_EQ(get_side(s).at(side_data::primary_texture).get(game::side_texture_definition::texture), 0xFFFFFFFFu);
  EXPECT_EQ(game::load<uint8_t>(bits), 0x1B);
  EXPECT_EQ(game::load<uint8_t>(bits + 1), 0x01);
  EXPECT_EQ(game::load<uint8_t>(bits + 2), 0xA5);
}

// A damaged record (or one written without limits) is read within the record and the level.
TEST_F(RevisitTest, CountsPastTheLimitsAreHeldToTheRecordAndTheLevel) {
  Recorded& items = record(game::new_item, uint32_t(-1));
  revisit_writer::Level level;
  level.entries.assign(384, revisit_writer::Entry{});
  level.entry_count = 100000;
  level.broken_lines = {0, 30000, -5, 1};
  level.broken_line_count = 1 << 20;
  level.polygon_bits.assign(64, 0xFF);
  level.polygon_bits_length = 5000;
  revisit(level, 27);
  EXPECT_EQ(items.calls.size(), 384u);
  EXPECT_EQ(get_line(0).get(line_data::flags) & 0x2300, 0x2300);
  EXPECT_EQ(get_line(1).get(line_data::flags) & 0x2300, 0x2300);
  EXPECT_EQ(game::load<uint16_t>(bits), 0xFFFF) << "9 polygons: two bytes";
  for (uint32_t k = 2; k < 2 + kWatched; ++k) ASSERT_EQ(game::load<uint8_t>(bits + k), 0xA5) << k;
}

// The writer's sample chunk, as a saved game restores it: level 0 comes back whole, level 2
// brings back only its seen polygons.
TEST_F(RevisitTest, TheSampleLvloChunkPlacesItsLevels) {
  std::vector<uint8_t> chunk = revisit_writer::write_lvlo(revisit_writer::sample_levels());
  ASSERT_EQ(chunk.size(), 263088u);
  std::memcpy(guest_ptr(game::revisit_records.address), chunk.data(), chunk.size());
  const size_t before = objects_in_use().size();
  call(game::PlaceRevisitedLevelObjects, {game::revisit_records.address});
  EXPECT_EQ(objects_in_use().size(), before + 4);
  EXPECT_EQ(game::load<uint16_t>(bits), 0x1B01);
  EXPECT_EQ(get_line(3).get(line_data::flags) & 0x2300, 0x2300);

  call(game::PlaceRevisitedLevelObjects, {game::revisit_records.address + 2 * revisit_writer::kRecordSize});
  EXPECT_EQ(objects_in_use().size(), before + 4);
  EXPECT_EQ(game::load<uint16_t>(bits), 0xFF01) << "one byte saved, one byte copied";
}

}  // namespace

}  // namespace VH_TEST_UNIT
