// The screen set-up and the screen modes: the first set-up and its globals, the depth
// limits and the device search, the game area's origin on monitors of other sizes, the
// set-up again on the same or another monitor, a heap without room for the screen's blocks,
// the mode switch, entering and leaving a game's screen, the sizes an open screen item
// steps to, and the tests of what the machine can show.
#include <algorithm>
#include <string>

#include "enhancements/port_options.h"
#include "game/data_section.h"
#include "screen_fixture.h"

namespace VH_TEST_UNIT {

using namespace shell_test;
using namespace screen_test;

namespace {

// Drives the game's screen routines through guest memory and reads back what they leave there. A
// test fills a mode record, usually prefs, calls a routine such as initialize_screen or
// change_screen_mode, then checks globals, window rectangles, pixels and the calls made to
// replaced routines. Globals are reached through game:: accessors, fixed addresses or offsets
// below the TOC. The set-up comes first for the mode switch, redraw and enter or leave tests,
// since these work on the view and window it makes. Tests that repeat the first set-up in a loop
// clear the byte at toc_address(29034) before each pass.
constexpr char k_PaintRect[] = "PaintRect";
// Low-memory address of the Mac OS menu bar height, a 16-bit value that is zero while the bar is
// hidden.
constexpr uint32_t kMBarHeightGlobal = 0x0BAA;

// What fake_free_mem answers. It lives at file scope because the handler is a plain function and
// can capture nothing; set it before the call that measures memory.
uint32_t g_free_mem = 0;
// Notes the call first, so that count_calls("FreeMem") can show whether memory was measured again
// or an earlier answer was reused. The result goes back in r3.
void fake_free_mem(GuestContext& c) {
  note("FreeMem", c);
  c.r[3] = g_free_mem;
}

// NewPtr that refuses one size as a full heap would.
uint32_t g_refused_size = 0;
// The size comes in and the pointer goes out in r3. Only an exact match with g_refused_size fails,
// so blocks of other sizes are still allocated and the set-up can get as far as the refused one.
// The error is set on success too, so an old -108 cannot be mistaken for a new failure.
void refusing_new_ptr(GuestContext& c) {
  if (c.r[3] == g_refused_size) {
    set_mem_error(-108);
    c.r[3] = 0;
    return;
  }
  c.r[3] = heap_alloc(c.r[3], false);
  set_mem_error(c.r[3] ? 0 : -108);
}

struct ScreenModesTest : ScreenTest {};

TEST_F(ScreenModesTest, TheHooksReadTheGlobalsWhereTheGameKeepsThem) {
  // The slots are the game's; the hooks' fixed addresses are what those slots hold, past
  // every global laid out in the data itself.
  struct Slot {
    const char* name;
    // `below` is the distance of the slot under the TOC value, `storage` the byte count the slot's
    // variable takes, and `address` the fixed place where the hooks expect that variable.
    uint32_t below, storage, address;
  };
  for (const Slot& s : {Slot{"screen_mode", kScreenModeSlot, 28, game::kScreenModeVariable},
                        Slot{"world_bitmap", kWorldBitmapSlot, 4, game::kWorldBitmapVariable},
                        Slot{"world_gworld", kWorldGWorldSlot, 4, game::kWorldGWorldVariable},
                        Slot{"world_view", kWorldViewSlot, 4, game::kWorldViewVariable}}) {
    SCOPED_TRACE(s.name);
    const game::DataDeclaration* found = nullptr;
    for (const game::DataDeclaration& d : game::data_declarations())
      if (std::string(d.name) == s.name) found = &d;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->kind, game::DataKind::slot);
    EXPECT_EQ(found->below, s.below);
    EXPECT_EQ(found->storage, s.storage);
    for (const game::DataDeclaration& d : game::data_declarations()) {
      uint32_t start = kGameTocValue - d.below;
      // Half-open ranges overlap when each starts before the other ends. A declaration that begins
      // exactly at s.address + s.storage therefore passes, while one that shares a single byte
      // fails.
      EXPECT_FALSE(s.address < start + d.size && start < s.address + s.storage) << "under " << d.name;
    }
  }
  EXPECT_EQ(game::screen_mode.address(), kScreenModeAddress) << "the enhancements read the mode here";
  // The mode record is 28 bytes long and the bitmap pointer follows it directly, so a longer
  // record would run into the pointer.
  EXPECT_EQ(game::kWorldBitmapVariable, game::kScreenModeVariable + 28);

  // The checks so far compare constants only. Running the set-up shows that the game's own code
  // really writes through these addresses.
  set_up_screen();
  EXPECT_NE(guest_read32(game::kWorldViewVariable), 0u);
  EXPECT_NE(guest_read32(game::kWorldBitmapVariable), 0u);
  EXPECT_NE(guest_read32(game::kWorldGWorldVariable), 0u);
  EXPECT_TRUE(same_bytes(game::kScreenModeVariable, prefs, 28));
}

TEST_F(ScreenModesTest, TheFirstSetUpCreatesTheScreen) {
  Recorded& exit_procedures = record(game::atexit, 0);
  guest_write16(prefs + 12, 0xBEEF);  // bytes the set-up does not read travel with the mode
  set_up_screen();

  // Four distinct colour tables, the bitmap and the view, each its own block.
  std::vector<uint32_t> blocks;
  for (uint32_t below : {30680u, 31012u, 31016u, 31160u, 30692u, 30684u}) {
    // Two reads are needed: the TOC entry holds the address of the global, and the global holds
    // the pointer to the block.
    uint32_t b = guest_read32(guest_read32(toc_address(below)));
    EXPECT_NE(b, 0u) << below;
    blocks.push_back(b);
  }
  // std::unique drops only neighbouring duplicates, so the list is sorted first. An unchanged end
  // then means that the six pointers all differ.
  std::sort(blocks.begin(), blocks.end());
  EXPECT_EQ(std::unique(blocks.begin(), blocks.end()), blocks.end());

  // The view's defaults, then the sizes of the full 640 x 480 frame at high resolution.
  Ref<game::view_data> v{view()};
  EXPECT_EQ(v.get(game::view_data::field_of_view), 80);
  EXPECT_EQ(v.get(game::view_data::overhead_map_scale), 3);
  EXPECT_EQ(v.get(game::view_data::overhead_map_active), 0);
  EXPECT_EQ(v.get(game::view_data::overhead_map_follows), 1);
  EXPECT_EQ(v.get(game::view_data::item_graphic_status), 0);
  EXPECT_EQ(v.get(game::view_data::item_movie_status), 0);
  EXPECT_EQ(v.get(game::view_data::horizontal_scale), 1);
  EXPECT_EQ(v.get(game::view_data::vertical_scale), 1);
  EXPECT_EQ(v.get(game::view_data::screen_width), 640);
  EXPECT_EQ(v.get(game::view_data::screen_height), 480);
  EXPECT_EQ(v.get(game::view_data::double_screen_height), 960);

  // The windows: the backdrop over the gray region's box, the game window over the device.
  uint32_t backdrop = game::backdrop_window.get();
  ASSERT_NE(backdrop, 0u);
  ASSERT_NE(window(), 0u);
  EXPECT_EQ(port_rect(backdrop), (QdRect{0, 0, 480, 640}));
  EXPECT_EQ(guest_read8(backdrop + kWindowVisible), 1);
  EXPECT_EQ(guest_read8(window() + kWindowVisible), 1);
  EXPECT_EQ(run_handler("GetWRefCon", {window()}), 1000u);
  EXPECT_EQ(port_rect(window()), (QdRect{0, 0, 480, 640}));
  EXPECT_EQ(guest_read16(kMBarHeightGlobal), 0) << "the menu bar is hidden";

  // The device as it was, the exit procedure, the offscreen world of the frame.
  EXPECT_EQ(game::world_device.get(), main_device);
  EXPECT_EQ(guest_read16(game::saved_device_spec.address() + 4), 8);
  ASSERT_EQ(exit_procedures.calls.size(), 1u);
  // The argument of atexit is a PowerPC function descriptor, not a code address. Its first word is
  // the entry point, which is why the next check reads through it.
  uint32_t vector = exit_procedures.calls[0].r[3];
  EXPECT_EQ(guest_read32(vector), entry_of(game::restore_world_device));
  uint32_t world = game::world_gworld.get();
  ASSERT_NE(world, 0u);
  EXPECT_EQ(port_rect(world), (QdRect{0, 0, 480, 640}));
  EXPECT_EQ(guest_read16(prefs + 12), 0xBEEF);
  EXPECT_TRUE(same_bytes(game::kScreenModeVariable, prefs, 28));
  EXPECT_EQ(game::screen_initialized.get(), 1);
  EXPECT_EQ(count_calls("unload_all_collections"), 0u) << "nothing was loaded yet";
}

TEST_F(ScreenModesTest, DepthLimitsAndTheDeviceSearch) {
  struct Case {
    const char* what;
    int16_t acceleration, asked;
    bool sixteen, thirty_two;
    bool only_eight_bits;  // the device shows nothing deeper
    // The three depths can differ. With acceleration 1 the world and the mode record end at 16
    // bits, while the interface and the device search use 8.
    int16_t world, interface, mode;
    // The depths asked of BestDevice, in order. {16, 8} means that the search at 16 found nothing
    // and a second one at 8 followed, while {8} means that the depth was lowered before any
    // search.
    std::vector<int32_t> searched;
  };
  const Case cases[] = {
      {"32 bits allowed", 0, 32, true, true, false, 32, 32, 32, {32}},
      {"32 bits asked, only 16 allowed", 0, 32, true, false, false, 16, 16, 16, {16}},
      {"32 bits asked, neither allowed: 8 in one call", 0, 32, false, false, false, 8, 8, 8, {8}},
      {"16 bits on a monitor of 8: the search again at 8", 0, 16, true, true, true, 8, 8, 8, {16, 8}},
      {"acceleration 1 whatever was asked", 1, 32, true, true, false, 16, 8, 16, {8}},
      // A depth that names no mode would leave the depth constants of another: the screen
      // runs at 8 bits.
      {"1 bit: 8", 0, 1, true, true, false, 8, 8, 8, {8}},
      {"0 bits: 8", 0, 0, true, true, false, 8, 8, 8, {8}},
      {"24 bits: 8", 0, 24, true, true, false, 8, 8, 8, {8}},
      {"-1 bits: 8", 0, -1, true, true, false, 8, 8, 8, {8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Makes the next set-up behave as the first one, although an earlier pass has already made the
    // screen.
    guest_write8(toc_address(29034), 0);
    set_mode(0, c.acceleration, 1, c.asked);
    set_allowed(c.sixteen, c.thirty_two);
    std::vector<int32_t> searched;
    // Logs the depth at offset 4 of the spec passed in r3, then answers with a device or 0.
    // Returning 0 for any depth but 8 imitates a monitor that shows 8 bits only and forces the
    // second search.
    stand_in(game::BestDevice, [&, c](GuestContext& g) {
      int16_t depth = int16_t(guest_read16(g.r[3] + 4));
      searched.push_back(depth);
      g.r[3] = c.only_eight_bits && depth != 8 ? 0 : main_device;
    });
    Recorded& valkyrie = record(game::valkyrie_initialize);
    set_up_screen();
    EXPECT_EQ(game::bit_depth.get(), c.world);
    EXPECT_EQ(game::interface_bit_depth.get(), c.interface);
    EXPECT_EQ(int16_t(guest_read16(prefs + 8)), c.mode);
    EXPECT_EQ(searched, c.searched);
    // High resolution is asked for in every case, so a 0 here comes from the set-up, which turns
    // it off for acceleration 1 and writes that back into the caller's record.
    EXPECT_EQ(guest_read8(prefs + 4), c.acceleration == 1 ? 0 : 1) << "high resolution";
    EXPECT_EQ(valkyrie.calls.size(), c.acceleration == 1 ? 1u : 0u);
  }
}

TEST_F(ScreenModesTest, NoDeviceEndsTheGame) {
  stand_in(game::BestDevice, [](GuestContext& g) { g.r[3] = 0; });
  // The recorder takes the place of alert_user, so control returns to the set-up after the alert.
  // The last check thus shows that the set-up itself stops there and goes on to make no window.
  Recorded& alert = record(game::alert_user);
  set_mode(0, 0, 1, 16);
  set_up_screen();
  ASSERT_EQ(alert.calls.size(), 1u);
  EXPECT_EQ(alert.calls[0].r[3], 0u);
  EXPECT_EQ(alert.calls[0].r[4], 128u);
  EXPECT_EQ(alert.calls[0].r[5], 4u);
  EXPECT_EQ(int32_t(alert.calls[0].r[6]), -1);
  EXPECT_EQ(window(), 0u) << "nothing is made without a device";
}

TEST_F(ScreenModesTest, TheGameAreaIsCentredOnTheMonitor) {
  struct Case {
    QdRect device;
    int16_t h, v;
  };
  // Rectangles are top, left, bottom, right. On 1024 x 768 the origin is -(1024 - 640) / 2 = -192
  // and -(768 - 480) / 2 = -144, so local 0, 0 is the corner of the centred 640 x 480 area. Odd
  // differences round toward zero: 511 / 2 gives 255 and 391 / 2 gives 195. A monitor only 400
  // lines high would give a positive top, and the origin stays at 0 instead.
  for (const Case& c : {Case{{0, 0, 768, 1024}, -192, -144}, Case{{0, 0, 400, 640}, 0, 0},
                        Case{{0, 0, 480, 640}, 0, 0}, Case{{0, 0, 871, 1151}, -255, -195}}) {
    SCOPED_TRACE(testing::Message() << c.device);
    guest_write8(toc_address(29034), 0);
    set_device_rect(c.device);
    set_up_screen();
    QdRect r = port_rect(window());
    EXPECT_EQ(r.left, c.h);
    EXPECT_EQ(r.top, c.v);
    EXPECT_EQ(r.right - r.left, c.device.right - c.device.left) << "the window covers the device";
    EXPECT_EQ(r.bottom - r.top, c.device.bottom - c.device.top);
    EXPECT_EQ(guest_read16(game::saved_device_spec.address() + 6), c.device.right);
  }
}

TEST_F(ScreenModesTest, SetUpAgainOnTheSameMonitorAndOnAnother) {
  set_up_screen();
  uint32_t view_block = view();
  // A byte copy of the saved device state, taken before the second set-up changes the depth.
  std::vector<uint8_t> saved(10);
  for (uint32_t i = 0; i < 10; ++i) saved[i] = guest_read8(game::saved_device_spec.address() + i);

  // The same monitor at another depth: no repaint, the saved state kept, the world resized.
  trace_import<k_PaintRect>();
  trace.clear();
  set_mode(2, 0, 0, 16);
  call(game::initialize_screen, {prefs});
  EXPECT_EQ(count_calls("PaintRect"), 0u);
  EXPECT_EQ(count_calls("unload_all_collections"), 1u);
  // The state was saved at 8 bits and the device now runs at 16. Saving again here would replace
  // the depth found before the game changed it.
  for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(guest_read8(game::saved_device_spec.address() + i), saved[i]) << i;
  EXPECT_EQ(qd_screen_info().depth, 16);
  EXPECT_EQ(view(), view_block) << "made once";
  ASSERT_NE(game::world_gworld.get(), 0u);
  // Size 2 is 480 x 240, and without high resolution both sides are halved to 240 x 120.
  EXPECT_EQ(port_rect(game::world_gworld.get()), (QdRect{0, 0, 120, 240})) << "resized to size 2 at half size";

  // Another monitor (the saved state names a slot with no device): the game window is
  // painted over and the chosen monitor's state saved anew.
  guest_write16(game::saved_device_spec.address(), 5);
  trace.clear();
  call(game::initialize_screen, {prefs});
  ASSERT_EQ(count_calls("PaintRect"), 1u);
  EXPECT_EQ(first_call("PaintRect").r[0], window() + kPortRect);
  EXPECT_EQ(guest_read16(game::saved_device_spec.address()), 0);
  // The device was already at 16 bits when its state was saved anew, so 16 is recorded here and no
  // longer the 8 of the first set-up.
  EXPECT_EQ(guest_read16(game::saved_device_spec.address() + 4), 16);
}

TEST_F(ScreenModesTest, AHeapWithoutRoomForTheScreenEndsTheGame) {
  Recorded& alert = record(game::alert_user);
  // A heap that cannot hold even the first colour table.
  heap_alloc(heap_free_total() - 1024, false);
  set_up_screen();
  ASSERT_EQ(alert.calls.size(), 1u);
  EXPECT_EQ(alert.calls[0].r[4], 128u);
  EXPECT_EQ(alert.calls[0].r[5], 14u);
  EXPECT_EQ(int16_t(alert.calls[0].r[6]), -108) << "the Memory Manager's error";
  EXPECT_EQ(game::backdrop_window.get(), 0u) << "nothing goes on without the tables";
  EXPECT_EQ(game::uncorrected_color_table.get(), 0u);
  EXPECT_EQ(game::screen_initialized.get(), 0);
}

TEST_F(ScreenModesTest, NoRoomForTheBitmapOrTheView) {
  // With either block refused the view must stay 0, so a failed bitmap also keeps the set-up from
  // going on to the view.
  for (uint32_t refused : {game::kWorldBitmapSize, game::view_data::kSize}) {
    SCOPED_TRACE(refused);
    Recorded& alert = record(game::alert_user);
    guest_write8(toc_address(29034), 0);
    // Cleared so that the 0 expected below means that no view was made, and not that an old
    // pointer was overlooked.
    game::world_view.set(0);
    g_refused_size = refused;
    replace_handler("NewPtr", refusing_new_ptr);
    set_up_screen();
    ASSERT_EQ(alert.calls.size(), 1u);
    EXPECT_EQ(alert.calls[0].r[5], 14u);
    EXPECT_EQ(int16_t(alert.calls[0].r[6]), -108);
    EXPECT_EQ(game::world_view.get(), 0u) << "no view was made";
    EXPECT_EQ(game::world_gworld.get(), 0u);
  }
}

TEST_F(ScreenModesTest, TheModeSwitch) {
  set_up_screen();
  // Recorded once outside the loop, so its calls are cleared in each pass. The two Valkyrie
  // recorders are made anew inside the loop instead.
  Recorded& view_data = record(game::initialize_view_data);
  struct Case {
    const char* what;
    int16_t size, acceleration;
    uint8_t high_resolution, map_shown;
    uint8_t high_resolution_after;
    int32_t width, height;
  };
  // Sizes 0 to 3 are 640 x 480, 640 x 320 less the steps below it, and so on down: full size 2 is
  // 480 x 240, and half resolution halves both sides, so size 3 goes from 320 x 160 to 160 x 80.
  // For acceleration 1 the resolution kept depends on whether the map was shown.
  const Case cases[] = {
      {"size 1 at half size", 1, 0, 0, 0, 0, 320, 160},
      {"size 2 at full size", 2, 0, 1, 0, 1, 480, 240},
      {"size 3 at half size", 3, 0, 0, 1, 0, 160, 80},
      {"acceleration 1 with the map shown keeps high resolution", 0, 1, 1, 1, 1, 640, 480},
      {"acceleration 1 without the map turns it off", 0, 1, 1, 0, 0, 320, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorded& valkyrie = record(game::valkyrie_initialize);
    Recorded& erase = record(game::valkyrie_erase_graphic_key_frame);
    uint32_t mode = new_global(28, 4);
    // A different value in each byte makes a partial copy of the record show up. set_mode then
    // overwrites only the fields the case needs.
    for (uint32_t i = 0; i < 28; ++i) guest_write8(mode + i, uint8_t(0xA0 + i));
    set_mode(c.size, c.acceleration, c.high_resolution, 8, mode);
    guest_write16(mode + 10, 0);
    // The map flag has to be read before it is cleared: it decides whether acceleration 1 keeps
    // high resolution, yet it is 0 after every switch.
    guest_write8(view() + 144, c.map_shown);
    view_data.calls.clear();
    call(game::change_screen_mode, {mode, 0});

    EXPECT_EQ(guest_read8(mode + 4), c.high_resolution_after);
    // Compared after the switch, so a resolution that was turned off must have changed in both the
    // caller's record and the game's own copy.
    EXPECT_TRUE(same_bytes(game::kScreenModeVariable, mode, 28)) << "the whole record";
    EXPECT_EQ(guest_read8(view() + 144), 0) << "the map is off";
    Ref<game::view_data> v{view()};
    EXPECT_EQ(v.get(game::view_data::screen_width), c.width);
    EXPECT_EQ(v.get(game::view_data::screen_height), c.height);
    EXPECT_EQ(v.get(game::view_data::double_screen_height), 2 * c.height);
    ASSERT_EQ(view_data.calls.size(), 1u);
    EXPECT_EQ(view_data.calls[0].r[3], view());
    EXPECT_EQ(port_rect(game::world_gworld.get()), (QdRect{0, 0, int16_t(c.height), int16_t(c.width)}));
    EXPECT_EQ(valkyrie.calls.size(), c.acceleration == 1 ? 1u : 0u);
    if (c.acceleration == 1) {
      EXPECT_EQ(valkyrie.calls[0].r[3], main_device);
      EXPECT_EQ(valkyrie.calls[0].r[4], 1u);
      EXPECT_EQ(valkyrie.calls[0].r[6], 254u);
    }
    EXPECT_TRUE(erase.calls.empty()) << "no redraw asked";
  }
}

TEST_F(ScreenModesTest, ARedrawPaintsTheWorldWindowArea) {
  set_up_screen();
  record(game::initialize_view_data);
  for (int16_t size : {0, 2}) {
    SCOPED_TRACE(size);
    // Fills the screen with a value other than the paint colour, so that pixels the redraw leaves
    // alone can be told from painted ones.
    fill_screen(7);
    set_mode(size, 0, 1, 8);
    call(game::change_screen_mode, {prefs, 1});
    // The painted value is taken from the corner, which lies inside the area for both sizes, and
    // the other points are compared with it. Row 319 is the last painted for size 2 and row 320
    // the first left alone; size 0 paints down to row 479.
    uint8_t black = pixel(0, 0);
    EXPECT_NE(black, 7);
    EXPECT_EQ(pixel(639, 319), black) << "the 640 x 320 area above the panels for any size but 0";
    EXPECT_EQ(pixel(0, 320), size == 0 ? black : 7);
    EXPECT_EQ(pixel(639, 479), size == 0 ? black : 7);
  }
  // Valkyrie: its frame in window pixels, and its key frame erased on a redraw.
  Recorded& valkyrie = record(game::valkyrie_initialize);
  Recorded& erase = record(game::valkyrie_erase_graphic_key_frame);
  set_mode(2, 1, 0, 16);
  guest_write8(view() + 144, 1);
  // Takes over from the recorder set just above, so it must come after it and must add the call to
  // the list itself. r5 is only the address of a rectangle, so the rectangle is read while the
  // call is still running.
  stand_in(game::valkyrie_initialize, [&](GuestContext& g) {
    valkyrie.calls.push_back(g);
    // Size 2 is centred in the 640 x 320 area: left (640 - 480) / 2 = 80 and top (320 - 240) / 2 =
    // 40. The frame keeps the full 480 x 240 although high resolution is off.
    EXPECT_EQ(qd_read_rect(g.r[5]), (QdRect{40, 80, 280, 560})) << "the window's origin is at 0, 0";
  });
  call(game::change_screen_mode, {prefs, 1});
  EXPECT_EQ(valkyrie.calls.size(), 1u);
  ASSERT_EQ(erase.calls.size(), 1u);
  EXPECT_EQ(erase.calls[0].r[3], 254u);
}

TEST_F(ScreenModesTest, EnteringAndLeavingAGamesScreen) {
  set_up_screen();
  trace_routine(game::set_overhead_map_status, "set_overhead_map_status");
  trace_routine(game::set_item_graphic_status, "set_item_graphic_status");
  trace_routine(game::set_item_movie_status, "set_item_movie_status");
  trace_routine(game::change_screen_mode, "change_screen_mode");
  trace_routine(game::valkyrie_begin, "valkyrie_begin");
  trace_routine(game::valkyrie_end, "valkyrie_end");
  struct Case {
    uint8_t map;
    int32_t graphic, movie;
    int16_t acceleration;
    std::vector<std::string> entering, leaving;
  };
  // Only a status that is not 0 is reset, and the resets come before the mode switch. Leaving does
  // work only with acceleration 1, where the mode is switched before valkyrie_end.
  const Case cases[] = {
      {0, 0, 0, 0, {"change_screen_mode"}, {}},
      {1, 2, 1, 0,
       {"set_overhead_map_status", "set_item_graphic_status", "set_item_movie_status", "change_screen_mode"},
       {}},
      {0, 0, 2, 1, {"set_item_movie_status", "change_screen_mode", "valkyrie_begin"},
       {"change_screen_mode", "valkyrie_end"}},
  };
  for (const Case& c : cases) {
    guest_write8(view() + 144, c.map);
    guest_write32(view() + 140, uint32_t(c.graphic));
    guest_write32(view() + 136, uint32_t(c.movie));
    // Written straight into the game's current record, because entering and leaving take no mode
    // argument and read it from there.
    guest_write16(game::kScreenModeVariable + 2, uint16_t(c.acceleration));
    trace.clear();
    call(game::enter_screen);
    EXPECT_EQ(trace_names(), c.entering);
    for (const Call& k : trace) {
      if (k.name == "change_screen_mode") {
        // The current record is passed as the new mode, so source and destination are the same
        // block. The second argument 0 asks for no redraw.
        EXPECT_EQ(k.r[0], game::kScreenModeVariable);
        EXPECT_EQ(k.r[1], 0u);
      } else if (k.name.starts_with("set_")) {
        EXPECT_EQ(k.r[0], 0u) << k.name;
      }
    }
    trace.clear();
    call(game::exit_screen);
    EXPECT_EQ(trace_names(), c.leaving);
  }
}

TEST_F(ScreenModesTest, AnOpenScreenItemClosesToTakeTheSteppedSize) {
  trace_routine(game::toggle_player_item, "toggle_player_item");
  struct Case {
    int16_t size;
    uint8_t larger;
    bool item_open;
    int16_t after;
    uint32_t result;
  };
  // Larger steps toward 0 and smaller toward 3, stopping at the ends; sizes outside 0 to 3, such
  // as 7 and -1, stay as they are. The result is 1 only if the size changed and an item was open,
  // so {2, 1, false, 1, 0} still steps from 2 to 1 but returns 0.
  const Case cases[] = {
      {0, 1, true, 0, 0},  {0, 0, true, 1, 1}, {1, 1, true, 0, 1},  {2, 1, false, 1, 0},
      {2, 0, true, 3, 1},  {3, 0, true, 3, 0}, {3, 1, true, 2, 1},  {7, 1, true, 7, 0},
      {-1, 0, true, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << (c.larger ? " larger" : " smaller") << (c.item_open ? " open" : ""));
    set_toc_half(29028, uint16_t(c.size));
    // The two values differ only in bit 0x0080, which marks the open item. The other bits stay set
    // in both, so a test of the whole half-word against zero would fail the closed case.
    guest_write16(player + 2, c.item_open ? 0x0481 : 0x0401);
    trace.clear();
    EXPECT_EQ(call(game::set_old_screen_mode, {c.larger}), c.result);
    EXPECT_EQ(int16_t(guest_read16(toc_address(29028))), c.after);
    // The result also serves as the expected number of calls: the item is toggled once when 1 is
    // returned and not at all otherwise.
    ASSERT_EQ(count_calls("toggle_player_item"), c.result);
    if (c.result) {
      EXPECT_EQ(first_call("toggle_player_item").r[0], player);
    }
  }

  // The resolution flips only while an item is open, and only then is the item closed.
  guest_write8(toc_address(29044), 0);
  guest_write16(player + 2, 0);
  trace.clear();
  EXPECT_EQ(call(game::toggle_old_high_resolution), 0u);
  EXPECT_EQ(guest_read8(toc_address(29044)), 0);
  guest_write16(player + 2, 0x0080);
  EXPECT_EQ(call(game::toggle_old_high_resolution), 1u);
  EXPECT_EQ(guest_read8(toc_address(29044)), 1);
  EXPECT_EQ(call(game::toggle_old_high_resolution), 1u);
  EXPECT_EQ(guest_read8(toc_address(29044)), 0);
  // Three flips were tried since the trace was cleared, but the first found no open item, which
  // leaves two.
  EXPECT_EQ(count_calls("toggle_player_item"), 2u);

  for (int16_t size : {0, 1, 3}) {
    guest_write16(game::kScreenModeVariable, uint16_t(size));
    EXPECT_EQ(call(game::game_window_is_full_screen), size == 0 ? 1u : 0u);
  }
}

TEST_F(ScreenModesTest, WhatTheMachineCanShow) {
  replace_handler("FreeMem", fake_free_mem);
  // Clears the mark that memory has been measured, so that the next question measures it. Both
  // depths start as not allowed, so the 1 found for 16 bits below must come from that measurement.
  guest_write8(toc_address(29038), 0);
  set_allowed(false, false);
  g_free_mem = 5000000;
  uint32_t spec = new_global(10, 2);
  set_spec(spec, 0, 1, 8);
  EXPECT_EQ(call(game::machine_supports_16bit, {spec}), 1u);
  EXPECT_EQ(count_calls("FreeMem"), 2u) << "measured once, with two calls";
  EXPECT_EQ(guest_read8(toc_address(29035)), 1);
  EXPECT_EQ(guest_read8(toc_address(29036)), 0) << "9 MB for 32 bits";
  EXPECT_EQ(call(game::machine_supports_32bit, {spec}), 0u);
  EXPECT_EQ(count_calls("FreeMem"), 2u);
  EXPECT_EQ(guest_read16(spec + 4), 8) << "the caller's spec is not changed";

  // Overrides the measured answers directly. Since memory is not measured again, the 32-bit
  // question now succeeds with the same free memory.
  set_allowed(true, true);
  EXPECT_EQ(call(game::machine_supports_32bit, {spec}), 1u);
  set_spec(spec, 3, 1, 8);
  EXPECT_EQ(call(game::machine_supports_16bit, {spec}), 0u) << "no monitor in slot 3";

  // The Valkyrie hardware: this system has none, so the answer is 0 and the preferences
  // never keep acceleration 1.
  Recorded& valkyrie = record(game::machine_has_valkyrie, 0);
  EXPECT_EQ(call(game::hardware_acceleration_code, {spec}), 0u);
  ASSERT_EQ(valkyrie.calls.size(), 1u);
  EXPECT_EQ(valkyrie.calls[0].r[3], spec);
  // Changes the answer of the recorder already in place, so the same question is put again with
  // the hardware present.
  valkyrie.result = 1;
  EXPECT_EQ(call(game::hardware_acceleration_code, {spec}), 1u);
  set_allowed(false, true);
  EXPECT_EQ(call(game::hardware_acceleration_code, {spec}), 0u) << "the path needs 16 bits";

  // Exactly at the limits is not enough.
  guest_write8(toc_address(29038), 0);
  // 9437184 is 9 * 1024 * 1024. The flags were left at 16 bits refused and 32 bits allowed, so
  // both must flip here, which shows that the measurement writes each of them.
  g_free_mem = 9437184;
  call(game::calculate_screen_options);
  EXPECT_EQ(guest_read8(toc_address(29035)), 1);
  EXPECT_EQ(guest_read8(toc_address(29036)), 0);
}

}  // namespace

}  // namespace VH_TEST_UNIT
