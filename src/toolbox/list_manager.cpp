// Lists at the depth the game needs: a list is a cleared record that remembers only its
// view rectangle; rows are never stored.
#include "runtime/guest_memory.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "toolbox/rect.h"

namespace {

constexpr uint32_t kListRecSize = 64;
constexpr uint32_t kListRView = 0;

// LNew (rView ptr, ...): the other arguments are not used. 0 when the heap is full.
void h_l_new(GuestContext& ctx) {
  QdRect view = qd_read_rect(ctx.r[3]);
  uint32_t list = new_handle(kListRecSize, true);
  if (list) qd_write_rect(guest_read32(list) + kListRView, view);
  ctx.r[3] = list;
}

// LAddRow (count, rowNum): answers the row number asked for.
void h_l_add_row(GuestContext& ctx) { ctx.r[3] = ctx.r[4]; }

}  // namespace

VH_REGISTER_HANDLER("LNew", h_l_new);
VH_REGISTER_HANDLER("LAddRow", h_l_add_row);
