// Controls: making them, clamping their values, finding, drawing and tracking them (driven
// by scripted input through the event pump), and pop-up menus with the screen-size pop-up.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "presentation/input_fixture.h"
#include "runtime/guest_memory.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "storage/resource_manager.h"
#include "toolbox/control.h"
#include "toolbox/copybits.h"
#include "toolbox/dialog_fixture.h"
#include "toolbox/dialog_port_options.h"
#include "toolbox/drawing.h"
#include "toolbox/menu.h"

namespace VH_TEST_UNIT {

namespace {

using input_test::InputTest;

constexpr uint32_t kBlackPixel = 255, kWhitePixel = 0;

// 'MENU' bytes with every item enabled.
std::vector<uint8_t> menu_resource(int16_t id, const std::vector<std::string>& items) {
  std::vector<uint8_t> b{uint8_t(uint16_t(id) >> 8), uint8_t(id), 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 'M'};
  for (const std::string& item : items) {
    b.push_back(uint8_t(item.size()));
    b.insert(b.end(), item.begin(), item.end());
    b.insert(b.end(), 4, 0);
  }
  b.push_back(0);
  return b;
}

struct ControlTest : InputTest {
  uint32_t owner = 0, scratch = 0;
  void SetUp() override {
    InputTest::SetUp();
    menu_reset_for_tests();
    resource_manager_reset();
    port_options_reset_for_tests();
    scratch = system_alloc(512, 4);
    // A window-sized record over the whole screen: local coordinates are global.
    owner = heap_alloc(kDialogRecordSize, true);
    qd_open_port(owner, 0);
    guest_write32(kWMgrCPortGlobal, owner);
  }
  void TearDown() override {
    guest_write32(kWMgrCPortGlobal, 0);
    menu_reset_for_tests();
    resource_manager_reset();
    port_options_reset_for_tests();
    InputTest::TearDown();
  }
  uint32_t make(int16_t proc, QdRect r, int16_t value, int16_t min, int16_t max, const std::string& title = "OK") {
    return new_control(owner, r, title, true, value, min, max, proc, 0x1234);
  }
  uint32_t field16(uint32_t c, uint32_t off) const { return uint32_t(int32_t(int16_t(guest_read16(qd_deref(c) + off)))); }
  uint32_t pixel(int x, int y) const { return qd_get_pixel(qd_bits_view(owner), x, y); }
  static void add_menu(int16_t id, const std::vector<std::string>& items) {
    ResourceEntry e;
    e.type = 0x4D454E55;
    e.id = id;
    e.data = menu_resource(id, items);
    res_append_system_file(kSystemResRefNum, "System", {e});
    res_use_file(kSystemResRefNum);
  }
};

TEST_F(ControlTest, NewControlFieldsAndValueClamping) {
  // NewControl takes refCon from the caller's parameter area.
  GuestContext ctx{};
  uint32_t frame = system_alloc(128, 16);
  guest_write32(frame + 56, 0xCAFEF00D);
  qd_write_rect(scratch, {10, 20, 30, 100});
  write_str255(scratch + 16, "Go");
  ctx.r[1] = frame;
  ctx.r[3] = owner, ctx.r[4] = scratch, ctx.r[5] = scratch + 16, ctx.r[6] = 0x100;  // low byte 0: hidden
  ctx.r[7] = 0, ctx.r[8] = 0, ctx.r[9] = 1, ctx.r[10] = 1;
  handler_registry().at("NewControl")(ctx);
  uint32_t box = ctx.r[3];
  uint32_t c = qd_deref(box);
  EXPECT_EQ(guest_read32(c + kControlRefCon), 0xCAFEF00Du);
  EXPECT_EQ(guest_read8(c + kControlVis), 0);
  EXPECT_EQ(guest_read32(c + kControlOwner), owner);
  EXPECT_EQ(guest_read32(c + kControlDefProc), 1u);
  EXPECT_EQ(guest_read32(owner + kWindowControlList), box);
  run_handler("GetControlTitle", {box, scratch + 64});
  EXPECT_EQ(read_str255(scratch + 64), "Go");
  EXPECT_EQ(run_handler("GetControlMaximum", {box}), 1u);

  struct Case {
    int16_t min, max, value, stored;
  };
  for (Case k : {Case{0, 10, 11, 10}, Case{0, 10, -3, 0}, Case{0, 10, 4, 4}, Case{8, 5, 1, 5}, Case{8, 5, 9, 5}}) {
    guest_write16(c + kControlMin, uint16_t(k.min));
    guest_write16(c + kControlMax, uint16_t(k.max));
    run_handler("SetControlValue", {box, uint32_t(uint16_t(k.value))});
    EXPECT_EQ(int16_t(run_handler("GetControlValue", {box})), k.stored) << k.min << ".." << k.max << " " << k.value;
  }

  uint32_t button = make(0, {0, 0, 20, 80}, 0, 0, 1);
  run_handler("MoveControl", {button, 10, 30});
  EXPECT_EQ(qd_read_rect(qd_deref(button) + kControlRect), (QdRect{30, 10, 50, 90}));
  run_handler("SizeControl", {button, 40, 12});
  EXPECT_EQ(qd_read_rect(qd_deref(button) + kControlRect), (QdRect{30, 10, 42, 50}));

  run_handler("DisposeControl", {box});
  EXPECT_EQ(guest_read32(owner + kWindowControlList), button);
  EXPECT_EQ(guest_read32(qd_deref(button) + kControlNext), 0u) << "the disposed control is off the list";
  make(1, {0, 0, 1, 1}, 0, 0, 1);
  run_handler("KillControls", {owner});
  EXPECT_EQ(guest_read32(owner + kWindowControlList), 0u);
}

// A control that unlinking cannot take off its owner's list (its master pointer 0, or its
// record naming another window) is kept, not freed: the list it sits on still holds it.
// KillControls ends there, and the window's list, drawn and disposed of afterwards, holds
// only live handles.
TEST_F(ControlTest, AControlThatCannotBeUnlinkedIsNeverFreedWhileListed) {
  const uint32_t other = heap_alloc(kDialogRecordSize, true);
  qd_open_port(other, 0);
  struct Case {
    const char* what;
    void (*damage)(uint32_t control, uint32_t other);
    bool kill;  // KillControls on the window, else DisposeControl on the damaged control
  };
  auto no_master_pointer = [](uint32_t control, uint32_t) { guest_write32(control, 0); };
  auto another_owner = [](uint32_t control, uint32_t other) {
    guest_write32(qd_deref(control) + kControlOwner, other);
  };
  const Case cases[] = {
      {"KillControls, no master pointer", no_master_pointer, true},
      {"KillControls, another owner", another_owner, true},
      {"DisposeControl, another owner", another_owner, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const uint32_t window = new_dialog(0, {100, 100, 200, 300}, "", true, 2, 0xFFFFFFFF, false, 0, 0, 0);
    ASSERT_NE(window, 0u);
    const uint32_t below = new_control(window, {0, 0, 20, 80}, "A", true, 0, 0, 1, 0, 0);
    const uint32_t stuck = new_control(window, {30, 0, 50, 80}, "B", true, 0, 0, 1, 0, 0);
    // Locked, so that a handle the memory manager has freed and forgotten reads state 0.
    set_handle_state(below, kHandleLocked);
    set_handle_state(stuck, kHandleLocked);
    k.damage(stuck, other);
    if (k.kill) run_handler("KillControls", {window});
    else run_handler("DisposeControl", {stuck});
    EXPECT_EQ(guest_read32(window + kWindowControlList), stuck);
    auto listed_handles_live = [&] {
      for (uint32_t at = guest_read32(window + kWindowControlList); at != 0;) {
        if (handle_state(at) != kHandleLocked) return false;
        const uint32_t c = guest_read32(at);
        if (c == 0) break;  // no record to follow
        at = guest_read32(c + kControlNext);
      }
      return true;
    };
    EXPECT_TRUE(listed_handles_live()) << "after " << (k.kill ? "KillControls" : "DisposeControl");
    run_handler("DrawControls", {window});
    run_handler("DisposeDialog", {window});
    EXPECT_FALSE(wm_is_listed(window));
    EXPECT_EQ(handle_state(stuck), kHandleLocked) << "the damaged control is kept";
  }
}

TEST_F(ControlTest, FindControlSkipsHiddenAndInactiveControls) {
  uint32_t button = make(0, {10, 10, 30, 90}, 0, 0, 1);
  uint32_t check = make(1, {40, 10, 56, 120}, 0, 0, 1);
  uint32_t radio = make(2, {60, 10, 76, 120}, 0, 0, 1);
  uint32_t other = make(16, {80, 10, 90, 20}, 0, 0, 1);
  uint32_t on_top = make(1, {20, 50, 36, 100}, 0, 0, 1);  // newest, overlapping the button
  struct Case {
    int16_t v, h;
    uint32_t control;
    uint32_t part;
  };
  for (Case k : {Case{15, 10, button, 10}, Case{25, 60, on_top, 11}, Case{40, 119, check, 11}, Case{75, 10, radio, 11},
                 Case{85, 15, other, 129}, Case{30, 10, 0, 0}, Case{15, 9, 0, 0}}) {
    guest_write32(scratch, 0xFFFFFFFF);
    EXPECT_EQ(run_handler("FindControl", {uint32_t(uint16_t(k.v)) << 16 | uint16_t(k.h), owner, scratch}), k.part)
        << k.v << "," << k.h;
    EXPECT_EQ(guest_read32(scratch), k.control);
  }
  run_handler("HiliteControl", {on_top, 255});
  EXPECT_EQ(run_handler("FindControl", {uint32_t(25) << 16 | 60, owner, scratch}), 10u) << "inactive is passed over";
  run_handler("HideControl", {button});
  EXPECT_EQ(run_handler("FindControl", {uint32_t(25) << 16 | 60, owner, scratch}), 0u);
  EXPECT_EQ(pixel(12, 15), kWhitePixel) << "hiding erases to the background";
}

TEST_F(ControlTest, DrawingCheckBoxesRadioButtonsAndPressedButtons) {
  uint32_t check = make(1, {40, 10, 56, 120}, 1, 0, 1);
  draw_control(check);
  // The box is (42, 12, 54, 24): a frame with an X inside.
  EXPECT_EQ(pixel(12, 42), kBlackPixel);
  EXPECT_EQ(pixel(13, 43), kBlackPixel);
  EXPECT_EQ(pixel(22, 43), kBlackPixel);
  EXPECT_EQ(pixel(14, 43), kWhitePixel);
  run_handler("SetControlValue", {check, 0});
  EXPECT_EQ(pixel(13, 43), kWhitePixel) << "unchecked: no X";
  EXPECT_EQ(pixel(12, 42), kBlackPixel);

  uint32_t radio = make(2, {60, 10, 76, 120}, 1, 0, 1);
  draw_control(radio);
  // The circle's box is (62, 12, 74, 24); the dot fills (65, 15, 71, 21) but its corners.
  EXPECT_EQ(pixel(18, 68), kBlackPixel);
  EXPECT_EQ(pixel(15, 65), kWhitePixel);
  EXPECT_EQ(pixel(12, 62), kWhitePixel) << "the circle's corner stays white";
  EXPECT_EQ(pixel(12, 68), kBlackPixel);

  uint32_t button = make(0, {100, 100, 120, 180}, 0, 0, 1, "");
  run_handler("HiliteControl", {button, 10});
  EXPECT_EQ(pixel(140, 110), kBlackPixel) << "pressed: the inside is black";
  run_handler("HiliteControl", {button, 0});
  EXPECT_EQ(pixel(140, 110), kWhitePixel);
  EXPECT_EQ(pixel(140, 100), kBlackPixel) << "the outline";
  EXPECT_EQ(pixel(100, 100), kWhitePixel) << "a rounded corner";
}

// A push button of any size is outlined by the dialogs' own rounded frame, small ones
// (under the 16-pixel corner) included, and a radio button's circle and dot likewise.
TEST_F(ControlTest, OutlinesAreTheSharedRoundedFrame) {
  struct Case {
    const char* what;
    int16_t proc, value;
    QdRect r;
  } cases[] = {
      {"a 12 x 60 button", 0, 0, {200, 20, 212, 80}},
      {"a 20 x 80 button", 0, 0, {220, 20, 240, 100}},
      {"a 6 x 9 button", 0, 0, {250, 20, 256, 29}},
      {"a radio button", 2, 1, {270, 20, 286, 120}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    draw_control(make(c.proc, c.r, c.value, 0, 1, ""));
    std::vector<uint32_t> drawn;
    for (int y = c.r.top; y < c.r.bottom; ++y)
      for (int x = c.r.left; x < c.r.right; ++x) drawn.push_back(pixel(x, y));
    qd_fill_rect_rgb(owner, c.r, kRgbWhite);
    if (c.proc == 0) {
      frame_round_rect_rgb(owner, c.r, kRgbBlack, 16, 1);
    } else {
      const int16_t m = int16_t((c.r.top + c.r.bottom) / 2);
      const QdRect b{int16_t(m - 6), int16_t(c.r.left + 2), int16_t(m + 6), int16_t(c.r.left + 14)};
      frame_round_rect_rgb(owner, b, kRgbBlack, 12, 1);
      frame_round_rect_rgb(owner, rect_inset(b, 3, 3), kRgbBlack, 6, 3);
    }
    std::vector<uint32_t> expected;
    for (int y = c.r.top; y < c.r.bottom; ++y)
      for (int x = c.r.left; x < c.r.right; ++x) expected.push_back(pixel(x, y));
    EXPECT_EQ(drawn, expected);
  }
}

// A push button's frame has corners of diameter 16: a pixel in a corner is set when the
// distance from its centre to the corner's centre lies in (7, 8]. Measured to pixel centres,
// a column's horizontal depth is 7.5 - j for the columns j < 8 from the left edge, else
// j + 0.5 - (w - 8) where w - 8 <= j; the vertical depth likewise with the rows; a pixel of
// positive depth both ways is a corner pixel, any other is set only on the one-pixel edge.
// Across a side under 16 pixels every row (or column) has a depth. The working, as a^2 + b^2
// in (49, 64] with a the horizontal and b the vertical depth, for the left columns 0 to 7:
//   row depth 7.5 (56.25): a <= 2.78, depths 2.5, 1.5, 0.5: columns 5, 6, 7
//   6.5 (42.25): 6.75 < a^2 <= 21.75, depths 4.5, 3.5: columns 3, 4
//   5.5 (30.25): 18.75 < a^2 <= 33.75, depths 5.5, 4.5: columns 2, 3
//   4.5 (20.25): 28.75 < a^2 <= 43.75, depths 6.5, 5.5: columns 1, 2
//   3.5 (12.25): 36.75 < a^2 <= 51.75, depth 6.5: column 1
//   2.5, 1.5, 0.5: a^2 in (42.75, 57.75], (46.75, 61.75], (48.75, 63.75]: depth 7.5 alone
//   (56.25; 6.5 gives 42.25): column 0
// A 6 x 9 button: rows 0 to 5 all lie within 8 of the top (depths 7.5 down to 2.5); its
// last column, 8, is past the left corner's 8 columns and gets depth 8 + 0.5 - 1 = 7.5 from
// the right edge, set only where the row's depth is 2.5 (56.25 + 6.25 = 62.5).
// A 12 x 60 button: rows 0 to 7 have depths 7.5 down to 0.5, rows 8 to 11 depths 4.5 to
// 7.5 from the bottom edge; columns 8 to 51 have no depth (the straight top and bottom
// edges), and the right corner mirrors the left.
TEST_F(ControlTest, SmallButtonsAreDrawnByTheirCornerArcs) {
  auto drawn_picture = [&](QdRect r) {
    std::vector<std::string> rows;
    for (int y = r.top; y < r.bottom; ++y) {
      std::string row;
      for (int x = r.left; x < r.right; ++x) {
        const uint32_t p = pixel(x, y);
        row += p == kBlackPixel ? '#' : p == kWhitePixel ? '.' : '?';
      }
      rows.push_back(row);
    }
    return rows;
  };
  const QdRect tiny{250, 20, 256, 29};
  draw_control(make(0, tiny, 0, 0, 1, ""));
  EXPECT_EQ(drawn_picture(tiny), (std::vector<std::string>{
                                     ".....###.",
                                     "...##....",
                                     "..##.....",
                                     ".##......",
                                     ".#.......",
                                     "#.......#",
                                 }));

  const QdRect low{200, 20, 212, 80};
  draw_control(make(0, low, 0, 0, 1, ""));
  const char* const left[] = {
      ".....####", "...##....", "..##.....", ".##......", ".#.......", "#........",
      "#........", "#........", ".##......", "..##.....", "...##....", ".....####",
  };
  std::vector<std::string> expected;
  for (int row = 0; row < 12; ++row) {
    const std::string l = left[row];
    expected.push_back(l + std::string(42, row == 0 || row == 11 ? '#' : '.') + std::string(l.rbegin(), l.rend()));
  }
  EXPECT_EQ(drawn_picture(low), expected);
}

TEST_F(ControlTest, TrackingButtonsAndCheckBoxes) {
  uint32_t button = make(0, {100, 100, 120, 180}, 0, 0, 1);
  uint32_t check = make(1, {40, 10, 56, 120}, 1, 0, 1);

  host_input().mouse_h = 120, host_input().mouse_v = 110, host_input().button = 1;
  script({{40, "move 300 300"}, {80, "up"}});
  EXPECT_EQ(run_handler("TrackControl", {button, 0, 0}), 0u) << "released outside";
  EXPECT_EQ(guest_read8(qd_deref(button) + kControlHilite), 0);
  EXPECT_EQ(pixel(140, 110), kWhitePixel);

  host_input().button = 1;
  script({{40, "move 300 300"}, {80, "move 150 110"}, {120, "up"}});
  EXPECT_EQ(run_handler("TrackControl", {button, 0, 0}), 10u) << "back inside before the release";
  EXPECT_EQ(guest_read8(qd_deref(button) + kControlHilite), 0);

  host_input().button = 1;
  script({{40, "move 300 300"}, {80, "up"}});
  EXPECT_EQ(run_handler("TrackControl", {check, 0, 0}), 11u) << "a check box answers wherever released";
  EXPECT_EQ(field16(check, kControlValue), 1u) << "its value is left to the caller";

  run_handler("HiliteControl", {button, 255});
  EXPECT_EQ(run_handler("TrackControl", {button, 0, 0}), 0u);
}

TEST_F(ControlTest, PopupsTrackTheirMenuAndTheScreenSizePopupReadsAsItemOne) {
  add_menu(300, {"Low", "Medium", "High"});
  uint32_t pop = make(1008, {200, 100, 220, 300}, 0, 300, 50, "Detail");
  EXPECT_EQ(field16(pop, kControlMin), 1u);
  EXPECT_EQ(field16(pop, kControlMax), 3u);
  EXPECT_EQ(field16(pop, kControlValue), 1u);
  EXPECT_EQ(submenu_list().size(), 1u) << "the pop-up's menu is remembered";
  draw_control(pop);
  // The arrow's top row in the box (200, 152, 219, 299): y 207, x 283 to 293.
  EXPECT_EQ(pixel(283, 207), kBlackPixel);
  EXPECT_EQ(pixel(282, 207), kWhitePixel);
  EXPECT_EQ(pixel(288, 212), kBlackPixel);

  // The menu opens with item 1 over the box: its top at 199, item 3 at 232..248.
  host_input().mouse_h = 180, host_input().mouse_v = 240, host_input().button = 1;
  script({{40, "up"}});
  EXPECT_EQ(run_handler("TrackControl", {pop, 0, 0}), 1u);
  EXPECT_EQ(run_handler("GetControlValue", {pop}), 3u);

  uint32_t missing = make(1010, {0, 0, 20, 100}, 0, 999, 0);
  EXPECT_EQ(field16(missing, kControlMax), 0u);
  EXPECT_EQ(run_handler("TrackControl", {missing, 0, 0}), 0u) << "no menu, no choice";

  add_menu(kScreenSizeMenuId, {"640", "800", "1024", "Window", "Full Screen 1080p", "Full Screen 1440p"});
  uint32_t size = make(1008, {300, 100, 320, 300}, 0, kScreenSizeMenuId, 0);
  EXPECT_TRUE(is_screen_size_popup(size));
  EXPECT_FALSE(is_screen_size_popup(pop));
  host_input().mouse_h = 150, host_input().mouse_v = 299 + 1 + 16 * 5 + 4, host_input().button = 1;
  script({{40, "up"}});
  EXPECT_EQ(run_handler("TrackControl", {size, 0, 0}), 1u);
  EXPECT_EQ(field16(size, kControlValue), 6u) << "the pop-up shows item 6";
  EXPECT_EQ(run_handler("GetControlValue", {size}), 1u) << "the game reads its item 1";
  EXPECT_EQ(pending_hires_lines(), 1440);
  EXPECT_EQ(screen_size_dialog(), owner);
  run_handler("SetControlValue", {size, 1});
  EXPECT_EQ(field16(size, kControlValue), 6u) << "setting item 1 shows the pending size";
}

}  // namespace

}  // namespace VH_TEST_UNIT
