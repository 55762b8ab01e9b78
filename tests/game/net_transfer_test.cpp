// Maps and physics models as flat blocks: a level of the current map file in one block
// and back into the level loader as a fresh level, a physics model sent and installed,
// and received blocks that are not flat wads refused.
#include <gtest/gtest.h>

#include "files_fixture.h"
#include "game/files/saved_games.h"
#include "game/world/physics.h"
#include "support/physics_file_writer.h"

namespace VH_TEST_UNIT {

namespace {

struct NetTransferTest : FilesTest {
  void SetUp() override {
    FilesTest::SetUp();
    for (uint32_t below : {30844u, 30848u, 30860u, 30868u, 30960u, 30876u, 30888u, 30900u, 30908u})
      set_toc_slot(below, 4);
    for (uint32_t below : {30852u, 30864u, 30872u, 30964u, 30880u, 30892u, 30904u, 30912u}) set_toc_slot(below, 2);
  }
  // A map file of two levels; level 1 is of the data version given.
  void put_map(int16_t data_version) {
    wad_file::File f;
    f.data_version = data_version;
    f.file_name = "Map";
    for (int16_t level = 0; level < 2; ++level) {
      wad_file::Wad w;
      w.index = level;
      w.entries.push_back({wad_file::tag("POLY"), wad_file::counting_bytes(132u * (level + 2), uint8_t(level + 1)), 0, {}, {}});
      w.entries.push_back({wad_file::tag("Minf"), wad_file::counting_bytes(88, 9), 0, {}, {}});
      f.wads.push_back(w);
    }
    put_file(home, "Map", wad_file::build_file(f), wad_file::tag("VHMp"));
    std::memcpy(guest_ptr(game::map_file_spec.address), guest_ptr(spec_for("Map")), 70);
  }
};

TEST_F(NetTransferTest, MapBlockLoadsTheLevelAsAFreshLevel) {
  put_map(0);
  uint32_t entry = new_global(70, 4);
  game::store<int16_t>(entry, 1);
  uint32_t block = call(game::get_map_for_net_transfer, {entry});
  ASSERT_NE(block, 0u);
  uint32_t length = call(game::get_net_map_data_length, {block});
  EXPECT_EQ(length, uint32_t(Ref<game::flat_wad>{block}.get(game::flat_wad::total_length)));
  EXPECT_EQ(length, 136u + 2 * 16 + 132 * 3 + 88);

  std::vector<uint8_t> polygons;
  stand_in(game::process_map_wad, [&](GuestContext& c) {
    EXPECT_EQ(c.r[4] & 0xFF, 0u);      // not restoring
    EXPECT_EQ(c.r[5] & 0xFFFF, 0u);    // the level's data version, for its fix-ups
    Ref<game::wad_data> wad{c.r[3]};
    Ref<game::tag_data> first = Ref<game::tag_data>{wad.get(game::wad_data::tag_array)}[0];
    polygons = read_guest(first.get(game::tag_data::data), uint32_t(first.get(game::tag_data::length)));
    c.r[3] = 1;
  });
  uint32_t before = free_memory();
  EXPECT_EQ(call(game::process_net_map_data, {block}), 1u);
  EXPECT_EQ(polygons, wad_file::counting_bytes(132 * 3, 2));
  EXPECT_GT(free_memory(), before);  // the block went with the wad
}

TEST_F(NetTransferTest, BadBlocksAreRefused) {
  Recorded& load = record(game::process_map_wad, 1);
  record(game::alert_user);
  uint32_t block = guest_bytes(std::vector<uint8_t>(200, 0));
  EXPECT_EQ(call(game::process_net_map_data, {block}), 0u);
  EXPECT_TRUE(load.calls.empty());

  uint32_t installed = game::physics_wad.get();
  call(game::process_network_physics_model, {block});
  call(game::process_network_physics_model, {0});
  EXPECT_EQ(game::physics_wad.get(), installed);
}

// A received wad of no tags still owns its block: releasing the wad releases the block.
TEST_F(NetTransferTest, AnEmptyWadReleasesItsBlock) {
  uint32_t before = free_memory();
  uint32_t block = call_new_ptr(game::kFlatWadHeaderSize);
  std::memset(guest_ptr(block), 0, game::kFlatWadHeaderSize);
  Ref<game::flat_wad>{block}.set(game::flat_wad::magic, game::kFlatWadMagic);
  Ref<game::flat_wad>{block}.set(game::flat_wad::total_length, int32_t(game::kFlatWadHeaderSize));
  uint32_t header = new_global(game::wad_header::kSize, 4);
  uint32_t wad = call(game::inflate_flat_data, {block, header});
  ASSERT_NE(wad, 0u);
  EXPECT_EQ(Ref<game::wad_data>{wad}.get(game::wad_data::tag_count), 0);
  call(game::free_wad, {wad});
  EXPECT_EQ(free_memory(), before);
}

TEST_F(NetTransferTest, PhysicsModelTravelsAndInstallsWithoutTheWarning) {
  Recorded& alert = record(game::alert_user);
  wad_file::Wad wad = physics_file::build_wad(physics_file::standard_tables());
  put_file(home, "Physics", physics_file::build_file(1, wad), wad_file::tag("VHDM"));
  call(game::set_physics_file, {spec_for("Physics")});
  uint32_t length = new_global(4, 4);
  uint32_t block = call(game::get_network_physics_buffer, {length});
  ASSERT_NE(block, 0u);
  EXPECT_EQ(game::load<int32_t>(length), Ref<game::flat_wad>{block}.get(game::flat_wad::total_length));

  call(game::import_definition_structures);  // the model installed from the file first
  uint32_t from_file = game::physics_wad.get();
  std::vector<uint8_t> constants = read_guest(game::physics_models.get(), 216);
  call(game::process_network_physics_model, {block});
  EXPECT_NE(game::physics_wad.get(), from_file);
  EXPECT_EQ(Ref<game::wad_data>{game::physics_wad.get()}.get(game::wad_data::raw_buffer), block);
  EXPECT_EQ(read_guest(game::physics_models.get(), 216), constants);
  EXPECT_EQ(game::number_of_physics_constants.get(), 2);
  EXPECT_EQ(alert.calls.size(), 1u);  // the file's warning only

  call(game::set_physics_file, {spec_for("Missing")});
  EXPECT_EQ(call(game::get_network_physics_buffer, {length}), 0u);
  EXPECT_EQ(game::load<int32_t>(length), 0);
}

}  // namespace

}  // namespace VH_TEST_UNIT
