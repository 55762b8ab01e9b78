// Mac names through the file layer into host files and back, in a game folder whose own
// path is not ASCII: accented names, names Windows keeps for devices and names ending in
// a full stop or space land as host names of their own and list again under the Mac name
// they were created with.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/host_path.h"
#include "storage/finder_metadata.h"
#include "storage/mac_roman.h"
#include "storage/storage_fixture.h"

namespace VH_TEST_UNIT {

namespace {

struct HostNames : StorageTest {
  fs::path folder;
  void SetUp() override {
    StorageTest::SetUp();
    // "Jeux à côté" (UTF-8) holds the game folder.
    const fs::path outer = tmp.path / platform::host_path("Jeux \xC3\xA0 c\xC3\xB4t\xC3\xA9");
    folder = outer / "game" / "Vexhold";
    fs::create_directories(folder);
    vfs_init_at(platform::host_path_utf8(outer / "game"));
    file_manager_reset();
  }
};

TEST_F(HostNames, MacNamesRoundTripThroughHostFiles) {
  struct Case {
    std::string mac;   // Mac OS Roman
    std::string host;  // UTF-8
  };
  const Case cases[] = {
      {"\x82" "a va?", "\xC3\x87" "a va_"},  // "Ça va?"
      {"Trailing. ", "Trailing. _"},
      {"Dot.", "Dot._"},
      {"CON", "_CON"},
      {"nul.txt", "_nul.txt"},
      {"COM1", "_COM1"},
      {"Save 1/2", "Save 1_2"},
      {"\xA5 Map \xC9", "\xE2\x80\xA2 Map \xE2\x80\xA6"},  // bullet, ellipsis
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    ASSERT_EQ(call("FSpCreate", {fsspec(-1, 0, c.mac), 0x74747874, 0x54455854}), 0);
    const fs::path host = folder / platform::host_path(c.host);
    EXPECT_TRUE(fs::is_regular_file(host));
    // Written through the file layer, read back from the host file.
    const uint32_t ref = scratch(2);
    ASSERT_EQ(call("FSpOpenDF", {fsspec(-1, 0, c.mac), 3, ref}), 0);
    const uint32_t count = scratch(4), buf = scratch(16);
    guest_write32(count, 5);
    std::memcpy(guest_ptr(buf), "hello", 5);
    EXPECT_EQ(call("FSWrite", {guest_read16(ref), count, buf}), 0);
    EXPECT_EQ(call("FSClose", {guest_read16(ref)}), 0);
    EXPECT_EQ(read_file(host), "hello");
  }
  // Every name is listed again under its Mac name, and nothing else is there.
  const std::vector<VfsEntry> listing = vfs_list_directory(-1, 0);
  ASSERT_EQ(listing.size(), std::size(cases));
  for (const Case& c : cases) {
    const std::optional<VfsEntry> e = vfs_find_entry(-1, 0, c.mac);
    ASSERT_TRUE(e) << c.host;
    EXPECT_EQ(e->name, c.mac);
    EXPECT_EQ(e->host_path.filename(), platform::host_path(c.host));
  }
  // A host file put there by hand, without metadata, lists under its own name.
  write_file(folder / platform::host_path("\xC3\xA9t\xC3\xA9"), "x");
  const std::optional<VfsEntry> ete = vfs_find_entry(-1, 0, "\x8Et\x8E");
  ASSERT_TRUE(ete);
  EXPECT_EQ(read_file(ete->host_path), "x");
}

TEST(HostPaths, TextAndHostPathsRoundTrip) {
  const std::string text = "C\xC3\xA0 \xE2\x82\xAC/x";  // "Cà €/x"
  const fs::path p = platform::host_path(text);
  EXPECT_EQ(platform::host_path_utf8(p), text);
#ifdef _WIN32
  EXPECT_EQ(p.native(), std::wstring(L"C\u00E0 \u20AC/x"));
#endif
  TempDir dir;
  const fs::path file = dir.path / platform::host_path("\xC3\x87" "a");
  std::FILE* f = platform::open_host_file(file, "wbx");
  ASSERT_NE(f, nullptr);
  std::fputs("one", f);
  std::fclose(f);
  EXPECT_EQ(platform::open_host_file(file, "wbx"), nullptr) << "x never replaces a file";
  EXPECT_EQ(read_file(file), "one");
  f = platform::open_host_file(file, "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

}  // namespace

}  // namespace VH_TEST_UNIT
