// The Menu Manager: menus live in guest handles with the classic MenuInfo layout; the host
// keeps the menu bar's list, the list of other inserted menus (hierarchical and pop-up
// menus), and the highlighted title. Menus and the bar are drawn straight onto the screen
// through the Window Manager's port (WMgrCPort) and tracked by host loops that pump input
// and present the screen. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/rect.h"
#include "toolbox/window.h"  // the low-memory globals of the menu bar and the Window Manager's port

// MenuInfo offsets (big-endian guest handle).
constexpr uint32_t kMenuId = 0, kMenuWidth = 2, kMenuHeight = 4, kMenuProc = 6, kMenuEnableFlags = 10,
                   kMenuTitle = 14;
// The check mark character and the command-key symbol of the system font.
constexpr uint8_t kCheckMark = 18, kCommandMark = 17;
constexpr int32_t kMenuItemHeight = 16;

// One item in host form.
struct MenuItemData {
  std::string text;  // Mac Roman bytes
  uint8_t icon = 0, key = 0, mark = 0, style = 0;
  bool operator==(const MenuItemData&) const = default;
};

// The items of `menu` (empty for a null handle or master pointer). Reading stops at a zero
// length byte or at the handle's logical end, whichever comes first; an item cut off by the
// end is dropped.
std::vector<MenuItemData> parse_menu_items(uint32_t menu);
// Rewrites the items (resizing the handle); menuID, size, proc and enableFlags are kept, and
// the title as far as the handle holds it (fields a record too short to hold them become 0).
void store_menu_items(uint32_t menu, const std::vector<MenuItemData>& items);
std::vector<std::string> menu_item_texts(uint32_t menu);
// Appends the items of `text` (pieces cut at ";" and carriage return, with the "!", "/",
// "^", "<" and "(" metacharacters) and sets their enable bits.
void append_menu_items(uint32_t menu, const std::string& text);
// One piece of AppendMenu's text; `disabled` tells whether it held "(".
MenuItemData parse_menu_item(const std::string& piece, bool& disabled);
// True when item `item` (1-based) is enabled: the whole menu's bit and, for items 1 to 31,
// the item's own bit. Items 32 and above have no bit.
bool menu_item_enabled(uint32_t menu, int32_t item);

// Writes menuWidth (at least 40, 40 wider than the widest text) and menuHeight (16 an item).
void size_menu(uint32_t menu, uint32_t port);
// Draws the bar with the highlighted title inverted; nothing when MBarHeight is 0 or below.
void draw_menu_bar();
// Draws a pulled-down menu in `r` (global) with item `highlighted` (0 none) inverted.
void draw_menu(uint32_t menu, const QdRect& r, int32_t highlighted);
// Tracks the mouse over a drawn menu; the chosen enabled item or 0. A pop-up closes at the
// first release; a menu opened with the button up waits for a press and a release.
int32_t track_menu(uint32_t menu, const QdRect& r, int32_t current, bool popup);
// The pop-up tracking of the Control Manager: opens `menu` with item `current` over the box
// whose top-left is (top, left), global; the chosen item or 0 (0 at once for menu 0).
int32_t popup_menu_select(uint32_t menu, int32_t top, int32_t left, int32_t current);
// Adds a pop-up's menu to the list searched after the bar, unless it is there.
void remember_popup_menu(uint32_t menu);

// Host semantics of the handlers that answer something.
int32_t menu_select(int16_t h);
int32_t menu_key(uint8_t ch);
uint32_t get_menu_handle(int16_t menu_id);
void insert_menu(uint32_t menu, int16_t before_id);

// The screen pixels under a rectangle, clipped to the screen.
struct SavedBits {
  QdRect rect{};
  std::vector<uint8_t> bytes;
};
SavedBits save_screen_bits(const QdRect& r);
void restore_saved_bits(const SavedBits& saved);

// The port menus draw in: WMgrCPort, else the current port; 0 when there is neither.
uint32_t menu_port();
int16_t hilited_menu_id();
void set_hilited_menu_id(int16_t id);
const std::vector<uint32_t>& menu_bar_list();
const std::vector<uint32_t>& submenu_list();

// Forgets both lists and the highlighted title (tests only).
void menu_reset_for_tests();
