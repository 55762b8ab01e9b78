// The port options other subsystems read and set: smooth motion, widescreen and the
// tall 3D view, and the two queries the presenter asks at each frame.
#pragma once
#include <cstdint>

// Installs the presenter queries and the hooks of the tall view and the side panels, and logs the tall view's height when it is on.
void hires_init();
// Lines of the tall 3D view (481..4096), or 0 for the game's own 480.
int32_t hires_lines();
void hires_set_lines(int32_t lines);

bool interp_enabled();
void interp_set_enabled(bool on);

bool widescreen_enabled();
void widescreen_set(bool on);

// The presenter's queries (see hires_init).
bool hires_query();
bool side_panel_query();

// State the enhancements keep about captured frames.
void enh_set_tall_frame_fresh(bool fresh);
void enh_set_side_panels_captured(bool captured);
bool enh_tall_frame_fresh();
bool enh_side_panels_captured();
// Set whenever a port option changes; the enhancements clear it once they have acted.
bool enh_settings_changed();
void enh_clear_settings_changed();

// Guest addresses the queries read.
constexpr uint32_t kGameStateWordAddress = 0x01104054;
constexpr uint32_t kScreenModeAddress = 0x011458F4;
constexpr uint16_t kGameStatePlaying = 7;
