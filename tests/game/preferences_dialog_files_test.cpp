// The preferences dialog over the real preferences file and environment files: Cancel
// with the reload as the cancel routine gives every record its values from before the
// dialog (at the same addresses, and written back unchanged), and the environment pane
// lists the files of a folder and stores the chosen map's checksum.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "game/files/preferences.h"
#include "preferences_dialog_fixture.h"
#include "storage/file_manager.h"
#include "storage/finder_metadata.h"
#include "storage/vfs.h"
#include "support/game_volume.h"
#include "support/guest.h"
#include "support/wad_writer.h"

namespace VH_TEST_UNIT {

using namespace settings_test;
using namespace preferences_dialog_test;
namespace fs = std::filesystem;

namespace {

// Offsets below the table of contents, one per record. Each slot leads to its record through two
// reads, as records() and addresses() do. The order must match kSizes entry by entry: 30728, the
// environment record's slot, pairs with 424.
constexpr uint32_t kSlots[] = {30936, 30840, 31156, 30804, 30724, 30728};
// Record lengths in bytes, parallel to kSlots. records() loops over six entries by a literal
// bound, so a record added here needs its slot above and that bound raised as well.
constexpr uint32_t kSizes[] = {38, 48, 50, 34, 18, 424};

struct PreferencesFilesTest : PreferencesDialogTest {
  // SetUp runs after construction, so the base SetUp already sees this answer and leaves the real
  // record getters and the extensions' allocation in place.
  bool fake_records() const override { return false; }
  TempDir tmp;
  fs::path home;
  int32_t home_id = 0;

  void SetUp() override {
    PreferencesDialogTest::SetUp();
    home = open_game_volume(tmp.path);
    home_id = vfs_default_dir_id();
    set_toc_slot(30636, 32);  // the internal file table
    // List 129 carries the preferences name as its third string. ":Maps" in list 138 names the
    // folder that put_map creates under home, so the two must change together.
    std::vector<ResourceEntry> more = {
        resource(synthetic::kStrListType, 129, synthetic::string_list_bytes({"", "", "Vexhold Prefs"})),
        resource(synthetic::kStrListType, 138, synthetic::string_list_bytes({":Maps"}))};
    add_resources(std::move(more));
    // What the records' defaults and corrections ask of the machine.
    for (uint32_t below : {30632u, 30936u, 30840u, 31156u, 30804u, 30724u, 30728u}) set_toc_slot(below, 4);
    set_toc_word(16208, new_global(10, 4));
    // Writes 24 different nonzero codes, 1 to 24, as 16-bit values from the address in r3. They
    // fill 48 of the input record's 50 bytes.
    stand_in(game::set_default_keys, [](GuestContext& c) {
      for (uint32_t i = 0; i < 24; ++i) guest_write16(c.r[3] + 2 * i, uint16_t(i + 1));
    });
    // Fills exactly the 34 bytes of the sound record, matching kSizes. A 16-bit field in it then
    // reads 0x0101.
    stand_in(game::default_sound_manager_parameters,
             [](GuestContext& c) { std::memset(guest_ptr(c.r[3]), 0x01, 34); });
    stand_in(game::default_environment_preferences,
             [](GuestContext& c) { std::memset(guest_ptr(c.r[3]), 0, 424); });
    record(game::ethernet_active, 0);
    record(game::dprintf);
    record(game::alert_user);
    record(game::set_to_default_physics_file);
    // r3 comes in as the address of the spec to fill and goes out as the result, 0 for no error,
    // so it must be overwritten last.
    stand_in(game::get_my_fsspec, [](GuestContext& c) {
      write_fsspec(c.r[3], HostFSSpec{kGameVRefNum, vfs_default_dir_id(), "Vexhold"});
      c.r[3] = 0;
    });
  }
  // The file manager is reset before the base fixture is torn down. tmp is a member and is
  // destroyed only after TearDown, so its folder object outlives both steps.
  void TearDown() override {
    file_manager_reset();
    PreferencesDialogTest::TearDown();
  }
  // A file that can't be opened gives an empty vector and no error, which is why the cancel test
  // asserts that its first reading isn't empty before comparing.
  static std::vector<uint8_t> host_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // Follows the slot through two reads to the file's FSSpec, then joins the host folder of its
  // directory id with its name. The tests call it after initialize_preferences. The folder has to
  // be known to the vfs, since the optional path is dereferenced unchecked.
  fs::path prefs_path() {
    uint32_t spec = guest_read32(toc_address(30632));
    HostFSSpec s = read_fsspec(guest_read32(spec));
    return *vfs_host_path(s.vrefnum, s.parent_id) / s.name;
  }
  // Copies the bytes out of guest memory, so a snapshot stays as it was while the panes edit the
  // records in place.
  std::vector<std::vector<uint8_t>> records() {
    std::vector<std::vector<uint8_t>> out;
    for (int i = 0; i < 6; ++i) {
      uint32_t at = guest_read32(guest_read32(toc_address(kSlots[i])));
      out.emplace_back(guest_ptr(at), guest_ptr(at) + kSizes[i]);
    }
    return out;
  }
  // Stops one step short of records() and keeps the pointers themselves, so a test can tell a
  // record refilled in place from one replaced by an equal copy elsewhere.
  std::vector<uint32_t> addresses() {
    std::vector<uint32_t> out;
    for (uint32_t below : kSlots) out.push_back(guest_read32(guest_read32(toc_address(below))));
    return out;
  }
  // Builds a map file with one empty wad and the given checksum. The type and creator are set
  // separately because they are Finder information and not part of the bytes written.
  void put_map(const std::string& name, uint32_t checksum) {
    wad_file::File f;
    f.checksum = checksum;
    f.wads.push_back(wad_file::Wad{});
    std::vector<uint8_t> bytes = wad_file::build_file(f);
    fs::path folder = home / "Maps";
    // Does nothing when the folder is already there, so a second map can be added the same way.
    fs::create_directories(folder);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its Finder information is set.
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    vfs_set_finder_info(HostFSSpec{kGameVRefNum, vfs_dir_id_for_path(kGameVRefNum, folder), name},
                        wad_file::tag("VHMp"), game::kGameCreator, 0);
  }
};

TEST_F(PreferencesFilesTest, CancelWithTheReloadRestoresEveryRecordAndTheFileStaysTheSame) {
  call(game::initialize_preferences);
  // Puts the records on disk first, giving the reload something to read and the last comparison
  // its reference bytes.
  call(game::write_preferences);
  const std::vector<uint8_t> file_before = host_bytes(prefs_path());
  ASSERT_FALSE(file_before.empty());
  const std::vector<std::vector<uint8_t>> before = records();
  const std::vector<uint32_t> where = addresses();
  // Cancel must run the real reload here, so the call below passes preferences_cancel_vector
  // instead of the fixture's counting routine.
  set_toc_word(30736, new_vector(game::entry::load_preferences));
  // Touches three panes before Cancel: the accelerator in Graphics (item 8 + 3 = 11), the typed
  // name in Player and stereo in Sound (item 9).
  play({
      [] { click_item(front_dialog(), kFirst + 3); },  // the accelerator
      [] { key_down(kPageDown); },
      [] {
        for (char c : std::string("Changed")) key_down(uint8_t(c));
      },
      [] { key_down(kPageDown); },
      [] { click_item(front_dialog(), kFirst + 1); },  // stereo
      [&] {
        // Without this check the comparison after Cancel would also pass if no pane had changed
        // anything.
        EXPECT_NE(records(), before) << "the panes edited the records in place";
        click_item(front_dialog(), 2);
      },
  });
  EXPECT_EQ(call(game::set_preferences,
                 {game::preferences_pane_table.address, 5, game::preferences_cancel_vector.vector()}),
            0u);
  EXPECT_TRUE(script_done());
  EXPECT_EQ(addresses(), where) << "every record keeps its address";
  EXPECT_EQ(records(), before);
  // Writing the restored records again must give the same bytes, which also covers what the file
  // holds besides the six records.
  call(game::write_preferences);
  EXPECT_EQ(host_bytes(prefs_path()), file_before);
}

TEST_F(PreferencesFilesTest, TheEnvironmentPaneListsTheFolderAndStoresTheChosenMap) {
  call(game::initialize_preferences);
  put_map("Alpha", 0x1111);
  put_map("Beta", 0x2222);
  uint32_t env = guest_read32(guest_read32(toc_address(30728)));
  // The checksum at offset 280 is set to Alpha's before the dialog opens, so the pop-up has a
  // recorded map to start from.
  guest_write32(env + 280, 0x1111);
  // The file pop-ups' placeholder item text: one space.
  guest_write8(toc_address(29263), 1);
  // Offsets count downwards, so 29262 is the byte after 29263: the length 1 is followed by its one
  // character.
  guest_write8(toc_address(29262), ' ');
  std::vector<std::string> listed;
  int chosen = 0;
  play({
      [] { key_down(kEnd); },
      [&] {
        uint32_t d = front_dialog();
        listed = menu_item_texts(game::popup_menu_of(item_control(d, kFirst + 1)));
        chosen = control_value_of(d, kFirst + 1);
        // Menu items count from 1 and the vector from 0. With Alpha and Beta listed in that order,
        // Beta has index 1 and becomes item 2.
        int beta = int(std::find(listed.begin(), listed.end(), "Beta") - listed.begin()) + 1;
        // The pointer is placed before the click. The row's position is worked out from the item
        // now chosen as well as from the one wanted, so chosen must be read first.
        host_input().mouse_v = popup_row_v(d, kFirst + 1, chosen, beta);
        host_input().mouse_h = popup_h(d, kFirst + 1, 70);
        click_item(d, kFirst + 1);
      },
      [] { click_item(front_dialog(), 1); },
  });
  EXPECT_EQ(call(game::set_preferences, {game::preferences_pane_table.address, 5, cancel_vector}), 1u);
  EXPECT_TRUE(script_done());
  // An assertion, since the lines below index into the list.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_NE(std::find(listed.begin(), listed.end(), "Alpha"), listed.end());
  EXPECT_EQ(listed[size_t(chosen - 1)], "Alpha") << "the recorded map chosen first";
  EXPECT_EQ(guest_read32(env + 280), 0x2222u);
  // The environment record begins with the map's FSSpec, so choosing Beta has to change the name
  // here together with the checksum at 280.
  EXPECT_EQ(read_fsspec(env).name, "Beta");
  EXPECT_EQ(game::extensions.get(), 0u) << "the list is released with the pane";
}

}  // namespace

}  // namespace VH_TEST_UNIT
