// Menu records, their items and the Menu Manager handlers that do not track the mouse.
#include "toolbox/menu.h"

#include <algorithm>
#include <cstring>

#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "storage/resource_manager.h"
#include "toolbox/quickdraw.h"
#include "toolbox/toolbox_internal.h"

namespace {

// Edits guest menu records by decoding the items into host structures, changing the vector and
// writing the whole item list back. The menus stay in guest memory; the host holds only two lists
// of handles and the highlighted menu ID, shared by all the functions through state(). Enable bits
// sit in the record's flags word, apart from the items, so code that adds or deletes items has to
// adjust them as a separate step. The handlers take their arguments from r3 upward and put an
// answer, where there is one, in r3.
struct MenuState {
  std::vector<uint32_t> bar;
  std::vector<uint32_t> others;
  int16_t hilited = 0;
};

// Built at the first call, so it is usable whatever order the static initializers run in.
MenuState& state() {
  static MenuState s;
  return s;
}

constexpr uint32_t kFontType = 0x464F4E54;  // 'FONT'
constexpr uint32_t kFondType = 0x464F4E44;  // 'FOND'

// A record of 14 bytes or fewer has no length byte, so its title counts as empty. The byte is
// returned unchecked: menu_title cuts it to the handle, and parse_menu_items finds its start
// offset past the end.
uint32_t title_length(uint32_t mp, uint32_t size) { return size > kMenuTitle ? guest_read8(mp + kMenuTitle) : 0; }

// The title, cut to the bytes the handle holds.
std::string menu_title(uint32_t mp, uint32_t size) {
  if (size <= kMenuTitle) return {};
  // The test above keeps the subtraction from wrapping. In a 20-byte handle with a length byte of
  // 9, only min(9, 20 - 14 - 1) = 5 title bytes are taken.
  uint32_t length = std::min(title_length(mp, size), size - kMenuTitle - 1);
  return std::string(reinterpret_cast<const char*>(guest_ptr(mp + kMenuTitle + 1)), length);
}

}  // namespace

void set_hilited_menu_id(int16_t id) { state().hilited = id; }
int16_t hilited_menu_id() { return state().hilited; }
const std::vector<uint32_t>& menu_bar_list() { return state().bar; }
const std::vector<uint32_t>& submenu_list() { return state().others; }

uint32_t menu_port() {
  uint32_t port = guest_read32(kWMgrCPortGlobal);
  return port != 0 ? port : qd_current_port();
}

std::vector<MenuItemData> parse_menu_items(uint32_t menu) {
  std::vector<MenuItemData> items;
  uint32_t mp = qd_deref(menu);
  if (mp == 0) return items;
  uint32_t size = handle_size(menu);
  // Items start right after the title. If the title claims more bytes than the handle has, this
  // offset is at or past size and the list comes out empty.
  uint32_t at = kMenuTitle + 1 + title_length(mp, size);
  while (at < size) {
    uint32_t len = guest_read8(mp + at);
    // An item takes 1 + len + 4 bytes: length, text, then icon, key, mark and style. With size 30
    // and at = 20, a len of 5 just fits (30) and a len of 6 ends the list.
    if (len == 0 || at + 1 + len + 4 > size) break;
    MenuItemData item;
    item.text.assign(reinterpret_cast<const char*>(guest_ptr(mp + at + 1)), len);
    uint32_t tail = mp + at + 1 + len;
    item.icon = guest_read8(tail);
    item.key = guest_read8(tail + 1);
    item.mark = guest_read8(tail + 2);
    item.style = guest_read8(tail + 3);
    items.push_back(std::move(item));
    at += 1 + len + 4;
  }
  return items;
}

void store_menu_items(uint32_t menu, const std::vector<MenuItemData>& items) {
  uint32_t mp = qd_deref(menu);
  if (mp == 0) return;
  const uint32_t old_size = handle_size(menu);
  // The title is copied to the host before the resize, because mp may be stale afterwards.
  std::string title = menu_title(mp, old_size);
  // The 16 covers the 14 bytes before the title, its length byte and the closing zero; each item
  // adds 5 bytes to its text. Title "File" with one item "Open" needs 4 + 16 + 4 + 5 = 29 bytes.
  uint32_t size = uint32_t(title.size()) + 16;
  for (const MenuItemData& item : items) size += uint32_t(std::min<size_t>(item.text.size(), 255)) + 5;
  if (!set_handle_size(menu, size)) {
    log_print(LOG_HLE, "menu %u: no room for %zu items\n", unsigned(menu), items.size());
    return;
  }
  // Resizing can move the block, so the master pointer is read again before any write.
  mp = qd_deref(menu);
  for (uint32_t at = old_size; at < kMenuTitle; ++at) guest_write8(mp + at, 0);  // fields a short record lacked
  write_str255(mp + kMenuTitle, title);
  uint32_t at = mp + kMenuTitle + 1 + uint32_t(title.size());
  for (const MenuItemData& item : items) {
    // The length is one byte, so text stops at 255. The size sum above uses the same limit; the
    // two must stay equal or the writes would overrun the handle.
    std::string text = item.text.substr(0, 255);
    write_str255(at, text);
    at += 1 + uint32_t(text.size());
    guest_write8(at, item.icon);
    guest_write8(at + 1, item.key);
    guest_write8(at + 2, item.mark);
    guest_write8(at + 3, item.style);
    at += 4;
  }
  // A zero length byte marks the end for parse_menu_items.
  guest_write8(at, 0);
}

std::vector<std::string> menu_item_texts(uint32_t menu) {
  std::vector<std::string> texts;
  for (MenuItemData& item : parse_menu_items(menu)) texts.push_back(std::move(item.text));
  return texts;
}

MenuItemData parse_menu_item(const std::string& piece, bool& disabled) {
  MenuItemData item;
  disabled = false;
  for (size_t i = 0; i < piece.size(); ++i) {
    char c = piece[i];
    // A metacharacter needs a byte after it; as the last byte of the piece it is kept as text. "("
    // takes no argument and disables wherever it stands.
    bool has_next = i + 1 < piece.size();
    if (c == '(') {
      disabled = true;
    } else if ((c == '!' || c == '/' || c == '^' || c == '<') && has_next) {
      // The argument byte is consumed here and never reaches the text: "Open/O" gives text "Open"
      // and key 'O'. Style letters add up, so "<B<U" gives 1 | 4 = 5, and an unknown letter after
      // "<" is dropped.
      uint8_t next = uint8_t(piece[++i]);
      if (c == '!') item.mark = next;
      else if (c == '/') item.key = next;
      else if (c == '^') item.icon = uint8_t(next - '0');
      else if (next == 'B') item.style |= 1;
      else if (next == 'I') item.style |= 2;
      else if (next == 'U') item.style |= 4;
      else if (next == 'O') item.style |= 8;
      else if (next == 'S') item.style |= 16;
    } else {
      item.text += c;
    }
  }
  return item;
}

namespace {

// Bit 0 stands for the whole menu and bits 1 to 31 for the items of those numbers, so EnableItem
// and DisableItem with item 0 switch the entire menu.
void set_enable_bit(uint32_t menu, int32_t bit, bool on) {
  uint32_t mp = qd_deref(menu);
  // Numbers outside 0 to 31 have no bit, and shifting by them would be undefined.
  if (mp == 0 || bit < 0 || bit > 31) return;
  uint32_t flags = guest_read32(mp + kMenuEnableFlags);
  flags = on ? flags | (1u << bit) : flags & ~(1u << bit);
  guest_write32(mp + kMenuEnableFlags, flags);
}

}  // namespace

void append_menu_items(uint32_t menu, const std::string& text) {
  if (qd_deref(menu) == 0) return;
  std::vector<MenuItemData> items = parse_menu_items(menu);
  std::vector<std::pair<MenuItemData, bool>> added;
  std::string piece;
  auto finish = [&] {
    bool disabled = false;
    MenuItemData item = parse_menu_item(piece, disabled);
    added.emplace_back(std::move(item), disabled);
    piece.clear();
  };
  for (char c : text) {
    if (c == ';' || c == '\r') finish();
    else piece += c;
  }
  // Text after the last separator is an item of its own, but a trailing separator adds nothing
  // more: "A;B" and "A;B;" both add two items.
  if (!piece.empty()) finish();
  for (auto& [item, disabled] : added) {
    // A divider line is disabled even without "(".
    bool off = disabled || item.text == "-";
    items.push_back(item);
    int32_t n = int32_t(items.size());
    // The bit is written for enabled items too, since it may hold an old value: DeleteMenuItem,
    // for one, leaves bit 31 clear.
    if (n < 32) set_enable_bit(menu, n, !off);
  }
  store_menu_items(menu, items);
}

bool menu_item_enabled(uint32_t menu, int32_t item) {
  uint32_t mp = qd_deref(menu);
  if (mp == 0) return false;
  uint32_t flags = guest_read32(mp + kMenuEnableFlags);
  // The menu's own bit overrides the rest: with flags 0xFFFFFFFE even item 40 is disabled.
  if ((flags & 1) == 0) return false;
  return item >= 32 || (item >= 0 && (flags >> item) & 1);
}

// The bar is searched before the other list, so a bar menu wins when two share an ID. IDs are read
// from the guest records at every call.
uint32_t get_menu_handle(int16_t menu_id) {
  for (const auto* list : {&state().bar, &state().others})
    for (uint32_t menu : *list) {
      uint32_t mp = qd_deref(menu);
      if (mp != 0 && int16_t(guest_read16(mp + kMenuId)) == menu_id) return menu;
    }
  return 0;
}

void insert_menu(uint32_t menu, int16_t before_id) {
  std::vector<uint32_t>& list = before_id == -1 ? state().others : state().bar;
  // Inserting a menu again leaves it where it is, even if before_id names another place.
  if (std::find(list.begin(), list.end(), menu) != list.end()) return;
  // Only a positive ID asks for a place in front of a menu. Zero, or an ID not found in the list,
  // falls through to the end.
  if (before_id > 0) {
    for (auto it = list.begin(); it != list.end(); ++it) {
      uint32_t mp = qd_deref(*it);
      if (mp != 0 && int16_t(guest_read16(mp + kMenuId)) == before_id) {
        list.insert(it, menu);
        return;
      }
    }
  }
  list.push_back(menu);
}

void remember_popup_menu(uint32_t menu) {
  std::vector<uint32_t>& list = state().others;
  if (menu != 0 && std::find(list.begin(), list.end(), menu) == list.end()) list.push_back(menu);
}

// The first enabled item with a matching key wins, bar menus first; a disabled match is passed
// over and the search goes on.
int32_t menu_key(uint8_t ch) {
  // A key without a character must not match the items that have no key equivalent.
  if (ch == 0) return 0;
  // Both sides are folded to upper case, for ASCII letters only, so 'q' finds an item whose key is
  // stored as 'Q' or 'q'.
  uint8_t c = (ch >= 'a' && ch <= 'z') ? uint8_t(ch - 'a' + 'A') : ch;
  for (const auto* list : {&state().bar, &state().others}) {
    for (uint32_t menu : *list) {
      std::vector<MenuItemData> items = parse_menu_items(menu);
      for (size_t i = 0; i < items.size(); ++i) {
        uint8_t k = items[i].key;
        if (k >= 'a' && k <= 'z') k = uint8_t(k - 'a' + 'A');
        int32_t item = int32_t(i) + 1;
        if (k != c || !menu_item_enabled(menu, item)) continue;
        int16_t id = int16_t(guest_read16(qd_deref(menu) + kMenuId));
        // Only a menu in the bar has a title to invert. The highlight is still on when this
        // returns; a later HiliteMenu call can clear it.
        if (list == &state().bar) {
          state().hilited = id;
          draw_menu_bar();
        }
        log_print(LOG_EVT, "MenuKey '%c': menu %d item %d\n", ch, id, item);
        // Menu ID in the high half, item number in the low half: menu 129, item 3 gives
        // 0x00810003.
        return int32_t(uint32_t(uint16_t(id)) << 16 | uint32_t(item));
      }
    }
  }
  log_print(LOG_EVT, "MenuKey '%c': no enabled item\n", ch);
  return 0;
}

void menu_reset_for_tests() { state() = MenuState{}; }

namespace {

int32_t item_count(uint32_t menu) { return int32_t(parse_menu_items(menu).size()); }

void h_NewMenu(GuestContext& ctx) {
  std::string title = read_str255(ctx.r[4]);
  // The 16 is the same fixed part as in store_menu_items. The handle is cleared, so the zero that
  // ends the empty item list is already in place.
  uint32_t menu = new_handle(uint32_t(title.size()) + 16, true);
  if (menu == 0) {
    ctx.r[3] = 0;
    return;
  }
  uint32_t mp = qd_deref(menu);
  // r3 still holds the menu ID here; it must be read before the handle replaces it below.
  guest_write16(mp + kMenuId, uint16_t(ctx.r[3]));
  guest_write32(mp + kMenuEnableFlags, 0xFFFFFFFF);
  write_str255(mp + kMenuTitle, title);
  ctx.r[3] = menu;
}

// The resource's own handle serves as the menu record, with no conversion. get_menu_handle cannot
// find the menu until it has been inserted.
void h_GetMenu(GuestContext& ctx) { ctx.r[3] = res_get_handle(kMenuType, int16_t(ctx.r[3])); }

void h_AppendMenu(GuestContext& ctx) { append_menu_items(ctx.r[3], read_str255(ctx.r[4])); }

void h_AppendResMenu(GuestContext& ctx) {
  // Both font types add the same fixed seven names; any other type adds nothing.
  if (ctx.r[4] == kFontType || ctx.r[4] == kFondType)
    append_menu_items(ctx.r[3], "Chicago;Geneva;Monaco;New York;Helvetica;Times;Courier");
}

void h_InsertMenu(GuestContext& ctx) { insert_menu(ctx.r[3], int16_t(ctx.r[4])); }

void h_GetMenuHandle(GuestContext& ctx) { ctx.r[3] = get_menu_handle(int16_t(ctx.r[3])); }

void h_CountMItems(GuestContext& ctx) { ctx.r[3] = uint32_t(item_count(ctx.r[3])); }

void h_GetMenuItemText(GuestContext& ctx) {
  std::vector<MenuItemData> items = parse_menu_items(ctx.r[3]);
  int32_t item = int32_t(int16_t(ctx.r[4]));
  bool inside = item >= 1 && item <= int32_t(items.size());
  // An item number out of range yields an empty string, so the caller's buffer is written either
  // way.
  write_str255(ctx.r[5], inside ? items[size_t(item - 1)].text : std::string());
}

void h_SetMenuItemText(GuestContext& ctx) {
  std::vector<MenuItemData> items = parse_menu_items(ctx.r[3]);
  int32_t item = int32_t(int16_t(ctx.r[4]));
  if (item < 1 || item > int32_t(items.size())) return;
  // The text is taken literally: "/" or "(" has no special meaning here, unlike in AppendMenu.
  items[size_t(item - 1)].text = read_str255(ctx.r[5]);
  store_menu_items(ctx.r[3], items);
}

void h_CheckItem(GuestContext& ctx) {
  std::vector<MenuItemData> items = parse_menu_items(ctx.r[3]);
  int32_t item = int32_t(int16_t(ctx.r[4]));
  if (item < 1 || item > int32_t(items.size())) return;
  // Only the low byte of r5 counts as the flag. Unchecking clears any mark, not just the check
  // mark.
  items[size_t(item - 1)].mark = (ctx.r[5] & 0xFF) != 0 ? kCheckMark : 0;
  store_menu_items(ctx.r[3], items);
}

void h_EnableItem(GuestContext& ctx) { set_enable_bit(ctx.r[3], int32_t(int16_t(ctx.r[4])), true); }
void h_DisableItem(GuestContext& ctx) { set_enable_bit(ctx.r[3], int32_t(int16_t(ctx.r[4])), false); }

void h_DeleteMenuItem(GuestContext& ctx) {
  uint32_t menu = ctx.r[3];
  std::vector<MenuItemData> items = parse_menu_items(menu);
  int32_t item = int32_t(int16_t(ctx.r[4]));
  if (item < 1 || item > int32_t(items.size())) return;
  items.erase(items.begin() + (item - 1));
  // The range test passed, so the list was not empty and the master pointer is not null.
  uint32_t mp = qd_deref(menu);
  uint32_t flags = guest_read32(mp + kMenuEnableFlags);
  if (item < 32) {
    // Bits below the deleted item stay, including the menu's own bit 0, and those above move down
    // one. Deleting item 2 with flags 11011 (binary) keeps 11 and turns the upper 11 into 1100,
    // giving 1111.
    uint32_t low = flags & ((1u << item) - 1);
    // Item 31 is handled apart because it would need a shift by 32, which is undefined.
    uint32_t high = item == 31 ? 0 : (flags >> (item + 1)) << item;
    guest_write32(mp + kMenuEnableFlags, low | high);
  }
  store_menu_items(menu, items);
}

void h_HiliteMenu(GuestContext& ctx) {
  // ID 0 removes the highlight, as draw_menu_bar inverts no title for it.
  state().hilited = int16_t(ctx.r[3]);
  draw_menu_bar();
}

void h_DrawMenuBar(GuestContext&) { draw_menu_bar(); }

// The low half of the point is the horizontal position, the only part menu_select needs.
void h_MenuSelect(GuestContext& ctx) { ctx.r[3] = uint32_t(menu_select(int16_t(ctx.r[3] & 0xFFFF))); }

void h_MenuKey(GuestContext& ctx) { ctx.r[3] = uint32_t(menu_key(uint8_t(ctx.r[3]))); }

}  // namespace

VH_REGISTER_HANDLER("NewMenu", h_NewMenu);
VH_REGISTER_HANDLER("GetMenu", h_GetMenu);
VH_REGISTER_HANDLER("AppendMenu", h_AppendMenu);
VH_REGISTER_HANDLER("AppendResMenu", h_AppendResMenu);
VH_REGISTER_HANDLER("InsertMenu", h_InsertMenu);
VH_REGISTER_HANDLER("GetMenuHandle", h_GetMenuHandle);
VH_REGISTER_HANDLER("CountMItems", h_CountMItems);
VH_REGISTER_HANDLER("GetMenuItemText", h_GetMenuItemText);
VH_REGISTER_HANDLER("SetMenuItemText", h_SetMenuItemText);
VH_REGISTER_HANDLER("CheckItem", h_CheckItem);
VH_REGISTER_HANDLER("EnableItem", h_EnableItem);
VH_REGISTER_HANDLER("DisableItem", h_DisableItem);
VH_REGISTER_HANDLER("DeleteMenuItem", h_DeleteMenuItem);
VH_REGISTER_HANDLER("HiliteMenu", h_HiliteMenu);
VH_REGISTER_HANDLER("DrawMenuBar", h_DrawMenuBar);
VH_REGISTER_HANDLER("MenuSelect", h_MenuSelect);
VH_REGISTER_HANDLER("MenuKey", h_MenuKey);
