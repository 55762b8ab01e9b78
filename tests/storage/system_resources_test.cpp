// System resources from "files.tsv" and from the System Folder of HFS images made by
// hfsutils at test time.
#include "storage/system_resources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "storage/resource_manager.h"
#include "storage_fixture.h"
#include "support/host.h"
#include "support/log_capture.h"
#include "support/storage_fixtures.h"

namespace VH_TEST_UNIT {

namespace {

// Serializes a fork holding a single resource. The reference to a five-char array admits only a
// four-character literal plus its terminator at compile time. EXPECT is used because ASSERT cannot
// return from a function that has a result, so a failed write still returns the image.
std::vector<uint8_t> fork_with(const char (&type)[5], int16_t id, const std::string& bytes) {
  ResourceEntry e;
  e.type = ostype(type);
  e.id = id;
  e.data.assign(bytes.begin(), bytes.end());
  std::vector<uint8_t> image;
  EXPECT_EQ(res_write_fork({e}, image), kResForkOk);
  return image;
}

struct ChainFile {
  int16_t refnum;
  std::string label;
  size_t resources;
};

// Copies the open-file list in its own order, so index 0 is the front of the search chain and
// tests can compare positions as well as contents.
std::vector<ChainFile> chain() {
  std::vector<ChainFile> out;
  for (const OpenResourceFile& f : res_open_files()) out.push_back({f.refnum, f.host_path.string(), f.entries.size()});
  return out;
}

// Adds system-resource state to the storage fixture. The environment variables, the resource
// manager and the word at kSysMapAddress outlive a single test, so each test starts by putting
// them into a known state.
struct SystemTest : StorageTest {
  void SetUp() override {
    StorageTest::SetUp();
    unsetenv("VH_SYSTEM_DIR");
    unsetenv("VH_SYSTEM_HFV");
    mm_seed_free_ranges();
    resource_manager_reset();
    // A marker value that no load in these tests stores: reading 0xBEEF back later shows that
    // loading left the word alone.
    guest_write16(kSysMapAddress, 0xBEEF);
  }
  // Undoes the setup before the base class cleans up. The variables belong to the whole process,
  // so one left set would pick the resource source for the next test.
  void TearDown() override {
    unsetenv("VH_SYSTEM_DIR");
    unsetenv("VH_SYSTEM_HFV");
    resource_manager_reset();
    StorageTest::TearDown();
  }

  // An HFS image whose root holds a "System Folder" (with "System" and "Fonts:Geneva")
  // when `with_system` is set, else only an unrelated folder.
  static void make_image(const fs::path& image, bool with_system) {
    TempDir work;
    write_bytes(image, {});
    // hformat gets no size argument, so the empty file is first grown to 819200 bytes, which
    // becomes the size of the volume.
    fs::resize_file(image, 800 * 1024);
    auto run_ok = [&](const std::vector<std::string>& args) {
      std::string out;
      const int rc = run_tool(args, work.path, &out);
      EXPECT_EQ(rc, 0) << args[0] << ": " << out;
    };
    // The hmkdir and hcopy calls below name no image: they act on the volume that hformat leaves
    // current, until humount releases it. The steps therefore have to stay in this order.
    run_ok({"hformat", "-l", "Disk", image.string()});
    // Wraps the fork in MacBinary, because a plain host file has no place for a resource fork,
    // type and creator; the -m option makes hcopy unpack them. The Mac name is what follows the
    // last colon: ":System Folder:Fonts:Geneva" gives "Geneva".
    auto copy = [&](const std::string& mac_path, const std::vector<uint8_t>& rsrc) {
      MacFile f;
      f.name = mac_path.substr(mac_path.rfind(':') + 1);
      f.type = ostype("zsys");
      f.creator = ostype("MACS");
      f.rsrc = rsrc;
      const fs::path bin = work.path / "file.bin";
      write_bytes(bin, macbinary_encode(f));
      run_ok({"hcopy", "-m", bin.string(), mac_path});
    };
    if (with_system) {
      run_ok({"hmkdir", ":System Folder"});
      run_ok({"hmkdir", ":System Folder:Fonts"});
      copy(":System Folder:System", fork_with("CURS", 4, "watch"));
      copy(":System Folder:Fonts:Geneva", fork_with("FOND", 3, "geneva"));
    } else {
      run_ok({"hmkdir", ":Documents"});
      // Same file name and resource id as the real System file but outside a System Folder, so a
      // search by file name alone would wrongly accept this image.
      copy(":Documents:System", fork_with("CURS", 4, "not here"));
    }
    run_ok({"humount"});
  }
};

TEST_F(SystemTest, FilesTsvListsForksByPathAndHexName) {
  const fs::path sys = tmp.path / "system";  // beside the game folder
  fs::create_directories(sys / "forks");
  write_bytes(sys / "forks" / "System.rsrc", fork_with("CURS", 4, "watch"));
  write_bytes(sys / "forks" / "Chicago.rsrc", {'c', 'h'});
  write_bytes(sys / "empty.rsrc", {});
  write_bytes(tmp.path / "elsewhere", {'e'});
  write_bytes(sys / "x", {'x'});
  const std::string long_piece(1023, 'p');  // read as pieces: the tail is a line of its own
  // Each line is a path, a tab and the Mac name as hex bytes: 436869636167 is "Chicag". Accepted
  // are backslashes in relative paths, absolute paths, trailing carriage returns, an empty name
  // and a last line without a newline. Lines without a tab, with an empty or missing file, or with
  // a name that is not hex ("zz") yield nothing. The 1023 filler characters use up one piece,
  // leaving "x", a tab and "4243", which gives "BC".
  write_file(sys / "files.tsv",
             "forks/System.rsrc\t53797374656d\r\n"
             "\n"
             "no tab here\n"
             "forks\\Chicago.rsrc\t436869636167\r\r\n"
             "empty.rsrc\t4142\n"
             "missing.rsrc\t4142\n"
             "C:\\Fonts\\Geneva\t4142\n"
             "forks/System.rsrc\tzz\n" +
                 (tmp.path / "elsewhere").string() + "\t8e74\n"
                 "x\t\n"
                 "x\t414\n" +
                 long_piece + "x\t4243");
  struct Expected {
    std::string name;
    std::vector<uint8_t> fork;
  };
  const Expected expected[] = {
      {"System", fork_with("CURS", 4, "watch")},
      {"Chicag", {'c', 'h'}},
      {"\x8et", {'e'}},
      {"", {'x'}},
      {"A", {'x'}},  // an odd last digit is ignored
      {"BC", {'x'}},
  };
  const std::vector<SystemResourceFork> forks = res_read_files_tsv(res_system_folder(game));
  // Must stop the test on a mismatch, since the loop indexes expected by the position in forks.
  ASSERT_EQ(forks.size(), std::size(expected));
  for (size_t i = 0; i < forks.size(); ++i) {
    EXPECT_EQ(forks[i].mac_name, expected[i].name) << i;
    EXPECT_EQ(forks[i].fork, expected[i].fork) << i;
  }
  // The variable replaces the default folder even though the path does not exist; the missing list
  // then reads as empty.
  setenv("VH_SYSTEM_DIR", (tmp.path / "none").c_str(), 1);
  EXPECT_EQ(res_system_folder(game), tmp.path / "none");
  EXPECT_TRUE(res_read_files_tsv(res_system_folder(game)).empty());
}

// A listed pipe (or device) used to be read like a file: "/dev/zero" never ended and a
// pipe blocked the start until someone wrote to it. Only regular files are read now.
TEST_F(SystemTest, FilesTsvReadsOnlyRegularFiles) {
  SKIP_ON_WINDOWS("named pipes made with mkfifo are a POSIX file type");
#ifndef _WIN32
  const fs::path sys = tmp.path / "system";
  fs::create_directories(sys);
  ASSERT_EQ(mkfifo((sys / "pipe").c_str(), 0600), 0);
  write_bytes(sys / "real", {'r'});
  write_file(sys / "files.tsv", "pipe\t50\nreal\t52\n");
  // Feeds the pipe for a moment should anything open it for reading.
  std::atomic<bool> stop{false};
  // A non-blocking open for writing fails while a pipe has no reader, so it succeeds only if the
  // loader opened the pipe. Writing four bytes and closing then gives that reader data and an end
  // of file, so the test fails on its checks instead of hanging. The attempts go on for at least
  // 0.3 seconds unless stopped.
  std::thread writer([&] {
    for (int i = 0; i < 300 && !stop; ++i) {
      const int fd = open((sys / "pipe").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        EXPECT_EQ(write(fd, "fork", 4), 4);
        close(fd);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const std::vector<SystemResourceFork> forks = res_read_files_tsv(sys);
  // Set before the join so the writer does not run through its remaining attempts. The join comes
  // before the ASSERT below, because returning with a joinable thread would terminate the process.
  stop = true;
  writer.join();
  ASSERT_EQ(forks.size(), 1u);
  EXPECT_EQ(forks[0].mac_name, "R");
#endif
}

TEST_F(SystemTest, SystemForksJoinTheBackOfTheChain) {
  const fs::path sys = tmp.path / "system";
  fs::create_directories(sys);
  write_bytes(sys / "s", fork_with("CURS", 4, "watch"));
  write_bytes(sys / "g", fork_with("FOND", 3, "geneva"));
  // Five bytes are too short for a resource fork header, so this file is listed but cannot be
  // parsed.
  write_bytes(sys / "bad", {1, 2, 3, 4, 5});
  write_bytes(sys / "c", fork_with("FOND", 0, "chicago"));
  // Reference numbers follow the list order from 2: "s" gets 2, "g" gets 3, "bad" takes 4 although
  // it is not opened, and "c" gets 5.
  write_file(sys / "files.tsv", "s\t53797374656d\ng\t47656e657661\nbad\t626164\nc\t43\n");
  {
    LogCapture log;
    EXPECT_TRUE(res_load_system_for(game));
    EXPECT_NE(log.text().find("res: system resources from " + sys.string() + "\n"), std::string::npos)
        << log.text();
  }
  EXPECT_EQ(guest_read16(kSysMapAddress), 2);
  EXPECT_EQ(res_current_file(), 0);  // system files are not made current
  // The fork that does not parse used up number 5.
  const std::vector<ChainFile> expected = {{2, "<system>/System", 1}, {3, "<system>/Geneva", 1}, {5, "<system>/C", 1}};
  const std::vector<ChainFile> got = chain();
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].refnum, expected[i].refnum) << i;
    EXPECT_EQ(got[i].label, expected[i].label) << i;
    EXPECT_EQ(got[i].resources, expected[i].resources) << i;
  }

  // The game's own files go in front and fall back to the system files.
  ResourceEntry app;
  app.type = ostype("CURS");
  app.id = 128;
  std::vector<uint8_t> image;
  ASSERT_EQ(res_write_fork({app}, image), kResForkOk);
  // The application is an empty data file with its resource fork in a ".rsrc" file next to it. It
  // opens after the system files and so gets the next number, 6, yet stands first in the chain.
  write_bytes(home / "Vexhold", {});
  write_bytes(home / "Vexhold.rsrc", image);
  res_open_application_fork();
  EXPECT_EQ(res_current_file(), 6);
  EXPECT_EQ(res_open_files().front().refnum, 6);
  EXPECT_NE(res_get_handle(ostype("CURS"), 128), 0u);
  // CURS 4 exists only in the System file, so finding it proves that the search goes on past the
  // application. CURS 128 above has no data but still gets a handle.
  EXPECT_NE(res_get_handle(ostype("CURS"), 4), 0u);
  EXPECT_EQ(res_get_all_bytes(ostype("FOND"), 3).size(), 1u);
  // File 0 stands for the System file, so number 2 becomes current. FOND 0 lives in file 5: a
  // search limited to the current file misses it, while the full search reaches it through the
  // files behind.
  EXPECT_EQ(res_use_file(0), 0);
  EXPECT_EQ(res_current_file(), 2);
  EXPECT_EQ(res_get_resource(ostype("FOND"), 0, true), 0u);  // Get1Resource: the System file only
  EXPECT_NE(res_get_resource(ostype("FOND"), 0, false), 0u);
}

TEST_F(SystemTest, WithoutASourceTheBuiltInSubstitutesStay) {
  const fs::path sys = tmp.path / "system";
  fs::create_directories(sys);
  write_bytes(sys / "empty", {});
  write_file(sys / "files.tsv", "empty\t53797374656d\n");
  LogCapture log;
  EXPECT_FALSE(res_load_system_for(game));
  // Compares the whole log, so any additional message fails the test too.
  EXPECT_EQ(log.text(), "res: no Mac OS System file found; using built-in substitute fonts and cursor\n");
  EXPECT_TRUE(res_open_files().empty());
  EXPECT_EQ(guest_read16(kSysMapAddress), 0xBEEF);
}

TEST_F(SystemTest, DiskImagesAreTriedInOrder) {
  REQUIRE_TOOLS("hformat", "hmkdir", "hcopy", "humount");
  // A files.tsv whose files are all empty is no source; VH_SYSTEM_HFV names an image
  // without a System Folder; the image beside the game folder has one.
  const fs::path sys = tmp.path / "system";
  fs::create_directories(sys);
  write_bytes(sys / "empty", {});
  write_file(sys / "files.tsv", "empty\t53797374656d\n");
  fs::create_directories(tmp.path / "images");
  // Kept in a subfolder so that it can become a candidate only through VH_SYSTEM_HFV, not by lying
  // beside the game folder.
  make_image(tmp.path / "images" / "plain.hfv", false);
  setenv("VH_SYSTEM_HFV", (tmp.path / "images" / "plain.hfv").c_str(), 1);
  fs::create_directories(tmp.path / "notes.DSK");  // not a regular file
  make_image(tmp.path / "Mac OS.Dsk", true);
  write_bytes(tmp.path / "readme.txt", {});  // not an image name

  const std::vector<fs::path> candidates = res_system_image_candidates(game);
  // The image named by the variable comes first, then images beside the game folder, with the
  // extension matched regardless of case, then the fixed path. That last one is listed even though
  // this test has not created it.
  ASSERT_EQ(candidates.size(), 3u);
  EXPECT_EQ(candidates[0], tmp.path / "images" / "plain.hfv");
  EXPECT_EQ(candidates[1], tmp.path / "Mac OS.Dsk");
  EXPECT_EQ(candidates[2], tmp.path.parent_path() / "Vexhold" / "Vex" / "macos7.hfv");

  {
    LogCapture log;
    // Succeeds only by moving on twice: the list yields no forks and the first image has no System
    // Folder, so the second image supplies the files.
    EXPECT_TRUE(res_load_system_for(game));
    EXPECT_NE(log.text().find("res: system resources from " + (tmp.path / "Mac OS.Dsk").string()), std::string::npos);
  }
  const std::vector<ChainFile> got = chain();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].refnum, 2);
  EXPECT_EQ(got[0].label, "<system>/System");
  EXPECT_EQ(got[1].refnum, 3);
  EXPECT_EQ(got[1].label, "<system>/Geneva");
  EXPECT_EQ(guest_read16(kSysMapAddress), 2);
  std::vector<uint8_t> bytes;
  EXPECT_EQ(res_use_file(0), 0);
  EXPECT_TRUE(res_get_bytes(ostype("CURS"), 4, bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "watch");

  // Last comes the fixed image two levels above a game folder.
  resource_manager_reset();
  unsetenv("VH_SYSTEM_HFV");
  // Two levels above this game folder is "outer", where the copied image goes. "inner" holds
  // neither a system folder nor an image, and the variable is cleared, so only the fixed path is
  // left. The reset above makes the final count cover this load alone.
  const fs::path deep_game = tmp.path / "outer" / "inner" / "game";
  fs::create_directories(tmp.path / "outer" / "Vexhold" / "Vex");
  fs::copy_file(tmp.path / "Mac OS.Dsk", tmp.path / "outer" / "Vexhold" / "Vex" / "macos7.hfv");
  EXPECT_TRUE(res_load_system_for(deep_game));
  EXPECT_EQ(res_open_files().size(), 2u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
