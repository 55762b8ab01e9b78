// The first-time setup against CD images made at test time by hfsutils and sox.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <system_error>

#include "platform/file_chooser.h"
#include "platform/host_names.h"
#include "platform/host_path.h"
#include "platform/setup_window.h"
#include "runtime/services.h"
#include "runtime/sha1.h"
#include "runtime/startup.h"
#include "storage/cd_image.h"
#include "storage/finder_metadata.h"
#include "storage/hfs.h"
#include "storage/mac_roman.h"
#include "storage/setup.h"
#include "storage/vfs.h"
#include "support/cd_image_builder.h"
#ifndef _WIN32
#include <malloc.h>

#include "support/child_test.h"
#endif
#include "support/guest.h"
#include "support/host.h"
#include "support/log_capture.h"
#include "support/process.h"
#include "support/storage_fixtures.h"
#include "translation/program.h"

namespace VH_TEST_UNIT {

namespace {

namespace fs = std::filesystem;

// A file with its folders made as needed.
void put_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  write_file(path, text);
}

std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

const std::vector<uint8_t>& application_bytes() {
  static const std::vector<uint8_t> bytes = pattern_bytes(70000, 5);
  return bytes;
}
std::string application_digest() { return sha1_hex(application_bytes().data(), application_bytes().size()); }

Disc game_disc() {
  Disc d;
  d.folders = {"Vexhold", "Vexhold:Maps", "Vexhold:Empty Folder", "Movies", "Desktop Folder"};
  d.files.push_back({"Vexhold", mac_file("Vexhold", "APPL", "VXHD", 0x2000, application_bytes(),
                                         pattern_bytes(5000, 6))});
  d.files.push_back({"Vexhold", mac_file("Read Me", "TEXT", "ttxt", 0x0400, bytes_of("read me\r"))});
  d.files.push_back({"Vexhold", mac_file("Caf\x8E Prefs", "pref", "VXHD", 0, {}, pattern_bytes(300, 7))});
  d.files.push_back({"Vexhold", mac_file("Save 1/2", "svge", "VXHD", 0, bytes_of("saved"))});
  d.files.push_back({"Vexhold", mac_file("Notes. ", "TEXT", "ttxt", 0, bytes_of("notes"))});
  d.files.push_back({"Vexhold:Maps", mac_file("Map One", "maps", "VXHD", 0x4000, pattern_bytes(40000, 8))});
  d.files.push_back({"Movies", mac_file("Intro", "MooV", "TVOD", 0, pattern_bytes(20000, 9), pattern_bytes(90, 10))});
  d.files.push_back({"Desktop Folder", mac_file("Not copied", "TEXT", "ttxt", 0, bytes_of("x"))});
  return d;
}

// The shared builders, failing the test with the tool's output when a tool fails.
std::vector<uint8_t> make_volume(const fs::path& home, const Disc& disc) {
  std::string error;
  std::vector<uint8_t> volume = make_hfs_volume(home, disc, &error);
  if (volume.empty()) ADD_FAILURE() << error;
  return volume;
}

std::vector<uint8_t> sox_audio(const fs::path& home, uint64_t sectors, int frequency) {
  std::string error;
  std::vector<uint8_t> audio = sox_tone(home, sectors, frequency, &error);
  if (audio.empty()) ADD_FAILURE() << error;
  return audio;
}

// Every path under `root`, relative, with the digest of each file ("/" for a folder).
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> s;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string bytes = it->is_directory() ? "" : read_file(it->path());
    s[fs::relative(it->path(), root).string()] =
        it->is_directory() ? "/" : sha1_hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  return s;
}

// What a Mac program sees through the virtual file system of a game folder: each file
// by its colon path with both forks and its Finder information.
std::map<std::string, MacFile> seen_through_vfs(const fs::path& game) {
  vfs_init_at(game.string());
  std::map<std::string, MacFile> seen;
  std::vector<std::pair<int32_t, std::string>> folders = {{kRootDirId, ""}};
  while (!folders.empty()) {
    const auto [dir, prefix] = folders.back();
    folders.pop_back();
    for (const VfsEntry& e : vfs_list_directory(kGameVRefNum, dir)) {
      const std::string path = prefix.empty() ? e.name : prefix + ":" + e.name;
      if (e.is_folder) {
        folders.push_back({vfs_dir_id_for_path(kGameVRefNum, e.host_path), path});
        seen[path + ":"] = MacFile{};
        continue;
      }
      MacFile f;
      f.name = e.name;
      f.type = e.type;
      f.creator = e.creator;
      f.flags = e.flags;
      f.data = read_bytes(e.host_path);
      if (fs::exists(vfs_resource_fork_path(e.host_path))) f.rsrc = read_bytes(vfs_resource_fork_path(e.host_path));
      seen[path] = f;
    }
  }
  return seen;
}

// The same view expected from a disc: its "Vexhold" and "Movies" trees.
std::map<std::string, MacFile> expected_view(const Disc& disc) {
  std::map<std::string, MacFile> view;
  auto copied = [](const std::string& path) {
    return path == "Vexhold" || path == "Movies" || path.rfind("Vexhold:", 0) == 0 || path.rfind("Movies:", 0) == 0;
  };
  for (const std::string& f : disc.folders)
    if (copied(f)) view[f + ":"] = MacFile{};
  for (const auto& [folder, file] : disc.files)
    if (copied(folder)) view[folder + ":" + file.name] = file;
  return view;
}

void expect_same_view(const std::map<std::string, MacFile>& seen, const std::map<std::string, MacFile>& expected) {
  std::vector<std::string> seen_paths, expected_paths;
  for (const auto& [p, f] : seen) seen_paths.push_back(p);
  for (const auto& [p, f] : expected) expected_paths.push_back(p);
  ASSERT_EQ(seen_paths, expected_paths);
  for (const auto& [path, want] : expected) {
    SCOPED_TRACE(path);
    const MacFile& got = seen.at(path);
    EXPECT_EQ(got.data, want.data);
    EXPECT_EQ(got.rsrc, want.rsrc);
    EXPECT_EQ(got.type, want.type);
    EXPECT_EQ(got.creator, want.creator);
    EXPECT_EQ(got.flags, want.flags);
  }
}

std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The id of the folder `name` in folder `parent`, from a catalog's leaf records.
uint32_t folder_id_in(const std::vector<HfsCatalogEntry>& entries, uint32_t parent, const std::string& name) {
  for (const HfsCatalogEntry& e : entries)
    if (e.parent == parent && e.name == name && e.data.size() >= 10 && e.data[0] == kHfsFolderRecord)
      return uint32_t(e.data[6]) << 24 | uint32_t(e.data[7]) << 16 | uint32_t(e.data[8]) << 8 | e.data[9];
  ADD_FAILURE() << "no folder " << name;
  return 0;
}

HfsCatalogEntry* entry_named(std::vector<HfsCatalogEntry>& entries, uint32_t parent, const std::string& name) {
  for (HfsCatalogEntry& e : entries)
    if (e.parent == parent && e.name == name) return &e;
  ADD_FAILURE() << "no record " << name;
  static HfsCatalogEntry none;
  return &none;
}

void put_be32(std::vector<uint8_t>& b, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(value >> (24 - 8 * i));
}

std::string status_text() {
  std::lock_guard<std::mutex> lock(setup_status_mutex);
  return setup_status_text;
}

struct SetupTest : ::testing::Test {
  TempDir tmp;
  fs::path program, cd;
  void SetUp() override {
    ensure_guest_memory();
    setenv("SDL_VIDEODRIVER", "dummy", 1);  // progress goes to standard error, no chooser
    unsetenv("VH_USER_DIR");
    unsetenv("VH_APP_NAME");
    program = tmp.path / "program";
    cd = tmp.path / "cd";
    fs::create_directories(program);
    fs::create_directories(cd);
  }
};

}  // namespace

// A CUE sheet with a data track and an audio track: "game" holds both copied folders
// with their forks and Finder metadata, "cdaudio" the soundtrack; leftovers of an
// abandoned run and an old soundtrack are gone; the next start finds the game and its
// application through the virtual file system.
TEST_F(SetupTest, ImportsTheGameAndTheSoundtrack) {
  REQUIRE_TOOLS("hformat", "hmkdir", "hcopy", "sox");
  const Disc disc = game_disc();
  const std::vector<uint8_t> volume = make_volume(cd, disc);
  ASSERT_FALSE(volume.empty());
  const std::vector<uint8_t> audio = sox_audio(cd, 150, 440);
  const fs::path cue = make_cue_disc(cd, volume, {audio});
  put_file(program / "game.partial" / "Vexhold" / "stale", "left by an abandoned run");
  put_file(program / "cdaudio.partial" / "stale", "left by an abandoned run");
  put_file(program / "cdaudio" / "track09.wav", "an older soundtrack");

  const SetupOutcome outcome = setup_perform(program, cue.string(), application_digest());
  ASSERT_TRUE(outcome.chosen);
  EXPECT_EQ(outcome.image, cue);
  ASSERT_EQ(outcome.error, "");

  const fs::path game = program / "game";
  EXPECT_FALSE(fs::exists(program / "game.partial"));
  EXPECT_FALSE(fs::exists(program / "cdaudio.partial"));
  // The metadata in the format the virtual file system reads, empty folders included.
  EXPECT_EQ(read_file(game / "folders.tsv"), "Vexhold\t" + hex_encode("Vexhold") + "\nMovies\t" +
                                                 hex_encode("Movies") + "\n");
  EXPECT_EQ(read_file(game / "finder.tsv"), "");
  EXPECT_EQ(sorted_lines(read_file(game / "Vexhold" / "finder.tsv")),
            sorted_lines("Vexhold\t" + hex_encode("Vexhold") + "\t4150504c\t56584844\t2000\n"
                         "Read Me\t" + hex_encode("Read Me") + "\t54455854\t74747874\t0400\n"
                         "Caf\xC3\xA9 Prefs\t" + hex_encode("Caf\x8E Prefs") + "\t70726566\t56584844\t0000\n"
                         "Save 1_2\t" + hex_encode("Save 1/2") + "\t73766765\t56584844\t0000\n"
                         "Notes\t" + hex_encode("Notes. ") + "\t54455854\t74747874\t0000\n"));
  EXPECT_TRUE(fs::is_regular_file(game / "Vexhold" / platform::host_path("Caf\xC3\xA9 Prefs.rsrc")));
  EXPECT_FALSE(fs::exists(game / "Vexhold" / "Read Me.rsrc"));  // empty resource fork
  EXPECT_EQ(read_file(game / "Vexhold" / "Empty Folder" / "finder.tsv"), "");
  EXPECT_EQ(read_file(game / "Vexhold" / "Empty Folder" / "folders.tsv"), "");
  EXPECT_FALSE(fs::exists(game / "Desktop Folder"));
  expect_same_view(seen_through_vfs(game), expected_view(disc));

  // The soundtrack replaced the old one.
  EXPECT_FALSE(fs::exists(program / "cdaudio" / "track09.wav"));
  EXPECT_EQ(read_file(program / "cdaudio" / "toc.tsv"), "1\tdata\t150\t1024\n2\taudio\t1174\t150\nleadout\t-\t1324\t0\n");
  const std::vector<uint8_t> wav = read_bytes(program / "cdaudio" / "track02.wav");
  ASSERT_EQ(wav.size(), 44 + audio.size());
  EXPECT_TRUE(std::equal(audio.begin(), audio.end(), wav.begin() + 44));

  EXPECT_EQ(setup_progress.load(), 1000);
  // The start-up goes on from here: the next search finds the game and its application.
  EXPECT_EQ(search_game_folder(program.string()), game.string());
  vfs_init_at(game.string());
  const std::optional<std::string> app = vfs_find_application();
  ASSERT_TRUE(app.has_value());
  EXPECT_EQ(read_bytes(*app), application_bytes());
}

// Names from the disc never leave their folder, never merge folders and never overwrite
// one another; a disc without "Movies" or audio imports "Vexhold" alone and keeps an
// existing soundtrack.
TEST_F(SetupTest, HostileNamesStayInsideTheirFolder) {
  REQUIRE_TOOLS("hformat", "hmkdir", "hcopy");
  Disc disc;
  disc.folders = {"Vexhold", "Vexhold:..", "Vexhold:.", "Vexhold:. .", "Vexhold:Data."};
  disc.files.push_back({"Vexhold", mac_file("Vexhold", "APPL", "VXHD", 0, application_bytes())});
  const std::vector<std::string> names = {"Save 1/2", "Save 1_2",  "end. ", "End", "finder.tsv", "folders.tsv",
                                          "Note.rsrc", "Note",     "Note_rsrc", "ctl\x01x", "...", " ",
                                          "_",         "Data",     "x~2",     "X"};
  auto data_of = [](size_t i) { return pattern_bytes(120 + i, uint32_t(20 + i)); };
  for (size_t i = 0; i < names.size(); ++i)
    disc.files.push_back({"Vexhold", mac_file(names[i], "TEXT", "ttxt", 0, data_of(i),
                                              names[i] == "Note" ? pattern_bytes(64, 99) : std::vector<uint8_t>{})});
  disc.files.push_back({"Vexhold:..", mac_file("passwd", "TEXT", "ttxt", 0, bytes_of("one level up"))});
  disc.files.push_back({"Vexhold:.", mac_file("x", "TEXT", "ttxt", 0, bytes_of("same level"))});
  disc.files.push_back({"Vexhold:. .", mac_file("x", "TEXT", "ttxt", 0, bytes_of("blank level"))});
  const std::vector<uint8_t> volume = make_volume(cd, disc);
  ASSERT_FALSE(volume.empty());
  write_bytes(cd / "disc.iso", volume);
  put_file(program / "cdaudio" / "toc.tsv", "kept");

  const SetupOutcome outcome = setup_perform(program, (cd / "disc.iso").string(), application_digest());
  ASSERT_EQ(outcome.error, "");

  const fs::path game = program / "game";
  expect_same_view(seen_through_vfs(game), expected_view(disc));
  // Every file lies inside the game folder, and the program folder holds nothing else new.
  std::set<std::string> top;
  for (const auto& e : fs::directory_iterator(program)) top.insert(e.path().filename().string());
  EXPECT_EQ(top, (std::set<std::string>{"cdaudio", "game", "user"}));
  EXPECT_FALSE(fs::exists(tmp.path / "passwd"));
  EXPECT_FALSE(fs::exists(game / "Movies"));
  EXPECT_EQ(read_file(program / "cdaudio" / "toc.tsv"), "kept");
  // Host names of the names that collide with nothing.
  EXPECT_EQ(read_bytes(game / "Vexhold" / "finder_tsv"), data_of(4));
  EXPECT_EQ(read_bytes(game / "Vexhold" / "ctl_x"), data_of(9));
  EXPECT_EQ(read_bytes(game / "Vexhold" / "Note.rsrc"), pattern_bytes(64, 99));
}

// A disc that is not the expected one stops the import before anything on the host
// changes, with the reason.
TEST_F(SetupTest, WrongDiscsLeaveTheHostUntouched) {
  REQUIRE_TOOLS("hformat", "hmkdir", "hcopy");
  Disc other_version = game_disc();
  other_version.files[0].second.data[1234] ^= 1;
  const std::string other_digest = sha1_hex(other_version.files[0].second.data.data(), 70000);
  Disc no_folder;
  no_folder.folders = {"Vexhold II"};
  Disc no_application;
  no_application.folders = {"Vexhold", "Vexhold:Vexhold"};
  struct Case {
    const char* what;
    Disc disc;
    std::string error;
  };
  const Case cases[] = {
      {"an application one byte apart", other_version,
       "this disc's copy of Vexhold is a different version from the one this port was built from (v1.2, the retail "
       "CD). SHA-1 " + other_digest + ", expected " + application_digest() + "."},
      {"no game folder", no_folder, "there is no \"Vexhold\" folder on this disc; it is not the Vexhold CD"},
      {"a folder where the application should be", no_application,
       "the disc's Vexhold folder has no \"Vexhold\" application"},
      {"no HFS volume", Disc{}, "this image has no Mac (HFS) volume; it is not the Vexhold CD"},
  };
  put_file(program / "cdaudio" / "toc.tsv", "kept");
  put_file(program / "game.partial" / "left", "by an earlier run");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir home;
    std::vector<uint8_t> volume = c.disc.folders.empty() ? pattern_bytes(1 << 20, 3) : make_volume(home.path, c.disc);
    ASSERT_FALSE(volume.empty());
    write_bytes(cd / "disc.iso", volume);
    const auto before = snapshot(program);
    EXPECT_EQ(setup_import(cd / "disc.iso", program, application_digest()), c.error);
    EXPECT_EQ(snapshot(program), before);
  }
}

// Damage is reported by name and never followed: a catalog that loops is caught while
// counting, before the host is touched; a fork that leaves the volume is caught while
// copying, and what was copied so far is removed again.
TEST_F(SetupTest, DamagedImagesAreReportedAndLeaveNothingHalfMade) {
  REQUIRE_TOOLS("hformat", "hmkdir", "hcopy");
  Disc disc = game_disc();
  disc.folders.push_back("Vexhold:Maps:Inner");
  const std::vector<uint8_t> good = make_volume(cd, disc);
  ASSERT_FALSE(good.empty());
  HfsVolume v;
  ASSERT_TRUE(hfs_mount(v, good));
  auto id_of = [&](uint32_t parent, const std::string& name) {
    HfsFileRecord r;
    EXPECT_TRUE(hfs_find_record(v, parent, name, r)) << name;
    return r.folder_id();
  };
  const uint32_t game_id = id_of(kHfsRootFolderId, "Vexhold"), maps_id = id_of(game_id, "Maps");
  const uint32_t movies_id = id_of(kHfsRootFolderId, "Movies");

  // The data of the catalog leaf record keyed (parent, name), found in the image bytes.
  auto record_at = [&](const std::vector<uint8_t>& image, uint32_t parent, const std::string& name, uint8_t type) {
    std::vector<uint8_t> key = {0, uint8_t(parent >> 24), uint8_t(parent >> 16), uint8_t(parent >> 8), uint8_t(parent),
                                uint8_t(name.size())};
    key.insert(key.end(), name.begin(), name.end());
    for (auto it = image.begin(); (it = std::search(it, image.end(), key.begin(), key.end())) != image.end(); ++it) {
      const size_t key_at = size_t(it - image.begin()) - 1;
      const size_t data_at = (key_at + 1 + image[key_at] + 1) & ~size_t(1);
      if (key_at % 2 == 0 && data_at < image.size() && image[data_at] == type) return data_at;
    }
    ADD_FAILURE() << "no record for " << name;
    return size_t(0);
  };
  auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(value >> (24 - 8 * i));
  };
  struct Case {
    const char* what;
    uint32_t parent;
    const char* name;
    uint8_t type;
    size_t field;
    uint32_t value;
    const char* damage;
  };
  const Case cases[] = {
      {"a folder that leads back to its parent", maps_id, "Inner", kHfsFolderRecord, 6, maps_id, "folder met before"},
      {"a folder that leads back to the root", game_id, "Maps", kHfsFolderRecord, 6, kHfsRootFolderId,
       "folder met before"},
      {"a data fork outside the volume", movies_id, "Intro", kHfsFileRecord, kHfsDataExtentsAt, 0xFFF00010,
       "outside the volume"},
  };
  put_file(program / "cdaudio" / "toc.tsv", "kept");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> image = good;
    put32(image, record_at(image, c.parent, c.name, c.type) + c.field, c.value);
    write_bytes(cd / "disc.iso", image);
    const auto before = snapshot(program);
    const std::string error = setup_import(cd / "disc.iso", program, application_digest());
    EXPECT_EQ(error.rfind("the image is damaged: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.damage), std::string::npos) << error;
    EXPECT_EQ(snapshot(program), before);
  }
}

// A catalog whose leaf chain runs on past what one walk follows, with the records of the
// folder "Trailing" after a million empty leaf nodes, is damage: never an import that
// lacks those files. The image is real and large: 560 MB in the scratch folder, 540 MB of
// it written; the setup holds it and its catalog (about 1.1 GB) for a few seconds.
TEST_F(SetupTest, ALeafChainLongerThanOneWalkIsDamage) {
  REQUIRE_TOOLS("hformat", "hmkdir", "hcopy");
  Disc disc = game_disc();
  disc.folders.push_back("Vexhold:Trailing");
  disc.files.push_back({"Vexhold:Trailing", mac_file("Save 2", "svge", "VXHD", 0, bytes_of("late"))});
  std::string error;
  const fs::path image = make_hfs_volume_file(cd, disc, &error, uint64_t(560) << 20);
  ASSERT_FALSE(image.empty()) << error;
  std::vector<HfsCatalogEntry> entries;
  ASSERT_TRUE(read_hfs_catalog(image, entries, &error)) << error;
  const uint32_t trailing = folder_id_in(entries, folder_id_in(entries, kHfsRootFolderId, "Vexhold"), "Trailing");
  size_t at = 0;
  while (at < entries.size() && entries[at].parent != trailing) ++at;
  ASSERT_LT(at, entries.size());
  const fs::path iso = cd / "disc.iso";

  // The catalog laid out anew with one record per node imports whole...
  ASSERT_TRUE(write_hfs_catalog(image, entries, at, 0, &error)) << error;
  fs::rename(image, iso);
  ASSERT_EQ(setup_import(iso, program, application_digest()), "");
  EXPECT_EQ(read_file(program / "game" / "Vexhold" / "Trailing" / "Save 2"), "late");
  fs::remove_all(program / "game");

  // ...and is refused once the empty nodes push the folder's records out of reach.
  constexpr uint64_t kNodesOneWalkFollows = uint64_t(1) << 20;
  ASSERT_TRUE(write_hfs_catalog(iso, entries, at, kNodesOneWalkFollows, &error)) << error;
  const auto before = snapshot(program);
  const std::string result = setup_import(iso, program, application_digest());
  EXPECT_EQ(result.rfind("the image is damaged: ", 0), 0u) << result;
  EXPECT_NE(result.find("leaf chain"), std::string::npos) << result;
  EXPECT_EQ(snapshot(program), before);
}

// The size of a catalog leaf record as write_hfs_catalog lays it out: its key, padded to
// an even length, and its data.
uint64_t record_size(const HfsCatalogEntry& e) { return ((6 + e.name.size() + 2) & ~size_t(1)) + e.data.size(); }

uint16_t valence_of(const HfsCatalogEntry& folder) { return uint16_t(folder.data[4] << 8 | folder.data[5]); }

// Damage that only the trees themselves can tell, and a path the host cannot hold, are
// refused with the reason whole and first, and nothing is left behind. The catalog and an
// extents tree of three leaves are laid out anew by the tests' own writer, one record to a
// leaf unless the case packs more, then changed as each case says: leaf chains that lose
// leaves or disagree with their header, leaves not laid out as HFS lays them out (a record
// named in every slot, slots out of order, records that overlap, a node that is no leaf),
// keys that go down along a chain, a leaf dropped with every count made to agree but the
// folder's valence, and folders nested so that the host path passes what the host holds
// (45 levels, each named by 31 letters of 3 UTF-8 bytes). Valid layouts import.
TEST_F(SetupTest, TreesThatLoseOrMisplaceRecordsAndPathsPastTheHostAreRefusedWithTheReason) {
  REQUIRE_TOOLS("hformat", "hmkdir", "hcopy");
  Disc disc = game_disc();
  std::string deep = "Vexhold";
  for (int d = 0; d < 45; ++d) disc.folders.push_back(deep += ":z");
  std::string error;
  const fs::path made = make_hfs_volume_file(cd, disc, &error, uint64_t(4) << 20);
  ASSERT_FALSE(made.empty()) << error;
  std::vector<HfsCatalogEntry> entries;
  ASSERT_TRUE(read_hfs_catalog(made, entries, &error)) << error;
  const uint32_t game_id = folder_id_in(entries, kHfsRootFolderId, "Vexhold");
  // Laid out one record to a leaf, record k is in leaf node k + 1; `at` is the node before
  // the leaf of "Save 1/2", which the import copies.
  const uint32_t at = uint32_t(entry_named(entries, game_id, "Save 1/2") - entries.data());
  const uint32_t last_leaf = uint32_t(entries.size());
  const std::string records = std::to_string(entries.size());
  const std::string too_long = std::string(31, '\xAA');  // "™", three bytes in UTF-8
  // Two records to a leaf: the leaf holding "Save 1/2" with the record before or after it,
  // the first of them at offset 14, the second at `second`.
  const uint32_t pair_node = at / 2 + 1;
  const uint32_t second = 14 + uint32_t(record_size(entries[at / 2 * 2]));
  // The writer keeps each folder's valence as the tools wrote it: the folder's own records.
  const uint16_t game_valence = valence_of(*entry_named(entries, kHfsRootFolderId, "Vexhold"));
  ASSERT_EQ(game_valence, std::count_if(entries.begin(), entries.end(), [&](const HfsCatalogEntry& e) {
              return e.parent == game_id && (e.data[0] == kHfsFolderRecord || e.data[0] == kHfsFileRecord);
            }));
  const uint32_t last_parent = entries.back().parent;
  ASSERT_GT(last_parent, game_id);

  // Overflow records of files the disc does not hold, as HFS orders extents keys: by file
  // number, then fork type, then first block.
  const std::vector<HfsExtentsEntry> extents = {{kHfsResourceFork, 1000, 0, {{{40, 1}}}},
                                                {kHfsDataFork, 1001, 0, {{{41, 1}}}},
                                                {kHfsDataFork, 1001, 1, {{{42, 1}}}}};
  struct Field {
    HfsTree tree;
    uint32_t node, at;
    int width;
    uint32_t value;
  };
  struct Case {
    const char* what;
    std::function<void(std::vector<HfsCatalogEntry>&, std::vector<HfsExtentsEntry>&)> change;
    HfsLeafLayout layout;
    std::vector<Field> fields;  // set after the trees are written
    bool long_names;
    std::string expected;  // the whole message ("" for an import), or how it starts
  };
  const auto same = [](std::vector<HfsCatalogEntry>&, std::vector<HfsExtentsEntry>&) {};
  const HfsLeafLayout one, pairs{2, 0, 0, false}, packed{0, 0, 0, false}, repeated{1, 0, 0, true};
  const std::string damaged = "the image is damaged: ";
  const Case cases[] = {
      {"the catalog packed as many records to a leaf as fit", same, packed, {}, false, ""},
      {"extents keys whose fork type goes down as the file number goes up", same, one, {}, false, ""},
      {"a forward link that skips a leaf", same, one, {{HfsTree::Catalog, at, 0, 4, at + 2}}, false,
       damaged + "node " + std::to_string(at + 2) + " of the catalog B-tree's leaf chain follows node " +
           std::to_string(at) + " but links back to node " + std::to_string(at + 1)},
      {"a chain that ends before the header's last leaf", same, one, {{HfsTree::Catalog, at, 0, 4, 0}}, false,
       damaged + "the catalog B-tree's leaf chain ends at node " + std::to_string(at) + ", but its header names node " +
           std::to_string(last_leaf) + " as the last leaf"},
      {"a header that counts one record more", same, one,
       {{HfsTree::Catalog, 0, 20, 4, uint32_t(entries.size() + 1)}}, false,
       damaged + "the catalog B-tree's leaf chain holds " + records + " records, but its header counts " +
           std::to_string(entries.size() + 1)},
      {"a header that names no first leaf but a last one", same, one, {{HfsTree::Catalog, 0, 24, 4, 0}}, false,
       damaged + "the catalog B-tree's header names no first leaf, but node " + std::to_string(last_leaf) +
           " as its last and " + records + " records"},
      {"a first leaf that links back to a node", same, one, {{HfsTree::Catalog, 1, 4, 4, 7}}, false,
       damaged + "the first leaf of the catalog B-tree, node 1, links back to node 7"},
      {"leaves whose slots all name one record", same, repeated, {}, false,
       damaged + "node 1 of the catalog B-tree names one record in two slots (0 and 1, at offset 14)"},
      {"slots out of order", same, pairs,
       {{HfsTree::Catalog, pair_node, 510, 2, second}, {HfsTree::Catalog, pair_node, 508, 2, 14}}, false,
       damaged + "the records of node " + std::to_string(pair_node) +
           " of the catalog B-tree are out of order (slot 1 at offset 14, after offset " + std::to_string(second) +
           ")"},
      {"records that overlap", same, pairs, {{HfsTree::Catalog, pair_node, 508, 2, second - 2}}, false,
       damaged + "records 0 and 1 of node " + std::to_string(pair_node) +
           " of the catalog B-tree overlap (the first ends at offset " + std::to_string(second) +
           ", the second starts at " + std::to_string(second - 2) + ")"},
      {"an index node in the leaf chain", same, one, {{HfsTree::Catalog, at + 1, 8, 1, 0}}, false,
       damaged + "node " + std::to_string(at + 1) +
           " of the catalog B-tree's leaf chain is not a leaf (kind 0, height 1)"},
      {"keys that go down across two leaves",
       [&](std::vector<HfsCatalogEntry>& e, std::vector<HfsExtentsEntry>&) {
         std::rotate(e.begin() + at, e.begin() + at + 1, e.end());  // "Save 1/2" last
       },
       one, {}, false,
       damaged + "node " + std::to_string(last_leaf) +
           " of the catalog B-tree holds a key that sorts before the one before it (parent " +
           std::to_string(game_id) + " after parent " + std::to_string(last_parent) + ")"},
      {"a leaf dropped with the chain and its header made to agree",
       [&](std::vector<HfsCatalogEntry>& e, std::vector<HfsExtentsEntry>&) { e.erase(e.begin() + at); }, one, {},
       false,
       damaged + "the folder \"Vexhold\" holds " + std::to_string(game_valence - 1) +
           " folders and files, but its valence counts " + std::to_string(game_valence)},
      {"an extents chain that ends early", same, one, {{HfsTree::Extents, 2, 0, 4, 0}}, false,
       damaged + "the extents B-tree's leaf chain ends at node 2, but its header names node 3 as the last leaf"},
      {"an extents header that counts one record less", same, one, {{HfsTree::Extents, 0, 20, 4, 2}}, false,
       damaged + "the extents B-tree's leaf chain holds 3 records, but its header counts 2"},
      {"an extents chain that skips a leaf", same, one, {{HfsTree::Extents, 1, 0, 4, 3}}, false,
       damaged + "node 3 of the extents B-tree's leaf chain follows node 1 but links back to node 2"},
      {"extents keys that go down",
       [](std::vector<HfsCatalogEntry>&, std::vector<HfsExtentsEntry>& x) { std::swap(x[0], x[1]); }, one, {}, false,
       damaged + "node 2 of the extents B-tree holds a key that sorts before the one before it (file 1000, resource "
                 "fork, block 0 after file 1001, data fork, block 0)"},
      {"a host path longer than the host holds",
       [&](std::vector<HfsCatalogEntry>& e, std::vector<HfsExtentsEntry>&) {
         for (HfsCatalogEntry& entry : e)
           if (entry.name == "z" && entry.data[0] == kHfsFolderRecord) entry.name = too_long;
       },
       one, {}, true, "cannot create a folder ("},
  };
  put_file(program / "cdaudio" / "toc.tsv", "kept");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
#ifdef _WIN32
    // Paths on Windows end at 260 characters, long before this depth, where the host
    // fails otherwise; the case is this host's own.
    if (c.long_names) continue;
#endif
    fs::remove_all(program / "game");  // left by a case that imported, rightly or not
    const fs::path image = cd / "disc.iso";
    fs::remove(image);
    fs::copy_file(made, image);
    std::vector<HfsCatalogEntry> changed = entries;
    std::vector<HfsExtentsEntry> changed_extents = extents;
    c.change(changed, changed_extents);
    ASSERT_TRUE(write_hfs_catalog(image, changed, c.layout, &error)) << error;
    ASSERT_TRUE(write_hfs_extents(image, changed_extents, one, &error)) << error;
    for (const Field& f : c.fields) {
      ASSERT_TRUE(set_hfs_node_field(image, f.tree, f.node, f.at, f.width, f.value, &error)) << error;
    }

    const auto before = snapshot(program);
    const std::string result = setup_import(image, program, application_digest());
    if (c.expected.empty()) {
      EXPECT_EQ(result, "");
      expect_same_view(seen_through_vfs(program / "game"), expected_view(disc));
      continue;
    }
    EXPECT_EQ(snapshot(program), before);
    if (!c.long_names) {
      EXPECT_EQ(result, c.expected);
      continue;
    }
    // The reason comes first and whole; the path after it is named from the folder the
    // setup writes into, and shortened in the middle.
    ASSERT_EQ(result.rfind(c.expected, 0), 0u) << result;
    const size_t reason_end = result.find("): ");
    ASSERT_NE(reason_end, std::string::npos) << result;
    EXPECT_GT(reason_end, c.expected.size()) << result;
#ifndef _WIN32
    EXPECT_EQ(result.substr(c.expected.size(), reason_end - c.expected.size()),
              std::make_error_code(std::errc::filename_too_long).message());
#endif
    const std::string path = result.substr(reason_end + 3);
    EXPECT_EQ(path.rfind(platform::host_path_utf8(fs::path("game.partial") / "Vexhold" / "\xE2\x84\xA2"), 0), 0u)
        << result;
    EXPECT_NE(path.find("..."), std::string::npos) << result;
    EXPECT_LT(result.size(), 256u) << result;
  }
}

// Listing a folder of 65,535 files, for the measure before the copy and for the copy
// itself, walks the catalog a few times in all, not once per file: the cost is counted in
// leaf nodes visited, whatever the machine's speed. The one walk that lists the catalog
// reports its progress as it goes.
TEST_F(SetupTest, AHugeFolderIsListedInAFewWalksOfTheCatalog) {
  REQUIRE_TOOLS("hformat", "hmkdir", "hcopy");
  std::string error;
  const fs::path image = make_hfs_volume_file(cd, game_disc(), &error, uint64_t(96) << 20);
  ASSERT_FALSE(image.empty()) << error;
  std::vector<HfsCatalogEntry> entries;
  ASSERT_TRUE(read_hfs_catalog(image, entries, &error)) << error;
  const uint32_t movies_id = folder_id_in(entries, kHfsRootFolderId, "Movies");
  HfsCatalogEntry clip = *entry_named(entries, movies_id, "Intro");
  ASSERT_GE(clip.data.size(), kHfsFileRecordSize);
  std::fill(clip.data.begin() + 20, clip.data.begin() + 46, 0);  // no forks: lengths and file number
  std::fill(clip.data.begin() + long(kHfsDataExtentsAt), clip.data.begin() + long(kHfsDataExtentsAt) + 24, 0);
  // With "Intro", the folder holds 65,535 records: as many as a folder's valence counts.
  constexpr uint32_t kClips = 65534;
  for (uint32_t i = 0; i < kClips; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Clip %05u", i);
    clip.name = name;
    put_be32(clip.data, 20, 100 + i);
    entries.push_back(clip);
  }
  // Keys ascend along the chain, parent first: the clips go among the folder's records.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const HfsCatalogEntry& a, const HfsCatalogEntry& b) { return a.parent < b.parent; });
  HfsCatalogEntry& movies = *entry_named(entries, kHfsRootFolderId, "Movies");
  movies.data[4] = 0xFF;
  movies.data[5] = 0xFF;
  ASSERT_TRUE(write_hfs_catalog(image, entries, 0, 0, &error)) << error;
  const uint64_t leaves = entries.size();

  HfsVolume volume;
  ASSERT_TRUE(hfs_mount(volume, read_bytes(image)));
  ASSERT_EQ(volume.damage, "");
  const uint64_t at_mount = volume.nodes_walked;
  // The walk tells how far it got as it goes, against the header's count of records.
  uint64_t reports = 0;
  const HfsCatalogListing listing = hfs_list_catalog(volume, [&](uint64_t met, uint64_t counted) {
    EXPECT_EQ(met, ++reports * 4096);
    EXPECT_EQ(counted, leaves);
  });
  EXPECT_EQ(reports, leaves / 4096);
  EXPECT_EQ(setup_measure_tree(volume, listing, movies_id).files, kClips + 1);
#ifndef _WIN32
  // The copy writes 65,535 host files, which takes wine many minutes (its file creation,
  // not the walks, which the listing and the measuring above count on every host).
  SetupCopyContext context;
  context.volume = &volume;
  ASSERT_TRUE(setup_copy_tree(context, kHfsRootFolderId, {"Movies"}, program / "game")) << context.error;
  EXPECT_EQ(context.files_copied, kClips + 1);
  EXPECT_EQ(sorted_lines(read_file(program / "game" / "Movies" / "finder.tsv")).size(), kClips + 1);
#endif
  EXPECT_LE(volume.nodes_walked - at_mount, 4 * leaves);
}

#ifndef _WIN32
namespace {

// A field of this process's status in kB ("VmRSS:", "VmHWM:"), 0 when it cannot be read.
uint64_t status_kb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::strtoull(line.c_str() + field.size(), nullptr, 10);
  return 0;
}

// The path inside "Vexhold" of the folder `depth` deep in the chain that deep_tree_image
// makes ("" for "Vexhold" itself), with `separator` between the folders.
std::string chain_path(uint32_t depth, const std::string& separator) {
  std::string path;
  for (uint32_t d = 1; d <= depth; ++d) path += (d > 1 ? separator : "") + "Deep " + std::to_string(d);
  return path;
}

// A disc whose "Vexhold" folder holds a chain of folders `depth` deep, each holding `files`
// empty files beside the next folder. The folders and their thread records are made by
// hfsutils; the files are copies of a file record of the disc with their forks emptied,
// each with a file number of its own, laid out by the tests' catalog writer as many to a
// leaf as fit, in key order; each folder's valence, the volume's file count and its next
// id agree with them. Made in `home`, left at `image`; the reason when a tool or a write
// fails, else empty.
std::string deep_tree_image(const fs::path& home, uint32_t depth, uint32_t files, const fs::path& image) {
  Disc disc = game_disc();
  for (uint32_t d = 1; d <= depth; ++d) disc.folders.push_back("Vexhold:" + chain_path(d, ":"));
  // Three file records fit in a 512-byte leaf; the volume has room for them and the disc.
  const uint64_t records = uint64_t(depth) * files;
  std::string error;
  const fs::path made = make_hfs_volume_file(home, disc, &error, (records / 3 + 4096) * 512);
  std::vector<HfsCatalogEntry> entries;
  if (made.empty() || !read_hfs_catalog(made, entries, &error)) return error;
  uint8_t mdb[162];
  std::ifstream(made, std::ios::binary).seekg(1024).read(reinterpret_cast<char*>(mdb), sizeof mdb);
  const uint32_t next_id = uint32_t(mdb[30]) << 24 | uint32_t(mdb[31]) << 16 | uint32_t(mdb[32]) << 8 | mdb[33];
  const uint32_t file_count = uint32_t(mdb[84]) << 24 | uint32_t(mdb[85]) << 16 | uint32_t(mdb[86]) << 8 | mdb[87];
  const uint32_t game_id = folder_id_in(entries, kHfsRootFolderId, "Vexhold");
  HfsCatalogEntry file = *entry_named(entries, game_id, "Read Me");
  std::fill(file.data.begin() + 20, file.data.begin() + 44, 0);  // file number, fork lengths and blocks
  std::fill(file.data.begin() + long(kHfsDataExtentsAt), file.data.begin() + long(kHfsDataExtentsAt) + 24, 0);

  // Each folder's records are the last of their parent's (a thread, then the next folder,
  // whose names sort before the files'), and the chain's parents come last, by id.
  std::map<uint32_t, uint32_t> chain;  // folder id -> files to add after its records
  uint32_t parent = game_id;
  for (uint32_t d = 1; d <= depth; ++d) {
    HfsCatalogEntry& folder = *entry_named(entries, parent, "Deep " + std::to_string(d));
    const uint32_t valence = valence_of(folder) + files;
    folder.data[4] = uint8_t(valence >> 8);
    folder.data[5] = uint8_t(valence);
    parent = folder_id_in(entries, parent, "Deep " + std::to_string(d));
    chain[parent] = files;
  }
  std::vector<HfsCatalogEntry> laid;
  laid.reserve(entries.size() + records);
  uint32_t number = next_id;
  for (size_t i = 0; i < entries.size(); ++i) {
    laid.push_back(entries[i]);
    const auto added = chain.find(entries[i].parent);
    if (added == chain.end() || (i + 1 < entries.size() && entries[i + 1].parent == entries[i].parent)) continue;
    file.parent = added->first;
    for (uint32_t f = 0; f < added->second; ++f) {
      char name[40];  // names of 31 bytes, as long as a key holds: what costs a copy most
      std::snprintf(name, sizeof name, "File of thirty-one bytes, %05u", unsigned(f));
      file.name = name;
      put_be32(file.data, 20, number++);
      laid.push_back(file);
    }
  }
  HfsLeafLayout packed;
  packed.records_per_leaf = 0;
  if (!write_hfs_catalog(made, laid, packed, &error) || !set_hfs_mdb_field(made, 30, 4, number, &error) ||
      !set_hfs_mdb_field(made, 84, 4, file_count + uint32_t(records), &error))
    return error;
  std::error_code ec;
  fs::rename(made, image, ec);
  return ec ? ec.message() : "";
}

}  // namespace
#endif

// The setup's memory stays under three times the image's size plus 64 MB, whatever its
// catalog holds: a 29 MB image whose catalog fills it with leaves that name one record in
// every slot (some 9 million slots in all) is refused by name, and one whose leaves are
// packed with valid records (some 200,000, in a folder the import does not copy) imports,
// and one whose extents tree names the catalog's blocks again, so that the two trees
// would take more than the volume, is refused by name. So does a deep, wide tree that the
// import copies: a chain of folders 16 deep, each holding 20,000 files beside the next.
// Each import runs in a child of its own, whose peak resident memory is counted.
TEST_F(SetupTest, TheSetupsMemoryStaysWithinABoundWhateverTheCatalogHolds) {
#ifdef _WIN32
  SKIP_ON_WINDOWS("the peak is counted in a forked child");
#else
  REQUIRE_TOOLS("hformat", "hmkdir", "hcopy");
  std::string error;
  const fs::path made = make_hfs_volume_file(cd, game_disc(), &error, uint64_t(29) << 20);
  ASSERT_FALSE(made.empty()) << error;
  std::vector<HfsCatalogEntry> entries;
  ASSERT_TRUE(read_hfs_catalog(made, entries, &error)) << error;
  const uint32_t desktop = folder_id_in(entries, kHfsRootFolderId, "Desktop Folder");
  ASSERT_EQ(entries.back().parent, desktop);  // its records come last, so fillers keep keys ascending
  const HfsCatalogEntry filler = *entry_named(entries, desktop, "Not copied");
  // Nodes the new catalog takes: most of the volume.
  constexpr uint64_t kLeaves = 50000;

  struct Case {
    const char* what;
    HfsLeafLayout layout;
    uint64_t fillers;
    bool extents_on_catalog;  // the extents tree named as the catalog's blocks again
    uint32_t depth, files;    // a chain of folders that the import copies, made anew
    std::string expected;
  };
  const Case cases[] = {
      {"leaves whose slots all name one record", {1, 0, 0, true}, kLeaves, false, 0, 0,
       "the image is damaged: node 1 of the catalog B-tree names one record in two slots (0 and 1, at offset 14)"},
      {"leaves packed with valid records", {0, 0, 0, false}, 4 * kLeaves, false, 0, 0, ""},
      {"an extents tree that names the catalog's blocks", {0, 0, 0, false}, 4 * kLeaves, true, 0, 0,
       "the image is damaged: the catalog and extents B-trees claim "},
      {"folders nested 16 deep, each holding 20,000 files", {}, 0, false, 16, 20000, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
#ifdef VH_SANITIZE
    // The sanitizer build holds every freed block in a quarantine of 256 MB before it is
    // used again: the copy of a deep tree frees hundreds of thousands of small blocks, so
    // its peak there would be the quarantine's. Its walk is checked there on the smaller
    // trees of the other setup tests.
    if (c.depth > 0) continue;
#endif
    const fs::path image = cd / "disc.iso";
    fs::remove(image);
    if (c.depth > 0) {
      const fs::path home = tmp.path / "deep";
      fs::remove_all(home);
      fs::create_directories(home);
      // Made in a child of its own: the records it holds, once freed, would stay in this
      // process's heap, where the import's child could take them again unseen by its peak.
      ASSERT_EQ(child_test::run_in_forked_child([&] { return deep_tree_image(home, c.depth, c.files, image); }), "");
    } else {
      fs::copy_file(made, image);
      std::vector<HfsCatalogEntry> filled = entries;
      for (uint64_t i = 0; i < c.fillers; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%06u", unsigned(i));
        filled.push_back(filler);
        filled.back().name = name;
      }
      ASSERT_TRUE(write_hfs_catalog(image, filled, c.layout, &error)) << error;
    }
    if (c.extents_on_catalog) {
      uint8_t mdb[162];
      std::ifstream(image, std::ios::binary).seekg(1024).read(reinterpret_cast<char*>(mdb), sizeof mdb);
      for (uint32_t i = 0; i < 16; ++i) {  // drXTFlSize and drXTExtRec from drCTFlSize and drCTExtRec
        ASSERT_TRUE(set_hfs_mdb_field(image, 130 + i, 1, mdb[146 + i], &error)) << error;
      }
    }
    const uint64_t image_bytes = fs::file_size(image);
    const fs::path home = tmp.path / "import";
    fs::remove_all(home);
    fs::create_directories(home);
    const std::string problems = child_test::run_in_forked_child([&] {
      // Memory this process freed before the fork would be taken again unseen by the peak.
      malloc_trim(0);
      std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts from here
      const uint64_t start_kb = status_kb("VmRSS:");
      const std::string result = setup_import(image, home, application_digest());
      const uint64_t peak_kb = std::max(status_kb("VmHWM:"), start_kb);
      const uint64_t bound_kb = (3 * image_bytes + (uint64_t(64) << 20)) / 1024;
      std::fprintf(stderr, "setup peak: %llu kB over %llu kB at the start (bound %llu kB)\n",
                   static_cast<unsigned long long>(peak_kb - start_kb), static_cast<unsigned long long>(start_kb),
                   static_cast<unsigned long long>(bound_kb));
      std::string out;
      if (c.expected.empty() ? !result.empty() : result.rfind(c.expected, 0) != 0)
        out += "the import ended with \"" + result + "\"\n";
      // Every file of the chain is there, down to its deepest folder.
      const fs::path deepest = home / "game" / "Vexhold" / chain_path(c.depth, "/");
      if (c.depth > 0 && sorted_lines(read_file(deepest / "finder.tsv")).size() != c.files)
        out += "the deepest folder's finder.tsv does not list " + std::to_string(c.files) + " files\n";
      if (start_kb == 0 || peak_kb - start_kb > bound_kb)
        out += "the import's peak was " + std::to_string(peak_kb - start_kb) + " kB over its start, more than " +
               std::to_string(bound_kb) + " kB\n";
      return out;
    });
    EXPECT_EQ(problems, "");
  }
#endif
}

// An image that would write more than a CD holds is refused before anything is written:
// an HFS volume whose forks all name every block of the volume, and a CUE sheet that names
// one track file again and again. Each track file is far smaller than a CD, and the volume
// is smaller still. So is one whose files would take more than its volume holds, though
// far less than a CD: two forks that name every block.
TEST_F(SetupTest, ImagesThatWouldWriteMoreThanACdHoldsAreRefused) {
  REQUIRE_TOOLS("hformat", "hmkdir", "hcopy");
  std::string error;
  const fs::path linked_home = tmp.path / "linked";
  fs::create_directories(linked_home);
  const fs::path linked = make_hfs_volume_file(linked_home, game_disc(), &error, uint64_t(96) << 20);
  ASSERT_FALSE(linked.empty()) << error;
  uint8_t mdb[162];
  std::ifstream(linked, std::ios::binary).seekg(1024).read(reinterpret_cast<char*>(mdb), sizeof mdb);
  const uint32_t blocks = uint32_t(mdb[18] << 8 | mdb[19]);
  const uint32_t block_size = uint32_t(mdb[20]) << 24 | uint32_t(mdb[21]) << 16 | uint32_t(mdb[22]) << 8 | mdb[23];
  std::vector<HfsCatalogEntry> entries;
  ASSERT_TRUE(read_hfs_catalog(linked, entries, &error)) << error;
  const uint32_t game_id = folder_id_in(entries, kHfsRootFolderId, "Vexhold");
  // Forks that name every block of the volume: every fork of every file, or the data forks
  // of two files only, which take twice the volume and far less than a CD.
  const fs::path two = tmp.path / "two.hfs";
  fs::copy_file(linked, two);
  auto name_every_block = [&](const fs::path& image, bool two_only) {
    std::vector<HfsCatalogEntry> changed = entries;
    for (HfsCatalogEntry& e : changed) {
      if (e.data.empty() || e.data[0] != kHfsFileRecord) continue;
      const bool application = e.parent == game_id && e.name == "Vexhold";  // its digest must hold
      if (two_only && !(e.parent == game_id && (e.name == "Read Me" || e.name == "Save 1/2"))) continue;
      for (const auto& [extents, length] : {std::pair{kHfsDataExtentsAt, kHfsDataLengthAt},
                                            std::pair{kHfsResourceExtentsAt, kHfsResourceLengthAt}}) {
        if ((application || two_only) && extents == kHfsResourceExtentsAt) continue;
        if (application && extents == kHfsDataExtentsAt) continue;
        std::fill(e.data.begin() + long(extents), e.data.begin() + long(extents) + 12, 0);
        e.data[extents + 2] = uint8_t(blocks >> 8);
        e.data[extents + 3] = uint8_t(blocks);
        put_be32(e.data, length, blocks * block_size);
      }
    }
    ASSERT_TRUE(write_hfs_catalog(image, changed, 0, 0, &error)) << error;
  };
  name_every_block(linked, false);
  name_every_block(two, true);

  const fs::path sheet_home = tmp.path / "sheet";
  fs::create_directories(sheet_home);
  const fs::path sheet = make_cue_disc(sheet_home, make_volume(sheet_home, game_disc()), {});
  sparse_file(sheet_home / "track.bin", uint64_t(250000) * 2352);
  std::ofstream(sheet, std::ios::app) << "FILE \"track.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
                                         "FILE \"track.bin\" BINARY\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n";

  struct Case {
    const char* what;
    fs::path image;
    const char* damage;
  };
  const Case cases[] = {{"forks that share every block", linked, "more than a CD holds"},
                        {"a sheet naming one track file twice", sheet, "more than a CD holds"},
                        {"two forks that name every block", two, "more than its volume holds beside its B-trees"}};
  put_file(program / "cdaudio" / "toc.tsv", "kept");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = snapshot(program);
    const std::string result = setup_import(c.image, program, application_digest());
    EXPECT_EQ(result.rfind("the image is damaged: ", 0), 0u) << result;
    EXPECT_NE(result.find(c.damage), std::string::npos) << result;
    EXPECT_EQ(snapshot(program), before);
  }
}

// Folders nest at most kSetupMaxFolderDepth deep, the game's folder the first of them. The
// count before the copy measures depth as the copy does, so a tree one deeper is refused
// before anything is written, and one at the limit imports.
TEST_F(SetupTest, FolderDepthIsMeasuredBeforeTheCopyAsDuringIt) {
  REQUIRE_TOOLS("hformat", "hmkdir", "hcopy");
  for (const uint32_t depth : {kSetupMaxFolderDepth, kSetupMaxFolderDepth + 1}) {
    SCOPED_TRACE(depth);
    TempDir home, host;
    Disc disc;
    disc.folders = {"Vexhold"};
    disc.files.push_back({"Vexhold", mac_file("Vexhold", "APPL", "VXHD", 0, application_bytes())});
    std::string deepest = "Vexhold";
    for (uint32_t d = 1; d < depth; ++d) disc.folders.push_back(deepest += ":z");
    disc.files.push_back({deepest, mac_file("Deepest", "TEXT", "ttxt", 0, bytes_of("bottom"))});
    const std::vector<uint8_t> volume = make_volume(home.path, disc);
    ASSERT_FALSE(volume.empty());
    write_bytes(home.path / "disc.iso", volume);

    const bool too_deep = depth > kSetupMaxFolderDepth;
    HfsVolume v;
    ASSERT_TRUE(hfs_mount(v, volume));
    HfsFileRecord game;
    ASSERT_TRUE(hfs_find_record(v, kHfsRootFolderId, "Vexhold", game));
    EXPECT_EQ(setup_count_files(v, game.folder_id()), too_deep ? 1u : 2u);
    EXPECT_EQ(v.damage.empty(), !too_deep) << v.damage;

    const std::string result = setup_import(home.path / "disc.iso", host.path, application_digest());
    if (too_deep) {
      EXPECT_NE(result.find("folders nest more than 64 deep"), std::string::npos) << result;
      EXPECT_EQ(status_text(), "Reading the disc image...");  // not one file copied
      EXPECT_TRUE(fs::is_empty(host.path));
    } else {
      EXPECT_EQ(result, "");
      for (char& c : deepest)
        if (c == ':') c = '/';
      EXPECT_EQ(read_file(host.path / "game" / deepest / "Deepest"), "bottom");
    }
  }
}

// Names a host that ignores letter case would take for one. A name that the catalog's
// lookup cannot tell from an earlier one (the case of ASCII letters) is not copied, and the
// log names it; names that differ in the case of other letters ("Café", "CafÉ") are both
// copied, under host names that this host's own comparison of names (host_name_key: the
// system's upper case of every letter on Windows, ASCII letters elsewhere) keeps apart.
TEST_F(SetupTest, NamesThatDifferOnlyInLetterCaseStayApartAsThisHostComparesNames) {
  REQUIRE_TOOLS("hformat", "hmkdir", "hcopy");
  Disc disc;
  disc.folders = {"Vexhold"};
  disc.files.push_back({"Vexhold", mac_file("Vexhold", "APPL", "VXHD", 0, application_bytes())});
  disc.files.push_back({"Vexhold", mac_file("Read Me", "TEXT", "ttxt", 0, bytes_of("first"))});
  disc.files.push_back({"Vexhold", mac_file("Read Mf", "TEXT", "ttxt", 0, bytes_of("second"))});
  disc.files.push_back({"Vexhold", mac_file("Caf\x8E", "TEXT", "ttxt", 0, bytes_of("small e"), bytes_of("r1"))});
  disc.files.push_back({"Vexhold", mac_file("Cag\x83", "TEXT", "ttxt", 0, bytes_of("capital E"), bytes_of("r2"))});
  std::string error;
  const fs::path image = make_hfs_volume_file(cd, disc, &error);
  ASSERT_FALSE(image.empty()) << error;
  std::vector<HfsCatalogEntry> entries;
  ASSERT_TRUE(read_hfs_catalog(image, entries, &error)) << error;
  const uint32_t game_id = folder_id_in(entries, kHfsRootFolderId, "Vexhold");
  // No tool writes such pairs into one folder: the names are changed in the catalog.
  entry_named(entries, game_id, "Read Mf")->name = "READ ME";
  entry_named(entries, game_id, "Cag\x83")->name = "Caf\x83";
  ASSERT_TRUE(write_hfs_catalog(image, entries, 0, 0, &error)) << error;

  std::string result;
  const std::string log = capture_log([&] { result = setup_import(image, program, application_digest()); });
  ASSERT_EQ(result, "");
  const std::map<std::string, MacFile> seen = seen_through_vfs(program / "game");
  ASSERT_EQ(seen.count("Vexhold:Read Me"), 1u);
  EXPECT_EQ(seen.at("Vexhold:Read Me").data, bytes_of("first"));
  EXPECT_EQ(seen.count("Vexhold:READ ME"), 0u);
  EXPECT_NE(log.find("\"READ ME\" is not copied"), std::string::npos) << log;
  ASSERT_EQ(seen.count("Vexhold:Caf\x8E"), 1u);
  ASSERT_EQ(seen.count("Vexhold:Caf\x83"), 1u);
  EXPECT_EQ(seen.at("Vexhold:Caf\x8E").data, bytes_of("small e"));
  EXPECT_EQ(seen.at("Vexhold:Caf\x8E").rsrc, bytes_of("r1"));
  EXPECT_EQ(seen.at("Vexhold:Caf\x83").data, bytes_of("capital E"));
  EXPECT_EQ(seen.at("Vexhold:Caf\x83").rsrc, bytes_of("r2"));
  // The host names the two were given, as "finder.tsv" tells them, by this host's key.
  std::map<std::string, std::string> host_names;  // Mac name as hex -> host name
  for (const std::string& line : sorted_lines(read_file(program / "game" / "Vexhold" / "finder.tsv"))) {
    const size_t tab = line.find('\t');
    host_names[line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1)] = line.substr(0, tab);
  }
  const std::string small = host_names[hex_encode("Caf\x8E")], capital = host_names[hex_encode("Caf\x83")];
  ASSERT_FALSE(small.empty());
  ASSERT_FALSE(capital.empty());
  EXPECT_NE(platform::host_name_key(small), platform::host_name_key(capital)) << small << " and " << capital;
  EXPECT_NE(platform::host_name_key(small + ".rsrc"), platform::host_name_key(capital + ".rsrc"));
}

// A name longer than the host allows in one folder entry (248 Mac characters of three
// UTF-8 bytes each) is refused with that reason, and nothing is left behind.
TEST_F(SetupTest, ANameTooLongForTheHostIsRefusedWithTheReason) {
  SKIP_ON_WINDOWS("a catalog key holds at most 249 characters, and Windows names hold 255");
  REQUIRE_TOOLS("hformat", "hmkdir", "hcopy");
  Disc disc;
  disc.folders = {"Vexhold"};
  disc.files.push_back({"Vexhold", mac_file("Vexhold", "APPL", "VXHD", 0, application_bytes())});
  disc.files.push_back({"Vexhold", mac_file("\xAA", "TEXT", "ttxt", 0, bytes_of("data"), bytes_of("rsrc"))});
  std::string error;
  const fs::path image = make_hfs_volume_file(cd, disc, &error);
  ASSERT_FALSE(image.empty()) << error;
  std::vector<HfsCatalogEntry> entries;
  ASSERT_TRUE(read_hfs_catalog(image, entries, &error)) << error;
  entry_named(entries, folder_id_in(entries, kHfsRootFolderId, "Vexhold"), "\xAA")->name = std::string(248, '\xAA');
  ASSERT_TRUE(write_hfs_catalog(image, entries, 0, 0, &error)) << error;

  const auto before = snapshot(program);
  const std::string result = setup_import(image, program, application_digest());
  EXPECT_EQ(result.rfind("a name is too long for this system (744 bytes, at most 255): " +
                             platform::host_path_utf8(fs::path("game.partial") / "Vexhold" / "\xE2\x84\xA2"),
                         0),
            0u)
      << result;
  EXPECT_EQ(snapshot(program), before);
}

// The finished copy goes into place only when nothing is in the way: an existing "game"
// is left as it was, and neither the soundtrack nor the staging folders change anything.
TEST_F(SetupTest, AnExistingGameFolderIsNeverMergedInto) {
  REQUIRE_TOOLS("hformat", "hmkdir", "hcopy", "sox");
  const fs::path cue = make_cue_disc(cd, make_volume(cd, game_disc()), {sox_audio(cd, 75, 330)});
  put_file(program / "game" / "mine.txt", "the user's");
  put_file(program / "cdaudio" / "toc.tsv", "kept");
  const auto before = snapshot(program);
  EXPECT_EQ(setup_import(cue, program, application_digest()),
            "cannot create a folder (" + std::make_error_code(std::errc::file_exists).message() + "): game");
  EXPECT_EQ(snapshot(program), before);
}

// The image comes from the command line, else from beside the program (a CUE sheet
// first, extensions in any case), else from the file chooser when one may be offered.
TEST_F(SetupTest, ChoosesTheImage) {
  struct Case {
    const char* what;
    std::vector<const char*> beside;
    std::string argument;
    std::string chosen;  // a name beside the program, a full path, or "" for none
  };
  write_file(tmp.path / "arg.img", "x");
  const Case cases[] = {
      {"argument names a file", {"disc.cue"}, (tmp.path / "arg.img").string(), (tmp.path / "arg.img").string()},
      {"argument names a folder", {"disc.iso"}, cd.string(), "disc.iso"},
      {"argument names nothing", {"disc.iso"}, (tmp.path / "gone.cue").string(), "disc.iso"},
      {"a CUE sheet beats an ISO image", {"a.iso", "b.CUE", "c.bin"}, "", "b.CUE"},
      {"order of the extensions", {"a.bin", "b.img", "c.toast"}, "", "c.toast"},
      {"folders and other files do not count", {"x.iso/", "y.txt", ".iso"}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const char* name : c.beside) {
      const std::string n = name;
      if (n.back() == '/') fs::create_directories(dir.path / n);
      else write_file(dir.path / n, "image");
    }
    const fs::path got = setup_choose_image(dir.path, c.argument, false);
    if (c.chosen.empty()) EXPECT_EQ(got, fs::path());
    else EXPECT_TRUE(fs::equivalent(got, dir.path / c.chosen)) << got;
  }
  // Nothing chosen: no window, nothing written.
  const SetupOutcome none = setup_perform(program, "", application_digest());
  EXPECT_FALSE(none.chosen);
  EXPECT_FALSE(none.chooser_shown);
  EXPECT_TRUE(fs::is_empty(program));
}

// The chooser runs as a program with an argument list: no shell sees the title or the
// answer, and an answer that is not an existing file counts as none.
TEST_F(SetupTest, FileChooserRunsWithoutAShell) {
  SKIP_ON_WINDOWS("the chooser there is the system's own open-file dialog, not a program on PATH");
  const fs::path bin = tmp.path / "bin";
  fs::create_directories(bin);
  const fs::path answer = tmp.path / "a disc; $(touch pwned) 'q\".cue";
  write_file(answer, "image");
  write_file(bin / "zenity", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\ncat \"$0.answer\"\n");
  fs::permissions(bin / "zenity", fs::perms::owner_all);
  const char* old_path = std::getenv("PATH");
  const std::string saved_path = old_path ? old_path : "";
  const char* old_display = std::getenv("DISPLAY");
  const std::string saved_display = old_display ? old_display : "";
  setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);
  setenv("DISPLAY", ":77", 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);

  write_file(bin / "zenity.answer", answer.string() + "\n");
  EXPECT_TRUE(platform::file_chooser_available());
  EXPECT_EQ(setup_choose_image(program, "", true), answer);
  EXPECT_EQ(read_file(bin / "zenity.args"),
            "--file-selection\n--title=Vexhold: choose your Vexhold CD image\n"
            "--file-filter=Vexhold CD image (*.cue;*.iso;*.toast;*.img;*.bin) | *.cue *.CUE *.iso *.ISO *.toast "
            "*.TOAST *.img *.IMG *.bin *.BIN\n--file-filter=All files | *\n");
  EXPECT_FALSE(fs::exists(tmp.path / "pwned"));
  EXPECT_FALSE(fs::exists(program / "pwned"));
  write_file(bin / "zenity.answer", (tmp.path / "missing.iso").string() + "\n");
  EXPECT_EQ(setup_choose_image(program, "", true), fs::path());
  // Declining in a chooser that was shown is the user's choice: nothing is chosen, and the
  // setup says so without asking for a path.
  write_file(bin / "zenity.answer", "");
  unsetenv("VH_RUN_SECONDS");
  const SetupOutcome declined = setup_perform(program, "", application_digest());
  EXPECT_FALSE(declined.chosen);
  EXPECT_TRUE(declined.chooser_shown);
  // Without a display the chooser is never run.
  fs::remove(bin / "zenity.args");
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  EXPECT_FALSE(platform::file_chooser_available());
  EXPECT_EQ(platform::choose_existing_file("t", {}), "");
  EXPECT_FALSE(fs::exists(bin / "zenity.args"));

  setenv("PATH", saved_path.c_str(), 1);
  if (old_display) setenv("DISPLAY", saved_display.c_str(), 1);
  else unsetenv("DISPLAY");
}

// The window's picture: background, status text inside its rectangle, the bar's frame
// and its fill in proportion to the progress.
TEST(SetupWindow, PaintsTheStatusAndTheBar) {
  using namespace platform;
  const int32_t w = kSetupWindowWidth, h = kSetupWindowHeight;
  std::vector<uint32_t> px;
  auto at = [&](int32_t x, int32_t y) { return px[size_t(y) * size_t(w) + size_t(x)]; };
  for (int32_t progress : {0, 250, 1000, 5000}) {
    SCOPED_TRACE(progress);
    setup_window_render("", progress, w, h, px);
    ASSERT_EQ(px.size(), size_t(w * h));
    EXPECT_EQ(at(0, 0), kSetupBackground);
    EXPECT_EQ(at(16, 56), kSetupInk);
    EXPECT_EQ(at(w - 17, 75), kSetupInk);
    EXPECT_EQ(at(w - 16, 60), kSetupBackground);
    EXPECT_EQ(at(17, 60), kSetupBackground);  // the gap inside the frame
    int32_t filled = 0;
    for (int32_t x = 0; x < w; ++x) filled += at(x, 66) == kSetupBarFill;
    EXPECT_EQ(filled, std::min(progress, 1000) * (w - 36) / 1000);
    if (filled) {
      EXPECT_EQ(at(18, 58), kSetupBarFill);
    }
  }
  // Text stays inside its rectangle, even when far too long for it.
  const std::string long_text = "Copying " + std::string(300, 'W') + "...";
  setup_window_render(long_text, 0, w, h, px);
  int32_t ink = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const bool text_area = y >= 16 && y < 48 && x >= 16 && x < w - 16;
      const bool bar_area = y >= 56 && y < 76;
      if (!text_area && !bar_area) {
        EXPECT_EQ(at(x, y), kSetupBackground) << x << "," << y;
      }
      if (text_area) ink += at(x, y) == kSetupInk;
    }
  EXPECT_GT(ink, 100);
}

namespace {

using ProgramRun = ProcessOutcome;

// Runs a copy of the program, so that its own folder is `folder`.
ProgramRun run_program_in(const fs::path& folder, const std::vector<std::string>& args) {
  const fs::path program = folder / (std::string("vexhold") + kProgramSuffix);
  std::error_code ec;
#ifdef _WIN32
  // A copy, not a link: Windows refuses to remove a link to a program another test runs.
  fs::copy_file(VH_PROGRAM_PATH, program);
#else
  fs::create_hard_link(VH_PROGRAM_PATH, program, ec);
  if (ec) fs::copy_file(VH_PROGRAM_PATH, program);
#endif
#ifdef _WIN32
  const fs::path sdl = folder / "SDL2.dll";  // the one library the program loads
  fs::copy_file(fs::path(VH_PROGRAM_PATH).parent_path() / "SDL2.dll", sdl, ec);
#endif
  // The run ends by itself (a refused disc, or its second of run time); only a hung run spends
  // two minutes of processor time, or waits five minutes without spending it.
  ProgramRun out = run_process(program.string(), args, program_base_environment(),
                               HangRule::processor_time(std::chrono::seconds(120), std::chrono::seconds(300)));
  fs::remove(program);
#ifdef _WIN32
  fs::remove(sdl, ec);
#endif
  return out;
}

}  // namespace

// The real program on a first start: the image from its first argument; a disc of
// another build (this test's disc is not the program's) stops it with the version text
// and exit code 1, leaving the folder as it was; with no image at all and no chooser to
// show, it says how to give one and ends with exit code 1, touching nothing; a named image
// that is missing or a folder is named in what it says.
TEST_F(SetupTest, FirstStartOfTheProgram) {
  REQUIRE_TOOLS("hformat", "hmkdir", "hcopy");
  write_bytes(cd / "disc.iso", make_volume(cd, game_disc()));
  put_file(program / "cdaudio" / "toc.tsv", "kept");
  const auto before = snapshot(program);
  const ProgramRun wrong = run_program_in(program, {(cd / "disc.iso").string()});
  EXPECT_EQ(wrong.exit_code, 1) << wrong.stderr_text;
  EXPECT_NE(wrong.stderr_text.find("setup: importing " + (cd / "disc.iso").string() + "\n"), std::string::npos)
      << wrong.stderr_text;
  EXPECT_NE(wrong.stderr_text.find("FATAL: Could not set up Vexhold from " + (cd / "disc.iso").string() +
                                   ":\n\nthis disc's copy of Vexhold is a different version from the one this port "
                                   "was built from (v1.2, the retail CD). SHA-1 " + application_digest() +
                                   ", expected " + expected_application_digest() + "."),
            std::string::npos)
      << wrong.stderr_text;
  EXPECT_EQ(wrong.stderr_text.find("recent function entries"), std::string::npos)
      << "a wrong disc is the user's, not a crash: " << wrong.stderr_text;
  EXPECT_EQ(snapshot(program), before);

  const fs::path empty = tmp.path / "empty";
  fs::create_directories(empty);
  const ProgramRun none = run_program_in(empty, {});
  EXPECT_EQ(none.exit_code, 1) << none.stderr_text;
  EXPECT_NE(none.stderr_text.find("no file chooser can be shown here"), std::string::npos) << none.stderr_text;
  EXPECT_NE(none.stderr_text.find("Start it with the image's path as its first argument"), std::string::npos);
  EXPECT_NE(none.stderr_text.find("The game will be imported into " + (empty / "game").string() + ".\n"),
            std::string::npos)
      << none.stderr_text;
  EXPECT_EQ(none.stderr_text.find("FATAL"), std::string::npos) << none.stderr_text;
  EXPECT_TRUE(fs::is_empty(empty));

  // A named image that is not there is told as such, not as if none had been named.
  const std::pair<fs::path, std::string> named[] = {{cd / "no such.iso", "there is no such file"},
                                                    {cd, "it is a folder, not a CD image file"}};
  for (const auto& [image, fault] : named) {
    const ProgramRun missing = run_program_in(empty, {image.string()});
    EXPECT_EQ(missing.exit_code, 1) << missing.stderr_text;
    EXPECT_NE(missing.stderr_text.find("Vexhold cannot use the CD image " + image.string() + ": " + fault + ".\n"),
              std::string::npos)
        << missing.stderr_text;
    EXPECT_EQ(missing.stderr_text.find("no file chooser"), std::string::npos) << missing.stderr_text;
    EXPECT_NE(missing.stderr_text.find("Start it with the image's path"), std::string::npos);
  }
  EXPECT_TRUE(fs::is_empty(empty));
}

// An image file far larger than a CD (64 GB, sparse) is refused by name before it is read:
// the program ends in the setup's own message, not a crash, and touches nothing.
TEST_F(SetupTest, AnImageLargerThanACdIsRefusedByName) {
  const fs::path huge = cd / "huge.iso";
  sparse_file(huge, uint64_t(64) << 30);
  const auto before = snapshot(program);
  const ProgramRun run = run_program_in(program, {huge.string()});
  EXPECT_EQ(run.exit_code, 1) << run.stderr_text;
  EXPECT_NE(run.stderr_text.find("FATAL: Could not set up Vexhold from " + huge.string() +
                                 ":\n\na file larger than a CD holds is not a CD image: " + huge.string()),
            std::string::npos)
      << run.stderr_text;
  EXPECT_EQ(run.stderr_text.find("recent function entries"), std::string::npos) << run.stderr_text;
  EXPECT_EQ(snapshot(program), before);
}

}  // namespace VH_TEST_UNIT
