// The Valkyrie video path: the machine check that keeps it off here, the blanking task, the
// invisible buffer's bitmap, the colour table's size limit, and the hardware register each
// routine touches first (outside guest memory here, so the program stops naming it).
#include "game/render/valkyrie.h"

#include <cstdlib>
#include <sstream>

#include "platform/platform.h"
#include "runtime/timer.h"
#include "runtime/registry.h"
#include "screen_fixture.h"
#include "support/text_in_order.h"

namespace VH_TEST_UNIT {

using namespace screen_test;

namespace {

using game::valkyrie_record;

struct ScopedHandler {
  ScopedHandler(const char* n, ToolboxHandler h) : name(n), old(handler_registry().at(n)) {
    handler_registry()[name] = h;
    bind_imports();
  }
  ~ScopedHandler() {
    handler_registry()[name] = old;
    bind_imports();
  }
  const char* name;
  ToolboxHandler old;
};

uint32_t g_machine = 0;
void gestalt_machine(GuestContext& c) {
  guest_write32(c.r[4], g_machine);
  c.r[3] = 0;
}

struct ValkyrieTest : ScreenTest {
  uint32_t record_address = 0;
  void SetUp() override {
    ScreenTest::SetUp();
    set_toc_slot(30656, 4);
  }
  // A record as valkyrie_initialize leaves it, for `frame` (top, left, bottom, right).
  game::Ref<valkyrie_record> make_record(QdRect frame, bool doubled) {
    record_address = new_global(valkyrie_record::kSize, 4);
    game::valkyrie_data.set(record_address);
    game::Ref<valkyrie_record> r{record_address};
    r.set(valkyrie_record::device, main_device);
    r.set(valkyrie_record::frame_top, frame.top);
    r.set(valkyrie_record::frame_left, frame.left);
    r.set(valkyrie_record::frame_bottom, frame.bottom);
    r.set(valkyrie_record::frame_right, frame.right);
    r.set(valkyrie_record::doubled, doubled);
    r.set(valkyrie_record::switched, 1);
    return r;
  }
  uint32_t new_ctab(int16_t ct_size) {
    uint32_t table = new_global(8 + 8 * (uint32_t(ct_size) + 1), 4);
    guest_write16(table + 6, uint16_t(ct_size));
    uint32_t handle = new_global(4, 4);
    guest_write32(handle, table);
    return handle;
  }
};

TEST_F(ValkyrieTest, OnlyTheMainDeviceOfAValkyrieMachineHasIt) {
  uint32_t spec = new_global(10, 4);
  // This system's machine (68) never has it, whatever the spec.
  for (uint32_t device : {main_device, 0u, 0x1234u}) {
    stand_in(game::MatchGDSpec, [device](GuestContext& c) { c.r[3] = device; });
    EXPECT_EQ(call(game::machine_has_valkyrie, {spec}), 0u) << device;
  }
  ScopedHandler gestalt("Gestalt", gestalt_machine);
  struct Case {
    uint32_t machine;
    bool main;
    uint32_t answer;
  };
  for (const Case& c : {Case{41, true, 1}, Case{42, true, 1}, Case{98, true, 1}, Case{99, true, 1},
                        Case{43, true, 0}, Case{68, true, 0}, Case{41, false, 0}}) {
    g_machine = c.machine;
    uint32_t device = c.main ? main_device : main_device + 4;
    stand_in(game::MatchGDSpec, [device](GuestContext& x) { x.r[3] = device; });
    EXPECT_EQ(call(game::machine_has_valkyrie, {spec}), c.answer) << c.machine << " " << c.main;
  }
}

TEST_F(ValkyrieTest, TheBlankingTaskMarksTheSwitchAndRunsAgain) {
  auto r = make_record({0, 0, 480, 640}, false);
  r.set(valkyrie_record::switched, 0);
  r.set(valkyrie_record::task_count, 0);
  call(game::vbl_proc, {record_address});
  EXPECT_EQ(r.get(valkyrie_record::switched), 1);
  EXPECT_EQ(r.get(valkyrie_record::task_count), 1);
}

TEST_F(ValkyrieTest, TheInvisibleBufferAsABitmap) {
  uint32_t bitmap = new_global(30 + 4 * 480, 4);
  struct Case {
    bool doubled;
    uint16_t invisible;
    int16_t width, height;
    uint32_t base;
  };
  for (const Case& c : {Case{false, 1, 640, 480, game::kValkyrieBuffer0}, Case{true, 0, 320, 240, game::kValkyrieBuffer1}}) {
    auto r = make_record({0, 0, 480, 640}, c.doubled);
    r.set(valkyrie_record::invisible_buffer, c.invisible);
    guest_write16(bitmap + 6, 0xFFFF);
    call(game::valkyrie_initialize_invisible_video_buffer, {bitmap});
    EXPECT_EQ(int16_t(guest_read16(bitmap + 0)), c.width);
    EXPECT_EQ(int16_t(guest_read16(bitmap + 2)), c.height);
    EXPECT_EQ(guest_read16(bitmap + 4), 1024);
    EXPECT_EQ(guest_read16(bitmap + 6), 0);
    EXPECT_EQ(guest_read16(bitmap + 8), 16);
    EXPECT_EQ(guest_read32(bitmap + 26), c.base);
    EXPECT_EQ(guest_read32(bitmap + 26 + 4), c.base + 1024);
    EXPECT_EQ(guest_read32(bitmap + 26 + 4 * uint32_t(c.height - 1)), c.base + 1024u * uint32_t(c.height - 1));
  }
}

TEST_F(ValkyrieTest, OnlySmallColourTablesReachTheHardware) {
  Recorded& load = record(game::valkyrie_change_clut);
  call(game::valkyrie_change_video_clut, {new_ctab(32)});  // 33 entries
  EXPECT_TRUE(load.calls.empty());
  uint32_t small = new_ctab(31);
  call(game::valkyrie_change_video_clut, {small});
  ASSERT_EQ(load.calls.size(), 1u);
  EXPECT_EQ(load.calls[0].r[3], game::kValkyrieClutData);
  EXPECT_EQ(load.calls[0].r[4], small);
}

TEST_F(ValkyrieTest, TheKeyFrameIsFilledOnTheScreen) {
  fill_screen(7);
  make_record({10, 20, 13, 30}, false);
  call(game::valkyrie_erase_graphic_key_frame, {254});
  EXPECT_EQ(pixel(20, 10), 254);
  EXPECT_EQ(pixel(29, 12), 254);
  EXPECT_EQ(pixel(19, 10), 7);
  EXPECT_EQ(pixel(30, 12), 7);
  EXPECT_EQ(pixel(20, 13), 7);
}

// Each routine that touches the hardware stops at the first register or buffer it writes.
TEST_F(ValkyrieTest, TheHardwareIsNotThere) {
  auto expect_stop = [this](HostRoutine routine, std::initializer_list<uint32_t> args, const char* address) {
    EXPECT_EXIT(call(routine, args), ::testing::ExitedWithCode(2),
                std::string("FATAL: guest write of unmapped address ") + address);
  };
  make_record({0, 0, 480, 640}, false);
  stand_in(game::GetSlotFromGDevice, [](GuestContext& c) { c.r[3] = 0; });
  uint32_t frame = new_global(8, 2);
  qd_write_rect(frame, {0, 0, 480, 640});
  expect_stop(game::valkyrie_initialize, {main_device, 0, frame, 3}, "50F2A00C");
  expect_stop(game::valkyrie_erase_video_buffers, {}, "F9300000");
  expect_stop(game::valkyrie_begin, {}, "50F30F20");
  expect_stop(game::valkyrie_end, {}, "50F30F20");
  expect_stop(game::valkyrie_switch_to_invisible_video_buffer, {}, "50F30F20");
  expect_stop(game::valkyrie_change_clut, {game::kValkyrieClutData, new_ctab(3)}, "50F24000");
  expect_stop(game::valkyrie_restore, {}, "50F30F20");
  // Made the first time: the record and its task, made before the task is installed on
  // the device's slot (the stand-in reports what it finds then).
  game::valkyrie_data.set(0);
  stand_in(game::GetSlotFromGDevice, [](GuestContext& c) {
    game::Ref<valkyrie_record> r{game::valkyrie_data.get()};
    std::fprintf(stderr, "slot of %08X: type %d count %d phase %d routine %s\n", c.r[3],
                 r.get(valkyrie_record::task_type), r.get(valkyrie_record::task_count),
                 r.get(valkyrie_record::task_phase),
                 r.get(valkyrie_record::task_routine) != 0 &&
                         r.get(valkyrie_record::task_routine) == r.get(valkyrie_record::vbl_routine)
                     ? "kept"
                     : "missing");
    c.r[3] = 0;
  });
  char expected[96];
  std::snprintf(expected, sizeof expected, "slot of %08X: type 1 count 1 phase 0 routine kept\n", main_device);
  EXPECT_EXIT(call(game::valkyrie_initialize, {main_device, 1, frame, 3}), ::testing::ExitedWithCode(2),
              TextInOrder({expected, "FATAL: guest write of unmapped address 50F2A00C"}));
}

// A clock that moves 1 ms at every reading: the blanking task comes due within a few polls
// without waiting on real time.
uint64_t g_clock_us = 0;
uint64_t stepping_us() { return g_clock_us += 1000; }
uint64_t stepping_ms() { return g_clock_us / 1000; }
// The devices whose slot the game asked for.
std::vector<uint32_t> slots_asked;

// The whole frame cycle with the hardware's registers and buffers mapped as ordinary
// memory: each routine's writes, read back. Run in a child process (the mapping must not
// outlive the test) that reports what differs and exits 0 when nothing does.
void run_mapped_cycle(uint32_t main_device, uint32_t bitmap, uint32_t frame, uint32_t small_table,
                      uint32_t large_table) {
  std::ostringstream bad;
  auto expect = [&bad](const char* what, uint32_t got, uint32_t want) {
    if (got != want) bad << what << ": " << std::hex << got << " not " << want << "\n";
  };
  platform::commit_memory(guest_ptr(0x50F20000), 0x20000);
  platform::commit_memory(guest_ptr(game::kValkyrieBuffer0), 0x80000);
  std::memset(guest_ptr(0x50F20000), 0xEE, 0x20000);
  std::memset(guest_ptr(game::kValkyrieBuffer0), 0xAA, 0x80000);
  timer_reset();
  platform::set_clocks(stepping_ms, stepping_us);
  set_timer_thread_enabled(true);
  start_timer_thread();  // the polls of the wait for the blank
  GuestContext c{};
  auto run = [&c](HostRoutine r, std::initializer_list<uint32_t> args = {}) {
    c.r[1] = kInitialStackPointer;
    c.r[2] = kGameTocValue;
    int k = 3;
    for (uint32_t a : args) c.r[k++] = a;
    r(c);
    return c.r[3];
  };
  auto rec = [] { return game::Ref<valkyrie_record>{game::valkyrie_data.get()}; };

  // The first initialisation makes the record and its task; a 320 by 240 frame at (20, 10).
  game::valkyrie_data.set(0);
  qd_write_rect(frame, {10, 20, 250, 340});
  run(game::valkyrie_initialize, {main_device, 0, frame, 3});
  const uint32_t made = game::valkyrie_data.get();
  expect("record made", made != 0, 1);
  expect("slot asked once", uint32_t(slots_asked.size()), 1);
  expect("slot of the device", slots_asked.empty() ? 0 : slots_asked[0], main_device);
  expect("task type", uint32_t(rec().get(valkyrie_record::task_type)), 1);
  expect("task count", uint32_t(rec().get(valkyrie_record::task_count)), 1);
  expect("task routine kept", rec().get(valkyrie_record::task_routine), rec().get(valkyrie_record::vbl_routine));
  expect("device", rec().get(valkyrie_record::device), main_device);
  expect("mode byte", rec().get(valkyrie_record::mode), 3);
  expect("switched", rec().get(valkyrie_record::switched), 1);
  expect("display control 0", guest_read8(game::kValkyrieDisplayControl0), 0);
  expect("display control 1", guest_read8(game::kValkyrieDisplayControl1), 0);
  expect("display offset 0", guest_read16(game::kValkyrieDisplayOffset0), 0);
  expect("display offset 1", guest_read16(game::kValkyrieDisplayOffset1), 0);
  expect("display left", guest_read16(game::kValkyrieDisplayLeft), 20);
  expect("display top", guest_read16(game::kValkyrieDisplayTop), 10);
  expect("display width", guest_read16(game::kValkyrieDisplayWidth), 320);
  expect("display height", guest_read16(game::kValkyrieDisplayHeight), 240);
  expect("colour mode", guest_read8(game::kValkyrieClutMode), 3);
  // Both buffers erased: the 640 used bytes of every row, nothing past them.
  for (uint32_t base : {game::kValkyrieBuffer0, game::kValkyrieBuffer1})
    for (uint32_t row : {0u, 1u, 239u}) {
      uint32_t a = base + 1024 * row;
      expect("used bytes erased", guest_read8(a) | guest_read8(a + 639), 0);
      expect("unused bytes kept", guest_read8(a + 640), 0xAA);
    }
  expect("below the buffers kept", guest_read8(game::kValkyrieBuffer0 + 1024 * 240), 0xAA);

  // Again, doubled, the full screen: the same record, no second task.
  qd_write_rect(frame, {0, 0, 480, 640});
  run(game::valkyrie_initialize, {main_device, 1, frame, 5});
  expect("record kept", game::valkyrie_data.get(), made);
  expect("slot asked once", uint32_t(slots_asked.size()), 1);
  expect("doubled", rec().get(valkyrie_record::doubled), 1);
  expect("display width", guest_read16(game::kValkyrieDisplayWidth), 640);
  expect("colour mode", guest_read8(game::kValkyrieClutMode), 5);

  // The frame cycle: begin, switch (the first buffer shown), wait for the blank, switch back.
  rec().set(valkyrie_record::invisible_buffer, 1);
  run(game::valkyrie_begin);
  expect("begin: first buffer invisible", rec().get(valkyrie_record::invisible_buffer), 0);
  expect("begin: mode register", guest_read8(game::kValkyrieModeRegister), 0x22);
  run(game::valkyrie_switch_to_invisible_video_buffer);
  expect("switch: doubled, first buffer", guest_read8(game::kValkyrieModeRegister), 34 + 64);
  expect("switch: toggled", rec().get(valkyrie_record::invisible_buffer), 1);
  expect("switch: not yet blanked", rec().get(valkyrie_record::switched), 0);
  run(game::valkyrie_initialize_invisible_video_buffer, {bitmap});
  expect("blank came", rec().get(valkyrie_record::switched), 1);
  expect("bitmap width", guest_read16(bitmap), 320);
  expect("bitmap base", guest_read32(bitmap + 26), game::kValkyrieBuffer0);
  run(game::valkyrie_switch_to_invisible_video_buffer);
  expect("switch: doubled, second buffer", guest_read8(game::kValkyrieModeRegister), 34);
  expect("switch: toggled back", rec().get(valkyrie_record::invisible_buffer), 0);
  rec().set(valkyrie_record::doubled, 0);
  run(game::valkyrie_switch_to_invisible_video_buffer);
  expect("switch: full size, first buffer", guest_read8(game::kValkyrieModeRegister), 32 + 64);
  run(game::valkyrie_end);
  expect("end: mode register", guest_read8(game::kValkyrieModeRegister), 0);

  // Colour tables: the address register reset, then red, green and blue high bytes of each
  // entry in turn through the data register (which keeps the last).
  guest_write8(game::kValkyrieClutData, 0x77);
  run(game::valkyrie_change_video_clut, {large_table});
  expect("large table not loaded", guest_read8(game::kValkyrieClutData), 0x77);
  expect("address register untouched", guest_read8(game::kValkyrieClutAddress), 0xEE);
  run(game::valkyrie_change_video_clut, {small_table});
  expect("address register", guest_read8(game::kValkyrieClutAddress), 0);
  expect("last blue", guest_read8(game::kValkyrieClutData), 0x9A);

  // Restore: the task off the slot, the mode off, the record gone.
  guest_write8(game::kValkyrieModeRegister, 0x55);
  run(game::valkyrie_restore);
  expect("restore: record gone", game::valkyrie_data.get(), 0);
  expect("restore: mode register", guest_read8(game::kValkyrieModeRegister), 0);
  expect("restore: slot asked", uint32_t(slots_asked.size()), 2);
  // With the task removed, a wait for the blank would never end: the switch flag stays.
  guest_write8(made + 35, 0);
  for (int i = 0; i < 40; ++i) run_time_manager_tasks(c);
  expect("no task after restore", guest_read8(made + 35), 0);
  run(game::valkyrie_restore);  // no record: nothing
  expect("restore twice", uint32_t(slots_asked.size()), 2);

  platform::set_clocks(nullptr, nullptr);
  timer_reset();
  std::fputs(bad.str().c_str(), stderr);
  std::exit(bad.str().empty() ? 0 : 1);
}

TEST_F(ValkyrieTest, WithTheHardwareMappedTheFrameCycleWritesItsRegisters) {
  uint32_t bitmap = new_global(30 + 4 * 480, 4);
  uint32_t frame = new_global(8, 2);
  uint32_t small = new_ctab(1);
  uint32_t entries = guest_read32(small) + 8;
  const uint16_t rgb[2][3] = {{0x1234, 0x5678, 0x9ABC}, {0x1111, 0x2222, 0x9A00}};
  for (uint32_t i = 0; i < 2; ++i)
    for (uint32_t k = 0; k < 3; ++k) guest_write16(entries + 8 * i + 2 + 2 * k, rgb[i][k]);
  uint32_t large = new_ctab(32);
  slots_asked.clear();
  stand_in(game::GetSlotFromGDevice, [](GuestContext& x) {
    slots_asked.push_back(x.r[3]);
    x.r[3] = 9;
  });
  EXPECT_EXIT(run_mapped_cycle(main_device, bitmap, frame, small, large), ::testing::ExitedWithCode(0), "");
}

}  // namespace

}  // namespace VH_TEST_UNIT
