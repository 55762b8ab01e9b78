// The screen's colours and devices: the game's colour table and the procedures that tint,
// negate, dodge, burn and randomize it; gamma correction; the fades and fade effects driven
// by the tick count; the monitor description (GDSpec) and the routines over the device
// list; and the offscreen-world wrappers. Records and globals of these routines.
#pragma once
#include "game/shell/shell.h"

namespace game {

// ---------------------------------------------------------------------------------------
// The game's colour table: a count and 256 entries of red, green, blue (16-bit each).
struct color_table {
  VH_RECORD(color_table, 1538);
  VH_FIELD(int16_t, color_count, 0);  // entries in use, 0 to 256
  VH_ARRAY_FIELD(uint16_t, components, 2, 768);  // entry i's red, green, blue at 3i, 3i + 1, 3i + 2
};
constexpr int32_t kColorTableEntries = 256;
constexpr uint32_t kColorTableEntrySize = 6;

// The Toolbox's RGBColor.
struct rgb_color {
  VH_RECORD(rgb_color, 6);
  VH_FIELD(uint16_t, red, 0);
  VH_FIELD(uint16_t, green, 2);
  VH_FIELD(uint16_t, blue, 4);
};

// Gamma: one single-precision exponent per level 0..7; the bias that turns the integer
// image 0x43300000'xxxxxxxx into its value; the scale of a colour component.
VH_TOC_BLOCK(gamma_exponents, 26572, 32);
VH_TOC_VAR(double, gamma_conversion_bias, 29512);
VH_TOC_VAR(double, gamma_component_scale, 29504);

// ---------------------------------------------------------------------------------------
// Fades.

// The one fade record (NewPtr), named by current_fade.
struct fade_state {
  VH_RECORD(fade_state, 18);
  VH_FIELD(uint16_t, flags, 0);  // only bit 15 (active) is ever read or written
  VH_FIELD(int16_t, type, 2);
  VH_FIELD(int16_t, fade_effect, 4);  // -1 = none
  VH_FIELD(uint32_t, start_tick, 6);
  VH_FIELD(uint32_t, source_color_table, 10);
  VH_FIELD(uint32_t, animated_color_table, 14);
};
constexpr uint16_t kFadeActive = 0x8000;

struct fade_definition {
  VH_RECORD(fade_definition, 26);
  VH_FIELD(uint32_t, proc, 0);  // transition vector of the colour-table procedure
  VH_RECORD_FIELD(rgb_color, color, 4);
  VH_FIELD(int32_t, initial_transparency, 10);
  VH_FIELD(int32_t, final_transparency, 14);
  VH_FIELD(int32_t, period, 18);  // ticks; 0 at once; -1 never ends by itself
  VH_FIELD(uint16_t, flags, 22);
  VH_FIELD(int16_t, priority, 24);
};
constexpr uint16_t kFadeFlagWholeScreen = 0x0001, kFadeFlagRandomJitter = 0x0002;
constexpr int32_t kFadePeriodForever = -1;

struct fade_effect_definition {
  VH_RECORD(fade_effect_definition, 6);
  VH_FIELD(int16_t, type, 0);  // the fade type whose procedure and colour it uses
  VH_FIELD(int32_t, transparency, 2);
};

// The tables lie in the data; their room holds 32 fade types and 4 effects.
constexpr int32_t kFadeDefinitionCount = 32, kFadeEffectDefinitionCount = 4;
VH_TOC_BLOCK(fade_definitions, 27428, 26 * kFadeDefinitionCount);
VH_TOC_BLOCK(fade_effect_definitions, 26596, 6 * kFadeEffectDefinitionCount);

VH_TOC_VAR(uint16_t, fades_random_seed, 29518);
// One step of the fades' shift-register generator; the new seed is the random value.
inline uint16_t step_fades_random_seed() {
  uint16_t seed = fades_random_seed.get();
  seed = (seed & 1) ? uint16_t((seed >> 1) ^ 0xB400) : uint16_t(seed >> 1);
  fades_random_seed.set(seed);
  return seed;
}
VH_TOC_VAR(uint32_t, current_fade, 29516);  // address of the fade_state
inline Ref<fade_state> current_fade_state() { return Ref<fade_state>{current_fade.get()}; }

// The renderer's world tables (pointers to color_table records): the gamma-corrected one
// and the one shown. Declared here until the renderer's screen module declares its own.
VH_TOC_SLOT(uint32_t, world_color_table, 31012, 4);
VH_TOC_SLOT(uint32_t, visible_color_table, 31016, 4);

// ---------------------------------------------------------------------------------------
// Monitor descriptions and the device list.

struct gd_spec {
  VH_RECORD(gd_spec, 10);
  VH_FIELD(int16_t, slot, 0);  // -1 = no device named
  VH_FIELD(uint16_t, flags, 2);
  VH_FIELD(int16_t, bit_depth, 4);
  VH_FIELD(int16_t, width, 6);
  VH_FIELD(int16_t, height, 8);
};
constexpr uint16_t kGDSpecColor = 0x0001;

// The Toolbox's records, by the fields these routines use.
struct gdevice_record {
  VH_RECORD(gdevice_record, 62);
  VH_FIELD(int16_t, gd_ref_num, 0);
  VH_FIELD(int16_t, gd_id, 2);
  VH_FIELD(int16_t, gd_type, 4);
  VH_FIELD(uint32_t, gd_itable, 6);
  VH_FIELD(int16_t, gd_res_pref, 10);
  VH_FIELD(uint32_t, gd_search_proc, 12);
  VH_FIELD(uint32_t, gd_comp_proc, 16);
  VH_FIELD(uint16_t, gd_flags, 20);
  VH_FIELD(uint32_t, gd_pmap, 22);
  VH_FIELD(int16_t, gd_rect_top, 34);
  VH_FIELD(int16_t, gd_rect_left, 36);
  VH_FIELD(int16_t, gd_rect_bottom, 38);
  VH_FIELD(int16_t, gd_rect_right, 40);
};
constexpr uint32_t kGdRectOffset = 34;
constexpr int16_t kDirectDevice = 2;
constexpr int16_t kScreenDeviceAttribute = 13, kScreenActiveAttribute = 15;

struct pixmap_record {
  VH_RECORD(pixmap_record, 50);
  VH_FIELD(uint32_t, base_addr, 0);
  VH_FIELD(uint16_t, row_bytes, 4);
  VH_FIELD(int16_t, bounds_top, 6);
  VH_FIELD(int16_t, bounds_left, 8);
  VH_FIELD(int16_t, bounds_bottom, 10);
  VH_FIELD(int16_t, bounds_right, 12);
  VH_FIELD(int16_t, pixel_size, 32);
  VH_FIELD(int16_t, cmp_count, 34);
  VH_FIELD(int16_t, cmp_size, 36);
  VH_FIELD(uint32_t, pm_table, 42);
};
constexpr uint32_t kPmBoundsOffset = 6;
constexpr uint16_t kPixMapRowBytesFlag = 0x8000;

// The Toolbox's ColorTable header; ColorSpec entries of 8 bytes (value, red, green, blue)
// follow at +8.
struct ctab_header {
  VH_RECORD(ctab_header, 8);
  VH_FIELD(uint32_t, ct_seed, 0);
  VH_FIELD(uint16_t, ct_flags, 4);
  VH_FIELD(int16_t, ct_size, 6);
};
constexpr uint32_t kColorSpecSize = 8;

// The driver's control entry: the slot byte.
constexpr uint32_t kDCtlSlot = 40;

// The video driver's SetEntries record, and the Device Manager's control parameter block.
struct vd_set_entry_record {
  VH_RECORD(vd_set_entry_record, 8);
  VH_FIELD(uint32_t, cs_table, 0);
  VH_FIELD(int16_t, cs_start, 4);
  VH_FIELD(int16_t, cs_count, 6);
};
struct cntrl_param {
  VH_RECORD(cntrl_param, 50);
  VH_FIELD(uint32_t, io_completion, 12);
  VH_FIELD(int16_t, io_result, 16);
  VH_FIELD(int16_t, io_vrefnum, 22);
  VH_FIELD(int16_t, io_crefnum, 24);
  VH_FIELD(int16_t, cs_code, 26);
  VH_FIELD(uint32_t, cs_param, 28);
  VH_ARRAY_FIELD(uint16_t, cs_words, 28, 11);  // csParam as 16-bit words
};
constexpr int16_t kSetEntriesCode = 3, kDirectSetEntriesCode = 8;

// The Slot Manager's parameter block.
struct sp_block {
  VH_RECORD(sp_block, 56);
  VH_FIELD(uint32_t, sp_result, 0);
  VH_FIELD(int16_t, sp_category, 40);
  VH_FIELD(int16_t, sp_ctype, 42);
  VH_FIELD(int16_t, sp_drvr_sw, 44);
  VH_FIELD(int16_t, sp_drvr_hw, 46);
  VH_FIELD(int8_t, sp_tb_mask, 48);
  VH_FIELD(int8_t, sp_slot, 49);
  VH_FIELD(int8_t, sp_id, 50);
  VH_FIELD(int8_t, sp_ext_dev_id, 51);
};
constexpr int16_t kDisplayCategory = 1;
constexpr int8_t kNameResourceId = 2;

// The menu bar while the game hides it.
VH_TOC_VAR(uint32_t, saved_gray_region, 29536);
VH_TOC_VAR(int16_t, saved_menu_bar_height, 29532);
VH_TOC_VAR(uint8_t, menu_bar_hidden, 29530);

// ---------------------------------------------------------------------------------------
// Offscreen worlds.

// 1: built by hand; 2: Toolbox worlds with no flags; 3: Toolbox worlds kept local.
VH_TOC_VAR(int16_t, offscreen_mode, 29326);
VH_TOC_VAR(int16_t, offscreen_error, 29328);  // last result of the hand-built worlds
constexpr int16_t kOffscreenHandBuilt = 1, kOffscreenToolbox = 2, kOffscreenToolboxLocal = 3;
constexpr uint32_t kKeepLocal = 8;

// A world built by hand: a colour port, then the game's own fields.
struct hand_built_gworld {
  VH_RECORD(hand_built_gworld, 122);
  VH_FIELD(uint32_t, port_pixmap, 2);
  VH_FIELD(int16_t, port_rect_top, 16);
  VH_FIELD(int16_t, port_rect_left, 18);
  VH_FIELD(int16_t, port_rect_bottom, 20);
  VH_FIELD(int16_t, port_rect_right, 22);
  VH_FIELD(uint32_t, vis_rgn, 24);
  VH_FIELD(uint32_t, tag, 108);
  VH_FIELD(uint32_t, device, 112);
  VH_FIELD(uint32_t, pixels, 116);
  VH_FIELD(uint8_t, locked, 120);
};
constexpr uint32_t kHandBuiltTag = four_cc("myGW");
constexpr uint32_t kPortRectOffset = 16;

}  // namespace game
