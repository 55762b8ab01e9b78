// The offscreen-world wrappers in each of their three modes: Toolbox worlds kept local (the
// mode start-up selects), Toolbox worlds with no flags, and worlds built by hand.
#include "game/render/interface.h"
#include "game/render/screen.h"
#include "game/shell/fades.h"
#include "runtime/memory_manager.h"
#include "shell_fixture.h"
#include "toolbox/dialog_fixture.h"
#include "toolbox/gworld.h"

namespace VH_TEST_UNIT {

using namespace shell_test;

namespace {

constexpr char k_NewGWorld[] = "NewGWorld";
constexpr char k_DisposeGDevice[] = "DisposeGDevice";
constexpr char k_DisposePtr[] = "DisposePtr";
constexpr char k_DisposeHandle[] = "DisposeHandle";
constexpr char k_DisposeCTable[] = "DisposeCTable";

// A NewGDevice as a full Toolbox makes it: a device with a pixel map and a colour table.
void full_new_gdevice(GuestContext& c) {
  note("NewGDevice", c);
  uint32_t device = new_handle(kGDeviceSize, true);
  uint32_t pixmap = qd_new_pixmap(0, 8, QdRect{}, qd_make_ctab({QdRgb{}, QdRgb{1, 2, 3}}, 0));
  guest_write32(guest_read32(device) + kGdPMap, pixmap);
  guest_write32(guest_read32(device) + kGdITable, new_handle(16, true));
  c.r[3] = device;
}

// Allocations that fail as a full heap fails them, their error left for MemError (the pixels),
// or given only as the result (a copied handle).
void full_heap_new_handle(GuestContext& c) {
  set_mem_error(kMemFullErr);
  c.r[3] = 0;
}
void full_heap_hand_to_hand(GuestContext& c) { c.r[3] = uint32_t(int32_t(kMemFullErr)); }

struct OffscreenTest : ShellTest {
  uint32_t out = 0, port = 0;
  void SetUp() override {
    ShellTest::SetUp();
    run_handler("InitGraf", {qd_globals + 202});
    port = new_global(108, 4);
    run_handler("OpenCPort", {port});
    out = new_global(4, 4);
    guest_write32(out, 0xDEADBEEF);
    call(game::initialize_my_32bqd);
  }
  void set_mode(int16_t m) { set_toc_half(29326, uint16_t(m)); }
  int16_t offscreen_error() const { return int16_t(guest_read16(toc_address(29328))); }
  uint32_t rect_at(int16_t top, int16_t left, int16_t bottom, int16_t right) {
    uint32_t r = new_global(8, 2);
    qd_write_rect(r, {top, left, bottom, right});
    return r;
  }
  uint32_t new_world(uint32_t bounds, uint32_t flags = 0) {
    return call(game::myNewGWorld, {out, 8, bounds, 0, 0, flags});
  }
};

TEST_F(OffscreenTest, ToolboxWorldsKeptLocal) {
  EXPECT_EQ(guest_read16(toc_address(29326)), 3);
  trace_import<k_NewGWorld>();
  EXPECT_EQ(new_world(rect_at(0, 0, 100, 200), 0x1234), 0u);
  EXPECT_EQ(first_call("NewGWorld").r[5], 8u) << "keepLocal, whatever the caller's flags";
  uint32_t world = guest_read32(out);
  const GWorldInfo* info = qd_gworld_info(world);
  ASSERT_NE(info, nullptr);

  EXPECT_EQ(call(game::myLockPixels, {world}), 1u);
  uint32_t pixmap = run_handler("GetGWorldPixMap", {world});
  EXPECT_EQ(call(game::myGetGWorldPixMap, {world}), pixmap);
  EXPECT_EQ(call(game::myGetPixBaseAddr, {world}), info->pixels);
  EXPECT_EQ(call(game::myGetPixBaseAddr, {world}), run_handler("GetPixBaseAddr", {pixmap}));
  call(game::myUnlockPixels, {world});

  // Selecting it and reading it back.
  uint32_t saved = new_global(8, 4);
  call(game::mySetGWorld, {world, 0});
  EXPECT_EQ(qd_current_port(), world);
  EXPECT_EQ(qd_current_device(), info->device);
  call(game::myGetGWorld, {saved, saved + 4});
  EXPECT_EQ(guest_read32(saved), world);
  EXPECT_EQ(guest_read32(saved + 4), info->device);
  call(game::mySetGWorld, {port, qd_main_device()});
  EXPECT_EQ(qd_current_port(), port);

  // UpdateGWorld's flags are in the upper half: a rebuild answers 0, as does no change.
  EXPECT_EQ(call(game::myUpdateGWorld, {out, 8, rect_at(0, 0, 50, 60), 0, 0}), 0u);
  uint32_t rebuilt = guest_read32(out);
  EXPECT_NE(rebuilt, world);
  ASSERT_NE(qd_gworld_info(rebuilt), nullptr);
  EXPECT_EQ(call(game::myUpdateGWorld, {out, 8, rect_at(10, 10, 60, 70), 0, 0}), 0u);
  EXPECT_EQ(guest_read32(out), rebuilt);
  // A failure answers its result code.
  EXPECT_EQ(int16_t(call(game::myUpdateGWorld, {out, 8, rect_at(0, 0, 0, 0), 0, 0})), -50);
  EXPECT_EQ(guest_read32(out), rebuilt);

  call(game::myDisposeGWorld, {rebuilt});
  EXPECT_EQ(qd_gworld_info(rebuilt), nullptr);
}

// The world window's world is rebuilt at every change of the screen's size, and its disposal
// gives back every block the world made: the game's switches to it for drawing give the
// port and the device back, so that none of them is still in use when it is rebuilt.
TEST_F(OffscreenTest, NoOneHoldsTheWorldWindowsWorldWhenItIsRebuilt) {
  const uint32_t slot = set_toc_slot(30940, 4);
  // A first world sets the screen's records up; they stay for the run.
  ASSERT_EQ(call(game::myNewGWorld, {slot, 8, rect_at(0, 0, 8, 8), 0, 0, 0}), 0u);
  call(game::myDisposeGWorld, {guest_read32(slot)});
  const uint32_t port_before = qd_current_port(), device_before = qd_current_device();
  const uint32_t free_before = heap_free_total();
  ASSERT_EQ(call(game::myNewGWorld, {slot, 8, rect_at(0, 0, 160, 320), 0, 0, 0}), 0u);
  const uint32_t world = guest_read32(slot);
  const uint32_t device = qd_gworld_info(world)->device;
  const uint32_t pixmap = run_handler("GetGWorldPixMap", {world});

  call(game::_set_port_to_gworld);
  EXPECT_EQ(qd_current_port(), world);
  EXPECT_EQ(qd_current_device(), device);
  call(game::_restore_port);
  EXPECT_EQ(qd_current_port(), port_before);
  EXPECT_EQ(qd_current_device(), device_before);
  EXPECT_EQ(game::saved_port.get(), 0u);
  EXPECT_EQ(game::saved_device.get(), 0u);

  // A new size: the old world's blocks go back to the heap, and the game's next switch
  // selects the new world.
  EXPECT_EQ(call(game::myUpdateGWorld, {slot, 0, rect_at(0, 0, 240, 480), 0, 0, 0}), 0u);
  const uint32_t rebuilt = guest_read32(slot);
  ASSERT_NE(rebuilt, world);
  for (uint32_t held : {qd_current_port(), qd_current_device()})
    for (uint32_t freed : {world, device, pixmap}) EXPECT_NE(held, freed);
  call(game::_set_port_to_gworld);
  EXPECT_EQ(qd_current_port(), rebuilt);
  EXPECT_EQ(qd_current_device(), qd_gworld_info(rebuilt)->device);
  call(game::_restore_port);
  call(game::myDisposeGWorld, {rebuilt});
  EXPECT_EQ(heap_free_total(), free_before) << "nothing of either world is left behind";
}

TEST_F(OffscreenTest, ToolboxWorldsWithNoFlags) {
  set_mode(2);
  trace_import<k_NewGWorld>();
  EXPECT_EQ(new_world(rect_at(0, 0, 10, 10), 8), 0u);
  EXPECT_EQ(first_call("NewGWorld").r[5], 0u);
  uint32_t world = guest_read32(out);
  ASSERT_NE(qd_gworld_info(world), nullptr);
  EXPECT_EQ(call(game::myGetGWorldPixMap, {world}), guest_read32(world + 2));
  EXPECT_EQ(call(game::myGetPixBaseAddr, {world}), qd_gworld_info(world)->pixels);
  // Mode 2 answers 0 whatever the new world's result: here the old world is gone and no
  // new one was made.
  EXPECT_EQ(call(game::myUpdateGWorld, {out, 8, rect_at(0, 0, 0, 0), 0, 0}), 0u);
  EXPECT_EQ(qd_gworld_info(world), nullptr);
  EXPECT_EQ(guest_read32(out), world);
}

TEST_F(OffscreenTest, AHandBuiltWorldOverABareDeviceFailsCleanly) {
  set_mode(1);
  trace_import<k_DisposeGDevice>();
  trace_import<k_DisposePtr>();
  trace_import<k_DisposeHandle>();
  int16_t result = int16_t(new_world(rect_at(0, 0, 100, 200)));
  EXPECT_EQ(result, -108);
  EXPECT_EQ(offscreen_error(), -108);
  EXPECT_EQ(guest_read32(out), 0xDEADBEEFu) << "nothing is stored through the first argument";
  EXPECT_EQ(count_calls("DisposeGDevice"), 1u);
  EXPECT_EQ(count_calls("DisposePtr"), 1u);
  ASSERT_EQ(count_calls("DisposeHandle"), 1u);
  EXPECT_EQ(qd_current_port(), port);
}

// A failed allocation is reported with its own error, though a later one succeeds and
// clears MemError: the pixels of a new world, and the copy of the colours of an updated
// one, which then names no table rather than the screen's.
TEST_F(OffscreenTest, AHandBuiltWorldsFailedAllocationKeepsItsError) {
  set_mode(1);
  replace_handler("NewGDevice", full_new_gdevice);
  const ToolboxHandler new_handle = handler_registry().at("NewHandle");
  replace_handler("NewHandle", full_heap_new_handle);
  EXPECT_EQ(int16_t(new_world(rect_at(0, 0, 100, 200))), kMemFullErr);
  EXPECT_EQ(offscreen_error(), kMemFullErr);
  EXPECT_EQ(guest_read32(out), 0xDEADBEEFu);

  replace_handler("NewHandle", new_handle);
  ASSERT_EQ(new_world(rect_at(0, 0, 100, 200)), 0u);
  const uint32_t world = guest_read32(out);
  const uint32_t pm = guest_read32(guest_read32(guest_read32(guest_read32(world + 112)) + kGdPMap));
  const uint32_t screen_table =
      guest_read32(guest_read32(guest_read32(guest_read32(qd_main_device()) + kGdPMap)) + kPmTable);
  run_handler("CTabChanged", {screen_table});
  replace_handler("HandToHand", full_heap_hand_to_hand);
  EXPECT_EQ(call(game::myUpdateGWorld, {out, 0, rect_at(0, 0, 100, 200), 0, 0}), 0u);
  EXPECT_EQ(offscreen_error(), kMemFullErr);
  EXPECT_EQ(guest_read32(pm + kPmTable), 0u);
}

TEST_F(OffscreenTest, AHandBuiltWorld) {
  set_mode(1);
  replace_handler("NewGDevice", full_new_gdevice);
  const uint32_t main_device = qd_main_device();
  ASSERT_EQ(new_world(rect_at(10, 20, 110, 220)), 0u);
  EXPECT_EQ(offscreen_error(), 0);
  uint32_t world = guest_read32(out);
  ASSERT_NE(world, 0xDEADBEEFu);
  EXPECT_EQ(guest_read32(world + 108), game::four_cc("myGW"));
  uint32_t device = guest_read32(world + 112), pixels = guest_read32(world + 116);
  EXPECT_EQ(handle_size(pixels), 200u * 100u);
  EXPECT_EQ(guest_read8(world + 120), 0);
  EXPECT_EQ(qd_read_rect(world + kPortRect), (QdRect{0, 0, 100, 200}));
  uint32_t dev = guest_read32(device);
  EXPECT_EQ(qd_read_rect(dev + kGdRect), (QdRect{0, 0, 100, 200}));
  EXPECT_EQ(guest_read16(dev + kGdFlags), 0x4401);
  EXPECT_EQ(guest_read16(dev + kGdResPref), 3);
  uint32_t pm = guest_read32(guest_read32(dev + kGdPMap));
  EXPECT_EQ(guest_read16(pm + kPmRowBytes), 0x8000 | 200);
  EXPECT_EQ(guest_read16(pm + kPmPixelSize), 8);
  EXPECT_EQ(guest_read32(pm + kPmBaseAddr), 0u);
  // Its colours: a private copy of the screen's table with the flags cleared.
  uint32_t screen_table = guest_read32(guest_read32(guest_read32(guest_read32(main_device) + kGdPMap)) + kPmTable);
  uint32_t own_table = guest_read32(pm + kPmTable);
  EXPECT_NE(own_table, screen_table);
  EXPECT_EQ(qd_read_ctab(own_table), qd_read_ctab(screen_table));
  EXPECT_EQ(guest_read16(guest_read32(own_table) + kCtFlags), 0);
  EXPECT_EQ(qd_current_port(), port) << "the port and device before are restored";
  EXPECT_EQ(qd_current_device(), main_device);

  // Locking gives both pixel maps the pixels' address; unlocking takes it from the device's.
  EXPECT_EQ(call(game::myLockPixels, {world}), 1u);
  uint32_t port_pm = guest_read32(guest_read32(world + 2));
  EXPECT_EQ(guest_read32(pm + kPmBaseAddr), guest_read32(pixels));
  EXPECT_EQ(guest_read32(port_pm + kPmBaseAddr), guest_read32(pixels));
  EXPECT_EQ(guest_read8(world + 120), 1);
  call(game::myUnlockPixels, {world});
  EXPECT_EQ(guest_read32(pm + kPmBaseAddr), 0u);
  EXPECT_EQ(guest_read32(port_pm + kPmBaseAddr), guest_read32(pixels));
  EXPECT_EQ(call(game::myGetPixBaseAddr, {world}), guest_read32(pixels)) << "locked or not";
  EXPECT_EQ(call(game::myGetGWorldPixMap, {world}), guest_read32(world + 2));

  // Selecting it brings its own device; any other port takes the device it is given.
  uint32_t other_device = new_handle(kGDeviceSize, true);
  call(game::mySetGWorld, {world, other_device});
  EXPECT_EQ(qd_current_port(), world);
  EXPECT_EQ(qd_current_device(), device);
  call(game::mySetGWorld, {port, other_device});
  EXPECT_EQ(qd_current_port(), port);
  EXPECT_EQ(qd_current_device(), other_device);
  call(game::mySetGWorld, {port, main_device});

  // The same size leaves the pixels; the colours are refreshed only when the seeds differ.
  trace_import<k_DisposeCTable>();
  EXPECT_EQ(call(game::myUpdateGWorld, {out, 0, rect_at(0, 0, 100, 200), 0, 0}), 0u);
  EXPECT_EQ(guest_read32(world + 116), pixels);
  EXPECT_EQ(count_calls("DisposeCTable"), 0u);
  run_handler("CTabChanged", {screen_table});
  EXPECT_EQ(call(game::myUpdateGWorld, {out, 0, rect_at(0, 0, 100, 200), 0, 0}), 0u);
  EXPECT_EQ(count_calls("DisposeCTable"), 1u);
  uint32_t refreshed = guest_read32(pm + kPmTable);
  EXPECT_EQ(guest_read32(guest_read32(refreshed)), guest_read32(guest_read32(screen_table)));
  EXPECT_NE(refreshed, screen_table);

  // A new size resizes everything in place.
  EXPECT_EQ(call(game::myUpdateGWorld, {out, 0, rect_at(5, 5, 55, 65), 0, 0}), 0u);
  EXPECT_EQ(offscreen_error(), 0);
  EXPECT_EQ(guest_read32(out), world);
  EXPECT_EQ(handle_size(guest_read32(world + 116)), 60u * 50u);
  EXPECT_EQ(qd_read_rect(world + kPortRect), (QdRect{0, 0, 50, 60}));
  EXPECT_EQ(qd_read_rect(guest_read32(device) + kGdRect), (QdRect{0, 0, 50, 60}));
  EXPECT_EQ(guest_read16(pm + kPmRowBytes), 0x8000 | 60);

  trace_import<k_DisposeGDevice>();
  guest_write16(toc_address(29328), 0xFFFF);
  call(game::myDisposeGWorld, {world});
  EXPECT_EQ(count_calls("DisposeGDevice"), 1u);
  EXPECT_EQ(offscreen_error(), 0);
}

}  // namespace

}  // namespace VH_TEST_UNIT
