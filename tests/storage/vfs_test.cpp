#include <cstdlib>

#include "platform/host_path.h"
#include "storage/finder_metadata.h"
#include "storage/mac_roman.h"
#include "storage_fixture.h"
#include "runtime/services.h"

namespace VH_TEST_UNIT {

namespace {
struct Vfs : StorageTest {};

bool inside(const fs::path& p, const fs::path& root) {
  fs::path rel = p.lexically_relative(root);
  return !rel.empty() && *rel.begin() != "..";
}
}  // namespace

TEST_F(Vfs, VolumesDefaultsAndDirectoryIds) {
  EXPECT_TRUE(fs::is_directory(user_root / "System Folder" / "Preferences"));
  ASSERT_NE(vfs_find_volume(0), nullptr);
  EXPECT_EQ(vfs_find_volume(0)->vrefnum, -1);
  EXPECT_EQ(vfs_default_dir_id(), 16);
  EXPECT_EQ(vfs_host_path(-1, 0), vfs_normal_path(home));
  EXPECT_EQ(vfs_host_path(-2, 0), vfs_normal_path(user_root));
  EXPECT_EQ(vfs_host_path(-1, 2), vfs_normal_path(game));
  EXPECT_FALSE(vfs_host_path(-1, 1));
  EXPECT_FALSE(vfs_host_path(-3, 2));

  fs::create_directories(home / "Maps");
  fs::create_directories(user_root / "Saves");
  EXPECT_EQ(vfs_dir_id_for_path(-1, home / "Maps"), 17);
  EXPECT_EQ(vfs_dir_id_for_path(-1, home / "Maps/"), 17);  // the same folder, however written
  EXPECT_EQ(vfs_dir_id_for_path(-2, user_root / "Saves"), 16);
  EXPECT_EQ(vfs_dir_id_for_path(-7, user_root), 0);

  EXPECT_EQ(vfs_parent_dir_id(-1, 2), 1);
  EXPECT_EQ(vfs_parent_dir_id(-1, 17), 16);
  EXPECT_EQ(vfs_parent_dir_id(-1, 16), 2);
  EXPECT_EQ(vfs_parent_dir_id(-1, 99), 0);
  EXPECT_EQ(vfs_dir_name(-2, 2), "Macintosh HD");
  EXPECT_EQ(vfs_dir_name(-1, 17), "Maps");
  EXPECT_EQ(vfs_dir_name(-1, 99), "");

  EXPECT_EQ(vfs_volume_by_index(1), -1);
  EXPECT_EQ(vfs_volume_by_index(2), -2);
  EXPECT_EQ(vfs_volume_by_index(3), 0);
  EXPECT_EQ(vfs_volume_by_index(0), 0);
  EXPECT_EQ(vfs_volume_by_name("macintosh hd"), -2);
  EXPECT_EQ(vfs_volume_by_name("Nowhere"), 0);
}

TEST_F(Vfs, WorkingDirectoriesStandForTheirPair) {
  fs::create_directories(user_root / "Saves");
  int32_t saves = vfs_dir_id_for_path(-2, user_root / "Saves");
  EXPECT_EQ(vfs_working_dir_refnum(-2, saves), -32000);
  EXPECT_EQ(vfs_working_dir_refnum(-1, 0), -32001);
  EXPECT_EQ(vfs_working_dir_refnum(-2, saves), -32000);
  EXPECT_EQ(vfs_host_path(-32000, 0), vfs_normal_path(user_root / "Saves"));
  EXPECT_EQ(vfs_host_path(-32001, 0), vfs_normal_path(home));
  EXPECT_EQ(vfs_host_path(-32000, 2), vfs_normal_path(user_root));  // the given id wins
  EXPECT_EQ(vfs_find_volume(-32000)->vrefnum, -2);
  EXPECT_EQ(vfs_find_volume(-32005), nullptr);
  write_file(user_root / "Saves" / "Game 1", "x");
  EXPECT_EQ(vfs_resolve_name(-32000, 0, "game 1").result, 0);
}

TEST_F(Vfs, EnvironmentChoosesUserFolderAndApplicationName) {
  setenv("VH_USER_DIR", (tmp.path / "elsewhere").c_str(), 1);
  setenv("VH_APP_NAME", "Vexhold\xE2\x84\xA2", 1);  // with a trade mark sign
  vfs_init_at(game.string());
  unsetenv("VH_USER_DIR");
  unsetenv("VH_APP_NAME");
  EXPECT_TRUE(fs::is_directory(tmp.path / "elsewhere" / "Macintosh HD" / "System Folder" / "Preferences"));
  EXPECT_EQ(vfs_host_path(-2, 2), vfs_normal_path(tmp.path / "elsewhere" / "Macintosh HD"));
  EXPECT_EQ(vfs_application_name(), "Vexhold\xAA");
  EXPECT_FALSE(vfs_find_application());
  write_file(home / platform::host_path("VEXHOLD\xE2\x84\xA2"), "app");
  ASSERT_TRUE(vfs_find_application());
  EXPECT_EQ(platform::host_path(*vfs_find_application()).filename(), platform::host_path("VEXHOLD\xE2\x84\xA2"));
}

TEST_F(Vfs, ListingHidesMetadataAndSideFilesAndSortsByMacName) {
  for (const char* name : {"finder.tsv", "folders.tsv", "finder.json", "Level.rsrc", ".rsrc", "notes.RSRC", "cherry",
                           "Banana", "apple", "\xC3\xA9t\xC3\xA9", "zz"})
    write_file(home / platform::host_path(name), "");
  write_file(home / "finder.tsv", "cherry\t436865727279\t54455854\t74747874\t0100\n");
  fs::create_directories(home / "sub dir");
  write_file(home / "folders.tsv", "sub dir\t5375623a446972\n");  // Mac name "Sub:Dir"

  std::vector<VfsEntry> list = vfs_list_directory(-1, 0);
  std::vector<std::string> names;
  for (const VfsEntry& e : list) names.push_back(e.name);
  // "\x8E" is e-acute in Mac Roman (sorted after every ASCII name).
  // Where the host's file system ignores letter case, "notes.RSRC" is the side file of a
  // file "notes" and is hidden; elsewhere it is a file of its own.
#ifdef _WIN32
  EXPECT_EQ(names, (std::vector<std::string>{".rsrc", "apple", "Banana", "Cherry", "Sub:Dir", "zz", "\x8Et\x8E"}));
#else
  EXPECT_EQ(names, (std::vector<std::string>{".rsrc", "apple", "Banana", "Cherry", "notes.RSRC", "Sub:Dir", "zz",
                                             "\x8Et\x8E"}));
#endif
  ASSERT_GE(list.size(), 5u);
  const VfsEntry& cherry = list[3];
  EXPECT_EQ(cherry.type, 0x54455854u);
  EXPECT_EQ(cherry.creator, 0x74747874u);
  EXPECT_EQ(cherry.flags, 0x0100);
  EXPECT_FALSE(cherry.is_folder);
  EXPECT_EQ(list[1].type, kUnknownType);
  EXPECT_EQ(list[1].creator, kUnknownType);
  const VfsEntry& folder = list[names.size() - 3];
  EXPECT_EQ(folder.name, "Sub:Dir");
  EXPECT_TRUE(folder.is_folder);
  EXPECT_EQ(folder.type, 0u);

  EXPECT_TRUE(vfs_find_entry(-1, 0, "CHERRY"));
  EXPECT_TRUE(vfs_find_entry(-1, 0, "sub:dir"));
  EXPECT_FALSE(vfs_find_entry(-1, 0, "\x83T\x83"));  // E-acute is not folded to e-acute
  EXPECT_TRUE(vfs_list_directory(-1, 99).empty());
}

TEST_F(Vfs, ResolvesNamesAndPaths) {
  fs::create_directories(home / "Maps");
  write_file(home / "Maps" / "Level 1", "");
  write_file(home / "Map", "");
  struct Case {
    int16_t vref;
    int32_t dir;
    std::string name;
    int16_t result;
    int16_t spec_vref;
    int32_t spec_parent;  // -1: the id of "Maps"
    std::string spec_name;
  };
  const Case cases[] = {
      {0, 0, "Map", 0, -1, 16, "Map"},
      {0, 0, "MAP", 0, -1, 16, "MAP"},              // the name as written
      {0, 0, "missing", -43, -1, 16, "missing"},    // filled all the same
      {0, 0, ":Maps:Level 1", 0, -1, -1, "Level 1"},
      {0, 0, "Maps:Level 1", -35, 0, 0, ""},        // "Maps" is read as a volume name
      {0, 0, "Vexhold:Vexhold:Maps:Level 1", 0, -1, -1, "Level 1"},
      {-2, 0, "vexhold:Vexhold:Map", 0, -1, 16, "Map"},
      {0, 0, "Macintosh HD:", 0, -2, 1, "Macintosh HD"},
      {0, 0, "Nowhere:file", -35, 0, 0, ""},
      {0, 0, ":", 0, -1, 2, "Vexhold"},             // the folder itself
      {0, 0, "", 0, -1, 2, "Vexhold"},
      {0, 0, ":Maps:", 0, -1, 16, "Maps"},
      {0, 0, ":Maps::Map", 0, -1, 16, "Map"},
      {0, 0, ":Map:x", -120, 0, 0, ""},              // a file is no folder
      {0, 0, ":nothing:x", -120, 0, 0, ""},
      {0, 0, ":::", 0, -1, 1, "Vexhold"},            // up to the root
      {0, 0, "::::x", -120, 0, 0, ""},               // above the root
      // A colon after a volume name climbs to the root's parent, which holds nothing.
      {0, 0, "Vexhold::Vexhold", -43, -1, 1, "Vexhold"},
      {0, 2, "::Vexhold", -43, -1, 1, "Vexhold"},
      {0, 0, "Vexhold::", 0, -1, 1, "Vexhold"},       // the root itself
      {0, 0, "Vexhold:::", -120, 0, 0, ""},
      {0, 0, "Vexhold:::x", -120, 0, 0, ""},
      {0, 99, "x", -120, 0, 0, ""},
      {-5, 0, "x", -35, 0, 0, ""},
  };
  const int32_t maps = vfs_dir_id_for_path(-1, home / "Maps");
  for (const Case& c : cases) {
    VfsResolution r = vfs_resolve_name(c.vref, c.dir, c.name);
    EXPECT_EQ(r.result, c.result) << c.name;
    if (c.result != 0 && c.result != -43) continue;
    EXPECT_EQ(r.spec.vrefnum, c.spec_vref) << c.name;
    EXPECT_EQ(r.spec.parent_id, c.spec_parent == -1 ? maps : c.spec_parent) << c.name;
    EXPECT_EQ(r.spec.name, c.spec_name) << c.name;
  }
}

TEST_F(Vfs, HostNamesNeverAddressAnythingButTheirOwnFile) {
  struct Case {
    std::string mac;
    std::string host;
  };
  const Case cases[] = {
      {"Save 1/2", "Save 1_2"},   {"..", "_.._"},         {".", "_._"},
      {"", "_"},                  {"a/../../b", "a_.._.._b"}, {"x:y", "x_y"},
      {"<>:\"/\\|?*", "_________"}, {"\x01" "A\x7F", "_A\x7F"}, {"finder.tsv", "finder_tsv"},
      {"folders.tsv", "folders_tsv"}, {"finder.json", "finder_json"}, {"Map.rsrc", "Map_rsrc"},
      // Whatever their letter case: a host that ignores it would read them as those files.
      {"Save.RSRC", "Save_RSRC"}, {"FINDER.TSV", "FINDER_TSV"}, {"Folders.Tsv", "Folders_Tsv"},
      {".rsrc", ".rsrc"},         {"...", "..._"},        {"\x8E" "t\x8E", "\xC3\xA9t\xC3\xA9"},
      // Names Windows reads as devices or shortens.
      {"CON", "_CON"},            {"nul.txt", "_nul.txt"}, {"Com1", "_Com1"},
      {"LPT9.dat", "_LPT9.dat"},  {"aux .x", "_aux .x"},   {"CONSOLE", "CONSOLE"},
      {"COM10", "COM10"},         {"Trailing. ", "Trailing. _"}, {"Ends.", "Ends._"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vfs_host_name(c.mac), c.host) << c.mac;
    for (int16_t vref : {-1, -2}) {
      std::optional<fs::path> p = vfs_spec_host_path(HostFSSpec{vref, 0, c.mac});
      ASSERT_TRUE(p) << c.mac;
      EXPECT_EQ(p->parent_path(), *vfs_host_path(vref, 0)) << c.mac;
      EXPECT_TRUE(inside(*p, vfs_find_volume(vref)->root)) << c.mac;
    }
  }
  // Path strings with hostile elements resolve only to entries that a listing shows.
  for (const char* name : {"..", ".", ":..:..", ":.:x", "a/../../b", "::..", "Vexhold:..:..:etc"}) {
    VfsResolution r = vfs_resolve_name(-1, 0, name);
    if (r.result == 0 || r.result == -43) {
      std::optional<fs::path> p = vfs_spec_host_path(r.spec);
      ASSERT_TRUE(p) << name;
      EXPECT_TRUE(inside(*p, vfs_normal_path(game))) << name << " -> " << *p;
    }
  }
  // A folder without a host path places nothing (never relative to the current folder).
  EXPECT_FALSE(vfs_spec_host_path(HostFSSpec{-1, 1, "x"}));
  EXPECT_FALSE(vfs_spec_host_path(HostFSSpec{-1, 99, "x"}));
}

TEST_F(Vfs, FoldersOutsideTheVolumesLeadNowhere) {
  fs::create_directories(tmp.path / "outside");
  fs::create_directories(user_root / "Prefs");
  // A user-volume folder described on the game volume (as a file control block does)
  // still works in both directions and takes new files.
  int32_t prefs_on_game = vfs_dir_id_for_path(-1, user_root / "Prefs");
  EXPECT_EQ(vfs_host_path(-1, prefs_on_game), vfs_normal_path(user_root / "Prefs"));
  ASSERT_TRUE(vfs_spec_host_path(HostFSSpec{-1, prefs_on_game, "Settings"}));
  // Its ancestors stop at the volume roots.
  int32_t up = vfs_parent_dir_id(-1, prefs_on_game);
  EXPECT_EQ(vfs_host_path(-1, up), vfs_normal_path(user_root));
  EXPECT_EQ(vfs_parent_dir_id(-1, up), 1);
  // A folder outside every volume takes no files.
  int32_t outside = vfs_dir_id_for_path(-1, tmp.path / "outside");
  EXPECT_EQ(vfs_parent_dir_id(-1, outside), 1);
  EXPECT_FALSE(vfs_spec_host_path(HostFSSpec{-1, outside, "x"}));
}

TEST_F(Vfs, FsspecTransfer) {
  uint32_t a = scratch(80);
  std::string long_name(70, 'n');
  write_fsspec(a, HostFSSpec{-2, 0x01020304, long_name});
  EXPECT_EQ(guest_read16(a), 0xFFFE);
  EXPECT_EQ(guest_read32(a + 2), 0x01020304u);
  EXPECT_EQ(guest_read8(a + 6), 63);
  HostFSSpec s = read_fsspec(a);
  EXPECT_EQ(s.vrefnum, -2);
  EXPECT_EQ(s.name, std::string(63, 'n'));
  guest_write8(a + 6, 70);  // a length byte past 63 is read as it stands
  EXPECT_EQ(read_fsspec(a).name.size(), 70u);
}

}  // namespace VH_TEST_UNIT
