// The Window Manager: frames and parts, stacking and activation, the owner map and drawing
// through a window's port, update areas and events, ids, 'WIND' resources, the desk.
#include <cstdio>
#include <set>
#include <vector>

#include "runtime/log.h"
#include "runtime/services.h"
#include "support/log_capture.h"
#include "toolbox/text.h"
#include "window_fixture.h"

namespace VH_TEST_UNIT {

using namespace window_test;

namespace {

// Passed as `behind`, this puts a new window in front of the others. 0 puts it at the back, and a
// window's address puts it directly behind that window.
constexpr uint32_t kFront = 0xFFFFFFFF;
constexpr QdRgb kDeskDark{0x4444, 0x4444, 0x4444}, kDeskLight{0x8888, 0x8888, 0x8888};

// The desk is a checkerboard in global coordinates: an odd v + h is dark, an even one light. (100,
// 101) adds up to 201 and is dark, while (100, 100) is light.
uint8_t desk_pixel(int32_t v, int32_t h) { return pixel_of((v + h) & 1 ? kDeskDark : kDeskLight); }

// The id is what the owner map stores for a window's pixels, so tests compare it with owner_at. A
// window that is not listed gives 0, and the ids test below sees numbering start at 1.
uint8_t id_of(uint32_t window) {
  for (const WindowListEntry& e : wm_window_list())
    if (e.window == window) return e.id;
  return 0;
}

// Front to back, with invisible windows included, since they keep their place in the list.
std::vector<uint32_t> list_order() {
  std::vector<uint32_t> out;
  for (const WindowListEntry& e : wm_window_list()) out.push_back(e.window);
  return out;
}

// Takes the queued activate events in order and returns their windows. The mask must leave updates
// out: an update event is offered again until BeginUpdate takes it, so a loop that accepted
// updates would not end while one was pending.
std::vector<uint32_t> drain_activates() {
  std::vector<uint32_t> out;
  EventRecord e;
  while (wm_next_window_event(kActivMask, e, true)) out.push_back(e.message);
  return out;
}

// Empties every pending update and activate event, as a game's update handling would.
void settle() {
  drain_activates();
  for (const WindowListEntry& e : wm_window_list()) {
    // Beginning the update is what empties the window's update area; ending it gives the port its
    // full visRgn back. Tests call this so that the area left by a window's creation does not join
    // the one they measure.
    wm_begin_update(e.window);
    wm_end_update(e.window);
  }
}

using WindowManager = WindowTest;

TEST_F(WindowManager, DocumentWindowFrameTitleBarAndParts) {
  uint32_t w = 0;
  std::string log = capture_log([&] { w = new_window({100, 100, 200, 300}, 0, true, kFront, "Doc", true); }, LOG_GFX);
  ASSERT_NE(w, 0u);
  char expect_log[96];
  // The log gives left, top, right, bottom, whereas QdRect is top, left, bottom, right. So {100,
  // 100, 200, 300} reads [100,100,300,200].
  std::snprintf(expect_log, sizeof expect_log, "NewWindow %08X proc 0 [100,100,300,200] \"Doc\"\n", w);
  EXPECT_NE(log.find(expect_log), std::string::npos) << log;

  // The frame adds 19 rows above the content (81 to 99), one outline column at 99, and an outline
  // and a shadow pixel at the right and the bottom: 300 + 2 = 302 and 200 + 2 = 202.
  EXPECT_EQ(wm_structure_rect(w), (QdRect{81, 99, 202, 302}));
  EXPECT_EQ(wm_content_rect(w), (QdRect{100, 100, 200, 300}));
  EXPECT_EQ(qd_read_rect(w + kPortRect), (QdRect{0, 0, 100, 200}));
  // The pixmap is the whole 640 by 480 screen, with its bounds shifted so that local (0, 0) falls
  // on the content's corner: 0 - 100 = -100, 480 - 100 = 380, 640 - 100 = 540.
  EXPECT_EQ(qd_read_rect(qd_port_pixmap(w) + kPmBounds), (QdRect{-100, -100, 380, 540}));
  // A region starts with its two-byte size, so its bounding box is at + 2. The visRgn is in the
  // port's local coordinates.
  EXPECT_EQ(qd_read_rect(qd_deref(guest_read32(w + kPortVisRgn)) + 2), (QdRect{0, 0, 100, 200}));
  EXPECT_EQ(guest_read16(w + kWindowKind), 8);
  EXPECT_EQ(guest_read8(w + kWindowVisible), 1);
  EXPECT_EQ(guest_read8(w + kWindowHilited), 1);
  EXPECT_EQ(guest_read8(w + kWindowGoAway), 1);
  EXPECT_EQ(guest_read32(kWindowListGlobal), w);
  // The new content was erased to the port's background and awaits its update.
  EXPECT_EQ(wm_update_rect(w), (QdRect{100, 100, 200, 300}));
  EXPECT_EQ(screen_at(150, 150), pixel_of(kWhite));

  // Down column 110: outline, white bar with six stripes (hilited), the black line.
  uint8_t black = pixel_of(kBlack), white = pixel_of(kWhite);
  for (int32_t v = 81; v <= 99; ++v) {
    // Row 81 is the outline and row 99 the line right above the content. The stripes are the odd
    // rows 85, 87, 89, 91, 93 and 95, with white between them.
    bool is_black = v == 81 || v == 99 || (v >= 85 && v <= 95 && v % 2 == 1);
    EXPECT_EQ(screen_at(v, 110), is_black ? black : white) << "row " << v;
  }
  // Outline, one-pixel shadow, and the corners the shadow leaves to the desk.
  EXPECT_EQ(screen_at(150, 99), black);
  EXPECT_EQ(screen_at(150, 300), black);
  EXPECT_EQ(screen_at(150, 301), black);
  EXPECT_EQ(screen_at(200, 150), black);
  EXPECT_EQ(screen_at(201, 150), black);
  // The structure rectangle includes the two corners that the shadow skips. The window owns those
  // pixels although its frame does not paint them, so the owner map and the screen differ here.
  EXPECT_EQ(owner_at(201, 99), id_of(w));
  EXPECT_NE(screen_at(201, 99), black);
  EXPECT_NE(screen_at(81, 301), black);

  // The title's white box clears the stripes over x - 6 to x + W + 5.
  int32_t width = text_width(wm_manager_port(), "Doc");
  // The title is centred between the outline's left edge 99 and its right end 301. With a width of
  // 20, x would be 190 and the box would cover columns 184 to 215. Row 85 is a stripe row, so
  // white there can only come from the box.
  int32_t x = (301 + 99 - width) / 2;
  EXPECT_EQ(screen_at(85, x - 6), white);
  EXPECT_EQ(screen_at(85, x - 7), black);
  EXPECT_EQ(screen_at(85, x + width + 5), white);
  EXPECT_EQ(screen_at(85, x + width + 6), black);
  EXPECT_EQ(guest_read16(wm_manager_port() + kPortTxMode), 1) << "txMode goes back to srcOr";

  struct Hit {
    int16_t v, h;
    int16_t part;
    // The go-away box takes columns 107 to 117, both included; its neighbours 106 and 118 drag.
    // The shadow at column 301 counts as content.
    bool on_window;
  } hits[] = {{90, 107, kInGoAway, true}, {90, 117, kInGoAway, true}, {90, 118, kInDrag, true},
              {90, 106, kInDrag, true},   {82, 99, kInDrag, true},    {150, 301, kInContent, true},
              {150, 150, kInContent, true}, {5, 150, kInMenuBar, false}, {300, 400, kInDesk, false}};
  uint32_t out = scratch(4);
  for (const Hit& hit : hits) {
    // The marker shows that FindWindow writes the window variable even when it finds none: over
    // the menu bar and the desk it has to become 0, not stay as it was.
    guest_write32(out, 0xDEADBEEF);
    // A Point travels in one word, v in the high half and h in the low half.
    uint32_t point = uint32_t(uint16_t(hit.v)) << 16 | uint16_t(hit.h);
    EXPECT_EQ(int16_t(run("FindWindow", {point, out})), hit.part) << hit.v << "," << hit.h;
    EXPECT_EQ(guest_read32(out), hit.on_window ? w : 0u) << hit.v << "," << hit.h;
  }
  // The flag is changed straight in the guest record, so this also checks that the hit test reads
  // it from there at the time of the call.
  guest_write8(w + kWindowGoAway, 0);
  EXPECT_EQ(wm_find_window(90, 107).part, kInDrag) << "no go-away box without the flag";
}

// The content stays the same for each procID, so the differences in structure are the frame's own:
// a 19-row title bar for the document kinds, 8 pixels on each side for 1, a single outline for 2,
// and that outline plus a two-pixel shadow for 3.
TEST_F(WindowManager, StructureFramesAndPartsByProcId) {
  const QdRect content{200, 200, 260, 300};
  struct Case {
    int16_t proc;
    QdRect structure;
    // Procs 2 and 12 have the same structure but differ here: the outline of 2 drags, that of 12
    // counts as content.
    int16_t part_on_top_edge;  // FindWindow at (structure top, 250)
  } cases[] = {
      {0, {181, 199, 262, 302}, kInDrag},    {4, {181, 199, 262, 302}, kInDrag},    {11, {181, 199, 262, 302}, kInDrag},
      {16, {181, 199, 262, 302}, kInDrag},   {19, {181, 199, 262, 302}, kInDrag},   {1, {192, 192, 268, 308}, kInDrag},
      {2, {199, 199, 261, 301}, kInDrag},    {3, {199, 199, 263, 303}, kInDrag},    {12, {199, 199, 261, 301}, kInContent},
      {15, {199, 199, 261, 301}, kInContent}, {20, {199, 199, 261, 301}, kInContent}, {-1, {199, 199, 261, 301}, kInDrag},
  };
  uint8_t black = pixel_of(kBlack), white = pixel_of(kWhite);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proc);
    uint32_t w = new_window(content, c.proc);
    EXPECT_EQ(wm_structure_rect(w), c.structure);
    WindowHit hit = wm_find_window(c.structure.top, 250);
    EXPECT_EQ(hit.part, c.part_on_top_edge);
    EXPECT_EQ(hit.window, w);
    if (c.proc == 1) {
      // Eight rings: black, white, white, black, black, black, white, white.
      const bool ring_black[8] = {true, false, false, true, true, true, false, false};
      // Walks inwards from the structure's top row 192 to row 199, the last one before the content
      // at 200.
      for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(screen_at(192 + i, 250), ring_black[i] ? black : white) << i;
    } else if (c.proc == 3) {
      EXPECT_EQ(screen_at(260, 250), black) << "outline bottom";
      EXPECT_EQ(screen_at(261, 250), black);
      EXPECT_EQ(screen_at(262, 250), black) << "two-pixel shadow";
      EXPECT_EQ(screen_at(250, 302), black);
      // The outline starts at 199, so the shadow starts at 201 and pixel 200 beside it keeps what
      // was there.
      EXPECT_NE(screen_at(262, 200), black) << "the shadow starts two pixels in";
      EXPECT_NE(screen_at(200, 302), black);
    } else if (c.proc == 12) {
      EXPECT_EQ(screen_at(199, 250), black);
      EXPECT_EQ(screen_at(260, 250), black);
    }
    // The next case uses the same place, so a window left open would overlap it and could answer
    // its hit test.
    wm_close_window(w);
    EXPECT_TRUE(wm_window_list().empty());
  }
}

// Follows the list order, the hilite flags and the event queue together. The invisible c heads the
// list without being the front window, which keeps WindowList and FrontWindow apart.
TEST_F(WindowManager, StackingActivationAndActivateEvents) {
  host_input().mouse_v = 33;
  host_input().mouse_h = 44;
  uint32_t a = new_window({50, 50, 100, 100}, 2, true, kFront);
  uint32_t b = new_window({60, 60, 110, 110}, 2, true, 0);     // at the back: not activated
  uint32_t c = new_window({70, 70, 120, 120}, 2, false, kFront);  // invisible: never activated
  uint32_t d = new_window({80, 80, 130, 130}, 2, true, a);     // directly behind a
  EXPECT_EQ(list_order(), (std::vector<uint32_t>{c, a, d, b}));
  EXPECT_EQ(run("FrontWindow"), a);
  EXPECT_EQ(guest_read32(kWindowListGlobal), c) << "WindowList is the first entry, visible or not";
  EXPECT_EQ(guest_read8(a + kWindowHilited), 1);
  EXPECT_EQ(guest_read8(b + kWindowHilited), 0);

  EventRecord e;
  // The last argument false only peeks: the event stays queued, and the drain below finds it
  // again.
  ASSERT_TRUE(wm_next_window_event(kActivMask | kUpdateMask, e, false));
  EXPECT_EQ(e.what, kActivateEvt) << "activate events come before updates";
  EXPECT_EQ(e.message, a);
  // kBtnState is set while the mouse button is up, and kActiveFlag marks an activation as opposed
  // to a deactivation.
  EXPECT_EQ(e.modifiers, kBtnState | kActiveFlag);
  EXPECT_EQ(e.where_v, 33);
  EXPECT_EQ(e.where_h, 44);
  EXPECT_EQ(drain_activates(), (std::vector<uint32_t>{a})) << "peeking left it queued";
  ASSERT_TRUE(wm_next_window_event(kUpdateMask, e, true));
  EXPECT_EQ(e.what, kUpdateEvt);
  // Updates are still pending here, because no BeginUpdate has taken them; the empty mask is what
  // holds them back.
  EXPECT_FALSE(wm_next_window_event(0, e, true));

  run("ShowWindow", {c});  // now the front-most visible window
  run("SelectWindow", {b});
  EXPECT_EQ(list_order(), (std::vector<uint32_t>{b, c, a, d}));
  EXPECT_EQ(guest_read8(b + kWindowHilited), 1);
  EXPECT_EQ(guest_read8(c + kWindowHilited), 0);
  run("DisposeWindow", {b});  // the first entry closes: the new first is activated
  EXPECT_EQ(list_order(), (std::vector<uint32_t>{c, a, d}));
  // One c comes from ShowWindow and one from the disposal of b. The event SelectWindow queued for
  // b left with b, and a gets no deactivate event when it loses the front.
  EXPECT_EQ(drain_activates(), (std::vector<uint32_t>{c, c})) << "closing drops the closed window's events";
  EXPECT_EQ(guest_read8(c + kWindowHilited), 1);

  run("CloseWindow", {d});  // not first: nothing is activated
  EXPECT_TRUE(drain_activates().empty());
  run("CloseWindow", {d});  // no longer listed: nothing happens
  EXPECT_EQ(list_order(), (std::vector<uint32_t>{c, a}));
}

TEST_F(WindowManager, OverlapBelongsToTheFrontWindowAndDrawingStaysOnOwnPixels) {
  uint32_t back = new_window({100, 100, 200, 300}, 2);
  uint32_t front = new_window({150, 200, 250, 400}, 2);
  EXPECT_EQ(owner_at(160, 250), id_of(front));
  EXPECT_EQ(owner_at(120, 120), id_of(back));
  EXPECT_EQ(owner_at(300, 500), kDeskOwnerId);
  EXPECT_EQ(qd_bits_view(front).owner_map, screen_owner_map());
  EXPECT_EQ(qd_bits_view(front).owner_id, id_of(front));

  settle();
  // The back window is painted last on purpose: without the owner map its red would cover the blue
  // of the overlap.
  paint_window(front, kBlue);
  paint_window(back, kRed);
  EXPECT_EQ(screen_at(120, 120), pixel_of(kRed));
  EXPECT_EQ(screen_at(160, 250), pixel_of(kBlue)) << "the back window cannot draw over the front one";
  EXPECT_EQ(screen_at(149, 250), pixel_of(kBlack)) << "nor over its frame";

  run("SelectWindow", {back});
  EXPECT_EQ(owner_at(160, 250), id_of(back));
  // The back window was painted red, but the pixels it gains are erased to its white background,
  // not restored. The window's own program has to draw them again.
  EXPECT_EQ(screen_at(160, 250), pixel_of(kWhite)) << "the overlap is the back window's now, erased";
  EXPECT_EQ(screen_at(240, 390), pixel_of(kBlue));
  // The back window's structure {99, 99, 201, 301} cut with the front's content {150, 200, 250,
  // 400} gives {150, 200, 201, 301}. The area goes by the structure, as the frame covers pixels
  // too.
  EXPECT_EQ(wm_update_rect(front), (QdRect{150, 200, 201, 301})) << "the lost overlap awaits the front's update";
  paint_window(front, kBlue);
  EXPECT_EQ(screen_at(160, 250), pixel_of(kWhite));
}

TEST_F(WindowManager, HidingTheFrontWindowUpdatesTheWindowsBehindAndTheDesk) {
  // Paints the desk pattern first, so that the desk pixels checked after hiding have a known look
  // around the windows.
  wm_init_windows();
  uint32_t back = new_window({100, 100, 300, 400}, 2);
  // Set after the window was erased to white at its creation. From here on, blue marks content
  // erased anew and white marks content left alone.
  qd_write_rgb(back + kPortRgbBkColor, kBlue);
  uint32_t front = new_window({250, 350, 350, 500}, 2);
  paint_window(front, kRed);
  settle();

  wm_show_hide(front, false);
  EXPECT_EQ(owner_at(260, 360), id_of(back));
  EXPECT_EQ(screen_at(260, 360), pixel_of(kBlue)) << "uncovered content erased to its background";
  EXPECT_EQ(screen_at(150, 150), pixel_of(kWhite)) << "content that was not covered is left alone";
  EXPECT_EQ(owner_at(320, 450), kDeskOwnerId);
  EXPECT_EQ(screen_at(320, 450), desk_pixel(320, 450));
  EXPECT_EQ(screen_at(321, 450), desk_pixel(321, 450));
  EXPECT_EQ(run("FrontWindow"), back);
  EXPECT_TRUE(drain_activates().empty()) << "hiding activates nothing";

  // The uncovered area is the hidden window's structure {249, 349, 351, 501} cut with this content
  // {100, 100, 300, 400}, so it includes the row and column its frame had covered.
  EXPECT_EQ(wm_update_rect(back), (QdRect{249, 349, 300, 400}));
  EventRecord e;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(wm_next_window_event(kUpdateMask, e, true)) << "repeats until the update is taken";
    EXPECT_EQ(e.what, kUpdateEvt);
    EXPECT_EQ(e.message, back);
  }
  run("BeginUpdate", {back});
  // During the update the visRgn is cut down to the update area, in local coordinates: 249 - 100 =
  // 149 and 349 - 100 = 249. Drawing between the two calls is thereby limited to what needs it.
  EXPECT_EQ(qd_read_rect(qd_deref(guest_read32(back + kPortVisRgn)) + 2), (QdRect{149, 249, 200, 300}));
  EXPECT_FALSE(wm_next_window_event(kUpdateMask, e, true));
  run("EndUpdate", {back});
  EXPECT_EQ(qd_read_rect(qd_deref(guest_read32(back + kPortVisRgn)) + 2), (QdRect{0, 0, 200, 300}));

  wm_show_hide(front, true);  // it kept its place in front: shown, it is activated
  EXPECT_EQ(drain_activates(), (std::vector<uint32_t>{front}));
  EXPECT_EQ(owner_at(260, 360), id_of(front));
}

TEST_F(WindowManager, InvalRectValidRectAndBeginUpdate) {
  uint32_t w = new_window({100, 100, 200, 300}, 2);
  settle();
  qd_set_port(w);
  run("InvalRect", {rect_in_guest({10, 10, 20, 20})});
  EXPECT_EQ(wm_update_rect(w), (QdRect{110, 110, 120, 120}));
  // In global coordinates this is {50, 50, 105, 105}, cut by the content to {100, 100, 105, 105}.
  // Joined with {110, 110, 120, 120}, the bounding rectangle becomes {100, 100, 120, 120}.
  run("InvalRect", {rect_in_guest({-50, -50, 5, 5})});
  EXPECT_EQ(wm_update_rect(w), (QdRect{100, 100, 120, 120})) << "clipped to the content, then joined";

  // Covers rows 100 to 109 of an update area that runs to 120. The area shrinks only when the
  // valid rectangle holds it whole, as the next one does.
  run("ValidRect", {rect_in_guest({0, 0, 10, 120})});
  EventRecord e;
  EXPECT_TRUE(wm_next_window_event(kUpdateMask, e, false)) << "half validated: the whole update stays";
  run("ValidRect", {rect_in_guest({0, 0, 20, 20})});
  EXPECT_TRUE(rect_empty(wm_update_rect(w)));
  EXPECT_FALSE(wm_next_window_event(kUpdateMask, e, false));

  EXPECT_FALSE(wm_begin_update(w));
  EXPECT_TRUE(rect_empty(qd_read_rect(qd_deref(guest_read32(w + kPortVisRgn)) + 2))) << "no update: empty visRgn";
  wm_end_update(w);

  // InvalRect names no window and works on the current port, so with the default port set it must
  // leave the window's area untouched.
  qd_set_port(qd_default_port());
  run("InvalRect", {rect_in_guest({10, 10, 20, 20})});
  EXPECT_TRUE(rect_empty(wm_update_rect(w))) << "the current port is no window";
  uint32_t not_listed = scratch(kWindowRecordSize);
  EXPECT_FALSE(wm_begin_update(not_listed));
  EXPECT_EQ(wm_window_owner_id(not_listed), std::nullopt);
}

// Ids are 8 bits wide and are given out in turn, starting at 1. After 255 the numbering wraps past
// 0, and the search goes on from the last id given, skipping those still in use.
TEST_F(WindowManager, NewWindowsTakeIdsNoLiveWindowHolds) {
  std::vector<uint32_t> windows;
  for (int i = 0; i < 255; ++i) windows.push_back(new_window({10, 10, 20, 20}, 2, false));
  for (int i = 0; i < 255; ++i) ASSERT_EQ(id_of(windows[size_t(i)]), i + 1);
  wm_close_window(windows[0]);
  // Frees id 200. The search for the second new window starts at 2 and passes 198 live ids before
  // it reaches this one.
  wm_close_window(windows[199]);
  uint32_t first = new_window({10, 10, 20, 20}, 2, false);
  EXPECT_EQ(id_of(first), 1) << "the 256th window takes id 1 again";
  uint32_t second = new_window({10, 10, 20, 20}, 2, false);
  EXPECT_EQ(id_of(second), 200) << "id 2 belongs to a live window";
  std::set<uint8_t> ids;
  for (const WindowListEntry& e : wm_window_list()) ids.insert(e.id);
  EXPECT_EQ(ids.size(), wm_window_list().size());
}

TEST_F(WindowManager, WindowsFromWindResources) {
  // The fixed part is 8 + 2 + 2 + 2 + 4 = 18 bytes, followed by the title's length byte. The
  // length says 10 but three characters follow, so the title must stop at the resource's end and
  // read "Map".
  std::vector<uint8_t> wind = {0, 50, 0, 60, 0, 150, 1, 4,  // bounds 50, 60, 150, 260
                               0, 4,                         // procID 4
                               1, 0,                         // visible (high byte)
                               0, 1,                         // goAwayFlag (low byte)
                               0x12, 0x34, 0x56, 0x78,       // refCon
                               10, 'M', 'a', 'p'};           // title longer than the bytes present
  ResourceEntry good{0x57494E44, 128, "", 0, wind, 0};
  // Exactly the fixed part, without even a length byte for the title.
  ResourceEntry short_one{0x57494E44, 129, "", 0, std::vector<uint8_t>(wind.begin(), wind.begin() + 18), 0};
  res_append_system_file(kSystemResRefNum, "System", {good, short_one});

  uint32_t w = run("GetNewCWindow", {128, 0, kFront});
  ASSERT_NE(w, 0u);
  EXPECT_EQ(wm_content_rect(w), (QdRect{50, 60, 150, 260}));
  EXPECT_EQ(wm_window_list().front().proc_id, 4);
  EXPECT_EQ(guest_read32(w + kWindowDefProc), 4u);
  EXPECT_EQ(guest_read8(w + kWindowVisible), 1);
  EXPECT_EQ(guest_read8(w + kWindowGoAway), 1);
  EXPECT_EQ(run("GetWRefCon", {w}), 0x12345678u);
  uint32_t title = scratch(256);
  run("GetWTitle", {w, title});
  EXPECT_EQ(read_str255(title), "Map");

  EXPECT_EQ(run("GetNewCWindow", {129, 0, kFront}), 0u) << "18 bytes are too few";
  EXPECT_EQ(run("GetNewCWindow", {130, 0, kFront}), 0u) << "missing";
  // Neither refused resource left a window in the list.
  EXPECT_EQ(wm_window_list().size(), 1u);

  // Caller's storage: used as is, not freed on closing.
  uint32_t storage = scratch(kWindowRecordSize);
  // With `behind` 0 the new window goes to the back, so the list's last entry is the one in the
  // caller's storage and its first is the window allocated above.
  EXPECT_EQ(run("GetNewCWindow", {128, storage, 0}), storage);
  EXPECT_EQ(wm_window_list().back().owned, 0);
  EXPECT_EQ(wm_window_list().front().owned, 1);
}

TEST_F(WindowManager, InitWindowsMoveDragSizeAndTitles) {
  run("InitWindows");
  uint32_t port = guest_read32(kWMgrCPortGlobal);
  EXPECT_EQ(port, wm_manager_port());
  EXPECT_EQ(qd_current_port(), port);
  EXPECT_EQ(screen_at(100, 100), pixel_of(kDeskLight));
  EXPECT_EQ(screen_at(100, 101), pixel_of(kDeskDark));
  EXPECT_EQ(screen_at(10, 10), pixel_of(kWhite)) << "menu bar";
  EXPECT_EQ(screen_at(19, 300), pixel_of(kBlack)) << "its bottom line";
  EXPECT_EQ(screen_at(20, 300), desk_pixel(20, 300));

  uint32_t w = new_window({100, 100, 200, 300}, 2);
  run("SetWRefCon", {w, 77});
  EXPECT_EQ(run("GetWRefCon", {w}), 77u);
  // The arguments are h, then v, the reverse of the order within a Point: the content's left
  // becomes 200 and its top 250.
  run("MoveWindow", {w, 200, 250, 0});
  EXPECT_EQ(wm_content_rect(w), (QdRect{250, 200, 350, 400}));
  EXPECT_EQ(wm_structure_rect(w), (QdRect{249, 199, 351, 401}));
  EXPECT_EQ(screen_at(150, 150), desk_pixel(150, 150)) << "the old place is desk again";
  EXPECT_EQ(owner_at(300, 300), id_of(w));

  // The button is already up when DragWindow runs, so the drag ends at the mouse position set
  // here. From the start point (250, 200) to (260, 220) the window moves 10 down and 20 right.
  host_input().button = 0;
  host_input().mouse_v = 260;
  host_input().mouse_h = 220;
  run("DragWindow", {w, uint32_t(250) << 16 | 200, 0});
  EXPECT_EQ(wm_content_rect(w), (QdRect{260, 220, 360, 420}));
  EXPECT_EQ(drain_activates().back(), w) << "dragging selects";

  // Width comes first, then height: 220 + 50 = 270 and 260 + 40 = 300. The content's top left
  // corner stays where it is.
  run("SizeWindow", {w, 50, 40, 1});
  EXPECT_EQ(wm_content_rect(w), (QdRect{260, 220, 300, 270}));
  EXPECT_EQ(qd_read_rect(w + kPortRect), (QdRect{0, 0, 40, 50}));
  EXPECT_EQ(screen_at(350, 400), desk_pixel(350, 400));

  run("SetWTitle", {w, str_in_guest("A longer title")});
  uint32_t title = scratch(256);
  run("GetWTitle", {w, title});
  EXPECT_EQ(read_str255(title), "A longer title");
  // A window without a title handle reads as an empty title, and the call must still write it: the
  // buffer holds the former title.
  guest_write32(w + kWindowTitleHandle, 0);
  run("GetWTitle", {w, title});
  EXPECT_EQ(read_str255(title), "");
}

// The front window's structure spans columns 119 to 280 and rows 69 to 110, over the middle of the
// back window's title bar, where the title is centred. Redrawing frames has to respect the owner
// map just as drawing content does.
TEST_F(WindowManager, ABackWindowsTitleNeverLandsOnTheFrontWindow) {
  uint32_t back = new_window({100, 100, 200, 300}, 0, true, kFront, "Behind it all, a long title");
  uint32_t front = new_window({70, 120, 110, 280}, 2);
  paint_window(front, kRed);
  wm_redraw({});  // every frame again, nothing damaged
  for (int32_t h = 120; h < 280; ++h) ASSERT_EQ(screen_at(90, h), pixel_of(kRed)) << h;
  // Column 110 lies left of the front window's frame, so the back window's line above its content
  // shows there.
  EXPECT_EQ(screen_at(99, 110), pixel_of(kBlack)) << "the back frame's own pixels are drawn";
  EXPECT_EQ(wm_find_window(90, 200).window, front);
  EXPECT_EQ(wm_find_window(90, 110).window, back);
}

}  // namespace

}  // namespace VH_TEST_UNIT
