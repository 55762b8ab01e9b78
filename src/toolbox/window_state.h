// The Window Manager's host state and the pieces its files share. Internal to
// src/toolbox/window*.cpp; other modules use window.h.
#pragma once
#include <cstdint>
#include <vector>

#include "toolbox/rect.h"
#include "toolbox/window.h"

struct WmState {
  std::vector<WindowListEntry> list;      // front first
  uint8_t next_id = 1;                    // where the search for a free id starts
  std::vector<uint32_t> activate_queue;   // windows awaiting an activate event, oldest first
  QdRect desk_damage;                     // desk area awaiting a repaint; empty between redraws
  uint32_t manager_port = 0;              // WMgrCPort, 0 until first needed
  uint8_t framing_id = 0;                 // while a frame is drawn: the framed window's id
};
WmState& wm_state();

// The listed entry of `window`, or null.
const WindowListEntry* wm_find_entry(uint32_t window);

// Region handles of the record, read and written as their bounding boxes. A null handle
// or master pointer reads as empty and ignores writes; an empty rectangle is stored as
// all 0.
QdRect wm_region_box(uint32_t region);
void wm_set_region_box(uint32_t region, const QdRect& r);

// The smallest rectangle holding both; an empty one does not count.
QdRect wm_rect_union(const QdRect& a, const QdRect& b);
// True when top <= v < bottom and left <= h < right.
bool wm_rect_contains(const QdRect& r, int32_t v, int32_t h);

// Makes `window` the activated one: hilited 1 on it and 0 on every other listed window,
// and it joins the activate queue.
void wm_activate_window(uint32_t window);

// The redraw sequence's drawing steps (window_draw.cpp).
// Erases the damaged content of every visible window on its own pixels to its background
// and adds the damage to its update area; the desk damage grows by `damage`.
void wm_damage_rect(const QdRect& damage);
// Repaints the desk's own pixels of `r` (and the menu-bar strip) through WMgrCPort.
void wm_draw_desktop(const QdRect& r);
// Draws a visible window's frame on its own pixels through WMgrCPort.
void wm_draw_frame(const WindowListEntry& entry);
