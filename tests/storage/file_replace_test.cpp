// Replacing a file whole: both forks and the Finder information move over the target in
// the same folder; failures leave the target as it was.
#include "platform/host_os.h"
#include "storage/finder_metadata.h"
#include "storage_fixture.h"

namespace VH_TEST_UNIT {

namespace {

// Type is kSave on both sides, so only the creator tells the two files apart: kOld marks the
// target, kCreator the replacement.
constexpr uint32_t kSave = 0x56485361, kCreator = 0x56486170, kOld = 0x6F6C6463;  // 'VHSa' 'VHap' 'oldc'

struct ReplaceTest : StorageTest {
  int32_t home_id = 0;
  void SetUp() override {
    StorageTest::SetUp();
    home_id = vfs_default_dir_id();
  }
  HostFSSpec spec(const std::string& name) const { return HostFSSpec{kGameVRefNum, home_id, name}; }
  // Writes one file as the storage layer keeps it on the host: data under the name, the resource
  // fork beside it with ".rsrc" added. A null fork writes no ".rsrc" but does not remove one
  // already there.
  void put(const std::string& name, const std::string& data, const std::string* fork, uint32_t type, uint32_t creator) {
    write_file(home / name, data);
    if (fork) write_file(home / (name + ".rsrc"), *fork);
    vfs_set_finder_info(spec(name), type, creator, 0);
  }
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const VfsEntry& e : vfs_list_directory(kGameVRefNum, home_id)) names.push_back(e.name);
    return names;
  }
};

TEST_F(ReplaceTest, BothForksAndTheFinderInformationMoveOverTheTarget) {
  const std::string old_fork = "old fork", new_fork = "new fork";
  struct Case {
    const char* name;
    bool target_exists, target_fork, replacement_fork;
  };
  // In the second case the target's old fork has to disappear, otherwise new data would sit beside
  // a stale fork.
  for (const Case& k : {Case{"both with forks", true, true, true}, Case{"the new one without a fork", true, true, false},
                        Case{"the old one without a fork", true, false, true}, Case{"no target yet", false, false, true}}) {
    SCOPED_TRACE(k.name);
    if (k.target_exists) put("Saved Game", "old data", k.target_fork ? &old_fork : nullptr, kSave, kOld);
    put("~Saved Game", "new data", k.replacement_fork ? &new_fork : nullptr, kSave, kCreator);
    EXPECT_EQ(fm_replace_file(spec("~Saved Game"), spec("Saved Game")), 0);
    // A single name shows that "~Saved Game" is gone and that the ".rsrc" file is not listed as a
    // file of its own.
    EXPECT_EQ(listing(), std::vector<std::string>{"Saved Game"});
    EXPECT_EQ(read_file(home / "Saved Game"), "new data");
    EXPECT_EQ(fs::exists(home / "Saved Game.rsrc"), k.replacement_fork);
    if (k.replacement_fork) {
      EXPECT_EQ(read_file(home / "Saved Game.rsrc"), new_fork);
    }
    std::optional<VfsEntry> e = vfs_find_entry(kGameVRefNum, home_id, "Saved Game");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->creator, kCreator);
    EXPECT_EQ(e->type, kSave);
    // The metadata on disk says the same after a fresh start.
    finder_metadata_reset();
    EXPECT_EQ(vfs_find_entry(kGameVRefNum, home_id, "Saved Game")->creator, kCreator);
    EXPECT_EQ(listing(), std::vector<std::string>{"Saved Game"});
    // Clears the folder so that the next case sets up its own files; the last one relies on
    // finding no target. Removing a ".rsrc" that does not exist is no error.
    fs::remove(home / "Saved Game");
    fs::remove(home / "Saved Game.rsrc");
  }
}

// The cases share one target, and its contents are checked only at the end, so a change made by
// any earlier failure would show there too.
TEST_F(ReplaceTest, FailuresLeaveTheTargetAsItWas) {
  const std::string fork = "fork";
  put("Saved Game", "old data", &fork, kSave, kOld);
  fs::create_directories(home / "Folder");
  put("Other", "x", nullptr, kSave, kCreator);
  struct Case {
    const char* name;
    HostFSSpec replacement, target;
    int16_t result;
  };
  const int32_t folder_id = vfs_dir_id_for_path(kGameVRefNum, home / "Folder");
  // "Other" exists in the home folder but not in "Folder", so the second case shows that the
  // directory id counts. It also differs in folder from its target, yet kFnfErr comes back, not
  // the -50 for crossing folders.
  for (const Case& k : {Case{"no replacement", spec("Missing"), spec("Saved Game"), kFnfErr},
                        Case{"no such replacement in that folder", HostFSSpec{kGameVRefNum, folder_id, "Other"}, spec("Saved Game"), kFnfErr},
                        Case{"a folder as the target", spec("Other"), spec("Folder"), -50},
                        Case{"a folder as the replacement", spec("Folder"), spec("Saved Game"), kFnfErr}}) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(fm_replace_file(k.replacement, k.target), k.result);
  }
  // Across folders.
  write_file(home / "Folder" / "Moved", "m");
  // Here the replacement does exist, which leaves the differing folders as the reason for -50.
  EXPECT_EQ(fm_replace_file(HostFSSpec{kGameVRefNum, folder_id, "Moved"}, spec("Saved Game")), -50);

  // The host refuses a move: the resource fork's place is taken by a folder.
  const std::string new_fork = "new";
  put("~Saved Game", "new data", &new_fork, kSave, kCreator);
  // The fork written by the first put must go before a folder can take its name. The entry inside
  // keeps that folder from being removed as an empty one.
  fs::remove(home / "Saved Game.rsrc");
  fs::create_directories(home / "Saved Game.rsrc" / "inside");
  EXPECT_EQ(fm_replace_file(spec("~Saved Game"), spec("Saved Game")), kIoErr);
  // Data and creator are both still the old ones although only the fork's move was blocked, and
  // the replacement keeps its data under its own name.
  EXPECT_EQ(read_file(home / "Saved Game"), "old data");
  EXPECT_EQ(vfs_find_entry(kGameVRefNum, home_id, "Saved Game")->creator, kOld);
  EXPECT_EQ(read_file(home / "~Saved Game"), "new data");
}

TEST(HostReplaceFile, MovesOverAnExistingFileInOneStep) {
  TempDir tmp;
  write_file(tmp.path / "a", "new");
  write_file(tmp.path / "b", "old");
  std::string why;
  EXPECT_TRUE(platform::replace_file(tmp.path / "a", tmp.path / "b", &why)) << why;
  EXPECT_EQ(read_file(tmp.path / "b"), "new");
  EXPECT_FALSE(fs::exists(tmp.path / "a"));
  // The first call used up "a", so this one has no source: it must return false, give a reason and
  // leave "b" alone.
  EXPECT_FALSE(platform::replace_file(tmp.path / "a", tmp.path / "b", &why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(read_file(tmp.path / "b"), "new");
}

}  // namespace

}  // namespace VH_TEST_UNIT
