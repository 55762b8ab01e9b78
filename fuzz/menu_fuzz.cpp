// Menus: any bytes as a 'MENU' (patched as the resource loader patches menu 2001, when
// the options byte asks) are read, written back and read again to the same items, then
// grown by AppendMenu's text. Nothing is read past the handle: its block ends where the
// application heap ends, so such a read faults.
//
// Input: one options byte (bit 0: offer the bytes as menu 2001), then the menu's bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "toolbox/dialog_port_options.h"
#include "toolbox/menu.h"
#include "toolbox/port_options_injection.h"

namespace {


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20) return 0;
  fuzz_fresh_guest_heap();

  std::vector<uint8_t> bytes(data + 1, data + size);
  size_t items_before = 0;
  if (data[0] & 1) {
    const uint32_t plain = handle_at_heap_end(bytes);
    items_before = parse_menu_items(plain).size();
    dispose_handle(plain);
    const size_t before = bytes.size();
    inject_screen_sizes(kScreenSizeMenuId, bytes);
    if (bytes.size() != before) {
      // Patched: the four items are followed by the two sizes.
      const uint32_t patched = handle_at_heap_end(bytes);
      const std::vector<MenuItemData> items = parse_menu_items(patched);
      if (items_before != 4 || items.size() != 6 || items[4].text != kScreenSizeItems[0].title ||
          items[5].text != kScreenSizeItems[1].title || (guest_read32(guest_read32(patched) + kMenuEnableFlags) & 0x60) != 0x60)
        std::abort();
      dispose_handle(patched);
    }
  }

  const uint32_t menu = handle_at_heap_end(bytes);
  const std::vector<MenuItemData> items = parse_menu_items(menu);
  for (int32_t i = 0; i <= 40; ++i) menu_item_enabled(menu, i);
  store_menu_items(menu, items);
  if (parse_menu_items(menu) != items) std::abort();
  append_menu_items(menu, "Open/O;(Gone;-;!\x12Marked<B^2");
  const std::vector<MenuItemData> grown = parse_menu_items(menu);
  if (grown.size() != items.size() + 4 || !std::equal(items.begin(), items.end(), grown.begin())) std::abort();
  dispose_handle(menu);
  return 0;
}
