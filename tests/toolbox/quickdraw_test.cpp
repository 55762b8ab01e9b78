// The screen device, the QuickDraw globals, ports and the depth handlers.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "support/guest.h"
#include "support/handlers.h"
#include "support/log_capture.h"
#include "toolbox/quickdraw.h"

namespace VH_TEST_UNIT {

namespace {

// Drives the emulated QuickDraw through handlers called by name with run() and through direct qd_
// calls, then reads the resulting records back from guest memory. The state under test is the
// screen device with its PixMap and colour table, and the current port, which is mirrored in the
// application's variable below and in a low-memory global. InitGraf tells QuickDraw where that
// variable is, so tests that need a current port run it first. The depth tests then change the
// screen and check that the records describing it agree again.
constexpr uint32_t kThePort = 0x01120000;  // the application's thePort variable

using handlers::run;

// Follows two handles, device and then PixMap, and returns the address of the PixMap record
// itself, not its handle. Call it again after anything that may replace the record.
uint32_t screen_pixmap() { return qd_deref(guest_read32(qd_deref(qd_main_device()) + kGdPMap)); }

// Guest memory has to exist before the two port words can be written. Both are cleared so that no
// test inherits a current port from the one before it.
struct QuickDrawTest : ::testing::Test {
  void SetUp() override {
    ensure_guest_memory();
    mm_seed_free_ranges();
    qd_reset_for_tests();
    guest_write32(kThePort, 0);
    guest_write32(kCurrentPortGlobal, 0);
  }
};

TEST_F(QuickDrawTest, ScreenIsMadeOnFirstUseWithItsDeviceTableAndGrayRgn) {
  uint32_t out = 0x01120100;
  // The marker proves that GetPort stores a zero itself when there is no port, and does not simply
  // leave the variable untouched.
  guest_write32(out, 0xDEADBEEF);
  run("GetPort", {out});
  EXPECT_EQ(guest_read32(out), 0u) << "no port before InitGraf";

  uint32_t device = run("GetMainDevice");
  ASSERT_NE(device, 0u);
  EXPECT_EQ(run("GetDeviceList"), device);
  EXPECT_EQ(run("GetMaxDevice"), device);
  EXPECT_EQ(run("GetGDevice"), device);
  for (uint32_t global : {kMainDeviceGlobal, kDeviceListGlobal, kTheGDeviceGlobal})
    EXPECT_EQ(guest_read32(global), device);

  uint32_t dev = qd_deref(device);
  // The reference number is negative, while guest_read16 returns an unsigned value, hence the
  // cast.
  EXPECT_EQ(int16_t(guest_read16(dev + kGdRefNum)), -55);
  EXPECT_EQ(guest_read16(dev + kGdType), 0);
  EXPECT_NE(guest_read32(dev + kGdITable), 0u);
  EXPECT_EQ(guest_read16(dev + kGdResPref), 4);
  EXPECT_EQ(guest_read16(dev + kGdFlags), 0xAC01);
  EXPECT_EQ(guest_read32(dev + kGdNextGD), 0u);
  EXPECT_EQ(qd_read_rect(dev + kGdRect), (QdRect{0, 0, 480, 640}));
  EXPECT_EQ(guest_read32(dev + kGdMode), 128u);

  uint32_t pm = screen_pixmap();
  uint32_t base = guest_read32(pm + kPmBaseAddr);
  EXPECT_EQ(base, qd_screen_base());
  EXPECT_EQ(base % 4096, 0u);
  EXPECT_GE(base, kSystemRegionStart);
  // 0x8280 is 640 bytes per row (0x0280) with the top bit set, which marks the record as a PixMap
  // and not a plain BitMap.
  EXPECT_EQ(guest_read16(pm + kPmRowBytes), 0x8280);
  EXPECT_EQ(qd_read_rect(pm + kPmBounds), (QdRect{0, 0, 480, 640}));
  // Resolution is a 16.16 fixed-point number: 0x0048 in the high half is 72 dots per inch.
  EXPECT_EQ(guest_read32(pm + kPmHRes), 0x00480000u);
  EXPECT_EQ(guest_read16(pm + kPmPixelType), 0);
  EXPECT_EQ(guest_read16(pm + kPmPixelSize), 8);
  EXPECT_EQ(guest_read16(pm + kPmCmpCount), 1);
  EXPECT_EQ(guest_read16(pm + kPmCmpSize), 8);

  uint32_t table = guest_read32(pm + kPmTable);
  EXPECT_EQ(qd_ctab_seed(table), 8u);
  EXPECT_EQ(guest_read16(qd_deref(table) + kCtFlags), 0x8000);
  // The size field holds the last index, so a table of 256 colours stores 255.
  EXPECT_EQ(guest_read16(qd_deref(table) + kCtSize), 255);
  EXPECT_EQ(qd_read_ctab(table), qd_default_clut());

  uint32_t gray = run("GetGrayRgn");
  EXPECT_EQ(gray, guest_read32(kGrayRgnGlobal));
  // A rectangular region is only its header: a 2-byte size and an 8-byte box, 10 bytes together.
  // The box starts at row 20, which leaves the menu bar out of the desktop.
  EXPECT_EQ(guest_read16(qd_deref(gray) + kRgnSize), 10);
  EXPECT_EQ(qd_read_rect(qd_deref(gray) + kRgnBBox), (QdRect{20, 0, 480, 640}));

  ScreenInfo info = qd_screen_info();
  EXPECT_EQ(info.base, base);
  EXPECT_EQ(info.depth, 8);
  EXPECT_EQ(info.rowBytes, 640);
}

// Entries 0 to 214 step through a 6x6x6 cube from white down, with blue changing fastest and
// 0x3333 between levels. Index 44 is 36 + 6 + 2: red and green one step down (0xCCCC), blue two
// (0x9999). Ramps of ten follow for red, green, blue and grey, starting at 215, 225, 235 and 245.
// Black is left out of the cube and takes 255.
TEST_F(QuickDrawTest, DefaultClutCornersAndRamps) {
  const std::vector<QdRgb>& c = qd_default_clut();
  ASSERT_EQ(c.size(), 256u);
  EXPECT_EQ(c[0], (QdRgb{0xFFFF, 0xFFFF, 0xFFFF}));
  EXPECT_EQ(c[1], (QdRgb{0xFFFF, 0xFFFF, 0xCCCC}));
  EXPECT_EQ(c[44], (QdRgb{0xCCCC, 0xCCCC, 0x9999}));
  EXPECT_EQ(c[214], (QdRgb{0, 0, 0x3333}));
  EXPECT_EQ(c[215], (QdRgb{0xEEEE, 0, 0}));
  EXPECT_EQ(c[234], (QdRgb{0, 0x1111, 0}));
  EXPECT_EQ(c[235], (QdRgb{0, 0, 0xEEEE}));
  EXPECT_EQ(c[254], (QdRgb{0x1111, 0x1111, 0x1111}));
  EXPECT_EQ(c[255], (QdRgb{0, 0, 0}));
}

// InitGraf receives the address of thePort, and the other globals lie at fixed negative offsets
// from it, so each check here is a distance below P.
TEST_F(QuickDrawTest, InitGrafLaysOutTheGlobalsBelowThePort) {
  const uint32_t p = kThePort;
  run("InitGraf", {p});
  uint32_t port = guest_read32(p);
  ASSERT_NE(port, 0u);
  EXPECT_EQ(port, qd_default_port());
  EXPECT_EQ(qd_current_port(), port);

  struct Pattern {
    uint32_t offset;
    uint8_t even, odd;
  };
  // Each pattern is 8 bytes, one per row, and alternates between two values, so an even and an odd
  // byte describe it fully.
  for (Pattern pat : {Pattern{8, 0x00, 0x00}, Pattern{16, 0xFF, 0xFF}, Pattern{24, 0xAA, 0x55},
                      Pattern{32, 0x88, 0x22}, Pattern{40, 0x77, 0xDD}}) {
    for (uint32_t i = 0; i < 8; ++i)
      EXPECT_EQ(guest_read8(p - pat.offset + i), i % 2 ? pat.odd : pat.even) << "pattern at P-" << pat.offset;
  }
  EXPECT_EQ(guest_read16(p - 108), 0x0000);  // arrow data row 0
  EXPECT_EQ(guest_read16(p - 106), 0x4000);
  // Cursor rows are 16 bits wide, so row 9 is 18 bytes into the data. The 16 rows take 32 bytes,
  // which puts the mask at P-76 and the hot spot at P-44.
  EXPECT_EQ(guest_read16(p - 108 + 2 * 9), 0x7C00);
  EXPECT_EQ(guest_read16(p - 76), 0xC000);  // mask row 0
  EXPECT_EQ(guest_read16(p - 76 + 2 * 15), 0x0380);
  EXPECT_EQ(guest_read16(p - 44), 1);  // hotSpot v, h
  EXPECT_EQ(guest_read16(p - 42), 1);
  EXPECT_EQ(guest_read32(p - 122), qd_screen_base());  // screenBits
  // screenBits is a plain BitMap, so its row bytes carry no 0x8000 flag, unlike those of the
  // screen's PixMap.
  EXPECT_EQ(guest_read16(p - 118), 640);
  EXPECT_EQ(qd_read_rect(p - 116), (QdRect{0, 0, 480, 640}));
  EXPECT_EQ(guest_read32(p - 126), 1u);  // randSeed

  // A second InitGraf puts the same default port back.
  run("SetPort", {0x01130000});
  // Nothing has been opened at this address in this test; SetPort just records the value it is
  // given.
  EXPECT_EQ(qd_current_port(), 0x01130000u);
  run("InitGraf", {p});
  EXPECT_EQ(guest_read32(p), port);
}

TEST_F(QuickDrawTest, OpenCPortMakesAColourPortOnACopyOfTheScreenPixMap) {
  run("InitGraf", {kThePort});
  const uint32_t port = 0x01130000;
  // Filling the record with a non-zero byte first means that the zero fields checked at the end
  // must have been written by OpenCPort.
  std::memset(guest_ptr(port), 0x5A, kPortRecordSize);
  run("OpenCPort", {port});
  EXPECT_EQ(guest_read32(kThePort), port);
  EXPECT_EQ(guest_read32(kCurrentPortGlobal), port);
  EXPECT_EQ(run("GetGDevice"), qd_main_device()) << "SetPort leaves the device alone";

  EXPECT_TRUE(qd_is_colour_port(port));
  EXPECT_EQ(guest_read16(port + kPortVersion), 0xC000);
  uint32_t pm = qd_port_pixmap(port);
  ASSERT_NE(pm, 0u);
  EXPECT_NE(pm, screen_pixmap());
  // The copy is byte for byte, so it also holds the same colour table handle: the port and the
  // screen share one table.
  EXPECT_EQ(std::memcmp(guest_ptr(pm), guest_ptr(screen_pixmap()), kPixMapSize), 0);
  EXPECT_EQ(qd_read_rect(port + kPortRect), (QdRect{0, 0, 480, 640}));
  EXPECT_EQ(qd_read_rect(qd_deref(guest_read32(port + kPortVisRgn)) + kRgnBBox), (QdRect{0, 0, 480, 640}));
  EXPECT_EQ(qd_read_rect(qd_deref(guest_read32(port + kPortClipRgn)) + kRgnBBox),
            (QdRect{-32768, -32768, 32767, 32767}));
  uint32_t bk = qd_deref(guest_read32(port + kPortBkPixPat));
  uint32_t pn = qd_deref(guest_read32(port + kPortPnPixPat));
  uint32_t fill = qd_deref(guest_read32(port + kPortFillPixPat));
  // Pattern bits of 1 draw in the foreground colour, so the background pattern is all zeros and
  // the pen and fill patterns are all ones.
  for (uint32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(guest_read8(bk + kPpPat1Data + i), 0x00);
    EXPECT_EQ(guest_read8(pn + kPpPat1Data + i), 0xFF);
    EXPECT_EQ(guest_read8(fill + kPpPat1Data + i), 0xFF);
  }
  EXPECT_EQ(qd_port_fore_rgb(port), (QdRgb{0, 0, 0}));
  EXPECT_EQ(qd_port_back_rgb(port), (QdRgb{0xFFFF, 0xFFFF, 0xFFFF}));
  // Height and width share the long word, one in each half: a pen of 1 by 1.
  EXPECT_EQ(guest_read32(port + kPortPnSize), 0x00010001u);
  EXPECT_EQ(guest_read16(port + kPortPnMode), 8);
  EXPECT_EQ(guest_read16(port + kPortTxMode), 1);
  EXPECT_EQ(guest_read32(port + kPortFgColor), 33u);
  EXPECT_EQ(guest_read32(port + kPortBkColor), 30u);
  for (uint32_t off : {kPortDevice, kPortPnLoc, kPortTxFont, kPortTxSize, kPortGrafProcs})
    EXPECT_EQ(guest_read16(port + off), 0) << "offset " << off;
}

TEST_F(QuickDrawTest, BasicPortsAnswerColoursByTheirColourNumbers) {
  const uint32_t port = 0x01130000;
  std::memset(guest_ptr(port), 0, kPortRecordSize);
  // A basic port keeps its bitmap's row bytes where a colour port keeps its version, so the top
  // two bits of that word tell the two kinds apart.
  guest_write16(port + kPortBits + kBmRowBytes, 80);  // a basic port: top bits of +6 clear
  EXPECT_FALSE(qd_is_colour_port(port));
  EXPECT_EQ(qd_port_pixmap(port), 0u);
  struct Case {
    uint32_t fg, bk;
    QdRgb fore, back;
  };
  const QdRgb white{0xFFFF, 0xFFFF, 0xFFFF}, black{};
  // 33 is black and 30 is white. The last case uses other colour numbers: the foreground then
  // answers black and the background white.
  for (Case c : {Case{33, 30, black, white}, Case{30, 33, white, black}, Case{205, 69, black, white}}) {
    guest_write32(port + kPortFgColor, c.fg);
    guest_write32(port + kPortBkColor, c.bk);
    EXPECT_EQ(qd_port_fore_rgb(port), c.fore) << c.fg;
    EXPECT_EQ(qd_port_back_rgb(port), c.back) << c.bk;
  }
  guest_write16(port + kPortVersion, 0xC001);  // an offscreen world's port counts as colour
  EXPECT_TRUE(qd_is_colour_port(port));
  // One of the two top bits is not enough; both must be set for a colour port.
  guest_write16(port + kPortVersion, 0x8000);
  EXPECT_FALSE(qd_is_colour_port(port));
}

TEST_F(QuickDrawTest, CurrentPortFallsBackToTheDefaultAndIsRequiredForDrawing) {
  // This has to come before InitGraf, because afterwards there is a default port to fall back on.
  // The exit happens in a child process, so the test itself carries on.
  EXPECT_EXIT(qd_require_port(), ::testing::ExitedWithCode(1), "FATAL: QuickDraw call with no current port");
  run("InitGraf", {kThePort});
  guest_write32(kThePort, 0);
  EXPECT_EQ(qd_current_port(), qd_default_port());
  EXPECT_EQ(qd_require_port(), qd_default_port());
  qd_set_port(0x01130000);
  // InitGraf passed in the address of this variable, which is how setting a port reaches the
  // application's copy as well as the global.
  EXPECT_EQ(guest_read32(kThePort), 0x01130000u);
  EXPECT_EQ(guest_read32(kCurrentPortGlobal), 0x01130000u);
  uint32_t out = 0x01120100;
  run("GetPort", {out});
  EXPECT_EQ(guest_read32(out), 0x01130000u);
}

TEST_F(QuickDrawTest, DeviceQueries) {
  uint32_t device = qd_main_device();
  struct DepthCase {
    int16_t depth;
    uint32_t answer;
  };
  // A supported depth answers 128 plus its power of two: 8 is 2^3 and gives 131, 32 is 2^5 and
  // gives 133. Zero means not supported, which includes 4 here although SetDepth accepts mode 130.
  for (DepthCase c : {DepthCase{1, 128}, {2, 0}, {4, 0}, {8, 131}, {16, 132}, {24, 0}, {32, 133}})
    EXPECT_EQ(run("HasDepth", {device, uint32_t(c.depth), 0, 0}), c.answer) << c.depth;
  // gdFlags 0xAC01: bits 0, 10, 11, 13 and 15; the attribute is taken modulo 16.
  struct AttrCase {
    uint32_t attribute, bit;
  };
  for (AttrCase c : {AttrCase{0, 1}, {1, 0}, {10, 1}, {11, 1}, {12, 0}, {13, 1}, {14, 0}, {15, 1}, {16, 1}, {17, 0}})
    EXPECT_EQ(run("TestDeviceAttribute", {device, c.attribute}), c.bit) << c.attribute;
  EXPECT_EQ(run("GetNextDevice", {device}), 0u);

  run("SetGDevice", {0});
  EXPECT_EQ(run("GetGDevice"), device) << "a null device is ignored";
  // A blank record is enough here, since only the handle is compared. Changing the current device
  // must not change the main one.
  uint32_t other = qd_new_zeroed_handle(kGDeviceSize);
  run("SetGDevice", {other});
  EXPECT_EQ(run("GetGDevice"), other);
  EXPECT_EQ(guest_read32(kTheGDeviceGlobal), other);
  EXPECT_EQ(run("GetMainDevice"), device);
}

TEST_F(QuickDrawTest, SetDepthRewritesEveryScreenPixMapAndClearsTheScreen) {
  run("InitGraf", {kThePort});
  const uint32_t port = 0x01130000;
  // The port is opened before any depth change so that its private PixMap copy exists and has to
  // be updated along with the screen's.
  run("OpenCPort", {port});
  uint32_t device = qd_main_device();
  uint32_t copy = qd_port_pixmap(port);
  struct Case {
    int16_t mode;
    uint16_t depth, pixel_type, cmp_count, cmp_size, gd_type;
  };
  // Modes from 128 up mean 2^(mode - 128) bits, so 130 is 4 and 133 is 32. A mode of 16 is taken
  // as the depth itself, and 0 selects 8. Direct depths have three components per pixel, of 8 bits
  // at depth 32 and 5 bits at depth 16.
  const Case cases[] = {{130, 4, 0, 1, 4, 0}, {133, 32, 16, 3, 8, 2}, {16, 16, 16, 3, 5, 2},
                        {128, 1, 0, 1, 1, 0}, {0, 8, 0, 1, 8, 0}};
  for (const Case& c : cases) {
    guest_write8(qd_screen_base() + 1234, 0x77);
    // Marking the very last byte shows that the whole buffer is cleared at every depth, not just
    // the part the new depth displays.
    guest_write8(qd_screen_base() + kScreenBufferSize - 1, 0x77);
    EXPECT_EQ(run("SetDepth", {device, uint32_t(uint16_t(c.mode)), 0, 0}), 0u);
    // For example, 640 pixels take 80 bytes at 1 bit, 320 at 4 bits and 2560 at 32 bits.
    uint16_t row_bytes = uint16_t(640 * c.depth / 8);
    for (uint32_t pm : {screen_pixmap(), copy}) {
      EXPECT_EQ(guest_read16(pm + kPmPixelSize), c.depth) << c.mode;
      EXPECT_EQ(guest_read16(pm + kPmRowBytes), row_bytes | 0x8000) << c.mode;
      EXPECT_EQ(guest_read16(pm + kPmPixelType), c.pixel_type) << c.mode;
      EXPECT_EQ(guest_read16(pm + kPmCmpCount), c.cmp_count) << c.mode;
      EXPECT_EQ(guest_read16(pm + kPmCmpSize), c.cmp_size) << c.mode;
      // A port's copy must keep pointing at the screen's current table, or its colours would drift
      // from what is shown.
      EXPECT_EQ(guest_read32(pm + kPmTable), guest_read32(screen_pixmap() + kPmTable)) << c.mode;
    }
    EXPECT_EQ(guest_read16(qd_deref(device) + kGdType), c.gd_type) << c.mode;
    EXPECT_EQ(guest_read16(kThePort - 118), row_bytes) << "screenBits.rowBytes";
    EXPECT_EQ(qd_screen_info().depth, c.depth);
    EXPECT_EQ(guest_read8(qd_screen_base() + 1234), 0);
    EXPECT_EQ(guest_read8(qd_screen_base() + kScreenBufferSize - 1), 0);
  }
}

TEST_F(QuickDrawTest, SetDepth8RestoresTheDefaultColoursAndSeed) {
  uint32_t device = qd_main_device();
  const uint32_t specs = 0x01120200;
  // A colour entry is a 2-byte value followed by three 16-bit components, so the colour starts 2
  // bytes in.
  guest_write16(specs, 0);
  qd_write_rgb(specs + 2, {0x1234, 0x5678, 0x9ABC});
  // The count is one less than the number of entries, so start 0 and count 0 replace just entry 0.
  run("SetEntries", {0, 0, specs});
  uint32_t table = guest_read32(screen_pixmap() + kPmTable);
  ASSERT_EQ(qd_read_ctab(table)[0], (QdRgb{0x1234, 0x5678, 0x9ABC}));
  ASSERT_NE(qd_ctab_seed(table), 8u);

  run("SetDepth", {device, 8, 0, 0});
  // The handle is read again, because SetDepth may have installed another table.
  uint32_t fresh = guest_read32(screen_pixmap() + kPmTable);
  EXPECT_EQ(qd_ctab_seed(fresh), 8u);
  EXPECT_EQ(qd_read_ctab(fresh), qd_default_clut());
  // Clearing fills the screen with index 0, so entry 0 must be white again for the screen to look
  // empty.
  EXPECT_EQ(qd_get_screen_palette()[0], (QdRgb{0xFFFF, 0xFFFF, 0xFFFF})) << "the cleared screen shows white";
}

TEST_F(QuickDrawTest, SetDepthLeavesAFreedScreenPixMapBlockAlone) {
  run("InitGraf", {kThePort});
  const uint32_t port = 0x01130000;
  run("OpenCPort", {port});
  uint32_t pm_handle = guest_read32(port + kPortPixMap);
  uint32_t block = qd_deref(pm_handle);
  // The port still holds this handle after it is disposed, so SetDepth meets a stale reference
  // when it updates the PixMaps of ports.
  dispose_handle(pm_handle);
  // The heap hands the freed block to the next request of that size.
  uint32_t reuse = new_handle(kPixMapSize, false);
  // The rest of the test means something only if the new handle really occupies the old block.
  ASSERT_EQ(qd_deref(reuse), block);
  std::memset(guest_ptr(block), 0xAB, kPixMapSize);
  run("SetDepth", {qd_main_device(), 16, 0, 0});
  for (uint32_t i = 0; i < kPixMapSize; ++i) ASSERT_EQ(guest_read8(block + i), 0xAB) << "byte " << i;
  EXPECT_EQ(guest_read16(screen_pixmap() + kPmPixelSize), 16);
}

TEST_F(QuickDrawTest, SetDepthLogsUnderGfx) {
  // The log shows the resulting depth and not the mode passed in: 132 is 2^4, or 16 bits.
  EXPECT_EQ(capture_log([] { run("SetDepth", {qd_main_device(), 132, 0, 0}); }, LOG_GFX), "SetDepth 16\n");
}

}  // namespace

}  // namespace VH_TEST_UNIT
