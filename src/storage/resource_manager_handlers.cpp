// The Resource Manager's Toolbox handlers: thin shims that unpack registers and call the
// semantics in resource_manager.cpp.
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/registry.h"
#include "storage/mac_roman.h"
#include "storage/resource_manager.h"

namespace {

// Arguments are taken from r[3] upward, and a handler with a result puts it back in r[3], over the
// first argument, so arguments must be read before the result is stored.
void h_AddResource(GuestContext& ctx) {
  // The cast keeps the low 16 bits as a signed id: 0x0000FF80 becomes -128, whatever the upper
  // half holds.
  res_add_resource(ctx.r[3], ctx.r[4], int16_t(ctx.r[5]), read_str255(ctx.r[6]));
}

void h_CloseResFile(GuestContext& ctx) { res_close_file(int16_t(ctx.r[3])); }

void h_CurResFile(GuestContext& ctx) { set_long_result(ctx, res_current_file()); }

void h_FSpCreateResFile(GuestContext& ctx) { res_create_file(read_fsspec(ctx.r[3]), ctx.r[4], ctx.r[5]); }

// The reference number, or -1, as 16 bits zero-extended.
void h_FSpOpenResFile(GuestContext& ctx) {
  // Any negative result is folded to -1, so -43 reaches the guest as 0x0000FFFF, not 0xFFFFFFFF.
  const int16_t r = res_open_spec(read_fsspec(ctx.r[3]));
  ctx.r[3] = uint16_t(r < 0 ? -1 : r);
}

// The last argument is all that separates this call from GetResource: true limits the search to
// the current resource file.
void h_Get1Resource(GuestContext& ctx) { ctx.r[3] = res_get_resource(ctx.r[3], int16_t(ctx.r[4]), true); }
void h_GetResource(GuestContext& ctx) { ctx.r[3] = res_get_resource(ctx.r[3], int16_t(ctx.r[4]), false); }

// The guest passes only an id here; the handler supplies the resource type.
void h_GetString(GuestContext& ctx) { ctx.r[3] = res_get_handle(kResTypeString, int16_t(ctx.r[3])); }
void h_GetPicture(GuestContext& ctx) { ctx.r[3] = res_get_handle(kResTypePicture, int16_t(ctx.r[3])); }
void h_GetIcon(GuestContext& ctx) { ctx.r[3] = res_get_handle(kResTypeIcon, int16_t(ctx.r[3])); }
void h_GetCTable(GuestContext& ctx) { ctx.r[3] = res_get_color_table(int16_t(ctx.r[3])); }

void h_GetIndString(GuestContext& ctx) {
  const int16_t list_id = int16_t(ctx.r[4]);
  const int16_t index = int16_t(ctx.r[5]);
  // The lookup comes before the destination check, so it runs and is logged even when r[3] is
  // null.
  const std::string text = res_get_ind_string(list_id, index);
  if (ctx.r[3] != 0) write_str255(ctx.r[3], text);
  log_print(LOG_RES, "GetIndString(%d, %d) = \"%s\"\n", int(list_id), int(index), mac_roman_to_utf8(text).c_str());
}

void h_ReleaseResource(GuestContext& ctx) { res_release_resource(ctx.r[3]); }
void h_ResError(GuestContext& ctx) { set_long_result(ctx, res_error()); }
// A Toolbox Boolean is one byte, so the upper bits are masked off: 0x100 counts as false.
void h_SetResLoad(GuestContext& ctx) { res_set_load((ctx.r[3] & 0xFF) != 0); }
void h_UseResFile(GuestContext& ctx) { res_use_file(int16_t(ctx.r[3])); }

// The handlers have internal linkage, so a new one can be reached by name only once it is
// registered here.
VH_REGISTER_HANDLER("AddResource", h_AddResource);
VH_REGISTER_HANDLER("CloseResFile", h_CloseResFile);
VH_REGISTER_HANDLER("CurResFile", h_CurResFile);
VH_REGISTER_HANDLER("FSpCreateResFile", h_FSpCreateResFile);
VH_REGISTER_HANDLER("FSpOpenResFile", h_FSpOpenResFile);
VH_REGISTER_HANDLER("Get1Resource", h_Get1Resource);
VH_REGISTER_HANDLER("GetCTable", h_GetCTable);
VH_REGISTER_HANDLER("GetIcon", h_GetIcon);
VH_REGISTER_HANDLER("GetIndString", h_GetIndString);
VH_REGISTER_HANDLER("GetPicture", h_GetPicture);
VH_REGISTER_HANDLER("GetResource", h_GetResource);
VH_REGISTER_HANDLER("GetString", h_GetString);
VH_REGISTER_HANDLER("ReleaseResource", h_ReleaseResource);
VH_REGISTER_HANDLER("ResError", h_ResError);
VH_REGISTER_HANDLER("SetResLoad", h_SetResLoad);
VH_REGISTER_HANDLER("UseResFile", h_UseResFile);

}  // namespace
