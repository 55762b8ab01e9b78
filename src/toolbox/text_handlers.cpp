// The text routines the game calls, each on the current port: font, face and size,
// drawing, measuring, font metrics, truncation and wrapped text in a box.
#include <vector>

#include "runtime/guest_memory.h"
#include "runtime/registry.h"
#include "toolbox/quickdraw.h"
#include "toolbox/text.h"

namespace {

// Unpacks guest registers, from r3 up, into host values and passes them to the text functions on
// the current port. Text is first copied out of guest memory into a host vector, because drawing
// and measuring take host pointers. The font, face and size handlers only store into the port
// record, which later calls read back. Widths return through set_long_result, while font metrics
// and truncated text are written back to guest memory.
std::vector<uint8_t> guest_bytes(uint32_t addr, int32_t count) {
  // A zero or negative count gives an empty vector, so callers pass signed lengths unchecked.
  std::vector<uint8_t> out(count > 0 ? size_t(count) : 0);
  for (size_t i = 0; i < out.size(); ++i) out[i] = guest_read8(addr + uint32_t(i));
  return out;
}

// The length byte comes first, so the text starts at addr + 1 and holds at most 255 bytes; address
// 0 gives empty text.
std::vector<uint8_t> guest_str255(uint32_t addr) {
  return addr ? guest_bytes(addr + 1, guest_read8(addr)) : std::vector<uint8_t>{};
}

void h_text_font(GuestContext& ctx) { guest_write16(qd_require_port() + kPortTxFont, uint16_t(ctx.r[3])); }
void h_text_face(GuestContext& ctx) { guest_write8(qd_require_port() + kPortTxFace, uint8_t(ctx.r[3])); }
void h_text_size(GuestContext& ctx) { guest_write16(qd_require_port() + kPortTxSize, uint16_t(ctx.r[3])); }

void h_draw_string(GuestContext& ctx) {
  uint32_t port = qd_require_port();
  std::vector<uint8_t> text = guest_str255(ctx.r[3]);
  text_draw(port, text.data(), int32_t(text.size()));
}

void h_draw_text(GuestContext& ctx) {
  uint32_t port = qd_require_port();
  // Offset and count are the low 16 bits of r4 and r5, read as signed: an r4 of 0xFFFE starts two
  // bytes before r3.
  std::vector<uint8_t> text = guest_bytes(ctx.r[3] + uint32_t(int32_t(int16_t(ctx.r[4]))), int16_t(ctx.r[5]));
  text_draw(port, text.data(), int32_t(text.size()));
}

void h_char_width(GuestContext& ctx) {
  uint8_t ch = uint8_t(ctx.r[3]);
  set_long_result(ctx, text_width(qd_require_port(), &ch, 1));
}

void h_string_width(GuestContext& ctx) {
  uint32_t port = qd_require_port();
  std::vector<uint8_t> text = guest_str255(ctx.r[3]);
  set_long_result(ctx, text_width(port, text.data(), int32_t(text.size())));
}

void h_text_width(GuestContext& ctx) {
  uint32_t port = qd_require_port();
  std::vector<uint8_t> text = guest_bytes(ctx.r[3] + uint32_t(int32_t(int16_t(ctx.r[4]))), int16_t(ctx.r[5]));
  set_long_result(ctx, text_width(port, text.data(), int32_t(text.size())));
}

void h_get_font_info(GuestContext& ctx) {
  FontMetrics m = text_font_metrics(qd_require_port());
  uint32_t info = ctx.r[3];
  // With a null pointer nothing is written; otherwise four 16-bit fields fill 8 bytes.
  if (!info) return;
  guest_write16(info + 0, uint16_t(m.ascent));
  guest_write16(info + 2, uint16_t(m.descent));
  guest_write16(info + 4, uint16_t(m.widMax));
  guest_write16(info + 6, uint16_t(m.leading));
}

// TruncText (width, textPtr, lengthPtr, truncWhere): the text is always cut at its end.
void h_trunc_text(GuestContext& ctx) {
  uint32_t port = qd_require_port();
  int32_t width = int16_t(ctx.r[3]);
  uint32_t text_ptr = ctx.r[4], length_ptr = ctx.r[5];
  std::vector<uint8_t> text = guest_bytes(text_ptr, int16_t(guest_read16(length_ptr)));
  if (!text_truncate(port, text, width)) {
    set_long_result(ctx, 0);
    return;
  }
  // Only the last byte differs from the guest's copy, since the kept prefix is unchanged. After a
  // cut the text holds at least the ellipsis, so size() - 1 does not underflow.
  guest_write8(text_ptr + uint32_t(text.size() - 1), kEllipsisChar);
  guest_write16(length_ptr, uint16_t(text.size()));
  set_long_result(ctx, 1);
}

void h_te_text_box(GuestContext& ctx) {
  uint32_t port = qd_require_port();
  // The count here is the full 32-bit r4, not a 16-bit value as in h_draw_text.
  std::vector<uint8_t> text = guest_bytes(ctx.r[3], int32_t(ctx.r[4]));
  text_box_draw(port, text.data(), int32_t(text.size()), qd_read_rect(ctx.r[5]), int16_t(ctx.r[6]));
}

}  // namespace

VH_REGISTER_HANDLER("TextFont", h_text_font);
VH_REGISTER_HANDLER("TextFace", h_text_face);
VH_REGISTER_HANDLER("TextSize", h_text_size);
VH_REGISTER_HANDLER("DrawString", h_draw_string);
VH_REGISTER_HANDLER("DrawText", h_draw_text);
VH_REGISTER_HANDLER("CharWidth", h_char_width);
VH_REGISTER_HANDLER("StringWidth", h_string_width);
VH_REGISTER_HANDLER("TextWidth", h_text_width);
VH_REGISTER_HANDLER("GetFontInfo", h_get_font_info);
VH_REGISTER_HANDLER("TruncText", h_trunc_text);
VH_REGISTER_HANDLER("TETextBox", h_te_text_box);
