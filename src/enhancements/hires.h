// The tall 3D view and the widescreen side panels: the hooks that size the world window
// and the view for them, the capture of each finished world into the presenter's hires
// buffer and side panels, and the re-application of the screen mode after a change.
// Main thread only.
#pragma once
#include <cstdint>

#include "runtime/guest_memory.h"

// Fields of the game's screen_mode record that the enhancements read.
constexpr uint32_t kModeSize = 0, kModeAcceleration = 2;

// Width of the tall world: lines x (640 + both margins) / 480, rounded, at most 4,096.
int32_t hires_width();
// The tall world's width at `depth` bits: hires_width, kept within what a PixMap row can
// hold (16,383 bytes, so 4,095 pixels at 32 bits).
int32_t hires_frame_width(int32_t depth);

// Installs the five hooks (calculate_destination_frame, initialize_view_data,
// darken_world_window, blackout_world_window, update_screen). Called by hires_init.
void hires_install_hooks();

// Copies the world of the last frame into the hires buffer and the side panels, as far as
// the screen mode and the world's size allow; clears both "captured" states first.
void hires_capture();

// After a changed hires or widescreen choice, while the game is playing: applies the screen
// mode again through the game's change_screen_mode (rebuilding the world window, world and
// view at the new size). Does nothing otherwise.
void hires_reapply_screen_mode(GuestContext& ctx);

// The hooks themselves (each answers 1: it ran the game's body).
uint32_t hires_destination_frame_hook(GuestContext& ctx);
uint32_t widescreen_view_data_hook(GuestContext& ctx);
uint32_t widescreen_darken_hook(GuestContext& ctx);
uint32_t widescreen_blackout_hook(GuestContext& ctx);
uint32_t hires_update_screen_hook(GuestContext& ctx);

// Forgets the log-once and timing state (tests only).
void hires_reset_for_tests();
