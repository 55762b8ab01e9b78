// Shared by the Dialog Manager's own files; other modules use toolbox/dialog.h.
#pragma once
#include <cstdint>

#include "toolbox/item_list.h"

// The handle made for item `number` when its dialog is made (`appending` false) or its
// list appended by AppendDITL (`appending` true: port option check boxes are bound, the
// screen-size pop-up is widened in the list, resource controls get refCon 0).
uint32_t make_item_handle(uint32_t dialog, int32_t number, const DialogItem& item, bool appending);
