// The Valkyrie video path: the machine check that keeps it off here, the blanking task, the
// invisible buffer's bitmap, the colour table's size limit, and the hardware register each
// routine touches first (outside guest memory here, so the program stops naming it).
#include "game/render/valkyrie.h"
#include "runtime/registry.h"
#include "screen_fixture.h"
#include "support/text_in_order.h"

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

}  // namespace
