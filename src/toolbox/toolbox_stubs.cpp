// Fixed answers for AppleTalk and the Slot Manager, and the small QuickDraw and trap
// helpers that go with them.
#include "toolbox/toolbox_stubs.h"

#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "toolbox/drawing.h"
#include "toolbox/quickdraw.h"

namespace {

// Most calls registered here end in answer(), which puts a constant result code in r3 and does
// nothing else. The unavailable handlers each serve several routine names. The rest do real work:
// plot_icon draws through the current port, NewGDevice allocates a cleared record, and
// tool_trap_address computes its result from the trap number alone.
constexpr uint32_t kIconSide = 32, kIconRowBytes = 4;

// The code is sign-extended to the whole register: -97 becomes 0xFFFFFF9F, so a 32-bit comparison
// still sees a negative number.
void answer(GuestContext& ctx, int16_t result) { ctx.r[3] = uint32_t(int32_t(result)); }

void h_NBPExtract(GuestContext& ctx) { answer(ctx, kNbpNotFound); }

void h_PlotIcon(GuestContext& ctx) { plot_icon(qd_read_rect(ctx.r[3]), ctx.r[4]); }

// The device record alone: nothing else is set up.
void h_NewGDevice(GuestContext& ctx) { ctx.r[3] = new_handle(kGDeviceSize, true); }

void h_GetToolTrapAddress(GuestContext& ctx) { ctx.r[3] = tool_trap_address(ctx.r[3]); }

VH_REGISTER_HANDLER("GetNodeAddress", hle_nbp_unavailable_handler);
VH_REGISTER_HANDLER("PKillNBP", hle_nbp_unavailable_handler);
VH_REGISTER_HANDLER("PLookupName", hle_nbp_unavailable_handler);
VH_REGISTER_HANDLER("PRegisterName", hle_nbp_unavailable_handler);
VH_REGISTER_HANDLER("PRemoveName", hle_nbp_unavailable_handler);
VH_REGISTER_HANDLER("PCloseSkt", hle_ddp_unavailable_handler);
VH_REGISTER_HANDLER("POpenSkt", hle_ddp_unavailable_handler);
VH_REGISTER_HANDLER("PWriteDDP", hle_ddp_unavailable_handler);
VH_REGISTER_HANDLER("NBPExtract", h_NBPExtract);
VH_REGISTER_HANDLER("SGetCString", hle_slot_unavailable_handler);
VH_REGISTER_HANDLER("SNextTypeSRsrc", hle_slot_unavailable_handler);
VH_REGISTER_HANDLER("PlotIcon", h_PlotIcon);
VH_REGISTER_HANDLER("NewGDevice", h_NewGDevice);
VH_REGISTER_HANDLER("GetToolTrapAddress", h_GetToolTrapAddress);

}  // namespace

void hle_nbp_unavailable_handler(GuestContext& ctx) { answer(ctx, kNoBridgeErr); }
void hle_ddp_unavailable_handler(GuestContext& ctx) { answer(ctx, kDdpSktErr); }
void hle_slot_unavailable_handler(GuestContext& ctx) { answer(ctx, kSmNoMoresRsrcs); }

void plot_icon(const QdRect& r, uint32_t icon) {
  uint32_t bits = icon ? qd_deref(icon) : 0;
  if (!bits) return;
  uint32_t port = qd_require_port();
  QdRgb fore = qd_port_fore_rgb(port);
  int32_t height = rect_height(r), width = rect_width(r);
  // An empty or inverted rectangle skips the loops, so the divisions by height and width never
  // meet zero.
  for (int32_t i = 0; i < height; ++i) {
    // The division has to come before the multiplication by the row size, so that the offset falls
    // on a row start: at height 16, i = 5 gives row 10 and byte 40.
    uint32_t row = bits + uint32_t(i) * kIconSide / uint32_t(height) * kIconRowBytes;
    for (int32_t j = 0; j < width; ++j) {
      uint32_t column = uint32_t(j) * kIconSide / uint32_t(width);
      // The highest bit of a byte is the leftmost pixel: column 10 is byte 1, shifted right by 5.
      if (!((guest_read8(row + column / 8) >> (7 - column % 8)) & 1)) continue;
      int32_t v = r.top + i, h = r.left + j;
      qd_fill_rect_rgb(port, {int16_t(v), int16_t(h), int16_t(v + 1), int16_t(h + 1)}, fore);
    }
  }
}

// Only the low 16 bits count: 0xA86E gives 0x4000A86E.
uint32_t tool_trap_address(uint32_t trap) { return 0x40000000u | (trap & 0xFFFF); }
