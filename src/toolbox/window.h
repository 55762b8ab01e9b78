// The Window Manager: the game's windows (and the dialogs built on them) in one
// front-to-back list, their frames and the desk drawn straight into the screen, the
// screen owner map (toolbox/screen_owner.h) that keeps each window's drawing on its own
// pixels, update areas, and the activate and update events the Event Manager hands out.
//
// Regions are rectangles throughout: a window's structure, content and update areas are
// bounding boxes in global (screen) coordinates, kept in the record's region handles.
// After every change of the list, of visibility, of a visible window's place or size and
// of a title, the whole owner map is rebuilt and every frame redrawn. Main thread only.
//
// wm_next_window_event is declared in runtime/services.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/rect.h"

// ---- The guest WindowRecord (156 bytes; its first 108 are a colour port) ----------------
constexpr uint32_t kWindowRecordSize = 156;
constexpr uint32_t kWindowKind = 108, kWindowVisible = 110, kWindowHilited = 111, kWindowGoAway = 112,
                   kWindowStrucRgn = 114, kWindowContRgn = 118, kWindowUpdateRgn = 122, kWindowDefProc = 126,
                   kWindowTitleHandle = 134, kWindowRefCon = 152;
constexpr int16_t kUserKind = 8;

// Low-memory globals kept here.
constexpr uint32_t kWindowListGlobal = 0x09D6;  // u32: the first window of the list, or 0
constexpr uint32_t kWMgrCPortGlobal = 0x0D2C;   // u32: the Window Manager's port
constexpr uint32_t kMBarHeightGlobal = 0x0BAA;  // i16, read only

// FindWindow's part codes.
constexpr int16_t kInDesk = 0, kInMenuBar = 1, kInContent = 3, kInDrag = 4, kInGoAway = 6;

// Window events and their mask bits.
constexpr uint16_t kUpdateEvt = 6, kActivateEvt = 8;
constexpr uint16_t kUpdateMask = 0x0040, kActivMask = 0x0100;
constexpr uint16_t kActiveFlag = 0x0001;

// One window of the list.
struct WindowListEntry {
  uint32_t window = 0;  // guest address of the record
  int32_t proc_id = 0;  // the 16-bit procID, sign-extended
  uint8_t id = 0;       // ownership id in the screen owner map, 1..255
  uint8_t owned = 0;    // 1 when the manager allocated the record's storage
};

// The list, front first; hidden windows keep their place.
const std::vector<WindowListEntry>& wm_window_list();
// True when `window` is on the list.
bool wm_is_listed(uint32_t window);

// ---- Creating and disposing ------------------------------------------------------------
// Makes a window: in `storage`, or in a new application-heap block of `record_size` bytes
// that closing frees; the record cleared over `record_size`, its port opened on the
// screen, kind 8, three empty regions, the procID in windowDefProc, the title in a new
// handle, portRect (0, 0, height, width) of `bounds`. `behind` is 0xFFFFFFFF for the
// front, 0 for the back, or a listed window to go directly behind (the back when that
// window is not listed). The window takes an id no listed window holds, is placed at
// `bounds` (global content rectangle), and when visible is activated if it landed in
// front, then the screen is redrawn over its structure. Logs a "gfx" line. Returns the
// window, or 0 when the heap has no room for the record.
uint32_t wm_new_window(uint32_t storage, const QdRect& bounds, const std::string& title, bool visible,
                       int16_t proc_id, uint32_t behind, bool go_away, uint32_t ref_con, uint32_t record_size);
// The window a 'WIND' resource describes, made by wm_new_window with a 156-byte record;
// 0 with nothing made when the resource is missing or shorter than 19 bytes.
uint32_t wm_get_new_cwindow(int16_t resource_id, uint32_t storage, uint32_t behind);
// Takes a listed window off the list (and its queued activate events), redraws over its
// old structure, activates the new front window when the closed one was in front, and
// frees the record when the manager allocated it. Regions and title stay allocated.
void wm_close_window(uint32_t window);

// ---- Order, visibility, place -----------------------------------------------------------
// The first visible window of the list, or 0.
uint32_t wm_front_window();
// Moves a listed window to the front, activates it and redraws over its structure (also
// when it already was in front).
void wm_select_window(uint32_t window);
// Shows or hides a listed window when its visible byte differs; a window shown as the
// front-most visible one is activated; the screen is redrawn over its structure. Hiding
// activates nothing: the pixels it gave back are erased and added to the update areas of
// the windows behind.
void wm_show_hide(uint32_t window, bool visible);
// Moves the content's top-left corner to global (v, h), keeping its size; any record.
void wm_move_window(uint32_t window, int16_t h, int16_t v);
// Gives the content `width` x `height` pixels, keeping its top-left corner; any record.
void wm_size_window(uint32_t window, int16_t width, int16_t height);
// Waits (pumping host events, 5 ms sleeps) for the button's release, moves the window by
// the mouse's offset from (start_v, start_h) when it moved, and selects it.
void wm_drag_window(uint32_t window, int16_t start_v, int16_t start_h);
// Sets the content rectangle (global), the structure around it by the procID (0 for a
// record not on the list), the port's pixel bounds so that portRect's top-left lands on
// the content's top-left, and portRect's size; visRgn := portRect. Draws nothing.
void wm_place_window(uint32_t window, const QdRect& content);

// ---- Titles ------------------------------------------------------------------------------
// The title (Mac bytes); "" when the record has no title handle.
std::string wm_get_title(uint32_t window);
// Stores the title in the title handle (made when missing) and redraws over the structure.
void wm_set_title(uint32_t window, const std::string& title);

// ---- Areas (global rectangles read from the record's regions) ---------------------------
QdRect wm_structure_rect(uint32_t window);
QdRect wm_content_rect(uint32_t window);
QdRect wm_update_rect(uint32_t window);

// ---- Hit testing -------------------------------------------------------------------------
struct WindowHit {
  int16_t part = kInDesk;
  uint32_t window = 0;
};
// The part of the screen at global (v, h): the menu bar above MBarHeight, else the
// front-most visible window whose structure holds the point (content, drag bar, go-away
// box), else the desk.
WindowHit wm_find_window(int16_t v, int16_t h);

// ---- Updates -----------------------------------------------------------------------------
// When the current port is a listed window: adds the rectangle (local coordinates of that
// port), clipped to the content, to its update area.
void wm_inval_rect(const QdRect& local);
// When the current port is a listed window and the rectangle (local) covers its whole
// update area: empties it. A partial cover changes nothing.
void wm_valid_rect(const QdRect& local);
// A listed window's pending update, converted to local coordinates and clipped to
// portRect, becomes its visRgn (empty when there was none) and is emptied. True when
// there was one; false (and nothing done) for a record not on the list.
bool wm_begin_update(uint32_t window);
// visRgn := portRect, for any record (EndUpdate).
void wm_end_update(uint32_t window);
// visRgn := portRect, for a listed window only.
void wm_reset_vis_region(uint32_t window);

// ---- The manager's port and the screen ---------------------------------------------------
// WMgrCPort: made on first need (108 bytes of the system region, a colour port on the
// screen, also stored at 0x0D2C).
uint32_t wm_manager_port();
// InitWindows: WindowList := 0, the desk painted over the whole screen, WMgrCPort made
// current. The list itself is kept.
void wm_init_windows();
// The redraw sequence over global `damage`: the owner map rebuilt, the damaged content of
// every visible window erased to its background on its own pixels and added to its update
// area, the desk repainted, every frame drawn.
void wm_redraw(const QdRect& damage);
// Rebuilds the owner map from the list (back to front, visible windows' structures) and
// writes WindowList.
void wm_rebuild_owner_map();

// Forgets the list, the activate queue, the desk damage, the id counter and the manager's
// port (tests only; guest blocks are not reclaimed).
void wm_reset_for_tests();
