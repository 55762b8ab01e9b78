// _draw_screen_text: a C string placed in a rectangle in an interface font and colour,
// with justification, vertical centring, truncation with an ellipsis and word wrapping.
#include "game/render/interface.h"

namespace game {
namespace {
// Locals of one call.
constexpr uint32_t kSavedFont = 0, kSavedColor = 8, kTextColor = 16, kLength = 24, kMovedRect = 32, kBuffer = 40,
                   kRest = kBuffer + 256, kTextLocals = kRest + 256;
constexpr uint32_t kLongestText = 255;
}  // namespace
}  // namespace game

// _draw_screen_text(text, rect, flags, font, colour). The text is drawn in the current
// port; the port's font and foreground colour are as before afterwards. A wrapped text
// draws its later lines first, each one line spacing lower, top-justified. A word wider
// than the rectangle is broken after its last character that fits; a rectangle of width
// 0 or less gets one truncated line. At most 255 characters are drawn.
VH_ROUTINE(_draw_screen_text) {
  Frame<kTextLocals> frame(self);
  const uint32_t text = ctx.r[3], rect = ctx.r[4];
  int32_t flags = s16(ctx.r[5]);
  const int16_t font = int16_t(ctx.r[6]), colour = int16_t(ctx.r[7]);
  const uint32_t saved_font = frame.local(kSavedFont), saved_color = frame.local(kSavedColor);
  const uint32_t text_color = frame.local(kTextColor), length_at = frame.local(kLength);
  const uint32_t buffer = frame.local(kBuffer);
  Ref<rect_data> r{rect};
  auto buffer_length = [&] { return int32_t(self.call(strlen, buffer)); };

  self.call(GetFont, saved_font);
  self.call_import(Import::GetForeColor, saved_color);
  self.call(SetFont, interface_font_spec(font));
  self.call(_get_interface_color, colour, text_color);
  self.call_import(Import::RGBForeColor, text_color);

  if (guest_strlen(text) <= kLongestText) {
    self.call(strcpy, buffer, text);
  } else {
    self.call(memcpy, buffer, text, kLongestText);
    store<uint8_t>(buffer + kLongestText, 0);
  }

  if ((flags & kWrapText) && wrap_sub(r.get(rect_data::right), r.get(rect_data::left)) > 0) {
    int32_t i = 0, width = 0, space = -1;
    while (i < buffer_length()) {
      if (s16(uint32_t(width)) >= wrap_sub(r.get(rect_data::right), r.get(rect_data::left))) break;
      const uint8_t c = load<uint8_t>(buffer + uint32_t(i));
      width = wrap_add(width, s16(self.call_import(Import::CharWidth, int16_t(int8_t(c)))));
      if (c == ' ') space = i;
      ++i;
      self.poll();
    }
    if (i != buffer_length()) {
      flags = (flags & ~kCenterVertical) | kTopJustified;
      // The line ends at the last space, which is dropped; without one, after the last
      // character that fits (at least one character, so every line makes progress).
      int32_t end = space, rest = space + 1;
      if (space < 0) {
        const int32_t available = wrap_sub(r.get(rect_data::right), r.get(rect_data::left));
        end = s16(uint32_t(width)) > available ? i - 1 : i;
        if (end < 1) end = 1;
        rest = end;
      }
      const uint32_t rest_text = frame.local(kRest);
      self.call(strcpy, rest_text, buffer + uint32_t(rest));
      Ref<rect_data> moved{frame.local(kMovedRect)};
      std::memmove(guest_span(moved.address, rect_data::kSize), guest_span(rect, rect_data::kSize), rect_data::kSize);
      moved.set(rect_data::top, int16_t(wrap_add(moved.get(rect_data::top),
                                                 interface_font_data().get(interface_font_table::line_spacings,
                                                                           uint32_t(int32_t(font))))));
      self.call(_draw_screen_text, rest_text, moved.address, int16_t(flags), font, colour);
      store<uint8_t>(buffer + uint32_t(end), 0);
    }
  }

  const int32_t left = r.get(rect_data::left), right = r.get(rect_data::right);
  const int32_t available = wrap_sub(right, left);
  auto text_width = [&] {
    const int16_t length = int16_t(buffer_length());
    return s16(self.call_import(Import::TextWidth, buffer, int16_t(0), length));
  };
  // Cuts the text to the available width, the ellipsis included.
  auto truncate = [&] {
    store<int16_t>(length_at, int16_t(buffer_length()));
    self.call_import(Import::TruncText, int16_t(available), buffer, length_at, int16_t(0));
    store<uint8_t>(buffer + uint32_t(int32_t(load<int16_t>(length_at))), 0);
  };
  int32_t x;
  if (flags & (kCenterHorizontal | kRightJustified)) {
    int32_t width = text_width();
    if (width > available) {
      truncate();
      width = text_width();
    }
    x = (flags & kCenterHorizontal) ? wrap_add(left, wrap_sub(available, width) >> 1) : wrap_sub(right, width);
  } else {
    x = left;
    if (text_width() > available) truncate();
  }

  const int32_t top = r.get(rect_data::top), bottom = r.get(rect_data::bottom);
  const int32_t height = interface_font_data().get(interface_font_table::heights, uint32_t(int32_t(font)));
  const int32_t room = wrap_sub(bottom, top);
  int32_t y = bottom;
  if (flags & kCenterVertical) {
    if (room >= height) {
      const int32_t d = room - height;
      y = bottom - (d >> 1) - (d & 1) - 1;
    }
  } else if (flags & kTopJustified) {
    if (room >= height) y = wrap_add(top, height);
  }

  self.call_import(Import::MoveTo, int16_t(x), int16_t(y));
  const int16_t length = int16_t(buffer_length());
  self.call_import(Import::DrawText, buffer, int16_t(0), length);
  self.call_import(Import::RGBForeColor, saved_color);
  self.call(SetFont, saved_font);
}
