// QuickDraw's foundation: the one 640 by 480 screen in guest memory with its PixMap,
// colour table and graphics device, the QuickDraw globals, colour ports, the current
// port and device, colour tables with their seeds, and colour matching.
//
// Everything here runs on the main thread; nothing is locked. Guest records keep their
// published big-endian layouts; the offsets below are bytes from a record's start.
#pragma once
#include <compare>
#include <cstdint>
#include <vector>

#include "toolbox/rect.h"

// ---- The screen ------------------------------------------------------------------------
constexpr int32_t kScreenWidth = 640;
constexpr int32_t kScreenHeight = 480;
// Room for 32 bits per pixel; at 8 bits only the first 307,200 bytes are used.
constexpr uint32_t kScreenBufferSize = 640 * 480 * 4;
constexpr int16_t kScreenRefNum = -55;
constexpr int16_t kMenuBarHeight = 20;

// Low-memory globals kept here.
constexpr uint32_t kMainDeviceGlobal = 0x08A4;
constexpr uint32_t kDeviceListGlobal = 0x08A8;
constexpr uint32_t kGrayRgnGlobal = 0x09EE;
constexpr uint32_t kTheGDeviceGlobal = 0x0CC8;
constexpr uint32_t kCurrentPortGlobal = 0x0D82;

// ---- Record layouts --------------------------------------------------------------------
// GDevice (62 bytes).
constexpr uint32_t kGDeviceSize = 62;
constexpr uint32_t kGdRefNum = 0, kGdID = 2, kGdType = 4, kGdITable = 6, kGdResPref = 10,
                   kGdFlags = 20, kGdPMap = 22, kGdRefCon = 26, kGdNextGD = 30, kGdRect = 34,
                   kGdMode = 42;
// PixMap (50 bytes).
constexpr uint32_t kPixMapSize = 50;
constexpr uint32_t kPmBaseAddr = 0, kPmRowBytes = 4, kPmBounds = 6, kPmVersion = 14,
                   kPmPackType = 16, kPmPackSize = 18, kPmHRes = 22, kPmVRes = 26,
                   kPmPixelType = 30, kPmPixelSize = 32, kPmCmpCount = 34, kPmCmpSize = 36,
                   kPmPlaneBytes = 38, kPmTable = 42, kPmReserved = 46;
// rowBytes flag bits: bit 15 marks a PixMap; the top two bits are not part of the count.
constexpr uint16_t kPixMapFlag = 0x8000, kRowBytesMask = 0x3FFF;
// BitMap (14 bytes): baseAddr, rowBytes, bounds.
constexpr uint32_t kBmBaseAddr = 0, kBmRowBytes = 4, kBmBounds = 6;
// ColorTable: header, then 8-byte ColorSpec entries (value, red, green, blue).
constexpr uint32_t kCtSeed = 0, kCtFlags = 4, kCtSize = 6, kCtTable = 8, kColorSpecSize = 8;
constexpr uint16_t kCtDeviceFlag = 0x8000;  // entries are taken by position
// Region: rgnSize, then the bounding box. Regions here are always rectangles.
constexpr uint32_t kRgnSize = 0, kRgnBBox = 2, kRectRegionSize = 10;
// PixPat (28 bytes): patType, ..., the 8-byte pattern at pat1Data.
constexpr uint32_t kPixPatSize = 28, kPpPatType = 0, kPpPat1Data = 20;

// GrafPort and CGrafPort (108 bytes). Shared offsets:
constexpr uint32_t kPortRecordSize = 108;
constexpr uint32_t kPortDevice = 0, kPortRect = 16, kPortVisRgn = 24, kPortClipRgn = 28,
                   kPortPnLoc = 48, kPortPnSize = 52, kPortPnMode = 56, kPortPnVis = 66,
                   kPortTxFont = 68, kPortTxFace = 70, kPortTxMode = 72, kPortTxSize = 74,
                   kPortSpExtra = 76, kPortFgColor = 80, kPortBkColor = 84, kPortColrBit = 88,
                   kPortPatStretch = 90, kPortPicSave = 92, kPortRgnSave = 96,
                   kPortPolySave = 100, kPortGrafProcs = 104;
// Basic port only.
constexpr uint32_t kPortBits = 2, kPortBkPat = 32, kPortFillPat = 40, kPortPnPat = 58;
// Colour port only.
constexpr uint32_t kPortPixMap = 2, kPortVersion = 6, kPortGrafVars = 8, kPortChExtra = 12,
                   kPortPnLocHFrac = 14, kPortBkPixPat = 32, kPortRgbFgColor = 36,
                   kPortRgbBkColor = 42, kPortPnPixPat = 58, kPortFillPixPat = 62;
constexpr uint16_t kColourPortVersion = 0xC000;
constexpr uint16_t kOffscreenPortVersion = 0xC001;

// Classic colour numbers of basic ports' fgColor/bkColor, and the port defaults.
constexpr uint32_t kBlackColor = 33, kWhiteColor = 30;
constexpr int16_t kPatCopy = 8, kSrcOr = 1;

// ---- Host values -----------------------------------------------------------------------
struct QdRgb {
  uint16_t red = 0, green = 0, blue = 0;
  auto operator<=>(const QdRgb&) const = default;
};

// What the presenter and CopyBits need to know about the main device's pixels.
struct ScreenInfo {
  uint32_t base = 0;      // guest address of the pixel buffer
  int32_t width = 640;
  int32_t height = 480;
  int32_t depth = 8;      // pixelSize of the main device's PixMap
  int32_t rowBytes = 0;   // that PixMap's rowBytes with the top two bits cleared
};

// Component tables for direct pixels (see qd_get_direct_ramps).
struct DirectRamps {
  int32_t count = 0;  // 32 at depth 16, else 256
  uint8_t red[256] = {}, green[256] = {}, blue[256] = {};
};

// ---- Guest record helpers --------------------------------------------------------------
// The master pointer of a handle; 0 for a null handle.
uint32_t qd_deref(uint32_t handle);
QdRgb qd_read_rgb(uint32_t addr);
void qd_write_rgb(uint32_t addr, const QdRgb& c);
// A new 10-byte rectangular region handle.
uint32_t qd_new_rect_region(const QdRect& r);
// A handle of `size` zero bytes from the Memory Manager; fatal when the heap is full.
uint32_t qd_new_zeroed_handle(uint32_t size);

// ---- Screen and device -----------------------------------------------------------------
// Makes the screen, its table, PixMap, device and GrayRgn once; later calls do nothing.
void qd_init_screen();
uint32_t qd_main_device();
uint32_t qd_current_device();
// Makes `device` current and stores it in TheGDevice (a null handle is stored too).
void qd_set_current_device(uint32_t device);
uint32_t qd_screen_base();
uint32_t qd_gray_region();
// The ScreenInfo of the main device: base, 640, 480, pixelSize, rowBytes & 0x3FFF.
ScreenInfo qd_screen_info();
// The video mode (128..133) or depth the game asks for, as the depth SetDepth uses.
int32_t qd_depth_for_mode(int32_t d);
// Changes the screen's depth: every screen PixMap, the device, screenBits; clears the
// screen buffer and refills the palette from the device's table.
void qd_set_depth(uint32_t device, int32_t depth_or_mode);

// ---- Ports and globals -----------------------------------------------------------------
// Lays out the QuickDraw globals below `the_port_var` (the application's thePort).
void qd_init_graf(uint32_t the_port_var);
uint32_t qd_globals_ptr();
uint32_t qd_default_port();
// thePort when InitGraf ran and it is set, else the default port (0 before InitGraf).
uint32_t qd_current_port();
// The current port, or the fatal "QuickDraw call with no current port" when there is none.
uint32_t qd_require_port();
// Stores `port` in thePort (when InitGraf ran) and in the low-memory word 0x0D82.
void qd_set_port(uint32_t port);
// Fills the 108 bytes at `port` as a fresh colour port. `pixmap_handle` 0 gives the port a
// copy of the current device's PixMap.
void qd_open_port(uint32_t port, uint32_t pixmap_handle);
// Disposes what qd_open_port made for the port's own use (its three pixel patterns and its
// visible and clip regions); the port's pixel map and the port block stay with the caller.
void qd_close_port(uint32_t port);
// True when the port's word at +6 has its top two bits set.
bool qd_is_colour_port(uint32_t port);
// A colour port's PixMap record; 0 for a basic port or a null handle or master pointer.
uint32_t qd_port_pixmap(uint32_t port);
// The port's foreground / background colour as RGB (basic ports by their colour numbers).
QdRgb qd_port_fore_rgb(uint32_t port);
QdRgb qd_port_back_rgb(uint32_t port);

// ---- PixMaps ---------------------------------------------------------------------------
// A new PixMap handle for `pixels` at `depth`; rowBytes follows the bounds' width.
uint32_t qd_new_pixmap(uint32_t pixels, int32_t depth, const QdRect& bounds, uint32_t ctab);
// Rewrites rowBytes, pixelType, pixelSize, cmpCount, cmpSize and pmTable of the record.
void qd_set_pixmap_depth(uint32_t pixmap, int32_t depth, uint32_t ctab);

// ---- Colour tables and matching --------------------------------------------------------
// A new seed from the one counter; the first is 1025.
uint32_t qd_fresh_seed();
// The 256-colour default table of the 8-bit screen: the standard 8-bit table.
const std::vector<QdRgb>& qd_default_clut();
// A new ColorTable handle with entry i = (i, colours[i]); seed 0 takes a fresh seed.
uint32_t qd_make_ctab(const std::vector<QdRgb>& colours, uint32_t seed);
// The table's colours by index; empty for a null handle or master pointer.
std::vector<QdRgb> qd_read_ctab(uint32_t ctab);
// ctSeed; 0 for a null handle or master pointer.
uint32_t qd_ctab_seed(uint32_t ctab);
// The index of the colour nearest `rgb` in `colours`: the smallest squared distance over
// the three 16-bit components, the lowest index winning ties; 0 for an empty list.
int32_t qd_nearest_colour_index(const std::vector<QdRgb>& colours, const QdRgb& rgb);
// qd_nearest_colour_index over the table's colours (qd_read_ctab); 0 for an empty table. Answers are cached per
// (table handle, seed, colour): a table changed in place without a new seed keeps them.
int32_t qd_closest_index(uint32_t ctab, const QdRgb& rgb);
// The SetEntries core: writes ColorSpecs into the device's table (and, for the main
// device, the screen palette) and gives the table a fresh seed.
void qd_device_set_entries(uint32_t device, int16_t start, int16_t count, uint32_t specs);

// ---- The colours the presenter shows ---------------------------------------------------
// The screen palette (filled from the device's table first when empty).
std::vector<QdRgb> qd_get_screen_palette();
// Refills the screen palette from the main device's colour table.
void qd_palette_from_device();
// The video driver's SetEntries: changes only the palette. `start` with bit 15 set places
// each entry by the low byte of its value.
void qd_set_screen_entries(int16_t start, int16_t count, uint32_t specs);
// The video driver's DirectSetEntries; returns the number of ramp entries stored.
int32_t qd_direct_set_entries(int16_t start, int16_t count, uint32_t specs);
// The component ramps for direct pixels at `depth` (32 entries at 16, else 256): the
// stored ramps when they have exactly that many entries, else the identity.
DirectRamps qd_get_direct_ramps(int32_t depth);
// 0xAARRGGBB of the colour the screen shows for black at its present depth.
uint32_t qd_screen_black_argb();

// Forgets every piece of QuickDraw state, as at process start (tests only; the handles
// and system-region blocks made before are not reclaimed).
void qd_reset_for_tests();
