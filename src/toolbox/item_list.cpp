/*
 * Reads and edits dialog item lists held in guest handles, and keeps the four texts that replace
 * ^0 to ^3 in strings. One bounds-checked walk turns a list into host-side entries, and reading,
 * measuring, appending and truncating all rest on it. Those entries hold guest addresses into the
 * list's block, so they go stale once the handle is resized; walk the list again after an append
 * or a truncate. The remaining functions load a list from a resource and move text in and out of
 * handles.
 */
#include "toolbox/item_list.h"

#include <algorithm>
#include <cstring>

#include "runtime/guest_memory.h"
#include "runtime/memory_manager.h"
#include "storage/resource_manager.h"

namespace {

std::string g_param_text[4];

uint32_t master_pointer(uint32_t handle) { return handle ? guest_read32(handle) : 0; }

// Offset of the entry that follows an item whose data is `length` bytes long.
uint32_t next_entry(uint32_t offset, uint8_t length) { return offset + kItemHeaderSize + ((length + 1u) & ~1u); }

// Walks the list; `used` ends just past the last item read (its pad byte included).
std::vector<DialogItem> walk(uint32_t items, uint32_t& used) {
  std::vector<DialogItem> out;
  used = 0;
  uint32_t mp = master_pointer(items);
  if (!mp) return out;
  uint32_t size = handle_size(items);
  // A handle too short for the count word leaves `used` at 0, which tells ditl_append that there
  // is no list yet.
  if (size < 2) return out;
  used = 2;
  uint16_t word = guest_read16(mp);
  // The word is the item count less one, so 0xFFFF means an empty list. Here `used` stays 2: the
  // count word exists with nothing after it.
  if (word & 0x8000) return out;
  uint32_t count = uint32_t(word) + 1;
  uint32_t offset = 2;
  for (uint32_t i = 0; i < count; ++i) {
    if (uint64_t(offset) + kItemHeaderSize > size) break;
    uint32_t e = mp + offset;
    uint8_t length = guest_read8(e + 13);
    // The data must fit but its pad byte need not, so for a last item of odd length `used` can end
    // one past the handle. A list cut short yields the items before the cut.
    if (uint64_t(offset) + kItemHeaderSize + length > size) break;
    DialogItem item;
    item.entry = e;
    item.handle = guest_read32(e);
    item.rect = qd_read_rect(e + 4);
    item.type = guest_read8(e + 12);
    item.data_length = length;
    item.data = e + kItemHeaderSize;
    out.push_back(item);
    offset = next_entry(offset, length);
  }
  used = offset;
  return out;
}

}  // namespace

int16_t item_resource_id(const DialogItem& item) {
  return item.data_length >= 2 ? int16_t(guest_read16(item.data)) : 0;
}

std::string item_data(const DialogItem& item) {
  return std::string(reinterpret_cast<const char*>(guest_ptr(item.data)), item.data_length);
}

std::vector<DialogItem> ditl_items(uint32_t items) {
  uint32_t used = 0;
  return walk(items, used);
}

uint32_t ditl_used_size(uint32_t items) {
  uint32_t used = 0;
  walk(items, used);
  return used;
}

// These three write straight into guest memory through `entry`, so the item must come from a walk
// made since the list was last resized.
void ditl_write_rect(const DialogItem& item, const QdRect& r) { qd_write_rect(item.entry + 4, r); }
void ditl_write_handle(const DialogItem& item, uint32_t handle) { guest_write32(item.entry, handle); }
void ditl_write_type(const DialogItem& item, uint8_t type) { guest_write8(item.entry + 12, type); }

// Appends the items of `ditl` and returns the list's handle, which is new when `items` was 0.
// `added` is 0 when nothing was appended.
uint32_t ditl_append(uint32_t items, uint32_t ditl, int32_t& added) {
  uint32_t ditl_used = 0;
  std::vector<DialogItem> extra = walk(ditl, ditl_used);
  added = int32_t(extra.size());
  if (extra.empty()) return items;

  // The item bytes to append; the last item's pad byte may lie past the source handle.
  uint32_t payload = ditl_used - 2;
  uint32_t available = std::min(payload, handle_size(ditl) - 2);
  // The zero fill supplies a missing final pad byte. Copying to the host first keeps the bytes
  // valid when the resize below moves memory or both handles are the same.
  std::vector<uint8_t> bytes(payload, 0);
  std::memcpy(bytes.data(), guest_ptr(master_pointer(ditl) + 2), available);

  uint32_t used = 0;
  int32_t old_count = int32_t(walk(items, used).size());
  uint32_t old_size = handle_size(items);
  if (used < 2) {
    // No list (a dialog made without one) or too short for a count word: the appended
    // items become the whole list.
    if (!items) items = new_handle(2, false);
    if (!items) {
      added = 0;
      return 0;
    }
    used = 2;
    old_size = 0;
  }
  if (!set_handle_size(items, used + payload)) {
    added = 0;
    return items;
  }
  // The resize may have moved the block, so the master pointer is read again.
  uint32_t mp = master_pointer(items);
  for (uint32_t at = old_size; at < used; ++at) guest_write8(mp + at, 0);  // a missing last pad byte
  std::memcpy(guest_ptr(mp + used), bytes.data(), payload);
  // The stored word is the total less one: 3 old items and 2 added give 4. The old count is what
  // the walk found, not what the header claimed.
  guest_write16(mp, uint16_t(old_count + added - 1));
  return items;
}

void ditl_truncate(uint32_t items, int32_t keep) {
  std::vector<DialogItem> list = ditl_items(items);
  if (keep < 0) keep = 0;
  if (int32_t(list.size()) <= keep) return;
  uint32_t mp = master_pointer(items);
  // Cuts at the start of the first item to drop. With `keep` 0 that leaves the 2-byte count word,
  // and the next line stores 0xFFFF, which the walk reads as empty.
  set_handle_size(items, list[size_t(keep)].entry - mp);  // shrinking never fails
  guest_write16(master_pointer(items), uint16_t(keep - 1));
}

// Returns 0 both for a missing resource and for a full heap.
uint32_t load_ditl(int16_t id) {
  std::vector<uint8_t> bytes;
  if (!res_get_bytes(kResTypeItemList, id, bytes)) return 0;
  uint32_t h = new_handle(uint32_t(bytes.size()), false);
  if (h && !bytes.empty()) std::memcpy(guest_ptr(guest_read32(h)), bytes.data(), bytes.size());
  return h;
}

std::string handle_text(uint32_t handle) {
  uint32_t mp = master_pointer(handle);
  if (!mp) return {};
  return std::string(reinterpret_cast<const char*>(guest_ptr(mp)), handle_size(handle));
}

// The handle's size is the text's length, with no terminator. Empty text is valid and leaves a
// handle of size 0.
bool set_handle_text(uint32_t handle, const std::string& text) {
  if (!handle || !set_handle_size(handle, uint32_t(text.size()))) return false;
  uint32_t mp = master_pointer(handle);
  if (mp && !text.empty()) std::memcpy(guest_ptr(mp), text.data(), text.size());
  return true;
}

// The mask keeps the index within the four slots, so 4 wraps to slot 0.
const std::string& param_text(int32_t index) { return g_param_text[index & 3]; }

void set_param_text(int32_t index, const std::string& text) { g_param_text[index & 3] = text; }

// Works in a single pass: inserted text is not scanned again, so a ^1 inside the text for ^0 stays
// as written. A caret without a digit from 0 to 3 after it is copied unchanged.
std::string substitute_param_text(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '^' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3') {
      out += g_param_text[text[i + 1] - '0'];
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

void param_text_reset_for_tests() {
  for (std::string& s : g_param_text) s.clear();
}
