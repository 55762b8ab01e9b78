// What the presenter offers the port enhancements: the two queries it asks at each
// present, the widescreen rebuild and the width of the side margins.
#pragma once
#include <cstdint>

using PresenterQuery = bool (*)();
void set_hires_callback(PresenterQuery q);
void set_side_panel_callback(PresenterQuery q);
PresenterQuery hires_callback();
PresenterQuery side_panel_callback();

// Re-reads the widescreen setting and rebuilds what depends on the view's width.
void apply_widescreen();
// Width in pixels of each side margin beside the 640-pixel screen (0: none).
int32_t side_margin_width();
