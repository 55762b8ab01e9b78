// The environment files: opening the four files of the environment record with their
// fallbacks, a record that names places outside the game's volumes, the default map and
// physics files, and the candidate file list.
#include <gtest/gtest.h>

#include "files_fixture.h"
#include "game/files/preferences.h"

namespace VH_TEST_UNIT {

namespace {
using wad_file::tag;

// Each test here works in guest memory. The loader tests share one 424-byte environment record,
// and the file routines the loader calls are replaced by recorders that leave only their argument
// registers behind. A test writes file specs into the record, calls
// load_environment_from_preferences, then checks which recorders ran and with what. The later
// tests leave the record alone and call the default-file lookups and the candidate list directly.
struct EnvironmentTest : FilesTest {
  uint32_t env = 0;
  Recorded *set_map = nullptr, *find_checksum = nullptr, *default_map = nullptr, *find_date = nullptr,
           *file_spec = nullptr, *shapes = nullptr, *set_physics = nullptr, *import = nullptr,
           *default_physics = nullptr, *sounds = nullptr;

  void SetUp() override {
    FilesTest::SetUp();
    env = new_global(424, 4);
    // A field that a test does not write reads as all ones, so it cannot pass for a cleared one.
    std::memset(guest_ptr(env), 0xFF, 424);
    // The slot holds a pointer to the record, not the record itself, hence the 4-byte cell.
    guest_write32(set_toc_slot(30728, 4), env);
    set_map = &record_call(game::set_map_file);
    find_checksum = &record_call(game::find_wad_file_that_has_checksum);
    default_map = &record_call(game::set_to_default_map);
    find_date = &record_call(game::find_file_with_modification_date);
    file_spec = &record_call(game::get_file_spec);
    shapes = &record_call(game::open_shapes_file);
    set_physics = &record_call(game::set_physics_file);
    import = &record_call(game::import_definition_structures);
    default_physics = &record_call(game::set_to_default_physics_file);
    sounds = &record_call(game::open_sound_file);
  }
  // An answer of 0 means "not found" from the two searches but "no error" from get_file_spec, so a
  // missing file sends the loader on to its fallbacks.
  Recorded& record_call(HostRoutine r) { return GameTest::record(r, 0); }
  // The specs lie 70 bytes apart in the record: map at 0, physics at 70, shapes at 140, sounds at
  // 210.
  void name_in_record(uint32_t at, const HostFSSpec& spec) { write_fsspec(env + at, spec); }
};

TEST_F(EnvironmentTest, RecordedFilesThatStillExistAreUsedDirectly) {
  for (const char* name : {"Map", "Physics", "Shapes", "Sounds"}) put_file(home, name, {1, 2, 3});
  name_in_record(0, {kGameVRefNum, home_id, "Map"});
  name_in_record(70, {kGameVRefNum, home_id, "Physics"});
  name_in_record(140, {kGameVRefNum, home_id, "Shapes"});
  name_in_record(210, {kGameVRefNum, home_id, "Sounds"});
  static std::vector<std::string> opened;
  opened.clear();
  for (HostRoutine r : {game::set_map_file, game::set_physics_file, game::open_shapes_file, game::open_sound_file})
    stand_in(r, [](GuestContext& c) { opened.push_back(read_fsspec(c.r[3]).name); });
  call(game::load_environment_from_preferences);
  EXPECT_TRUE(find_checksum->calls.empty());
  EXPECT_TRUE(find_date->calls.empty());
  // Files are opened in a different order from their places in the record: shapes come before
  // physics.
  EXPECT_EQ(opened, (std::vector<std::string>{"Map", "Shapes", "Physics", "Sounds"}));
  EXPECT_EQ(import->calls.size(), 1u);
  EXPECT_TRUE(default_map->calls.empty());
  EXPECT_TRUE(default_physics->calls.empty());
}

// Files found neither way: the default files are named; the physics model stays.
TEST_F(EnvironmentTest, FilesFoundNeitherWayNameTheDefaultFiles) {
  // The map's checksum is at 280 and the sounds' modification date at 292; both must reach the
  // searches unchanged in r6.
  guest_write32(env + 280, 0x1234);
  guest_write32(env + 292, 0x5678);
  name_in_record(0, {kGameVRefNum, home_id, "Gone Map"});
  name_in_record(70, {kGameVRefNum, home_id, "Gone Physics"});
  name_in_record(140, {kGameVRefNum, home_id, "Gone Shapes"});
  name_in_record(210, {kGameVRefNum, home_id, "Gone Sounds"});
  call(game::load_environment_from_preferences);
  // Map and physics are searched for by checksum, in that order; shapes and sounds by modification
  // date.
  ASSERT_EQ(find_checksum->calls.size(), 2u);
  EXPECT_EQ(find_checksum->calls[0].r[4], tag("VHMp"));
  EXPECT_EQ(find_checksum->calls[0].r[5], 138u);
  EXPECT_EQ(find_checksum->calls[0].r[6], 0x1234u);
  EXPECT_EQ(find_checksum->calls[1].r[4], tag("VHDM"));
  EXPECT_EQ(default_map->calls.size(), 1u);
  EXPECT_TRUE(set_map->calls.empty());
  // The default physics file becomes the current one, but nothing is imported: the physics
  // model in use stays as it was.
  EXPECT_EQ(default_physics->calls.size(), 1u);
  EXPECT_TRUE(set_physics->calls.empty());
  EXPECT_TRUE(import->calls.empty());
  // Shapes and sounds: the default file is written into the record and opened from there.
  ASSERT_EQ(find_date->calls.size(), 2u);
  EXPECT_EQ(find_date->calls[1].r[4], tag("VHSn"));
  EXPECT_EQ(find_date->calls[1].r[6], 0x5678u);
  ASSERT_EQ(file_spec->calls.size(), 2u);
  EXPECT_EQ(file_spec->calls[1].r[3], env + 210);
  EXPECT_EQ(file_spec->calls[1].r[4], 129u);
  EXPECT_EQ(file_spec->calls[1].r[5], 1u);
  // The opener gets the address get_file_spec was told to fill, so a default spec must be in the
  // record before the open.
  EXPECT_EQ(sounds->calls[0].r[3], env + 210);
  EXPECT_EQ(shapes->calls[0].r[3], env + 140);
}

TEST_F(EnvironmentTest, AHostileRecordOpensNothingOutsideTheVolumes) {
  // A file outside every volume, beside the game folder.
  std::ofstream(tmp.path / "secret").write("x", 1);
  // Three specs try to climb out through the name, with Mac colons, with dots between colons and
  // with the host's slashes. Two others keep a plain name and change the volume or directory
  // number instead.
  const HostFSSpec hostile[] = {
      {kGameVRefNum, home_id, "::::secret"},
      {kGameVRefNum, home_id, ":..:..:secret"},
      {kGameVRefNum, home_id, "../../secret"},
      {-999, home_id, "secret"},
      {kGameVRefNum, 0x7FFF0000, "secret"},
      {kGameVRefNum, home_id, ""},
  };
  for (const HostFSSpec& h : hostile) {
    SCOPED_TRACE(h.name);
    // The map recorders are emptied so that the counts below belong to this spec alone. The shapes
    // calls are left to pile up.
    set_map->calls.clear();
    default_map->calls.clear();
    name_in_record(0, h);
    name_in_record(70, h);
    name_in_record(140, h);
    name_in_record(210, h);
    call(game::load_environment_from_preferences);
    EXPECT_TRUE(set_map->calls.empty());
    EXPECT_EQ(default_map->calls.size(), 1u);
    // A recorded call keeps only the spec's address, so read_fsspec sees what the record holds
    // now. A spec that resolves to no host path passes; one that resolves must stay inside a
    // volume.
    for (const auto& c : shapes->calls) {
      std::optional<fs::path> p = vfs_spec_host_path(read_fsspec(c.r[3]));
      if (p) {
        EXPECT_TRUE(vfs_inside_volume_root(vfs_normal_path(*p))) << p->string();
      }
    }
  }
  // This recorder is not cleared in the loop, so the check covers every spec tried.
  EXPECT_TRUE(set_physics->calls.empty());
}

TEST_F(EnvironmentTest, TheDefaultFilesAreLookedUpOnce) {
  set_toc_slot(30132, 70);
  set_toc_slot(30136, 70);
  // The high byte stands for the map lookup and the low byte for physics. Each lookup clears its
  // own, so the halfword ends at 0.
  set_toc_half(29248, 0x0101);  // both pending bytes
  Recorded& alert = GameTest::record(game::alert_user);
  // Item 3 is the map and is found. Any other item fails with -43, which drives the physics lookup
  // into building its spec from a name string.
  stand_in(game::get_file_spec, [](GuestContext& c) {
    write_fsspec(c.r[3], HostFSSpec{-1, 2, c.r[5] == 3 ? "Default Map" : "Default Physics"});
    c.r[3] = uint32_t(c.r[5] == 3 ? 0 : -43);
  });
  GameTest::record(game::get_my_fsspec);
  // A Pascal string: the length byte 7, then seven characters with no terminator.
  stand_in(game::getpstr, [](GuestContext& c) {
    guest_write8(c.r[3], 7);
    std::memcpy(guest_ptr(c.r[3] + 1), "Physics", 7);
  });
  uint32_t out = new_global(70, 4);
  call(game::get_default_map_spec, {out});
  // The repeat must give the same spec back. That no lookup remains to be done shows only in the
  // pending bytes checked at the end.
  call(game::get_default_map_spec, {out});
  EXPECT_EQ(read_fsspec(out).name, "Default Map");
  call(game::get_default_physics_spec, {out});
  EXPECT_EQ(read_fsspec(out).name, "Physics");
  // A missing physics file raises no alert, unlike a missing map in the next test.
  EXPECT_TRUE(alert.calls.empty());
  EXPECT_EQ(guest_read16(toc_address(29248)), 0u);
}

TEST_F(EnvironmentTest, NoDefaultMapIsTheFatalAlert) {
  set_toc_slot(30132, 70);
  set_toc_half(29248, 0x0100);
  Recorded& alert = GameTest::record(game::alert_user);
  stand_in(game::get_file_spec, [](GuestContext& c) { c.r[3] = uint32_t(-43); });
  // The recorded alert_user returns, so the call comes back here and its arguments can be read.
  call(game::get_default_map_spec, {new_global(70, 4)});
  ASSERT_EQ(alert.calls.size(), 1u);
  EXPECT_EQ(alert.calls[0].r[3], 0u);
  EXPECT_EQ(alert.calls[0].r[4], 128u);
  EXPECT_EQ(alert.calls[0].r[5], 5u);
  // Only the low half of r6 is compared, so the check does not depend on how the upper bits are
  // filled.
  EXPECT_EQ(int16_t(alert.calls[0].r[6]), -43);
}

TEST_F(EnvironmentTest, TheListTakesEnvironmentFilesUpTo32) {
  ASSERT_EQ(call(game::allocate_extensions_memory), 1u);
  // A checksum of 0xFFFFFFFF marks a file that could not be read, and such a file must stay off
  // the list.
  stand_in(game::read_wad_file_checksum, [](GuestContext& c) {
    c.r[3] = read_fsspec(c.r[3]).name == "Broken" ? 0xFFFFFFFF : 0xC0FFEE;
  });
  GameTest::record(game::read_wad_file_parent_checksum, 0xBEEF);
  // The callback takes a File Manager catalog block, with the file's type at offset 32 and its
  // modification date at 76.
  uint32_t pb = new_global(108, 4);
  auto add = [&](const std::string& name, uint32_t type, uint32_t date = 0) {
    guest_write32(pb + 32, type);
    guest_write32(pb + 76, date);
    return call(game::file_is_extension_and_add_callback, {spec_for(name), pb});
  };
  EXPECT_EQ(add("Map A", tag("VHMp")), 0u);
  add("Broken", tag("VHMp"));
  add("Text", tag("TEXT"));
  add("Parent", tag("VHPa"));
  add("Sounds", tag("VHSn"), 777);
  add("Map B", tag("VHMp"));
  // Six files were offered. "Broken" fails its checksum and "Text" has a foreign type, so four
  // remain.
  ASSERT_EQ(game::extension_count.get(), 4);
  uint32_t list = game::extensions.get();
  // Entries are 12 bytes long. Entry 1 is "Parent", with its parent checksum at +8; entry 2 is
  // "Sounds", with its date at +4.
  EXPECT_EQ(guest_read32(list + 12 + 8), 0xBEEFu);
  EXPECT_EQ(guest_read32(list + 24 + 4), 777u);
  // Four entries are already there, so 28 of these 40 fit and the last 12 are dropped.
  for (int i = 0; i < 40; ++i) add("More " + std::to_string(i), tag("VHSh"));
  EXPECT_EQ(game::extension_count.get(), 32);

  // The second map of the list chosen in its pop-up (control value 2).
  stand_in(game::get_popup_menu_handle, [](GuestContext& c) { c.r[3] = 0; });
  static uint32_t control;
  control = new_global(4, 4);
  replace_handler("GetDialogItem", [](GuestContext& c) { guest_write32(c.r[6], control); });
  replace_handler("GetControlValue", [](GuestContext& c) { c.r[3] = 2; });
  uint32_t out = new_global(70, 4);
  // The control value counts only files of the requested type, from 1. "Map B" is the fourth entry
  // but the second map, so value 2 picks it.
  EXPECT_EQ(call(game::find_checksum_and_file_spec_from_dialog, {0, 5, tag("VHMp"), out}), 0xC0FFEEu);
  EXPECT_EQ(read_fsspec(out).name, "Map B");
  replace_handler("GetControlValue", [](GuestContext& c) { c.r[3] = 3; });
  // Value 3 is past the two maps. The routine then returns 0 and must leave the caller's spec as
  // it was.
  write_fsspec(out, HostFSSpec{1, 2, "Untouched"});
  EXPECT_EQ(call(game::find_checksum_and_file_spec_from_dialog, {0, 5, tag("VHMp"), out}), 0u);
  EXPECT_EQ(read_fsspec(out).name, "Untouched");

  call(game::free_extensions_memory);
  EXPECT_EQ(game::extension_count.get(), 0);
  EXPECT_EQ(game::extensions.get(), 0u);
  EXPECT_EQ(game::extension_file_specs.get(), 0u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
