// The Event Manager and cursor handlers through the handler registry: events written as
// guest EventRecords, null events, WaitNextEvent's wait, StillDown and WaitMouseUp,
// GetMouse in local coordinates, GetKeys and its log line, cursors from resources and
// the built-in watch, the cursor drawn by the presenter, and the Apple Event answers.
#include <cstring>
#include <filesystem>

#include "input_fixture.h"
#include "presentation/event_manager.h"
#include "runtime/registry.h"
#include "storage/resource_manager.h"

namespace VH_TEST_UNIT {

using namespace input_test;

namespace {

// Runs one handler the way a guest call would: the arguments go into r3 upwards in a context that
// is otherwise zero, and the answer is what the handler leaves in r3. A handler that never writes
// r3 therefore returns its own first argument, and with no arguments r3 starts at 0. A missing
// handler records a failure and returns 0, so the test carries on.
uint32_t call(const char* name, std::initializer_list<uint32_t> args, uint32_t lr = 0) {
  GuestContext ctx{};
  ctx.lr = lr;
  int i = 3;
  for (uint32_t a : args) ctx.r[i++] = a;
  auto it = handler_registry().find(name);
  if (it == handler_registry().end()) {
    ADD_FAILURE() << "no handler " << name;
    return 0;
  }
  it->second(ctx);
  return ctx.r[3];
}

// Reads the 16 bytes at the guest's packed offsets, where the 32-bit message follows the 16-bit
// kind directly at offset 2. The vertical coordinate comes before the horizontal one, and the
// casts keep negative positions: 0xFFFD reads back as -3.
EventRecord read_event_record(uint32_t addr) {
  EventRecord e;
  e.what = guest_read16(addr);
  e.message = guest_read32(addr + 2);
  e.when = guest_read32(addr + 6);
  e.where_v = int16_t(guest_read16(addr + 10));
  e.where_h = int16_t(guest_read16(addr + 12));
  e.modifiers = guest_read16(addr + 14);
  return e;
}

struct EventManagerTest : InputTest {
  uint32_t record = 0;
  void SetUp() override {
    InputTest::SetUp();
    record = system_alloc(16, 4);
    // The record starts out as 0xEE bytes, so a field that a handler leaves unwritten shows up in
    // the comparison.
    std::memset(guest_ptr(record), 0xEE, 16);
  }
};

TEST_F(EventManagerTest, AnEmptyQueueGivesANullEventAndNoLogLine) {
  for (const char* name : {"GetNextEvent", "GetOSEvent"}) {
    SCOPED_TRACE(name);
    // Starts at 1 so that the expected 0 has to come from the handler.
    uint32_t result = 1;
    std::string log = captured_log(LOG_EVT, [&] { result = call(name, {0xFFFF, record}); });
    EXPECT_EQ(result, 0u);
    // The null event is filled in completely: the reset mouse position in the middle of the 640 by
    // 480 screen, and the current ticks. The clock stands still during the test, so the time
    // matches exactly.
    EXPECT_EQ(read_event_record(record), mac_event(kNullEvent, 0, 240, 320, kBtnState));
    EXPECT_EQ(log, "");
  }
}

TEST_F(EventManagerTest, GetNextEventTakesTheOldestEventInTheMaskAndLogsIt) {
  post_event(mac_event(kMouseDown, 0, 10, 20, 0));
  post_event(mac_event(kKeyDown, 0x0C71, -3, 700, kCmdKey | kBtnState));
  post_event(mac_event(kKeyDown, 0x0061, 1, 2, kBtnState));
  uint32_t result = 0;
  // The mask is 0xFFF8. It lacks the mouseDown bit, so the older mouseDown is passed over and the
  // first keyDown is the one taken.
  std::string log = captured_log(LOG_EVT, [&] { result = call("GetNextEvent", {0xFFF0 | (1 << kKeyDown), record}); });
  EXPECT_EQ(result, 1u);
  // Worked out by hand: kind 3, the message, the ticks (6000 is 00 00 17 70), v -3 as FFFD, h 700
  // as 02BC, and the Command and button-up bits as 0180.
  const uint8_t expect[16] = {0x00, 0x03, 0x00, 0x00, 0x0C, 0x71, uint8_t(test_ticks() >> 24),
                              uint8_t(test_ticks() >> 16), uint8_t(test_ticks() >> 8), uint8_t(test_ticks()),
                              0xFF, 0xFD, 0x02, 0xBC, 0x01, 0x80};
  EXPECT_EQ(std::memcmp(guest_ptr(record), expect, 16), 0) << "big-endian EventRecord";
  EXPECT_EQ(log, "event 3 msg 00000C71 at 700,-3\n");
  // The mouseDown passed over above is still queued, and taking it leaves just the second keyDown
  // for the final drain.
  EXPECT_EQ(call("GetOSEvent", {1 << kMouseDown, record}), 1u);
  EXPECT_EQ(read_event_record(record).what, kMouseDown);
  EXPECT_EQ(drain_events(), std::vector<EventRecord>{mac_event(kKeyDown, 0x0061, 1, 2, kBtnState)});
}

// Counts the presenter's clock readings: one per present_frame call.
int g_presents = 0;
uint64_t counting_clock() {
  ++g_presents;
  return g_ms;
}
// The host clock moves 2 ms at every reading, as time passes while WaitNextEvent waits.
uint64_t running_ms() { return g_ms += 2; }

TEST_F(EventManagerTest, WaitNextEventWaitsItsSleepPresentingMeanwhile) {
  // The presenter has its own clock, separate from the platform clock behind the tick count.
  // Counting its readings counts frames without moving time.
  display_set_clock(counting_clock);
  g_presents = 0;
  EXPECT_EQ(call("WaitNextEvent", {0xFFFF, record, 0, 0}), 0u);
  EXPECT_EQ(g_presents, 1) << "sleep 0: one pass, the pump's present only";
  EXPECT_EQ(read_event_record(record).what, kNullEvent);

  // From here each reading of the platform clock costs 2 ms. With the fixture's still clock a wait
  // of 30 ticks would never see its time pass.
  platform::set_clocks(running_ms, nullptr);
  g_presents = 0;
  uint32_t start = test_ticks();
  EXPECT_EQ(call("WaitNextEvent", {0xFFFF, record, 30, 0}), 0u);
  // test_ticks() looks at g_ms without advancing it, so measuring adds nothing to the wait. Thirty
  // ticks are 500 ms, and a few extra readings of 2 ms stay within the one tick of slack allowed
  // below.
  uint32_t waited = test_ticks() - start;
  EXPECT_GE(waited, 30u);
  EXPECT_LE(waited, 31u);
  EXPECT_GT(g_presents, 20) << "presents between passes";
  EXPECT_EQ(read_event_record(record).what, kNullEvent);
  // The first pass would have stamped a time close to start. The last pass may begin just before
  // the deadline, hence 29 and not 30.
  EXPECT_GE(read_event_record(record).when, start + 29) << "the last null event is written";

  post_event(mac_event(kMouseUp, 0, 5, 6, kBtnState));
  start = test_ticks();
  // A sleep of 600 ticks is ten seconds on this clock, so a wait that ignored the queued event
  // could not pass the two-tick limit.
  EXPECT_EQ(call("WaitNextEvent", {0xFFFF, record, 600, 0}), 1u);
  EXPECT_LT(test_ticks() - start, 2u) << "a queued event returns at once";
  EXPECT_EQ(read_event_record(record).what, kMouseUp);
}

TEST_F(EventManagerTest, StillDownOnlyLooksWaitMouseUpConsumes) {
  struct Case {
    bool button, mouse_up_queued;
    uint32_t still_down, wait_mouse_up;
    size_t left_after_still_down, left_after_wait;
  };
  // A queued mouseUp outweighs the button's state: in the second row the button is down again, yet
  // both calls answer 0 because the earlier press has ended. StillDown leaves that event queued
  // and WaitMouseUp takes it, so the counts go from 1 to 0.
  const Case cases[] = {
      {false, true, 0, 0, 1, 0},
      {true, true, 0, 0, 1, 0},
      {true, false, 1, 1, 0, 0},
      {false, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "button " << c.button << " mouseUp queued " << c.mouse_up_queued);
    input_reset_for_tests();
    host_input().button = c.button;
    if (c.mouse_up_queued) post_event(mac_event(kMouseUp, 0, 0, 0, 0));
    // Button reports the present state alone, so in the second row it says 1 where StillDown says
    // 0.
    EXPECT_EQ(call("Button", {}), c.button ? 1u : 0u);
    // StillDown has to be called before WaitMouseUp, which would remove the event that both of
    // them look for.
    EXPECT_EQ(call("StillDown", {}), c.still_down);
    EXPECT_EQ(queued_event_count(), c.left_after_still_down);
    EXPECT_EQ(call("WaitMouseUp", {}), c.wait_mouse_up);
    EXPECT_EQ(queued_event_count(), c.left_after_wait);
  }
}

TEST_F(EventManagerTest, GetMouseAnswersInTheCurrentPortsCoordinates) {
  uint32_t point = system_alloc(4, 4);
  call("GetMouse", {point});
  EXPECT_EQ(guest_read16(point), 240u) << "no port: global";
  EXPECT_EQ(guest_read16(point + 2), 320u);

  // The address given to InitGraf is near the end of the block because QuickDraw's globals extend
  // downwards from it.
  uint32_t globals = system_alloc(512, 4) + 400;
  qd_init_graf(globals);
  uint32_t colour_port = system_alloc(kPortRecordSize, 4);
  qd_open_port(colour_port, 0);
  // Rectangles are top, left, bottom, right. Local coordinates are the global ones plus the
  // bounds' top left, so the mouse at v 240, h 320 becomes 240 - 40 = 200 and 320 - 100 = 220.
  qd_write_rect(qd_port_pixmap(colour_port) + kPmBounds, {-40, -100, 440, 540});
  uint32_t basic_port = system_alloc(kPortRecordSize, 4);
  // A basic port holds its bounds in the port record itself, not in a separate pixel map. Here 240
  // - 7 = 233 and 320 + 30 = 350.
  qd_write_rect(basic_port + kPortBits + kBmBounds, {-7, 30, 473, 670});
  struct Case {
    uint32_t port;
    uint16_t v, h;
  } cases[] = {{colour_port, 200, 220}, {basic_port, 233, 350}};
  for (const Case& c : cases) {
    qd_set_port(c.port);
    call("GetMouse", {point});
    EXPECT_EQ(guest_read16(point), c.v);
    EXPECT_EQ(guest_read16(point + 2), c.h);
  }
}

TEST_F(EventManagerTest, GetKeysCopiesTheKeyMapAndLogsTheKeysDown) {
  uint32_t map = system_alloc(16, 4);
  std::string log = captured_log(LOG_EVT, [&] { call("GetKeys", {map}, 0x01234567); });
  EXPECT_EQ(log, "") << "no key down, no line";
  press_key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true);
  press_key(SDL_SCANCODE_A, 'a', true);
  press_key(SDL_SCANCODE_UP, SDLK_UP, true);
  log = captured_log(LOG_EVT, [&] { call("GetKeys", {map}, 0x01234567); });
  // The codes come out in ascending order, not in the order of the presses, followed by the link
  // register passed to call().
  EXPECT_EQ(log, "GetKeys: 00 38 7E (LR 01234567)\n");
  EXPECT_EQ(std::memcmp(guest_ptr(map), host_input().key_map, 16), 0);
  // Key code 0x7E is 126, which is bit 6 of byte 15, counting bits from the lowest.
  EXPECT_EQ(guest_read8(map + 15), 0x40);
  log = captured_log(LOG_HLE, [&] { call("GetKeys", {map}, 0); });
  EXPECT_EQ(log, "") << "only under \"evt\"";
}

TEST_F(EventManagerTest, FlushEventsRemovesTheMaskedKindsAndKeepsR3) {
  post_event(mac_event(kKeyDown, 1, 0, 0, 0));
  post_event(mac_event(kMouseDown, 2, 0, 0, 0));
  post_event(mac_event(kKeyUp, 3, 0, 0, 0));
  // The kinds to remove are in the low half of r3: bits 3 and 4 give 0x0018. The high half is set
  // as well, yet the mouseDown survives, and r3 comes back unchanged.
  EXPECT_EQ(call("FlushEvents", {0xFFFF0000u | (1 << kKeyDown) | (1 << kKeyUp), 0}), 0xFFFF0018u);
  EXPECT_EQ(drain_events(), std::vector<EventRecord>{mac_event(kMouseDown, 2, 0, 0, 0)});
}

TEST_F(EventManagerTest, GetCursorGivesTheResourceOrTheBuiltInWatch) {
  uint32_t watch = 0;
  std::string log = captured_log(LOG_RES, [&] { watch = call("GetCursor", {4}); });
  ASSERT_NE(watch, 0u);
  char line[64];
  std::snprintf(line, sizeof line, "GetCursor(4) -> %08X\n", watch);
  EXPECT_EQ(log, line);
  EXPECT_EQ(call("GetCursor", {4}), watch) << "the same handle every time";
  // A cursor is 32 bytes of data, 32 bytes of mask and two 16-bit hot spot coordinates.
  ASSERT_EQ(handle_size(watch), 68u);
  const uint16_t data[16] = {0x0FF0, 0x0FF0, 0x1FF8, 0x310C, 0x4102, 0x4102, 0x8101, 0x81F1,
                             0x8001, 0x4002, 0x4002, 0x300C, 0x1FF8, 0x0FF0, 0x0FF0, 0x0000};
  const uint16_t mask[16] = {0x0FF0, 0x0FF0, 0x1FF8, 0x3FFC, 0x7FFE, 0x7FFE, 0xFFFF, 0xFFFF,
                             0xFFFF, 0x7FFE, 0x7FFE, 0x3FFC, 0x1FF8, 0x0FF0, 0x0FF0, 0x0000};
  // A handle points to a master pointer, so one read gives the address of the cursor's bytes.
  uint32_t p = guest_read32(watch);
  for (uint32_t r = 0; r < 16; ++r) {
    EXPECT_EQ(guest_read16(p + 2 * r), data[r]) << "data row " << r;
    EXPECT_EQ(guest_read16(p + 32 + 2 * r), mask[r]) << "mask row " << r;
  }
  EXPECT_EQ(guest_read16(p + 64), 7u);
  EXPECT_EQ(guest_read16(p + 66), 7u);
  // The built-in cursor answers to ID 4 alone. Other IDs without a resource give 0, including the
  // negative one.
  EXPECT_EQ(call("GetCursor", {5}), 0u);
  EXPECT_EQ(call("GetCursor", {uint32_t(-4)}), 0u);

  resource_manager_reset();
  ResourceEntry curs;
  curs.type = kResTypeCursor;
  curs.id = 128;
  // The two resources have the full cursor size and differ in their fill byte, so one byte read
  // back tells which of them was returned.
  curs.data.assign(68, 0x11);
  ResourceEntry watch4 = curs;
  watch4.id = 4;
  watch4.data.assign(68, 0x22);
  res_append_system_file(kSystemResRefNum, "System", {curs, watch4});
  res_use_file(kSystemResRefNum);
  uint32_t from_file = call("GetCursor", {128});
  ASSERT_NE(from_file, 0u);
  // Byte 67 is the last one, so this also shows that the whole resource arrived.
  EXPECT_EQ(guest_read8(guest_read32(from_file) + 67), 0x11);
  uint32_t file_watch = call("GetCursor", {4});
  EXPECT_NE(file_watch, watch) << "a 'CURS' 4 wins over the built-in watch";
  EXPECT_EQ(guest_read8(guest_read32(file_watch)), 0x22);
  // The fixture's TearDown does not reset the resource manager, so the added file has to be
  // removed here.
  resource_manager_reset();
}

TEST_F(EventManagerTest, CursorLevelsHideAndShow) {
  call("HideCursor", {});
  call("HideCursor", {});
  call("ShowCursor", {});
  EXPECT_EQ(cursor_level(), -1) << "still hidden";
  call("ShowCursor", {});
  call("ShowCursor", {});
  EXPECT_EQ(cursor_level(), 0) << "never above 0";
  // Two more hides take the level to -2, and a single InitCursor brings it back to 0 where
  // ShowCursor would need two calls.
  call("HideCursor", {});
  call("HideCursor", {});
  call("InitCursor", {});
  EXPECT_EQ(cursor_level(), 0);
}

// The cursor set by SetCursor, and InitCursor's arrow, are what the presenter draws.
TEST_F(EventManagerTest, TheCursorSetIsDrawnAtTheMouseUnlessHidden) {
  namespace fs = std::filesystem;
  setenv("VH_SHOT_DIR", dir.str().c_str(), 1);
  setenv("VH_SHOT_MS", "0", 1);
  display_reset_for_tests();
  display_set_clock(test_ms);
  // Screen index 0 is white; a solid 16 by 16 black cursor with its hot spot at (4, 4).
  std::memset(guest_ptr(qd_screen_base()), 0, 640 * 480);
  uint32_t block = system_alloc(68, 4);
  // All data and mask bits set make every pixel black. The hot spot follows at offset 64, vertical
  // first.
  std::memset(guest_ptr(block), 0xFF, 64);
  guest_write16(block + 64, 4);
  guest_write16(block + 66, 4);
  call("SetCursor", {block});
  handle_host_event(motion_sdl_event(100, 50, 0, 0));

  // Reads one pixel of the numbered screenshot. A file that cannot be loaded gives a value with
  // its top byte set, which no real pixel can equal because the alpha byte is masked off below.
  auto pixel = [&](int n, int x, int y) -> uint32_t {
    char name[32];
    std::snprintf(name, sizeof name, "shot_%03d.bmp", n);
    SDL_Surface* raw = SDL_LoadBMP((dir.path / name).string().c_str());
    if (!raw) return 0x12345678;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    // The pitch is in bytes and a converted pixel takes four, hence the division.
    uint32_t v = static_cast<uint32_t*>(s->pixels)[y * (s->pitch / 4) + x];
    SDL_FreeSurface(s);
    return v & 0xFFFFFF;
  };
  present_frame(true);
  // With the mouse at (100, 50) and the hot spot at (4, 4) the cursor covers x 96 to 111 and y 46
  // to 61. The last two checks look one pixel beyond its edges.
  EXPECT_EQ(pixel(0, 96, 46), 0x000000u) << "the cursor's top-left corner";
  EXPECT_EQ(pixel(0, 111, 61), 0x000000u) << "its bottom-right corner";
  EXPECT_EQ(pixel(0, 112, 61), 0xFFFFFFu);
  EXPECT_EQ(pixel(0, 95, 46), 0xFFFFFFu);

  call("HideCursor", {});
  g_ms += 200;
  present_frame(true);
  EXPECT_EQ(pixel(1, 100, 50), 0xFFFFFFu) << "hidden";

  // The arrow is one of the QuickDraw globals, so they are set up before InitCursor asks for it.
  uint32_t globals = system_alloc(512, 4) + 400;
  qd_init_graf(globals);
  call("InitCursor", {});
  g_ms += 200;
  present_frame(true);
  EXPECT_EQ(pixel(2, 99, 49), 0xFFFFFFu) << "the arrow's mask border at its hot spot";
  EXPECT_EQ(pixel(2, 100, 51), 0x000000u) << "the arrow's body";
  EXPECT_EQ(pixel(2, 96, 46), 0xFFFFFFu) << "the old cursor is gone";
  // The variables belong to the whole process and would otherwise still be set for the tests that
  // follow.
  unsetenv("VH_SHOT_DIR");
  unsetenv("VH_SHOT_MS");
  display_reset_for_tests();
}

TEST_F(EventManagerTest, AppleEventQueriesFindNothing) {
  uint32_t count = system_alloc(4, 4);
  // The 99 makes sure that the zero read back was written by the handler.
  guest_write32(count, 99);
  EXPECT_EQ(call("AECountItems", {0x1234, count}), 0u);
  EXPECT_EQ(guest_read32(count), 0u);
  // A null count pointer is accepted and gives the same answer.
  EXPECT_EQ(call("AECountItems", {0x1234, 0}), 0u);
  for (const char* name : {"AEGetAttributePtr", "AEGetNthPtr", "AEGetParamDesc"})
    EXPECT_EQ(int32_t(call(name, {0x1234, count, 0, 0})), -1701) << name;
}

TEST_F(EventManagerTest, SystemTaskPumps) {
  handle_host_event(motion_sdl_event(17, 33, 0, 0));
  // Clears the vertical word after the motion event, so the 33 has to come from the pump inside
  // SystemTask.
  guest_write16(kMouseGlobal, 0);
  call("SystemTask", {});
  EXPECT_EQ(guest_read16(kMouseGlobal), 33u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
