// The interface drawing helpers: the tables of interface rectangles, colours and fonts
// loaded at start-up, the port switch, and the records and flags of the drawing routines.
#pragma once
#include "game/render/screen.h"
#include "game/render/shapes.h"
#include "game/shell/utilities.h"  // text_spec, rect_data, default_foreground_color

namespace game {

// Pointer to the interface rectangles copied from 'nrct' 128 (Rects of 8 bytes).
VH_TOC_VAR(uint32_t, interface_rectangles, 29008);
// Handle of 'clut' 130, the interface (and player) colours, kept loaded.
VH_TOC_VAR(uint32_t, screen_interface_colors, 29012);
// The port and device current before the pending port switch (0 when none is pending), and
// the port shapes are copied into (screen_window or world_gworld while switched).
VH_TOC_VAR(uint32_t, saved_port, 29016);
VH_TOC_VAR(uint32_t, saved_device, 29020);
VH_TOC_VAR(uint32_t, destination_graphics_port, 29024);
// The background colour (an RGBColor, only 2-aligned) around every shape copy; the
// foreground is default_foreground_color.
VH_TOC_VAR(uint16_t, rgb_copy_background, 23322);
VH_TOC_VAR(uint16_t, rgb_copy_background_green, 23320);
VH_TOC_VAR(uint16_t, rgb_copy_background_blue, 23318);

// The interface fonts: seven text specs from 'finf' 128, each font's height (ascent and
// leading) and its line spacing (ascent, descent and leading).
struct interface_font_table {
  VH_RECORD(interface_font_table, 70);
  VH_ARRAY_FIELD(uint8_t, specs, 0, 42);  // text spec n at 6n
  VH_ARRAY_FIELD(int16_t, heights, 42, 7);
  VH_ARRAY_FIELD(int16_t, line_spacings, 56, 7);
};
VH_TOC_SLOT(uint8_t, interface_fonts, 30064, interface_font_table::kSize);
constexpr int32_t kInterfaceFontCount = 7;
inline Ref<interface_font_table> interface_font_data() { return Ref<interface_font_table>{interface_fonts.address()}; }
inline uint32_t interface_font_spec(int32_t font) {
  return interface_fonts.address() + uint32_t(font) * text_spec::kSize;
}

// The Toolbox's FontInfo.
struct font_info {
  VH_RECORD(font_info, 8);
  VH_FIELD(int16_t, ascent, 0);
  VH_FIELD(int16_t, descent, 2);
  VH_FIELD(int16_t, wid_max, 4);
  VH_FIELD(int16_t, leading, 6);
};

// Resources of the application.
constexpr int16_t kInterfaceRectanglesId = 128;  // 'nrct'
constexpr int16_t kInterfaceColorsId = 130;      // 'clut'
constexpr int16_t kInterfaceFontsId = 128;       // 'finf'
constexpr uint32_t kClutEntries = 8, kClutEntryBytes = 8, kClutEntryRgb = 2;

// Flags of _draw_screen_text.
constexpr int32_t kCenterHorizontal = 0x01, kCenterVertical = 0x02, kRightJustified = 0x04, kTopJustified = 0x08,
                  kWrapText = 0x20;

// Transfer modes of the shape copies.
constexpr int16_t kSrcCopy = 0, kTransparent = 36;
constexpr uint32_t kPortBitsField = 2;  // portBits / portPixMap of a port

}  // namespace game
