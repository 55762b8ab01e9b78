// Dialog item lists: any bytes as a 'DITL' (patched as the resource loader patches list
// 4001, when the options byte asks) are walked; every item read lies inside the handle,
// the patch adds exactly the two option check boxes after the items that were there,
// and appending the list to a copy of itself and cutting it back gives the items read
// first. Nothing is read past the handle: its block ends where the application heap
// ends, so such a read faults.
//
// Input: one options byte (bit 0: offer the bytes as list 4001), then the list's bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "toolbox/dialog_port_options.h"
#include "toolbox/item_list.h"
#include "toolbox/port_options_injection.h"

namespace {


struct Item {
  uint32_t handle;
  QdRect rect;
  uint8_t type;
  std::string data;
  bool operator==(const Item& o) const {
    return handle == o.handle && rect == o.rect && type == o.type && data == o.data;
  }
};

// The items of `list`, each checked to lie inside the handle.
std::vector<Item> read_items(uint32_t list) {
  const uint32_t mp = list ? guest_read32(list) : 0;
  const uint32_t size = handle_size(list);
  std::vector<Item> out;
  for (const DialogItem& d : ditl_items(list)) {
    if (d.entry < mp + 2 || uint64_t(d.data) + d.data_length > uint64_t(mp) + size) std::abort();
    out.push_back({d.handle, d.rect, d.type, item_data(d)});
  }
  if (ditl_used_size(list) > size + 1) std::abort();  // at most the last pad byte missing
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20) return 0;
  fuzz_fresh_guest_heap();

  std::vector<uint8_t> bytes(data + 1, data + size);
  if (data[0] & 1) {
    const uint32_t plain = handle_at_heap_end(bytes);
    const std::vector<Item> before = read_items(plain);
    dispose_handle(plain);
    const size_t old_size = bytes.size();
    inject_dialog_options(kOptionsItemListId, bytes);
    if (bytes.size() != old_size) {
      const uint32_t patched = handle_at_heap_end(bytes);
      const std::vector<Item> after = read_items(patched);
      if (after.size() != before.size() + kPortOptionCount || !std::equal(before.begin(), before.end(), after.begin()))
        std::abort();
      for (size_t i = 0; i < kPortOptionCount; ++i)
        if (after[before.size() + i].data != port_options()[i].title ||
            after[before.size() + i].type != kCheckItem)
          std::abort();
      dispose_handle(patched);
    }
  }

  const uint32_t list = handle_at_heap_end(bytes);
  const std::vector<Item> items = read_items(list);
  // A copy of the list with the list appended, then cut back to its own items.
  const uint32_t copy = new_handle(uint32_t(bytes.size()), false);
  if (!copy) std::abort();
  if (!bytes.empty()) std::memcpy(guest_ptr(guest_read32(copy)), bytes.data(), bytes.size());
  int32_t added = 0;
  const uint32_t joined = ditl_append(copy, list, added);
  if (added != int32_t(items.size())) std::abort();
  if (added > 0 && items.size() * 2 <= 0x8000) {
    std::vector<Item> both = read_items(joined);
    if (both.size() != 2 * items.size() || !std::equal(items.begin(), items.end(), both.begin()) ||
        !std::equal(items.begin(), items.end(), both.begin() + long(items.size())))
      std::abort();
    ditl_truncate(joined, int32_t(items.size()));
    if (read_items(joined) != items) std::abort();
  }
  dispose_handle(joined);
  dispose_handle(list);
  return 0;
}
