// A monster of a restored game stands in the player's way as one placed on a fresh level
// does: the saved game is written by the independent wad writer (geometry from the map
// builder, the objects' and monsters' records laid out here), restored through the game's
// own load, level loader and restore, and the player's move is checked by the game's
// collision routine.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "game/files/levels.h"
#include "game/files/saved_games.h"
#include "monster_behaviour_fixture.h"
#include "runtime/registry.h"
#include "storage/file_manager.h"
#include "storage/finder_metadata.h"
#include "storage/resource_manager.h"
#include "storage/vfs.h"
#include "support/game_volume.h"
#include "support/guest.h"
#include "support/wad_writer.h"

namespace VH_TEST_UNIT {

using game::map_object;
using game::world_state_data;
using wad_file::put_u16;
using wad_file::tag;

namespace {

namespace fs = std::filesystem;

// Where the two objects stand: the player's body in the middle square facing east, and
// a monster just ahead of it in the same square.
constexpr int16_t kSquare = 4, kBodyX = 1500, kMonsterX = 1760, kY = 1536;
constexpr int16_t kBody = 0, kAlien = 1;  // monster indexes
constexpr int kObjectSize = 50, kMonsterSize = 64, kPolygonSize = 132;

struct RestoredMonsterTest : MonsterBehaviourTest {
  TempDir tmp;
  fs::path home;

  void SetUp() override {
    MonsterBehaviourTest::SetUp();
    definition(kPlayerType).set(game::monster_definition::radius, 100);
    definition(kPlayerType).set(game::monster_definition::height, 400);
    // The game's volume with the saved game in the application's folder.
    home = open_game_volume(tmp.path);
    resource_manager_reset();
    set_toc_slot(30636, 32);   // internal_file_table
    set_toc_slot(31064, 256);  // temporary_string
    stand_in(game::level_transition_malloc, [](GuestContext& c) { handler_registry().at("NewPtr")(c); });
    game::map_structure.set(0);
    game::map_structure_size.set(0);
    // The slots the loader carves the map structure into.
    for (uint32_t below : {30972u, 30976u}) set_toc_slot(below, 4);
    guest_write32(set_toc_slot(31112, 4), new_global(game::kAmbientSoundImageArraySize));
    guest_write32(set_toc_slot(30988, 4), new_global(game::kRandomSoundImageArraySize));
    guest_write32(set_toc_slot(30984, 4), new_global(game::kMapAnnotationArraySize));
    guest_write32(set_toc_slot(31116, 4), new_global(game::kPlatformArraySize));
    // What a restore leaves to the rest of the game.
    for (HostRoutine r : {game::initialize_map_for_new_level, game::InitializeElevators, game::LoadElevators,
                          game::load_placement_data, game::new_light, game::new_media, game::new_scenery,
                          game::new_platform, game::set_scenario_images_file, game::reset_player_queues,
                          game::initialize_players, game::initialize_monsters, game::initialize_player_weapons,
                          game::set_current_player_index, game::set_local_player_index, game::set_random_seed,
                          game::alert_user})
      record(r);
    for (HostRoutine r : {game::use_map_file, game::entering_map}) record(r, 1);
    // The saved arrays the restore fills: the geometry through the level loader (map
    // flag 1), the rest by the table.
    const struct {
      const char* tag;
      int16_t size;
      uint8_t map_flag;
    } table[] = {{"EPNT", 16, 1}, {"LINS", 32, 1}, {"SIDS", 70, 1}, {"POLY", 132, 1},
                 {"iidx", 2, 0},  {"mobj", 50, 0}, {"mOns", 64, 0}};
    for (uint32_t i = 0; i < std::size(table); ++i) {
      const uint32_t e = game::saved_game_tag_table.address + 8 * i;
      game::store<uint32_t>(e, tag(*reinterpret_cast<const char(*)[5]>(table[i].tag)));
      game::store<int16_t>(e + 4, table[i].size);
      game::store<uint8_t>(e + 6, table[i].map_flag);
    }
    game::number_of_saved_game_tags.set(int32_t(std::size(table)));
  }
  void TearDown() override {
    file_manager_reset();
    resource_manager_reset();
    MonsterBehaviourTest::TearDown();
  }

  uint32_t spec_for(const std::string& name) {
    uint32_t a = new_global(70, 4);
    write_fsspec(a, HostFSSpec{kGameVRefNum, vfs_default_dir_id(), name});
    return a;
  }
  void put_file(const std::string& name, const std::vector<uint8_t>& bytes, uint32_t type) {
    std::ofstream(home / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        std::streamsize(bytes.size()));
    vfs_set_finder_info(HostFSSpec{kGameVRefNum, vfs_default_dir_id(), name}, type, game::kGameCreator, 0);
  }

  // The player's step towards the monster: the object in the way (or -1) and where the
  // step ends.
  struct Step {
    int32_t obstacle;
    std::vector<int16_t> to;
  };
  Step step() {
    const uint32_t p = point(kMonsterX - 60, kY, 0), floor = new_global(2);
    const int32_t obstacle = int32_t(call(game::legal_player_move, {uint32_t(kBody), p, floor}));
    return {obstacle, coords(p)};
  }
};

// The saved game: the 3 x 3 squares with their map indexes, and in the middle square the
// player's body and the monster, listed from the polygon (the monster first), as the
// world held them when it was saved.
std::vector<uint8_t> saved_game() {
  map_builder::Map map = map_builder::build(map_builder::grid(3, 1024));
  const std::vector<int16_t> indexes = map_builder::build_map_indexes(map, {});
  for (size_t p = 0; p < map.polygons.size(); ++p)
    put_u16(map.poly, p * kPolygonSize + 60, uint16_t(p == kSquare ? 1 : -1));

  std::vector<uint8_t> objects(384 * kObjectSize, 0), monsters(220 * kMonsterSize, 0);
  auto object = [&](int i, int16_t x, int16_t monster, int16_t next) {
    const size_t at = size_t(i) * kObjectSize;
    put_u16(objects, at + 0, uint16_t(x));
    put_u16(objects, at + 2, uint16_t(kY));
    put_u16(objects, at + 6, uint16_t(kSquare));
    put_u16(objects, at + 14, 0x8000 | 2);  // in use, a monster's
    put_u16(objects, at + 18, uint16_t(-1));
    put_u16(objects, at + 24, uint16_t(monster));
    put_u16(objects, at + 26, uint16_t(next));
    put_u16(objects, at + 28, uint16_t(-1));
  };
  object(0, kBodyX, kBody, -1);
  object(1, kMonsterX, kAlien, 0);
  auto monster = [&](int i, int16_t type, int16_t object_index) {
    const size_t at = size_t(i) * kMonsterSize;
    put_u16(monsters, at + 0, uint16_t(type));
    put_u16(monsters, at + 4, 0x9000);  // in use, active
    put_u16(monsters, at + 6, uint16_t(-1));
    put_u16(monsters, at + 16, uint16_t(-1));
    put_u16(monsters, at + 26, uint16_t(object_index));
    put_u16(monsters, at + 34, uint16_t(-1));
  };
  monster(kBody, 0, 0);
  monster(kAlien, 1, 1);

  std::vector<uint8_t> iidx(2 * indexes.size());
  for (size_t i = 0; i < indexes.size(); ++i) put_u16(iidx, 2 * i, uint16_t(indexes[i]));
  wad_file::File file;
  file.data_version = 1;
  file.wads.push_back({0,
                       {{tag("EPNT"), map.epnt, 0, {}, {}},
                        {tag("LINS"), map.lins, 0, {}, {}},
                        {tag("SIDS"), map.sids, 0, {}, {}},
                        {tag("POLY"), map.poly, 0, {}, {}},
                        {tag("Minf"), std::vector<uint8_t>(88, 0), 0, {}, {}},
                        {tag("iidx"), iidx, 0, {}, {}},
                        {tag("mobj"), objects, 0, {}, {}},
                        {tag("mOns"), monsters, 0, {}, {}}},
                       {}});
  return wad_file::build_file(file);
}

TEST_F(RestoredMonsterTest, ARestoredMonsterBlocksThePlayerAsAPlacedOneDoes) {
  put_file("Saved", saved_game(), tag("VHSa"));
  const uint32_t saved = spec_for("Saved");

  // A fresh level: the same squares loaded as a map's level, the two placed as the game
  // places them.
  call(game::set_map_file, {saved});
  ASSERT_NE(call(game::load_level_from_map, {0}) & 0xFF, 0u);
  EXPECT_EQ(game::load<int16_t>(polygon(kSquare) + 60), -1) << "a fresh level's polygons start empty";
  call(game::initialize_object_links);
  const int32_t body = make_monster(kBody, kPlayerType, kSquare, kBodyX, kY);
  const int32_t alien = make_monster(kAlien, kMeleeAlien, kSquare, kMonsterX, kY);
  ASSERT_EQ(body, 0);
  ASSERT_EQ(alien, 1);
  const Step fresh = step();
  EXPECT_EQ(fresh.obstacle, alien);
  EXPECT_LT(fresh.to[0], kMonsterX - 60) << "the step is held back at the monster";

  // The saved game, restored over it (the world's counts of objects and monsters are the
  // arrays' capacities, as a saved world holds them).
  game::world().set(world_state_data::object_count, 384);
  game::world().set(world_state_data::monster_count, 220);
  std::memset(guest_ptr(objects_array), 0, game::kMapObjectArraySize);
  std::memset(guest_ptr(monster_array), 0, game::kMonsterArraySize);
  ASSERT_NE(call(game::load_game_from_file, {saved}) & 0xFF, 0u);
  EXPECT_EQ(polygon_list(kSquare), (std::vector<int32_t>{alien, body}));
  const Step restored = step();
  EXPECT_EQ(restored.obstacle, fresh.obstacle);
  EXPECT_EQ(restored.to, fresh.to);
  // Both are in their kind's list too: the monster is found by what walks the monsters.
  EXPECT_EQ(list(game::kObjectOwnerMonster).size(), 2u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
