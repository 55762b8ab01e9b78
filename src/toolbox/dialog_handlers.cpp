// The Dialog Manager's Toolbox handlers: each unpacks its registers (arguments from r3 on,
// result in r3) and calls the semantics in dialog.h and item_list.h.
#include "runtime/guest_memory.h"
#include "runtime/registry.h"
#include "toolbox/dialog.h"
#include "toolbox/item_list.h"

namespace {

// The item numbered by r4 of the dialog in r3, or null when the number is outside 1..count.
bool item_numbered(const GuestContext& ctx, DialogItem& out) {
  // Parsed on each call, so the copy handed out reflects the list as it is now.
  std::vector<DialogItem> items = parse_ditl(ctx.r[3]);
  int32_t n = arg16(ctx, 4);
  // On false `out` is untouched, and the handlers below return without writing anything to guest
  // memory.
  if (n < 1 || n > int32_t(items.size())) return false;
  out = items[size_t(n - 1)];
  return true;
}

void h_ParamText(GuestContext& ctx) {
  // The four string pointers are in r3 to r6; each call sets all four parameters.
  for (int i = 0; i < 4; ++i) set_param_text(i, read_str255(ctx.r[3 + i]));
}

void h_GetDialogItem(GuestContext& ctx) {
  DialogItem item;
  if (!item_numbered(ctx, item)) return;
  // Each result pointer is tested separately, so a caller may pass null for the parts it does not
  // want.
  if (ctx.r[5]) guest_write16(ctx.r[5], item.type);
  if (ctx.r[6]) guest_write32(ctx.r[6], item.handle);
  if (ctx.r[7]) qd_write_rect(ctx.r[7], item.rect);
}

void h_SetDialogItem(GuestContext& ctx) {
  DialogItem item;
  if (!item_numbered(ctx, item)) return;
  // Only the low byte of the argument is stored: 0x0108 is written as 0x08.
  ditl_write_type(item, uint8_t(ctx.r[5]));
  // For a user item this is the address of the procedure that draw_dialog_item will call.
  ditl_write_handle(item, ctx.r[6]);
  // A null box pointer leaves the rectangle as it is rather than reading low memory.
  if (ctx.r[7]) ditl_write_rect(item, qd_read_rect(ctx.r[7]));
}

void h_GetDialogItemText(GuestContext& ctx) {
  std::string text = handle_text(ctx.r[3]);
  // A Str255 has a single length byte, so a text of 300 bytes is answered as its first 255.
  if (text.size() > 255) text.resize(255);
  if (ctx.r[4]) write_str255(ctx.r[4], text);
}

void h_FindDialogItem(GuestContext& ctx) {
  // The point arrives packed in one register, vertical in the high half: 0x00320064 is v 50, h
  // 100.
  int16_t v = int16_t(ctx.r[4] >> 16), h = int16_t(ctx.r[4]);
  // FindDialogItem answers an index from 0, while find_item_at numbers from 1: item 1 becomes 0,
  // and no item becomes -1.
  ctx.r[3] = uint32_t(find_item_at(ctx.r[3], v, h) - 1);
}

void h_CountDITL(GuestContext& ctx) { ctx.r[3] = uint32_t(parse_ditl(ctx.r[3]).size()); }

void h_GetNewDialog(GuestContext& ctx) { ctx.r[3] = get_new_dialog(arg16(ctx, 3), ctx.r[4], ctx.r[5]); }

void h_DisposeDialog(GuestContext& ctx) { dispose_dialog(ctx.r[3]); }

void h_DrawDialog(GuestContext& ctx) { draw_dialog(ctx.r[3]); }

void h_SetDialogItemText(GuestContext& ctx) { set_dialog_item_text(ctx.r[3], read_str255(ctx.r[4])); }

void h_SelectDialogItemText(GuestContext& ctx) {
  // The selection offsets are read as signed 16-bit values, unlike the 32-bit ones the dialog code
  // keeps.
  select_dialog_item_text(ctx.r[3], arg16(ctx, 4), arg16(ctx, 5), arg16(ctx, 6));
}

void h_HideDialogItem(GuestContext& ctx) { show_hide_dialog_item(ctx.r[3], arg16(ctx, 4), true); }

void h_AppendDITL(GuestContext& ctx) { append_ditl(ctx.r[3], ctx.r[4], arg16(ctx, 5)); }

void h_ShortenDITL(GuestContext& ctx) { shorten_ditl(ctx.r[3], arg16(ctx, 4)); }

void h_ShowDialogItem(GuestContext& ctx) { show_hide_dialog_item(ctx.r[3], arg16(ctx, 4), false); }

}  // namespace

// The handlers have internal linkage, so they have to be registered in this file.
VH_REGISTER_HANDLER("ParamText", h_ParamText);
VH_REGISTER_HANDLER("GetDialogItem", h_GetDialogItem);
VH_REGISTER_HANDLER("SetDialogItem", h_SetDialogItem);
VH_REGISTER_HANDLER("GetDialogItemText", h_GetDialogItemText);
VH_REGISTER_HANDLER("FindDialogItem", h_FindDialogItem);
VH_REGISTER_HANDLER("CountDITL", h_CountDITL);
VH_REGISTER_HANDLER("GetNewDialog", h_GetNewDialog);
VH_REGISTER_HANDLER("DisposeDialog", h_DisposeDialog);
VH_REGISTER_HANDLER("DrawDialog", h_DrawDialog);
VH_REGISTER_HANDLER("SetDialogItemText", h_SetDialogItemText);
VH_REGISTER_HANDLER("AppendDITL", h_AppendDITL);
VH_REGISTER_HANDLER("ShortenDITL", h_ShortenDITL);
VH_REGISTER_HANDLER("SelectDialogItemText", h_SelectDialogItemText);
VH_REGISTER_HANDLER("HideDialogItem", h_HideDialogItem);
VH_REGISTER_HANDLER("ShowDialogItem", h_ShowDialogItem);
