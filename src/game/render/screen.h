// Globals of the game's screen module that the rest of the renderer reads.
#pragma once
#include "game/kit.h"
#include "game/world/world.h"  // local_player

namespace game {

// Bits per pixel of the world view: 8, 16 or 32.
VH_TOC_VAR(int16_t, bit_depth, 23464);

// The offscreen world the 3D view is drawn into (a GWorldPtr; 0 until made).
VH_TOC_SLOT(uint32_t, world_gworld, 30940, 4);

// ---------------------------------------------------------------------------------------
// The screen set-up and its modes, the world window's frames and the colour tables.

// The screen mode: the world window's size, the video path, the resolution, the depth and
// the gamma level. The graphics preferences begin with one; `screen_mode` is the mode in use.
struct screen_mode_data {
  VH_RECORD(screen_mode_data, 28);
  VH_FIELD(int16_t, size, 0);  // 0: 640 x 480, 1: 640 x 320, 2: 480 x 240, 3: 320 x 160
  VH_FIELD(int16_t, acceleration, 2);  // 0 none, 1 the Valkyrie video path; others draw nothing
  VH_FIELD(uint8_t, high_resolution, 4);  // 0: rendered at half size and doubled
  VH_FIELD(int16_t, bit_depth, 8);        // requested: 8, 16 or 32
  VH_FIELD(int16_t, gamma_level, 10);
};
constexpr int16_t kNoAcceleration = 0, kValkyrieAcceleration = 1;

// The mode in use (the record itself lies behind the slot).
VH_TOC_SLOT(uint8_t, screen_mode, 30068, screen_mode_data::kSize);
inline Ref<screen_mode_data> screen_mode_record() { return Ref<screen_mode_data>{screen_mode.address()}; }
// The world view (a view_data of 148 bytes, game/render/view.h), made once.
VH_TOC_SLOT(uint32_t, world_view, 30684, 4);
// The bitmap description of world_gworld's pixels that the renderer draws through: a
// bitmap_definition with room for 4,096 row addresses.
VH_TOC_SLOT(uint32_t, world_bitmap, 30692, 4);
constexpr uint32_t kWorldBitmapSize = 16414;
// Window 129, spread over the whole desktop behind the game window.
VH_TOC_SLOT(uint32_t, backdrop_window, 30688, 4);
// The device's state before the game changed its depth (a GDSpec).
VH_TOC_SLOT(uint8_t, saved_device_spec, 30076, 10);
// The graphics preferences' GDSpec of the chosen monitor.
constexpr uint32_t kGraphicsPreferencesDeviceSpec = 28;

// Where the port's hooks read these globals: the game's data places them here.
constexpr uint32_t kScreenModeVariable = 0x011458F4;
constexpr uint32_t kWorldBitmapVariable = 0x01145910;
constexpr uint32_t kWorldGWorldVariable = 0x01145914;
constexpr uint32_t kWorldViewVariable = 0x01145918;

VH_TOC_VAR(uint8_t, screen_initialized, 29034);
VH_TOC_VAR(uint8_t, screen_options_computed, 29038);
VH_TOC_VAR(uint8_t, sixteen_bit_allowed, 29035);     // more than 4 MB were free
VH_TOC_VAR(uint8_t, thirty_two_bit_allowed, 29036);  // more than 9 MB were free
constexpr int32_t kSixteenBitFreeMemory = 4194304, kThirtyTwoBitFreeMemory = 9437184;
// The size and resolution to restore when an open screen item closes.
VH_TOC_VAR(int16_t, old_screen_size, 29028);
VH_TOC_VAR(uint8_t, old_high_resolution, 29044);

// The colour tables (pointers to 1,538-byte color_table records, game/shell/fades.h, which
// also declares world_color_table and visible_color_table): the interface screens' colours
// and the world's colours before gamma correction.
VH_TOC_SLOT(uint32_t, interface_color_table, 31160, 4);
VH_TOC_SLOT(uint32_t, uncorrected_color_table, 30680, 4);

// The flags word at +2 of the local player's record (world.h's local_player) has 0x0080 set
// while a screen item is open.
constexpr uint32_t kPlayerFlags = 2;
constexpr uint16_t kPlayerScreenItemOpen = 0x0080;

}  // namespace game
