// Offscreen graphics worlds: the records NewGWorld makes, its colour tables and errors,
// UpdateGWorld's answers, disposal, selecting worlds, and the pixel-map routines.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "support/guest.h"
#include "support/handlers.h"
#include "toolbox/copybits.h"
#include "toolbox/gworld.h"
#include "toolbox/quickdraw.h"

namespace VH_TEST_UNIT {

namespace {

// Guest addresses the tests use as scratch space. kOut and kOut2 each hold one 32-bit word and
// kBounds holds an eight-byte rectangle, so the next free byte after them is 0x01120110.
constexpr uint32_t kThePort = 0x01120000;
constexpr uint32_t kOut = 0x01120100, kOut2 = 0x01120104, kBounds = 0x01120108;

using handlers::run;

// Each test starts from a reseeded heap and reset QuickDraw state. Guest memory has to exist
// before the words below are written. The pattern left in kOut lets a test tell that a failed call
// did not store anything there.
struct GWorldTest : ::testing::Test {
  void SetUp() override {
    ensure_guest_memory();
    mm_seed_free_ranges();
    qd_reset_for_tests();
    guest_write32(kThePort, 0);
    qd_init_graf(kThePort);
    guest_write32(kOut, 0xDEADBEEF);
  }
  // NewGWorld through the handler; the result code.
  static int32_t new_gworld(int16_t depth, QdRect bounds, uint32_t ctab = 0) {
    qd_write_rect(kBounds, bounds);
    // The depth is sign-extended before it becomes a 32-bit argument, so -8 arrives as 0xFFFFFFF8.
    // Casting the result back to signed lets tests compare it with codes such as -50.
    return int32_t(run("NewGWorld", {kOut, uint32_t(int32_t(depth)), kBounds, ctab, 0, 0}));
  }
  // Works on the world whose pointer is already in kOut, so a test has to make one first or store
  // 0 there. The result stays unsigned because it carries either flag bits or an error code.
  static uint32_t update_gworld(int16_t depth, QdRect bounds) {
    qd_write_rect(kBounds, bounds);
    return run("UpdateGWorld", {kOut, uint32_t(int32_t(depth)), kBounds, 0, 0, 0});
  }
  // The port field holds a handle, so the result here is the record's address, while ctab_of gives
  // back a handle that still needs qd_deref.
  static uint32_t pixmap_of(uint32_t port) { return qd_deref(guest_read32(port + kPortPixMap)); }
  static uint32_t ctab_of(uint32_t port) { return guest_read32(pixmap_of(port) + kPmTable); }
  // Goes from the main device's record to its PixMap handle, then to that PixMap's table handle.
  static uint32_t screen_ctab() {
    return guest_read32(qd_deref(guest_read32(qd_deref(qd_main_device()) + kGdPMap)) + kPmTable);
  }
};

TEST_F(GWorldTest, NewGWorldMakesPixelsPixMapDeviceAndPort) {
  // log_mask is global, so the old value is put back once the one call of interest has been
  // captured.
  uint32_t saved = log_mask;
  log_mask = LOG_GFX;
  testing::internal::CaptureStderr();
  // Rectangles are top, left, bottom, right: 121 - 20 gives 101 columns and 40 - 10 gives 30 rows,
  // which is the 101x30 in the log line.
  ASSERT_EQ(new_gworld(0, {10, 20, 40, 121}), 0) << "depth 0 is the screen's";
  std::string log = testing::internal::GetCapturedStderr();
  log_mask = saved;
  uint32_t port = guest_read32(kOut);
  const GWorldInfo* info = qd_gworld_info(port);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->depth, 8);

  char want[128];
  std::snprintf(want, sizeof want, "NewGWorld 101x30 depth 8 -> port %08X pixels %08X\n", port, info->pixels);
  EXPECT_EQ(log, want);

  uint32_t pm = pixmap_of(port);
  EXPECT_EQ(guest_read32(pm + kPmBaseAddr), info->pixels);
  // The high bit of the row-bytes field marks the record as a PixMap rather than a BitMap. The
  // rest is the stride: 26 words of 4 bytes are 104.
  EXPECT_EQ(guest_read16(pm + kPmRowBytes), 0x8000 | 104) << "101 pixels round up to 26 words";
  EXPECT_EQ(qd_read_rect(pm + kPmBounds), (QdRect{10, 20, 40, 121}));
  EXPECT_EQ(guest_read16(pm + kPmPixelSize), 8);
  // The count uses the stride, not the width, so the 3 padding bytes of each row must be zero too.
  for (uint32_t i = 0; i < 104 * 30; ++i) ASSERT_EQ(guest_read8(info->pixels + i), 0) << "cleared";

  uint32_t dev = qd_deref(info->device);
  EXPECT_EQ(guest_read16(dev + kGdRefNum), 0);
  EXPECT_EQ(guest_read16(dev + kGdType), 0);
  EXPECT_NE(guest_read32(dev + kGdITable), 0u);
  EXPECT_EQ(guest_read16(dev + kGdFlags), 0x0401);
  // The port and the device lead to the same PixMap record, so a change made through one is seen
  // through the other.
  EXPECT_EQ(qd_deref(guest_read32(dev + kGdPMap)), pm);
  EXPECT_EQ(qd_read_rect(dev + kGdRect), (QdRect{10, 20, 40, 121}));
  EXPECT_EQ(guest_read16(dev + kGdMode), 0);

  EXPECT_EQ(guest_read16(port + kPortVersion), kOffscreenPortVersion);
  EXPECT_EQ(qd_read_rect(port + kPortRect), (QdRect{10, 20, 40, 121}));
  EXPECT_EQ(qd_read_rect(qd_deref(guest_read32(port + kPortVisRgn)) + kRgnBBox), (QdRect{10, 20, 40, 121}));
  // The visible region is cut to the bounds, while the clip region starts as the widest rectangle
  // that signed 16-bit coordinates can express.
  EXPECT_EQ(qd_read_rect(qd_deref(guest_read32(port + kPortClipRgn)) + kRgnBBox),
            (QdRect{-32768, -32768, 32767, 32767}));
  EXPECT_EQ(guest_read16(port + kPortPnMode), 8);
  EXPECT_EQ(qd_bits_view(port).owner_map, nullptr);

  // The depth-8 table has the screen's colours and seed: copies to the screen need no
  // translation.
  EXPECT_EQ(qd_read_ctab(ctab_of(port)), qd_read_ctab(screen_ctab()));
  EXPECT_EQ(qd_ctab_seed(ctab_of(port)), 8u);
  // Equal contents under a different handle: the world has its own table and does not borrow the
  // screen's.
  EXPECT_NE(ctab_of(port), screen_ctab());
  EXPECT_TRUE(qd_same_colours(qd_bits_view(port), qd_bits_view(qd_default_port())));

  ASSERT_EQ(new_gworld(32, {0, 0, 2, 3}), 0);
  uint32_t deep = guest_read32(kOut);
  // Three pixels of 4 bytes fill 12 bytes, already a whole number of words. The device type is 2
  // for direct pixels, against 0 for the indexed world above.
  EXPECT_EQ(guest_read16(pixmap_of(deep) + kPmRowBytes), 0x8000 | 12);
  EXPECT_EQ(guest_read16(qd_deref(qd_gworld_info(deep)->device) + kGdType), 2);
}

TEST_F(GWorldTest, ColourTablesByDepth) {
  const QdRgb white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0};
  ASSERT_EQ(new_gworld(1, {0, 0, 1, 1}), 0);
  uint32_t one = ctab_of(guest_read32(kOut));
  EXPECT_EQ(qd_read_ctab(one), (std::vector<QdRgb>{white, black}));
  EXPECT_GT(qd_ctab_seed(one), 1024u) << "a fresh seed";

  ASSERT_EQ(new_gworld(4, {0, 0, 1, 1}), 0);
  std::vector<QdRgb> greys = qd_read_ctab(ctab_of(guest_read32(kOut)));
  ASSERT_EQ(greys.size(), 16u);
  // The ramp runs from white to black in steps of 0x1111: entry 1 is 0xEEEE and entry 15 is 0xFFFF
  // - 0xFFFF = 0.
  for (uint16_t i = 0; i < 16; ++i) EXPECT_EQ(greys[i], (QdRgb{uint16_t(0xFFFF - i * 0x1111), uint16_t(0xFFFF - i * 0x1111), uint16_t(0xFFFF - i * 0x1111)}));

  ASSERT_EQ(new_gworld(2, {0, 0, 1, 1}), 0);
  // Four greys are 0x5555 apart, so entry 1 is 0xFFFF - 0x5555 = 0xAAAA.
  EXPECT_EQ(qd_read_ctab(ctab_of(guest_read32(kOut)))[1], (QdRgb{0xAAAA, 0xAAAA, 0xAAAA}));

  ASSERT_EQ(new_gworld(16, {0, 0, 1, 1}), 0);
  EXPECT_EQ(qd_read_ctab(ctab_of(guest_read32(kOut))), std::vector<QdRgb>{black});

  // A given table is copied byte for byte for depths up to 8 and ignored above.
  uint32_t given = qd_make_ctab({{1, 2, 3}, {4, 5, 6}}, 4242);
  // A flags value set by hand shows that the header is copied as well, not rebuilt from the
  // colours. The sizes are compared before memcmp so that it cannot read past the copy.
  guest_write16(qd_deref(given) + kCtFlags, 0x8000);
  ASSERT_EQ(new_gworld(8, {0, 0, 1, 1}, given), 0);
  uint32_t copy = ctab_of(guest_read32(kOut));
  EXPECT_NE(copy, given);
  ASSERT_EQ(handle_size(copy), handle_size(given));
  EXPECT_EQ(std::memcmp(guest_ptr(qd_deref(copy)), guest_ptr(qd_deref(given)), handle_size(given)), 0);
  ASSERT_EQ(new_gworld(32, {0, 0, 1, 1}, given), 0);
  EXPECT_EQ(qd_read_ctab(ctab_of(guest_read32(kOut))), std::vector<QdRgb>{black});
}

TEST_F(GWorldTest, ErrorsMakeNothingAndLeaveTheOutputAlone) {
  // One baseline serves all the cases, so a block left behind by any of them would also show in
  // those after it.
  uint32_t free_before = heap_free_total();
  struct Case {
    int16_t depth;
    QdRect bounds;
    int32_t result;
  };
  // -50 is the bad-parameter code and -108 the out-of-memory code. The last case needs 65535 *
  // 65535 * 4 bytes, about 17 GB, which does not fit in 32 bits: a wrapped size could look small
  // enough to allocate.
  const Case cases[] = {
      {8, {0, 0, 0, 10}, -50},          // no height
      {8, {0, 10, 5, 10}, -50},         // no width
      {8, {5, 0, 0, 10}, -50},          // inverted
      {24, {0, 0, 4, 4}, -50},          // a depth pixels cannot be addressed at
      {-8, {0, 0, 4, 4}, -50},
      {8, {0, 0, 20000, 20000}, -108},  // more than the heap holds
      {32, {-32768, -32768, 32767, 32767}, -108},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << " bottom " << c.bounds.bottom);
    EXPECT_EQ(new_gworld(c.depth, c.bounds), c.result);
    EXPECT_EQ(guest_read32(kOut), 0xDEADBEEFu);
    EXPECT_EQ(heap_free_total(), free_before) << "nothing kept";
  }
}

TEST_F(GWorldTest, UpdateGWorldKeepsASameSizedWorldAndRebuildsOthers) {
  ASSERT_EQ(new_gworld(8, {0, 0, 10, 20}), 0);
  uint32_t port = guest_read32(kOut);
  uint32_t pixels = qd_gworld_info(port)->pixels;
  // Marks the first pixel: 77 still there means the pixels were kept, and 0 means a new, cleared
  // world.
  guest_write8(pixels, 77);

  EXPECT_EQ(update_gworld(8, {100, 100, 110, 120}), 0u) << "same size elsewhere";
  EXPECT_EQ(update_gworld(0, {0, 0, 10, 20}), 0u) << "depth 0 is the screen's 8";
  EXPECT_EQ(guest_read32(kOut), port);
  EXPECT_EQ(guest_read8(pixels), 77);

  uint32_t saved = log_mask;
  log_mask = LOG_GFX;
  testing::internal::CaptureStderr();
  // 0x120000 is bits 17 and 20. The same value comes back for a new size, a new depth and a
  // pointer that held no world, so it does not tell which of them applied.
  EXPECT_EQ(update_gworld(8, {0, 0, 11, 20}), 0x120000u);
  std::string log = testing::internal::GetCapturedStderr();
  log_mask = saved;
  // Only the first log line is compared, because building the replacement may log lines of its
  // own.
  EXPECT_EQ(log.substr(0, log.find('\n') + 1), "UpdateGWorld: 20x10 depth 8 -> 20x11 depth 8\n");
  uint32_t rebuilt = guest_read32(kOut);
  EXPECT_NE(rebuilt, port);
  EXPECT_EQ(qd_gworld_info(port), nullptr) << "the old world is gone";
  EXPECT_EQ(guest_read8(qd_gworld_info(rebuilt)->pixels), 0) << "a cleared world";

  EXPECT_EQ(update_gworld(16, {0, 0, 11, 20}), 0x120000u) << "another depth";
  EXPECT_EQ(qd_gworld_info(guest_read32(kOut))->depth, 16);

  // A failure keeps the old world.
  uint32_t kept = guest_read32(kOut);
  EXPECT_EQ(update_gworld(8, {0, 0, 0, 20}), uint32_t(-50));
  EXPECT_EQ(guest_read32(kOut), kept);
  // An unchanged pointer is not enough: the world must also still be registered.
  EXPECT_NE(qd_gworld_info(kept), nullptr);

  // A pointer holding no world gets a new one.
  guest_write32(kOut, 0);
  EXPECT_EQ(update_gworld(8, {0, 0, 4, 4}), 0x120000u);
  EXPECT_NE(qd_gworld_info(guest_read32(kOut)), nullptr);
}

TEST_F(GWorldTest, DisposeGWorldReturnsEverythingTheWorldMadeOnlyForWorlds) {
  // Depth 8 covers an indexed world and depth 32 a direct one, whose colour tables and devices
  // differ.
  for (int depth : {8, 32}) {
    SCOPED_TRACE(depth);
    uint32_t free_start = heap_free_total();
    ASSERT_EQ(new_gworld(depth, {0, 0, 100, 100}), 0);
    uint32_t port = guest_read32(kOut);
    // Taken after the world is made, so that disposing of a port that is no world can be seen to
    // free nothing.
    uint32_t free_made = heap_free_total();
    run("DisposeGWorld", {qd_default_port()});
    EXPECT_EQ(heap_free_total(), free_made) << "not a world";
    run("DisposeGWorld", {port});
    EXPECT_EQ(qd_gworld_info(port), nullptr);
    // Pixels, port, PixMap, colour table, device, inverse table, patterns and regions.
    EXPECT_EQ(heap_free_total(), free_start);
    run("DisposeGWorld", {port});
    EXPECT_EQ(heap_free_total(), free_start) << "a second dispose does nothing";
  }
}

TEST_F(GWorldTest, SetGWorldSelectsTheWorldsDeviceAndGetGWorldReportsIt) {
  ASSERT_EQ(new_gworld(8, {0, 0, 4, 4}), 0);
  uint32_t port = guest_read32(kOut);
  uint32_t world_device = qd_gworld_info(port)->device;

  run("SetGWorld", {port, 0});
  EXPECT_EQ(qd_current_port(), port);
  EXPECT_EQ(qd_current_device(), world_device);
  // The current device is mirrored in a low-memory global, so guest code that reads it directly
  // must see the same handle as GetGDevice returns.
  EXPECT_EQ(guest_read32(kTheGDeviceGlobal), world_device);
  EXPECT_EQ(run("GetGDevice", {}), world_device);
  run("GetGWorld", {kOut, kOut2});
  EXPECT_EQ(guest_read32(kOut), port);
  EXPECT_EQ(guest_read32(kOut2), world_device);

  // A port that is no world: the given device, else the main device.
  run("SetGWorld", {qd_default_port(), 0x02345678});
  // The number is not a device made here. For a port that is no world, the argument is recorded as
  // given.
  EXPECT_EQ(qd_current_device(), 0x02345678u);
  run("SetGWorld", {qd_default_port(), 0});
  EXPECT_EQ(qd_current_port(), qd_default_port());
  EXPECT_EQ(qd_current_device(), qd_main_device());
  EXPECT_EQ(guest_read32(kTheGDeviceGlobal), qd_main_device());
  // A world always brings its own device.
  run("SetGWorld", {port, qd_main_device()});
  EXPECT_EQ(qd_current_device(), world_device);
}

TEST_F(GWorldTest, PixMapRoutines) {
  ASSERT_EQ(new_gworld(8, {0, 0, 4, 4}), 0);
  uint32_t port = guest_read32(kOut);
  uint32_t pm_handle = run("GetGWorldPixMap", {port});
  EXPECT_EQ(pm_handle, guest_read32(port + kPortPixMap));
  EXPECT_EQ(run("GetPixBaseAddr", {pm_handle}), qd_gworld_info(port)->pixels);
  EXPECT_EQ(run("LockPixels", {pm_handle}), 1u);
  EXPECT_EQ(run("UnlockPixels", {pm_handle}), pm_handle) << "r3 as it came";

  uint32_t fresh = run("NewPixMap", {});
  uint32_t pm = qd_deref(fresh);
  ASSERT_NE(pm, 0u);
  EXPECT_EQ(guest_read32(pm + kPmBaseAddr), 0u);
  // Row bytes hold just the PixMap mark with a stride of 0: the new record has no pixels, bounds
  // or colour table yet.
  EXPECT_EQ(guest_read16(pm + kPmRowBytes), 0x8000);
  EXPECT_EQ(qd_read_rect(pm + kPmBounds), QdRect{});
  EXPECT_EQ(guest_read16(pm + kPmPixelSize), 8);
  EXPECT_EQ(guest_read32(pm + kPmTable), 0u);
  EXPECT_EQ(run("GetPixBaseAddr", {fresh}), 0u);
}

// A world drawn through its own port and copied to the screen with CopyBits.
TEST_F(GWorldTest, WorldPixelsReachTheScreenThroughCopyBits) {
  ASSERT_EQ(new_gworld(16, {0, 0, 2, 2}), 0);
  uint32_t port = guest_read32(kOut);
  BitsView v = qd_bits_view(port);
  // Only pixel (1, 1) is set. The other three keep the zero they were cleared to, which is black
  // at depth 16.
  qd_put_pixel(v, 1, 1, qd_rgb_to_pixel(v, {0xFFFF, 0, 0}));
  uint32_t rects = 0x01120200;
  qd_write_rect(rects, {0, 0, 2, 2});
  qd_write_rect(rects + 8, {10, 10, 12, 12});
  uint32_t screen_pm = qd_deref(guest_read32(qd_deref(qd_main_device()) + kGdPMap));
  // The source is the port's address plus 2, where its PixMap handle lies, and the destination is
  // a dereferenced PixMap, so the call has to accept both forms. The last two arguments are copy
  // mode 0 and no mask region.
  run("CopyBits", {port + 2, screen_pm, rects, rects + 8, 0, 0});
  // The screen has one byte per pixel and 640 bytes per row. The destination starts at (10, 10),
  // so world pixel (1, 1) lands on row 11, column 11, at offset 7051.
  EXPECT_EQ(guest_read8(qd_screen_base() + 11 * 640 + 11), 35) << "red in the screen's table";
  EXPECT_EQ(guest_read8(qd_screen_base() + 10 * 640 + 10), 255) << "black";
}

}  // namespace

}  // namespace VH_TEST_UNIT
