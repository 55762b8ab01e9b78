// The interface drawing helpers: start-up loading of the interface rectangles, colours and
// fonts; colours, font metrics and text widths; rectangle fills; the port switch; shape
// copies with CopyBits; and text placed in a rectangle with justification, vertical
// centring, truncation with an ellipsis and word wrapping.
#include "game/render/interface.h"

#include "runtime/fatal.h"
#include "runtime/memory_manager.h"

namespace game {
namespace {
constexpr uint32_t kNrct = four_cc("nrct"), kClut = four_cc("clut");
constexpr uint32_t kTextBufferBytes = 256;

// The font measure of a text spec: the port's font saved, the spec's set, GetFontInfo, the
// port's font set back; ascent + leading, with the descent when asked.
int32_t font_measure(Routine& self, uint32_t spec, bool with_descent) {
  Frame<text_spec::kSize + 2 + font_info::kSize> frame(self);
  const uint32_t saved = frame.local(0);
  Ref<font_info> info{frame.local(8)};
  self.call(GetFont, saved);
  self.call(SetFont, spec);
  self.call_import(Import::GetFontInfo, info.address);
  self.call(SetFont, saved);
  int32_t v = wrap_add(info.get(font_info::ascent), info.get(font_info::leading));
  if (with_descent) v = wrap_add(v, info.get(font_info::descent));
  return s16(uint32_t(v));
}

// The number of colours 'clut' 130 holds: its count, bounded by the handle's bytes.
int32_t interface_color_count(uint32_t handle) {
  const uint32_t bytes = handle_size(handle);
  if (bytes < kClutEntries) return 0;
  const int32_t stored = int32_t(load<int16_t>(load<uint32_t>(handle) + 6)) + 1;
  const int32_t room = int32_t((bytes - kClutEntries) / kClutEntryBytes);
  return stored < room ? stored : room;
}

void shape_copy(Routine& self, bool scaled) {
  GuestContext& ctx = self.ctx;
  Frame<24> frame(self);
  const uint32_t descriptor = ctx.r[3], destination = ctx.r[4], source = ctx.r[5];
  const uint32_t fore = frame.local(0), back = frame.local(8), fitted = frame.local(16);
  if (scaled) std::memmove(guest_span(fitted, rect_data::kSize), guest_span(destination, rect_data::kSize), rect_data::kSize);
  self.call_import(Import::GetForeColor, fore);
  self.call_import(Import::GetBackColor, back);
  self.call_import(Import::RGBForeColor, default_foreground_color.address());
  self.call_import(Import::RGBBackColor, rgb_copy_background.address);
  const uint32_t pixmap = self.call(get_shape_pixmap, descriptor, false);
  const uint32_t source_rect = source != 0 ? source : load<uint32_t>(pixmap) + PixMap::bounds_top.offset;
  if (scaled) self.call(ScaleRect, destination, source_rect, fitted);
  self.call_import(Import::CopyBits, load<uint32_t>(pixmap), destination_graphics_port.get() + kPortBitsField,
                   source_rect, scaled ? fitted : destination, scaled ? kTransparent : kSrcCopy, uint32_t(0));
  self.call(release_shape_pixmap);
  self.call_import(Import::RGBForeColor, fore);
  self.call_import(Import::RGBBackColor, back);
}
}  // namespace
}  // namespace game

// initialize_screen_drawing(): the interface rectangles, colours and the seven fonts with
// their heights and line spacings.
VH_ROUTINE(initialize_screen_drawing) {
  self.call(load_interface_rectangles);
  self.call(load_screen_interface_colors);
  for (int32_t i = 0; i < kInterfaceFontCount; ++i) {
    const uint32_t spec = interface_font_spec(i);
    self.call(GetNewTextSpec, spec, kInterfaceFontsId, int16_t(i));
    const int16_t height = int16_t(self.call(_get_font_height, spec));
    interface_font_data().set(interface_font_table::heights, uint32_t(i), height);
    const int16_t spacing = int16_t(self.call(_get_font_line_spacing, spec));
    interface_font_data().set(interface_font_table::line_spacings, uint32_t(i), spacing);
    self.poll();
  }
}

// load_interface_rectangles(): copies the Rects of 'nrct' 128 into a block of their own and
// releases the resource. The game cannot run without them.
VH_ROUTINE(load_interface_rectangles) {
  const uint32_t resource = self.call_import(Import::GetResource, kNrct, kInterfaceRectanglesId);
  if (resource == 0 || load<uint32_t>(resource) == 0)
    fatal_error("the application has no resource 'nrct' %d (the interface rectangles)", kInterfaceRectanglesId);
  const int32_t count = load<int16_t>(load<uint32_t>(resource));
  if (count < 0 || handle_size(resource) < 2 + 8 * uint32_t(count))
    fatal_error("the application's resource 'nrct' %d is damaged: %d rectangles in %u bytes", kInterfaceRectanglesId,
                count, handle_size(resource));
  interface_rectangles.set(self.call_import(Import::NewPtr, 8 * count));
  if (interface_rectangles.get() == 0)
    fatal_error("no memory for the %d interface rectangles of 'nrct' %d", count, kInterfaceRectanglesId);
  self.call_import(Import::BlockMove, load<uint32_t>(resource) + 2, interface_rectangles.get(), 8 * count);
  self.call_import(Import::ReleaseResource, resource);
}

// load_screen_interface_colors(): 'clut' 130, kept loaded for good.
VH_ROUTINE(load_screen_interface_colors) {
  screen_interface_colors.set(self.call_import(Import::GetResource, kClut, kInterfaceColorsId));
  if (screen_interface_colors.get() == 0)
    fatal_error("the application has no resource 'clut' %d (the interface colours)", kInterfaceColorsId);
  self.call_import(Import::HNoPurge, screen_interface_colors.get());
}

VH_ROUTINE(get_interface_rectangle) {
  ctx.r[3] = interface_rectangles.get() + uint32_t(wrap_mul(8, s16(ctx.r[3])));
}

// _get_interface_color(n, rgb): entry n of 'clut' 130; black for an entry it lacks.
VH_ROUTINE(_get_interface_color) {
  const int32_t n = s16(ctx.r[3]);
  const uint32_t rgb = ctx.r[4];
  const uint32_t handle = screen_interface_colors.get();
  if (n < 0 || n >= interface_color_count(handle)) {
    for (uint32_t k = 0; k < 6; k += 2) store<uint16_t>(rgb + k, 0);
    return;
  }
  const uint32_t entry = load<uint32_t>(handle) + kClutEntries + kClutEntryBytes * uint32_t(n) + kClutEntryRgb;
  std::memmove(guest_span(rgb, 6), guest_span(entry, 6), 6);
}

// _get_player_color(n, rgb): player colours are the interface colours.
VH_ROUTINE(_get_player_color) { self.call(_get_interface_color, int16_t(s16(ctx.r[3])), ctx.r[4]); }

VH_ROUTINE(_get_font_line_height) {
  ctx.r[3] = uint32_t(int32_t(interface_font_data().get(interface_font_table::line_spacings, uint32_t(s16(ctx.r[3])))));
}

VH_ROUTINE(_get_font_height) { ctx.r[3] = uint32_t(font_measure(self, ctx.r[3], false)); }

VH_ROUTINE(_get_font_line_spacing) { ctx.r[3] = uint32_t(font_measure(self, ctx.r[3], true)); }

// _text_width(text, font) -> the width of the C string in interface font `font`.
VH_ROUTINE(_text_width) {
  Frame<text_spec::kSize> frame(self);
  const uint32_t text = ctx.r[3];
  const int32_t font = s16(ctx.r[4]);
  const uint32_t saved = frame.local(0);
  self.call(GetFont, saved);
  self.call(SetFont, interface_font_spec(font));
  const int16_t length = int16_t(self.call(strlen, text));
  const int16_t width = int16_t(self.call_import(Import::TextWidth, text, int16_t(0), length));
  self.call(SetFont, saved);
  ctx.r[3] = uint32_t(int32_t(width));
}

// _fill_rect(rect, colour): paints the rectangle in interface colour `colour`.
VH_ROUTINE(_fill_rect) {
  Frame<16> frame(self);
  const uint32_t rect = ctx.r[3];
  const int16_t colour = int16_t(ctx.r[4]);
  const uint32_t rgb = frame.local(0), saved = frame.local(8);
  self.call(_get_interface_color, colour, rgb);
  self.call_import(Import::GetForeColor, saved);
  self.call_import(Import::RGBForeColor, rgb);
  self.call_import(Import::PaintRect, rect);
  self.call_import(Import::RGBForeColor, saved);
}

VH_ROUTINE(_erase_screen) { self.call(_fill_rect, screen_window.get() + kPortRect, int16_t(ctx.r[3])); }

VH_ROUTINE(_offset_screen_rect) {
  self.call_import(Import::OffsetRect, ctx.r[3], int16_t(ctx.r[4]), int16_t(ctx.r[5]));
}

VH_ROUTINE(_set_port_to_screen_window) {
  self.call_import(Import::GetGWorld, saved_port.address, saved_device.address);
  self.call_import(Import::SetPort, screen_window.get());
  destination_graphics_port.set(screen_window.get());
}

VH_ROUTINE(_set_port_to_gworld) {
  self.call_import(Import::GetGWorld, saved_port.address, saved_device.address);
  self.call_import(Import::SetGWorld, world_gworld.get(), uint32_t(0));
  destination_graphics_port.set(world_gworld.get());
}

VH_ROUTINE(_restore_port) {
  self.call_import(Import::SetGWorld, saved_port.get(), saved_device.get());
  saved_port.set(0);
  saved_device.set(0);
  destination_graphics_port.set(0);
}

// _draw_screen_shape(descriptor, destination, source or 0): the shape copied unchanged
// into the destination rectangle of the switched-to port.
VH_ROUTINE(_draw_screen_shape) { shape_copy(self, false); }

// _draw_screen_shape_scaled(descriptor, destination, source or 0): the shape fitted to the
// destination in its own proportions and copied with transparency.
VH_ROUTINE(_draw_screen_shape_scaled) { shape_copy(self, true); }
