// The patches that add the port's options to item list 4001 and menu 2001 as a resource
// file is opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "storage/resource_fork.h"
#include "storage/resource_manager.h"
#include "storage/vfs.h"
#include "support/guest.h"
#include "toolbox/dialog_fixture.h"
#include "toolbox/item_list.h"
#include "toolbox/port_options_injection.h"

namespace VH_TEST_UNIT {

namespace {

// Checks the patches at byte level: a test builds an item list or menu in memory, hands it to the
// injection function and reads the result back. Both functions edit the vector in place, so the
// tests compare with a separate copy or a freshly built expectation. Input without the expected
// shape must come back byte for byte the same. The last test goes through a fork on disk and the
// resource manager, where opening the file has to apply both patches.
std::vector<uint8_t> graphics_ditl() {
  return DitlBuilder()
      .item(kButtonItem, {240, 300, 260, 360}, "OK")
      .item(kButtonItem, {240, 220, 260, 290}, "Cancel")
      .item(kCheckItem, {150, 20, 168, 220}, "Hardware Acceleration")
      .bytes;
}

// A 'MENU' with `items` items of the given titles; `closed` adds the closing 0 byte.
std::vector<uint8_t> menu_bytes(const std::vector<std::string>& items, bool closed = true) {
  // Id 2001 (0x07D1), eight zero bytes, then the enable flags in bytes 10 to 13. Bit n enables
  // item n and bit 0 the menu itself, so the final 0x9F leaves items 5 and 6 disabled.
  std::vector<uint8_t> b = {0x07, 0xD1, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x9F};
  const std::string title = "Size";
  b.push_back(uint8_t(title.size()));
  b.insert(b.end(), title.begin(), title.end());
  for (const std::string& t : items) {
    b.push_back(uint8_t(t.size()));
    b.insert(b.end(), t.begin(), t.end());
    // Icon, key, mark and style; with the length byte an item takes five bytes besides its title.
    b.insert(b.end(), {0, 0, 0, 0});
  }
  if (closed) b.push_back(0);
  return b;
}

const std::vector<std::string> kFourSizes = {"640x480", "800x600", "1024x768", "Full Screen"};

struct InjectionTest : ::testing::Test {
  void SetUp() override {
    ensure_guest_memory();
    mm_seed_free_ranges();
  }
};

TEST_F(InjectionTest, GraphicsItemListGainsTwoCheckBoxes) {
  std::vector<uint8_t> bytes = graphics_ditl();
  const std::vector<uint8_t> original = bytes;
  inject_dialog_options(4001, bytes);
  // An item is a 14-byte header plus its title, rounded up to even: 14 + 13 = 27 becomes 28, 14 +
  // 10 = 24 stays.
  ASSERT_EQ(bytes.size(), original.size() + 28 + 24) << "13-byte title padded, 10-byte title not";
  // The skipped two bytes are the count word, which holds the number of items minus one and so
  // goes from 2 to 4.
  EXPECT_TRUE(std::equal(original.begin() + 2, original.end(), bytes.begin() + 2)) << "the game's items unchanged";
  std::vector<DialogItem> items = ditl_items(handle_of(bytes));
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(item_data(items[3]), "Smooth Motion");
  EXPECT_EQ(items[3].rect, (QdRect{206, 172, 224, 312}));
  EXPECT_EQ(items[3].type, kCheckItem);
  EXPECT_EQ(items[3].handle, 0u);
  EXPECT_EQ(item_data(items[4]), "Widescreen");
  EXPECT_EQ(items[4].rect, (QdRect{178, 205, 196, 310}));
  EXPECT_EQ(items[4].type, kCheckItem);
}

TEST_F(InjectionTest, ItemListsLeftAlone) {
  // Holds only the start of the marker, so matching on a part of it would fail here.
  std::vector<uint8_t> no_marker = DitlBuilder().item(kCheckItem, {}, "Hardware Accel").bytes;
  std::vector<uint8_t> broken = graphics_ditl();
  broken[1] = 9;  // claims ten items
  // 32,768 empty items, the most a count word can hold, then the marker.
  std::vector<uint8_t> full(2 + 32768 * kItemHeaderSize, 0);
  // 0x7FFF stands for 32,768 items; two more would make it 0x8001, whose top bit means "no items".
  full[0] = 0x7F, full[1] = 0xFF;
  const std::string marker = "Hardware Acceleration";
  full.insert(full.end(), marker.begin(), marker.end());
  struct Case {
    const char* name;
    int16_t id;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"other id", 4002, graphics_ditl()},
      {"no marker", 4001, no_marker},
      {"items past the end", 4001, broken},
      {"one byte", 4001, {0x00}},
      {"count word full", 4001, full},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = c.bytes;
    inject_dialog_options(c.id, bytes);
    EXPECT_EQ(bytes, c.bytes) << c.name;
  }
}

TEST_F(InjectionTest, MarkerAnywhereAndListWithoutItems) {
  // The marker may sit anywhere in the bytes; a list whose count word says "no items"
  // gets the two check boxes as its only items.
  // Every count word with its top bit set means "no items", not only 0xFFFF.
  for (uint8_t high : {0xFF, 0xDA, 0x80}) {
    std::vector<uint8_t> bytes = {high, 0xFF};
    const std::string marker = "Hardware Acceleration";
    bytes.insert(bytes.end(), marker.begin(), marker.end());
    bytes.push_back(0);
    inject_dialog_options(4001, bytes);
    // Items are read from right after the count word, so the new ones must start at byte 2 and not
    // behind the marker text.
    std::vector<DialogItem> items = ditl_items(handle_of(bytes));
    ASSERT_EQ(items.size(), 2u) << int(high);
    EXPECT_EQ(item_data(items[0]), "Smooth Motion");
    EXPECT_EQ(item_data(items[1]), "Widescreen");
  }
}

TEST_F(InjectionTest, ScreenSizeMenuGainsTwoEnabledItems) {
  std::vector<uint8_t> bytes = menu_bytes(kFourSizes);
  inject_screen_sizes(2001, bytes);
  std::vector<std::string> six = kFourSizes;
  six.push_back("Full Screen 1080p");
  six.push_back("Full Screen 1440p");
  std::vector<uint8_t> expected = menu_bytes(six);
  // 0x60 is bits 5 and 6, the enable bits of the two new items, which menu_bytes leaves clear.
  expected[13] = 0x9F | 0x60;
  EXPECT_EQ(bytes, expected);
}

TEST_F(InjectionTest, MenusLeftAlone) {
  std::vector<std::string> five = kFourSizes;
  five.push_back("Extra");
  std::vector<std::string> three(kFourSizes.begin(), kFourSizes.begin() + 3);
  struct Case {
    const char* name;
    int16_t id;
    std::vector<uint8_t> bytes;
  };
  // menu_bytes writes id 2001 each time, so the first case shows that the id argument decides.
  // Three and five items lie on either side of the four that get patched. The fifteen zero bytes
  // are the 14 fixed ones and an empty title, with no closing byte after them.
  const Case cases[] = {
      {"other id", 2002, menu_bytes(kFourSizes)},
      {"five items", 2001, menu_bytes(five)},
      {"three items", 2001, menu_bytes(three)},
      {"no closing byte", 2001, menu_bytes(kFourSizes, false)},
      {"fifteen bytes", 2001, std::vector<uint8_t>(15, 0)},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = c.bytes;
    inject_screen_sizes(c.id, bytes);
    EXPECT_EQ(bytes, c.bytes) << c.name;
  }
}

TEST_F(InjectionTest, OpeningAResourceFilePatchesInMemoryOnly) {
  TempDir dir;
  const std::filesystem::path data = dir.path / "Preferences";
  std::ofstream(data, std::ios::binary).close();
  std::vector<ResourceEntry> entries(2);
  entries[0].type = kResTypeItemList;
  entries[0].id = 4001;
  entries[0].data = graphics_ditl();
  entries[1].type = kResTypeMenu;
  entries[1].id = 2001;
  entries[1].data = menu_bytes(kFourSizes);
  std::vector<uint8_t> image;
  ASSERT_EQ(res_write_fork(entries, image), kResForkOk);
  // The fork lives in a side file apart from the data file, and has to be written before the open
  // below.
  const std::filesystem::path side = vfs_resource_fork_path(data);
  std::ofstream(side, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));

  resource_manager_reset();
  ASSERT_GT(res_open_file(data), 0);
  std::vector<uint8_t> ditl, menu;
  ASSERT_TRUE(res_get_bytes(kResTypeItemList, 4001, ditl));
  ASSERT_TRUE(res_get_bytes(kResTypeMenu, 2001, menu));
  EXPECT_EQ(ditl_items(handle_of(ditl)).size(), 5u);
  // Each new title has 17 characters, so each new item adds 5 + 17 = 22 bytes.
  EXPECT_EQ(menu.size(), entries[1].data.size() + 22 + 22);
  EXPECT_EQ(read_file(side), std::string(image.begin(), image.end())) << "the file on disk is untouched";
  resource_manager_reset();
}

}  // namespace

}  // namespace VH_TEST_UNIT
