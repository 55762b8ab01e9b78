// Menus: items and their metacharacters, enabling and checking, the two lists, MenuKey,
// and MenuSelect / pop-up tracking driven by scripted input through the event pump.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "presentation/input_fixture.h"
#include "runtime/guest_memory.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "toolbox/copybits.h"
#include "toolbox/dialog_fixture.h"
#include "toolbox/menu.h"
#include "toolbox/quickdraw.h"
#include "toolbox/text.h"

namespace VH_TEST_UNIT {

namespace {

using input_test::InputTest;

struct MenuTest : InputTest {
  uint32_t scratch = 0;
  uint32_t port = 0;
  void SetUp() override {
    InputTest::SetUp();
    menu_reset_for_tests();
    scratch = system_alloc(512, 4);
    port = heap_alloc(kPortRecordSize, true);
    qd_open_port(port, 0);
    guest_write32(kWMgrCPortGlobal, port);
    guest_write16(kMBarHeightGlobal, 20);
  }
  void TearDown() override {
    guest_write32(kWMgrCPortGlobal, 0);
    menu_reset_for_tests();
    InputTest::TearDown();
  }
  uint32_t new_menu(int16_t id, const std::string& title, const std::string& items = "") {
    uint32_t menu = run_handler("NewMenu", {uint32_t(id), str255_at(scratch, title)});
    if (!items.empty()) run_handler("AppendMenu", {menu, str255_at(scratch, items)});
    return menu;
  }
  static uint32_t flags(uint32_t menu) { return guest_read32(qd_deref(menu) + kMenuEnableFlags); }
  static std::vector<uint8_t> screen_rows(int top, int bottom) {
    ScreenInfo s = qd_screen_info();
    return {guest_ptr(s.base + uint32_t(top * s.rowBytes)), guest_ptr(s.base + uint32_t(bottom * s.rowBytes))};
  }
};

TEST_F(MenuTest, AppendMenuMetacharacters) {
  struct Case {
    std::string text;
    std::vector<MenuItemData> items;
    uint32_t flags;  // bits 0 to 3
  };
  const Case cases[] = {
      {"Open/O;(-;Quit/q", {{"Open", 0, 'O', 0, 0}, {"-", 0, 0, 0, 0}, {"Quit", 0, 'q', 0, 0}}, 0b1011},
      {"A;B;", {{"A"}, {"B"}}, 0b0111},
      {"Slash/", {{"Slash/"}}, 0b0011},
      {"(Gone!\x12^3<B<I<Z", {{"Gone", 3, 0, 0x12, 3}}, 0b0001},
      {"Line\rNext", {{"Line"}, {"Next"}}, 0b0111},
      {"-", {{"-"}}, 0b0001},
  };
  for (const Case& c : cases) {
    uint32_t menu = new_menu(5, "File");
    guest_write32(qd_deref(menu) + kMenuEnableFlags, 0x1);
    run_handler("AppendMenu", {menu, str255_at(scratch, c.text)});
    EXPECT_EQ(parse_menu_items(menu), c.items) << c.text;
    EXPECT_EQ(flags(menu) & 0xF, c.flags | 1) << c.text;
    EXPECT_EQ(run_handler("CountMItems", {menu}), c.items.size());
    EXPECT_EQ(read_str255(qd_deref(menu) + kMenuTitle), "File") << "the title survives the rewrite";
  }
}

TEST_F(MenuTest, TextsEnablingCheckingAndDeleting) {
  uint32_t menu = new_menu(7, "Edit", "One;Two;Three;Four");
  run_handler("SetMenuItemText", {menu, 2, str255_at(scratch, "Deux")});
  run_handler("SetMenuItemText", {menu, 9, str255_at(scratch, "Nine")});
  run_handler("CheckItem", {menu, 3, 0x100});  // only the low byte counts
  run_handler("CheckItem", {menu, 1, 1});
  EXPECT_EQ(menu_item_texts(menu), (std::vector<std::string>{"One", "Deux", "Three", "Four"}));
  EXPECT_EQ(parse_menu_items(menu)[0].mark, kCheckMark);
  EXPECT_EQ(parse_menu_items(menu)[2].mark, 0);
  run_handler("GetMenuItemText", {menu, 5, str255_at(scratch, "junk")});
  EXPECT_EQ(read_str255(scratch), "");

  guest_write32(qd_deref(menu) + kMenuEnableFlags, 0b1011);
  run_handler("DeleteMenuItem", {menu, 2});
  EXPECT_EQ(flags(menu), 0b0111u) << "bits 0 and 1 stay, bit 3 moves down";
  EXPECT_EQ(menu_item_texts(menu), (std::vector<std::string>{"One", "Three", "Four"}));
  run_handler("DisableItem", {menu, 0});
  EXPECT_FALSE(menu_item_enabled(menu, 1)) << "the whole menu is off";
  run_handler("EnableItem", {menu, 0});

  // Forty items: 32 and above have no bit and are always enabled.
  uint32_t big = new_menu(8, "Big");
  for (int i = 1; i <= 40; ++i) run_handler("AppendMenu", {big, str255_at(scratch, "I" + std::to_string(i))});
  uint32_t before = flags(big);
  run_handler("DisableItem", {big, 35});
  EXPECT_EQ(flags(big), before);
  EXPECT_TRUE(menu_item_enabled(big, 35));
  run_handler("DisableItem", {big, 31});
  EXPECT_FALSE(menu_item_enabled(big, 31));
  run_handler("DeleteMenuItem", {big, 31});
  EXPECT_EQ(flags(big), before & 0x7FFFFFFFu) << "deleting item 31 clears bit 31 only";
  EXPECT_EQ(run_handler("CountMItems", {big}), 39u);

  uint32_t fonts = new_menu(9, "Font");
  run_handler("AppendResMenu", {fonts, 0x464F4E44});  // 'FOND'
  std::vector<std::string> texts = menu_item_texts(fonts);
  ASSERT_EQ(texts.size(), 7u);
  EXPECT_EQ(texts.front(), "Chicago");
  EXPECT_EQ(texts.back(), "Courier");
  run_handler("AppendResMenu", {fonts, 0x44525652});  // 'DRVR'
  EXPECT_EQ(run_handler("CountMItems", {fonts}), 7u);
  EXPECT_EQ(run_handler("CountMItems", {0}), 0u) << "a null menu has no items";
}

TEST_F(MenuTest, RewritingAMenuReadsOnlyTheBytesItsHandleHolds) {
  // A 'MENU' whose title length byte says 200 but whose handle ends four bytes later,
  // followed in the heap by bytes that must not become its title.
  std::vector<uint8_t> cut = {0x00, 0x81, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 200, 'F', 'i', 'l', 'e'};
  uint32_t menu = handle_of(cut);
  uint32_t after = heap_alloc(256, false);
  std::memset(guest_ptr(after), 'x', 256);
  run_handler("AppendMenu", {menu, str255_at(scratch, "Quit")});
  EXPECT_EQ(read_str255(qd_deref(menu) + kMenuTitle), "File");
  EXPECT_EQ(menu_item_texts(menu), (std::vector<std::string>{"Quit"}));
  EXPECT_EQ(int16_t(guest_read16(qd_deref(menu) + kMenuId)), 0x81);

  // A record too short for its own fields: the missing ones become 0, the title empty.
  uint32_t stub = handle_of({0x00, 0x82, 0x00, 0x28});
  run_handler("AppendMenu", {stub, str255_at(scratch, "Only")});
  EXPECT_EQ(read_str255(qd_deref(stub) + kMenuTitle), "");
  EXPECT_EQ(flags(stub), 0u);
  EXPECT_EQ(int16_t(guest_read16(qd_deref(stub) + kMenuWidth)), 0x28);
  EXPECT_EQ(menu_item_texts(stub), (std::vector<std::string>{"Only"}));
}

TEST_F(MenuTest, InsertMenuOrdersTheListsAndGetMenuHandleSearchesBoth) {
  uint32_t a = new_menu(1, "A"), b = new_menu(2, "B"), c = new_menu(3, "C"), sub = new_menu(2, "Sub");
  run_handler("InsertMenu", {a, 0});
  run_handler("InsertMenu", {c, 0});
  run_handler("InsertMenu", {b, 3});
  run_handler("InsertMenu", {a, 0});
  run_handler("InsertMenu", {sub, 0xFFFF});
  EXPECT_EQ(menu_bar_list(), (std::vector<uint32_t>{a, b, c}));
  EXPECT_EQ(submenu_list(), (std::vector<uint32_t>{sub}));
  EXPECT_EQ(run_handler("GetMenuHandle", {2}), b) << "the bar is searched first";
  EXPECT_EQ(run_handler("GetMenuHandle", {4}), 0u);
}

TEST_F(MenuTest, MenuKeyMatchesEnabledCommandKeys) {
  uint32_t file = new_menu(128, "File", "New/N;(Close/W;Plain;Quit/Q");
  uint32_t other = new_menu(129, "Other", "Close again/w");
  uint32_t pop = new_menu(200, "Pop", "Zed/Z");
  run_handler("InsertMenu", {file, 0});
  run_handler("InsertMenu", {other, 0});
  remember_popup_menu(pop);
  EXPECT_EQ(run_handler("MenuKey", {'q'}), (128u << 16) | 4) << "lower case finds upper case";
  EXPECT_EQ(hilited_menu_id(), 128);
  EXPECT_EQ(run_handler("MenuKey", {'W'}), (129u << 16) | 1) << "the disabled match is passed over";
  EXPECT_EQ(run_handler("MenuKey", {'z'}), (200u << 16) | 1);
  EXPECT_EQ(hilited_menu_id(), 129) << "a match outside the bar leaves the title alone";
  EXPECT_EQ(run_handler("MenuKey", {'x'}), 0u);
  // A key without a character must not pick the first item without a command key.
  EXPECT_EQ(run_handler("MenuKey", {0}), 0u);
  EXPECT_EQ(run_handler("MenuKey", {0x100}), 0u) << "only the low byte counts";
}

TEST_F(MenuTest, MenuSelectTracksAClickAndRestoresTheScreen) {
  uint32_t file = new_menu(128, "File", "Open;(Gone;Quit");
  uint32_t edit = new_menu(129, "Edit", "Undo");
  run_handler("InsertMenu", {file, 0});
  run_handler("InsertMenu", {edit, 0});
  run_handler("DrawMenuBar", {});
  std::vector<uint8_t> below = screen_rows(20, 120);

  EXPECT_EQ(menu_select(3), 0) << "left of the first title's zone";
  EXPECT_EQ(hilited_menu_id(), 0);

  // The menu opens with the button up, so it waits for a press and a release. It spans x 4
  // to 4 + menuWidth, items from y 21 in 16-pixel rows.
  script({{30, "move 30 60"}, {60, "down"}, {90, "up"}});
  EXPECT_EQ(menu_select(4), int32_t((128u << 16) | 3));
  EXPECT_EQ(hilited_menu_id(), 128) << "the title stays highlighted for the game";
  EXPECT_EQ(screen_rows(20, 120), below) << "the pixels under the menu are back";
  EXPECT_EQ(queued_event_count(), 0u) << "the tracking's clicks do not reach the game";

  script({{30, "move 30 44"}, {60, "down"}, {90, "up"}});
  EXPECT_EQ(menu_select(10), 0) << "a disabled item answers 0";
  EXPECT_EQ(hilited_menu_id(), 0);

  // The second title starts at 10 + width of "File" + 14; its zone starts 6 left of it.
  int32_t second = 10 + text_width(port, "File") + 14;
  script({{30, "move 30 30"}, {60, "down"}, {90, "up"}});
  EXPECT_EQ(menu_select(int16_t(second - 7)), int32_t((128u << 16) | 1)) << "still the first title's zone";
  script({{30, "move " + std::to_string(second) + " 30"}, {60, "down"}, {90, "up"}});
  EXPECT_EQ(menu_select(int16_t(second - 6)), int32_t((129u << 16) | 1));

  // A press and its release that land in one pass still choose: item 3, not the later
  // click on item 1 that a tracker blind to the short click would wait for.
  script({{30, "move 30 60"}, {60, "down"}, {60, "up"}, {400, "move 30 30"}, {430, "down"}, {460, "up"}});
  EXPECT_EQ(menu_select(4), int32_t((128u << 16) | 3));

  guest_write16(kMBarHeightGlobal, 0);
  EXPECT_EQ(menu_select(10), 0) << "no bar";
}

TEST_F(MenuTest, PopupOpensWithTheCurrentItemOverTheBox) {
  uint32_t menu = new_menu(300, "Pop", "One;Two;Three;Four");
  // Current item 3, box top 200: the menu's top is 200 - 32 - 1 = 167, so item 3's band is
  // 200..216. With the button up the pop-up closes at once, on the item under the mouse.
  struct Case {
    int32_t v, expected;
  };
  for (Case c : {Case{205, 3}, Case{185, 2}, Case{169, 1}, Case{166, 0}, Case{240, 0}}) {
    host_input().mouse_h = 150;
    host_input().mouse_v = c.v;
    EXPECT_EQ(popup_menu_select(menu, 200, 100, 3), c.expected) << "mouse at v " << c.v;
  }
  host_input().mouse_v = 21 + 5;
  EXPECT_EQ(popup_menu_select(menu, 10, 100, 1), 1) << "never above y 20";
  EXPECT_EQ(popup_menu_select(0, 200, 100, 1), 0);
}

}  // namespace

}  // namespace VH_TEST_UNIT
