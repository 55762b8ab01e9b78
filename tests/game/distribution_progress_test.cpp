// The progress dialog of the game-data transfer on the real Dialog Manager, from a test
// 'DLOG' 10002, checked on the screen's pixels.
#include <cstring>
#include <string>
#include <vector>

#include "game/network/network_entry.h"
#include "game/shell/utilities.h"
#include "shell_fixture.h"
#include "support/dialog_resources.h"
#include "toolbox/copybits.h"
#include "toolbox/dialog.h"
#include "toolbox/dialog_fixture.h"
#include "toolbox/item_list.h"

namespace VH_TEST_UNIT {

using namespace shell_test;

namespace {

constexpr uint32_t kDlog = game::four_cc("DLOG"), kDitl = game::four_cc("DITL"), kStrList = game::four_cc("STR#");
constexpr QdRect kBounds{60, 100, 360, 400};  // global: local (v, h) is (v + 60, h + 100)
// The bar is 200 pixels wide, as right and bottom are exclusive. The expected fill counts below
// are therefore 200 * done / total.
constexpr QdRect kBar{20, 20, 40, 220};        // item 1, local
// Background, fill and the black frame are three different colours, so one pixel is enough to tell
// which of them was drawn last.
constexpr QdRgb kBackground{0, 0, 0xFFFF}, kFill{0xFFFF, 0, 0};

// A named array with static storage, because a string literal cannot be a template argument of
// trace_import.
constexpr char k_SetCursor[] = "SetCursor";

// High byte first, the guest's order. The cast to unsigned before the shift keeps a negative value
// from dragging its sign along; 360 (0x0168) gives 01 68.
std::vector<uint8_t> be16(int16_t v) { return {uint8_t(uint16_t(v) >> 8), uint8_t(v)}; }

// Builds the resource field by field in the order the Dialog Manager reads it. The item list's
// number is the dialog's own, so SetUp must add the 'DITL' under kProgressDialog as well.
std::vector<uint8_t> dlog() {
  std::vector<uint8_t> b;
  for (int16_t v : {kBounds.top, kBounds.left, kBounds.bottom, kBounds.right, int16_t(1)}) {
    auto w = be16(v);
    b.insert(b.end(), w.begin(), w.end());
  }
  b.insert(b.end(), {0, 0, 0, 0, 0, 0, 0, 0});  // invisible until shown; refCon 0
  auto id = be16(game::kProgressDialog);
  b.insert(b.end(), id.begin(), id.end());
  b.insert(b.end(), {0, 0, 0, 0});
  return b;
}

// The screen has one byte per pixel and 640 bytes per row; v and h are global here.
uint8_t screen_pixel(int v, int h) { return guest_read8(qd_screen_base() + uint32_t(v) * 640 + uint32_t(h)); }
uint8_t pixel_of(const QdRgb& c) { return uint8_t(qd_rgb_to_pixel(qd_bits_view(qd_default_port()), c)); }
// The colour at a local point of the dialog.
uint8_t at(int v, int h) { return screen_pixel(v + kBounds.top, h + kBounds.left); }

void put_rgb(uint32_t a, const QdRgb& c) {
  guest_write16(a, c.red);
  guest_write16(a + 2, c.green);
  guest_write16(a + 4, c.blue);
}

struct ProgressTest : ShellTest {
  void SetUp() override {
    ShellTest::SetUp();
    // InitGraf gets the address of the last QuickDraw global and fills in those below it, among
    // them the arrow cursor at qd_globals + 94 that the closing test compares with.
    run_handler("InitGraf", {qd_globals + 202});
    // Done here and again in TearDown, so that no dialog is carried over from one test to another.
    dialog_reset_for_tests();
    set_toc_slot(31064, 256);  // temporary_string
    set_toc_slot(30716, 16);   // progress_data
    // The dialog code takes its two colours from these places, so they must be set before a dialog
    // is opened.
    put_rgb(toc_address(23286), kBackground);
    put_rgb(toc_address(23274), kFill);
    DitlBuilder items;
    // The order matters: the bar must be item 1, and message() reads the text from the second
    // entry of the parsed list.
    items.item(kUserItem, kBar, "").item(kStatTextItem, {50, 20, 70, 280}, "");
    add_resources({resource(kDlog, game::kProgressDialog, dlog()), resource(kDitl, game::kProgressDialog, items.bytes),
                   resource(kStrList, game::kProgressStrings, synthetic::string_list_bytes({"Sending the map", "Waiting"}))});
    main_context = GuestContext{};
    main_context.r[1] = kInitialStackPointer;
  }
  void TearDown() override {
    dialog_reset_for_tests();
    ShellTest::TearDown();
  }

  uint32_t dialog() const { return guest_read32(game::progress_data.address()); }
  // Reads the text through its handle, one more step than a pointer. The length comes from the
  // handle's size, as the text has no terminator.
  std::string message() {
    uint32_t handle = parse_ditl(dialog())[1].handle;
    return std::string(reinterpret_cast<const char*>(guest_ptr(guest_read32(handle))), handle_size(handle));
  }
  // How many pixels of the bar's row (inside the frame) have the fill colour.
  int filled() {
    // Samples row 30, halfway down the bar, and only its own 200 columns, so fill that runs past
    // the right edge is not counted.
    int n = 0;
    for (int h = kBar.left; h < kBar.right; ++h) n += at(30, h) == pixel_of(kFill);
    return n;
  }
  bool framed_and_empty() {
    // The frame lies one pixel outside the bar, at rows 19 and 40 and columns 19 and 220, corners
    // included. Inside it each pixel must be background, so remains of an earlier fill are
    // noticed.
    uint8_t black = pixel_of({0, 0, 0});
    for (int h = kBar.left - 1; h <= kBar.right; ++h)
      if (at(kBar.top - 1, h) != black || at(kBar.bottom, h) != black) return false;
    for (int v = kBar.top; v < kBar.bottom; ++v) {
      if (at(v, kBar.left - 1) != black || at(v, kBar.right) != black) return false;
      for (int h = kBar.left; h < kBar.right; ++h)
        if (at(v, h) != pixel_of(kBackground)) return false;
    }
    return true;
  }
};

TEST_F(ProgressTest, TheBarFillsInProportionInsideItsFrame) {
  call(game::open_progress_dialog, {1});
  ASSERT_NE(dialog(), 0u);
  EXPECT_EQ(message(), "Waiting");
  EXPECT_TRUE(framed_and_empty());

  struct Case {
    int32_t done, total;
    int filled;
  };
  // 5 of 10 fills 100 of the 200 columns, and a total of 0 must leave the bar empty instead of
  // dividing by it. In the large case 200 * 11010048 is 2202009600, more than a signed 32-bit
  // number holds.
  for (Case c : {Case{0, 10, 0}, Case{5, 10, 100}, Case{10, 10, 200}, Case{7, 0, 0},
                 // Eight players and a 1.5 MB level: the product passes 32 bits.
                 Case{7 * 1572864, 7 * 1572864, 200}, Case{7 * 786432, 7 * 1572864, 100}}) {
    SCOPED_TRACE(testing::Message() << c.done << " of " << c.total);
    // Drawing only adds fill, so without this the full bar of one case would still be there when
    // the next expects less.
    call(game::reset_progress_bar);
    EXPECT_TRUE(framed_and_empty());
    call(game::draw_progress_bar, {uint32_t(c.done), uint32_t(c.total)});
    EXPECT_EQ(filled(), c.filled);
    EXPECT_EQ(at(kBar.top - 1, kBar.left + 5), pixel_of({0, 0, 0})) << "the frame stays";
  }

  // Growing counts only extend the filled part; more than the total runs past the bar.
  call(game::reset_progress_bar);
  call(game::draw_progress_bar, {3, 4});
  EXPECT_EQ(filled(), 150);
  // No reset since 3 of 4. The width comes to 200 * 5 / 4 = 250, which ends at column 270;
  // filled() stops counting at the bar's edge, so the pixel at column 240 shows the overrun.
  call(game::draw_progress_bar, {5, 4});
  EXPECT_EQ(filled(), 200);
  EXPECT_EQ(at(30, kBar.right + 20), pixel_of(kFill));

  call(game::set_progress_dialog_message, {0});
  EXPECT_EQ(message(), "Sending the map");
  call(game::close_progress_dialog);
}

TEST_F(ProgressTest, ClosingRestoresPortDeviceAndCursor) {
  // Two longs: GetGWorld stores the port in the first and the device in the second.
  uint32_t before = new_global(8);
  run_handler("GetGWorld", {before, before + 4});
  // Tracing starts before the dialog opens, so the counts below are exactly one SetCursor for
  // opening and one more for closing.
  trace_import<k_SetCursor>();
  call(game::open_progress_dialog, {0});
  uint32_t now = new_global(8);
  run_handler("GetGWorld", {now, now + 4});
  EXPECT_EQ(guest_read32(now), dialog()) << "the dialog's port is current while it is open";
  ASSERT_EQ(count_calls(k_SetCursor), 1u);
  EXPECT_NE(trace.back().r[0], qd_globals + 94) << "the watch";

  call(game::close_progress_dialog);
  run_handler("GetGWorld", {now, now + 4});
  EXPECT_EQ(guest_read32(now), guest_read32(before));
  EXPECT_EQ(guest_read32(now + 4), guest_read32(before + 4));
  ASSERT_EQ(count_calls(k_SetCursor), 2u);
  EXPECT_EQ(trace.back().r[0], qd_globals + 94) << "the arrow of the QuickDraw globals";
}

}  // namespace

}  // namespace VH_TEST_UNIT
