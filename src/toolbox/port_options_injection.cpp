#include "toolbox/port_options_injection.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "storage/resource_manager.h"
#include "toolbox/dialog_port_options.h"
#include "toolbox/item_list.h"

namespace {

bool holds_marker(const std::vector<uint8_t>& bytes) {
  const size_t n = std::strlen(kOptionsMarkerText);
  return std::search(bytes.begin(), bytes.end(), kOptionsMarkerText, kOptionsMarkerText + n) != bytes.end();
}

// Offset where the item after the list's last counted item would begin; 0 when the
// counted items do not fit in the bytes (a missing pad byte after the last one is allowed).
size_t item_list_end(const std::vector<uint8_t>& bytes) {
  uint16_t word = uint16_t(bytes[0] << 8 | bytes[1]);
  size_t offset = 2;
  if (word & 0x8000) return offset;
  for (uint32_t i = 0; i <= word; ++i) {
    if (offset + kItemHeaderSize > bytes.size()) return 0;
    uint8_t length = bytes[offset + 13];
    if (offset + kItemHeaderSize + length > bytes.size()) return 0;
    offset += kItemHeaderSize + ((length + 1u) & ~1u);
  }
  return offset;
}

void put16(std::vector<uint8_t>& out, int16_t v) {
  out.push_back(uint8_t(uint16_t(v) >> 8));
  out.push_back(uint8_t(v));
}

}  // namespace

void inject_dialog_options(int16_t id, std::vector<uint8_t>& bytes) {
  if (id != kOptionsItemListId || bytes.size() < 2 || !holds_marker(bytes)) return;
  // The new items go where the list's next item would begin, normally its very end; a
  // list that does not parse is left alone.
  size_t end = item_list_end(bytes);
  if (end == 0) return;
  std::vector<uint8_t> added;
  for (size_t i = 0; i < kPortOptionCount; ++i) {
    const PortOption& row = port_options()[i];
    const size_t length = std::strlen(row.title);
    added.insert(added.end(), 4, 0);
    put16(added, row.rect.top);
    put16(added, row.rect.left);
    put16(added, row.rect.bottom);
    put16(added, row.rect.right);
    added.push_back(kCheckItem);
    added.push_back(uint8_t(length));
    added.insert(added.end(), row.title, row.title + length);
    if (length & 1) added.push_back(0);
  }
  // The count word is items minus 1; any word with its top bit set means no items.
  const uint16_t word = uint16_t(bytes[0] << 8 | bytes[1]);
  const int32_t items = (word & 0x8000) ? 0 : int32_t(word) + 1;
  if (items + int32_t(kPortOptionCount) > 0x8000) return;  // the count word has no room
  if (end > bytes.size()) bytes.resize(end, 0);  // the last item's pad byte
  bytes.insert(bytes.begin() + std::ptrdiff_t(end), added.begin(), added.end());
  const uint16_t count = uint16_t(items + int32_t(kPortOptionCount) - 1);
  bytes[0] = uint8_t(count >> 8);
  bytes[1] = uint8_t(count);
}

void inject_screen_sizes(int16_t id, std::vector<uint8_t>& bytes) {
  if (id != kScreenSizeMenuId || bytes.size() <= 15) return;
  // Items: a length byte L, L bytes of text, then icon, key, mark and style; a 0 length
  // byte closes the list.
  size_t offset = 15 + size_t(bytes[14]);
  int count = 0;
  while (offset < bytes.size() && bytes[offset] != 0) {
    offset += 1 + size_t(bytes[offset]) + 4;
    ++count;
  }
  if (count != 4 || offset >= bytes.size()) return;
  std::vector<uint8_t> added;
  for (const ScreenSizeItem& item : kScreenSizeItems) {
    const size_t length = std::strlen(item.title);
    added.push_back(uint8_t(length));
    added.insert(added.end(), item.title, item.title + length);
    added.insert(added.end(), 4, 0);
  }
  bytes.insert(bytes.begin() + std::ptrdiff_t(offset), added.begin(), added.end());
  bytes[13] |= 0x60;  // enableFlags bits 5 and 6
}

// Every item list and menu of every resource file passes through these as the file opens.
static ResourcePatchRegistration g_item_list_patch{kResTypeItemList, inject_dialog_options};
static ResourcePatchRegistration g_menu_patch{kResTypeMenu, inject_screen_sizes};
