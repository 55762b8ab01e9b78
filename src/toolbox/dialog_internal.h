// Shared by the Dialog Manager's own files; other modules use toolbox/dialog.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolbox/item_list.h"

// The handle made for item `number` when its dialog is made (`appending` false) or its
// list appended by AppendDITL (`appending` true: port option check boxes are bound, the
// screen-size pop-up is widened in the list, resource controls get refCon 0).
uint32_t make_item_handle(uint32_t dialog, int32_t number, const DialogItem& item, bool appending);

// Makes a port current for the scope's life, then restores the one that was current.
struct PortScope {
  explicit PortScope(uint32_t port);
  ~PortScope();
  PortScope(const PortScope&) = delete;
  PortScope& operator=(const PortScope&) = delete;
  uint32_t saved;
};

// Fills a shown item's rectangle grown by 4 with the dialog's background colour (the
// dialog's port current).
void erase_item_place(uint32_t dialog, const DialogItem& item);

// The big-endian 16-bit value at `at` of an item list's bytes.
inline int16_t be16(const std::vector<uint8_t>& b, size_t at) { return int16_t(b[at] << 8 | b[at + 1]); }
