// The tall 3D view and the widescreen side panels (see hires.h).
#include "enhancements/hires.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "enhancements/port_options.h"
#include "game/hooks.h"
#include "game/routines.h"
#include "presentation/display.h"
#include "presentation/presenter_hooks.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "runtime/translated.h"
#include "toolbox/copybits.h"
#include "toolbox/quickdraw.h"

namespace {
// Where the hooks read the game's globals.
constexpr uint32_t kWorldGWorldAddress = 0x01145914;
// Byte offsets into the screen mode record: the first is read as a single byte, the second as a
// 16-bit value.
constexpr uint32_t kModeHighResolution = 4, kModeBitDepth = 8;
constexpr uint32_t kChangeScreenModeCode = 0x0103ECCC;
constexpr uint32_t kGameToc = 0x01108000;

constexpr int32_t kViewWidth = 640, kViewHeight = 480;
constexpr int32_t kPanelRows = 480;
// A panel row holds 362 words: no margin is written wider than half of that.
constexpr int32_t kPanelMarginWords = 181;
// A tall world must leave this much of the heap free, or the 640 frame is kept.
constexpr uint32_t kHeapSpare = 8u << 20;
constexpr int32_t kCaptureStatsFrames = 600;
// rowBytes keeps its top two bits for flags.
constexpr int32_t kMaxRowBytes = 0x3FFF;

// What the hooks keep between calls. last_view_width and heap_warned only limit logging, while
// mode_vector holds a guest allocation that is reused.
struct HiresState {
  int32_t last_view_width = 0;  // widescreen_last_width
  uint32_t mode_vector = 0;     // hires_mode_vector
  int32_t stats_frames = 0;
  double capture_ms = 0, update_ms = 0;
  bool heap_warned = false;
};
HiresState hires_state;

int16_t mode_size() { return int16_t(guest_read16(kScreenModeAddress + kModeSize)); }
// High resolution and no Valkyrie acceleration: the only mode the tall view and the
// panels work in.
bool plain_high_resolution() {
  return guest_read8(kScreenModeAddress + kModeHighResolution) != 0 &&
         guest_read16(kScreenModeAddress + kModeAcceleration) == 0;
}

// The PowerPC's conversion of a double to a 32-bit integer (saturating, NaN to the minimum).
int32_t to_int32(double v) {
  if (std::isnan(v)) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}
// Keeps the low 16 bits of the saturated integer, so large values wrap instead of clamping: 40000
// becomes -25536.
int16_t to_int16(double v) { return int16_t(uint16_t(uint32_t(to_int32(v)))); }

int32_t margin_words(int32_t m) { return std::min(m, kPanelMarginWords); }

// Turns a world pixel into an opaque ARGB word.
struct PixelReader {
  // `table` serves 8-bit worlds and `ramps` the 16 and 32-bit ones, so hires_capture fills only
  // the one its depth needs. argb checks no bounds; the column and row must lie inside the world.
  const uint8_t* base = nullptr;
  uint32_t row_bytes = 0;
  int32_t depth = 8;
  uint32_t table[256] = {};
  DirectRamps ramps;

  uint32_t argb(int32_t column, int32_t row) const {
    const uint8_t* p = base + size_t(row) * row_bytes;
    switch (depth) {
      case 8:
        return table[p[column]];
      case 16: {
        // Guest pixels are big-endian, with five bits each of red, green and blue below an unused
        // top bit.
        uint32_t v = uint32_t(p[column * 2]) << 8 | p[column * 2 + 1];
        return 0xFF000000u | uint32_t(ramps.red[(v >> 10) & 31]) << 16 | uint32_t(ramps.green[(v >> 5) & 31]) << 8 |
               ramps.blue[v & 31];
      }
      default: {
        // The first byte of a 32-bit pixel is ignored and full alpha is put in its place.
        const uint8_t* q = p + size_t(column) * 4;
        return 0xFF000000u | uint32_t(ramps.red[q[1]]) << 16 | uint32_t(ramps.green[q[2]]) << 8 | ramps.blue[q[3]];
      }
    }
  }
};

// Clears the 2m panel pixels of every row (left margin's m, then the right margin's m),
// or with `checker` only those where row + j - m is odd.
void clear_panels(int32_t m, bool checker) {
  const int32_t words = margin_words(m);
  for (int32_t row = 0; row < kPanelRows; ++row) {
    uint32_t* out = side_panel_row(row);
    for (int32_t j = 0; j < 2 * m; ++j) {
      // j - m is the column counted from the left edge of the 640 view, and on the right from its
      // right edge. As 640 is even, both margins follow one continuous checker pattern.
      if (checker && ((row + j - m) & 1) == 0) continue;
      const int32_t within = j < m ? j : j - m;
      // The right margin starts at `words`, not at m, matching what hires_capture writes. With m =
      // 200, words is 181, so j = 200 goes to out[181] and j = 190 is dropped.
      if (within < words) out[(j < m ? 0 : words) + within] = 0;
    }
  }
}
}  // namespace

int32_t hires_width() {
  const int32_t lines = hires_lines();
  const int32_t m = side_margin_width();
  // Widens the view in proportion to its lines and rounds: 1080 lines with m = 107 give 1080 x 854
  // / 480 + 0.5 = 1922.
  double w = double(lines) * double(2 * m + kViewWidth) / double(kViewHeight) + 0.5;
  return std::min(to_int32(w), 4096);
}

int32_t hires_frame_width(int32_t depth) {
  const int32_t width = hires_width();
  // At 4 bytes a pixel the rowBytes limit allows 16383 / 4 = 4095 pixels. The shallower depths fit
  // even at the full 4096.
  return depth == 32 ? std::min(width, kMaxRowBytes / 4) : width;
}

uint32_t hires_destination_frame_hook(GuestContext& ctx) {
  // The arguments and the return address are read before the body runs, since it may change the
  // registers.
  const uint16_t size = uint16_t(ctx.r[3]);
  const uint32_t rect = ctx.r[5];
  const uint32_t caller = ctx.lr;
  game::calculate_destination_frame_body(ctx);

  if (!plain_high_resolution()) return 1;
  const int32_t lines = hires_lines();
  // The return address tells who is asking. These callers do not get the tall rectangle, though
  // the side margins below still apply to them.
  const bool screen_caller = caller == game::entry::darken_world_window || caller == game::entry::validate_world_window ||
                             caller == game::entry::blackout_world_window || caller == game::entry::DrawItemValkyrie ||
                             caller == game::entry::DrawMovieValkyrie || caller == game::entry::update_screen;
  if (lines > 0 && size == 0 && !screen_caller) {
    int32_t depth = int16_t(guest_read16(kScreenModeAddress + kModeBitDepth));
    if (depth != 16 && depth != 32) depth = 8;
    const int32_t width = hires_frame_width(depth);
    // Computed in 64 bits so the product cannot overflow. A 1922x1080 world at 32 bits takes
    // 8,303,040 bytes, so about 16.7 million must be free with the spare.
    const uint64_t bytes = uint64_t(width) * uint64_t(lines) * uint64_t(depth / 8);
    if (bytes + kHeapSpare <= heap_free_total()) {
      // The rectangle is stored as top, left, bottom, right, 16 bits each.
      guest_write16(rect + 0, 0);
      guest_write16(rect + 2, 0);
      guest_write16(rect + 4, uint16_t(lines));
      guest_write16(rect + 6, uint16_t(width));
      return 1;
    }
    if (!hires_state.heap_warned) {
      hires_state.heap_warned = true;
      log_print(LOG_GFX, "hires: a %dx%d world at %d bits does not fit the free heap; keeping the 640-wide view\n",
                width, lines, depth);
    }
  }
  const int32_t m = side_margin_width();
  if (m > 0 && size <= 1) {
    // Moves the left edge out by m and the right edge by the same amount: with m = 107, 0 to 640
    // becomes -107 to 747. Sizes above 1 keep the game's own rectangle.
    guest_write16(rect + 2, uint16_t(int16_t(guest_read16(rect + 2)) - m));
    guest_write16(rect + 6, uint16_t(int16_t(guest_read16(rect + 6)) + m));
  }
  return 1;
}

uint32_t widescreen_view_data_hook(GuestContext& ctx) {
  const uint32_t v = ctx.r[3];
  game::initialize_view_data_body(ctx);

  auto s32 = [v](uint32_t off) { return int32_t(guest_read32(v + off)); };
  const int32_t width = s32(68), double_height = s32(64);
  // Views up to 640 wide keep what the body computed. The returns further down do the same,
  // because nothing is written until every check has passed.
  if (width <= 640 || double_height <= 0) return 1;
  const int32_t height = s32(72);
  const double k = height > 480 ? double(height) / 480.0 : 1.0;
  const double two_pi = 8.0 * std::atan(1.0);
  const double half_field = double(s32(60)) * (two_pi / 360.0) * 0.5;
  // Finds the projection distance d that a 640-wide view of this height would have, so widening
  // adds field at the sides without changing the scale. With a field of 80 degrees, a height of
  // 480 and double_height 640, s = sin 40 and d = 320 / tan 40, about 381.
  const double s = std::sin(half_field) * (k * 640.0) / double(double_height);
  if (s >= 1.0) return 1;
  const double d = k * 320.0 / std::tan(std::asin(s));
  if (s32(76) <= 0 || s32(80) <= 0) return 1;

  const int16_t r = to_int16(d / double(s32(76)) + 0.5);
  const int16_t y = to_int16(d / double(s32(80)) + 0.5);
  // Angles count 512 to the turn, and the added 1 widens the cone slightly so the edges stay
  // covered. A width of 854 at d = 381 gives atan(427 / 381), about 48.2 degrees, or 68.6 units,
  // stored as 69.
  const int16_t half_cone = to_int16(std::atan((double(width) / 2.0) / d) * 512.0 / two_pi + 1.0);
  guest_write16(v + 48, uint16_t(half_cone));
  guest_write32(v + 92, uint32_t(int32_t(r)));
  guest_write32(v + 116, uint32_t(int32_t(r)));
  guest_write32(v + 96, uint32_t(int32_t(y)));
  guest_write32(v + 120, uint32_t(int32_t(y)));
  const int16_t half_vertical = to_int16(std::atan(double(s32(88)) * double(s32(80)) / d) * 512.0 / two_pi + 1.0);
  guest_write16(v + 50, uint16_t(half_vertical));
  const uint16_t neg_half_width = uint16_t(-s32(84));
  // Two mirrored pairs, (r, -half width) and (-r, -half width), which depend on the scale and so
  // have to change with it.
  guest_write16(v + 0, uint16_t(r));
  guest_write16(v + 2, neg_half_width);
  guest_write16(v + 4, uint16_t(int16_t(-r)));
  guest_write16(v + 6, neg_half_width);

  if (width != hires_state.last_view_width) {
    hires_state.last_view_width = width;
    log_print(LOG_GFX, "widescreen: view %dx%d, half cone %d (scale %d as at 640)\n", width, height, int(half_cone),
              int(r));
  }
  return 1;
}

uint32_t widescreen_darken_hook(GuestContext& ctx) {
  game::darken_world_window_body(ctx);
  // The tall copy was taken before the darkening, so it no longer matches the game's picture and
  // is marked stale. The panels get the matching treatment only if they hold a capture.
  enh_set_tall_frame_fresh(false);
  const int32_t m = side_margin_width();
  if (m > 0 && enh_side_panels_captured()) clear_panels(m, true);
  return 1;
}

uint32_t widescreen_blackout_hook(GuestContext& ctx) {
  game::blackout_world_window_body(ctx);
  enh_set_tall_frame_fresh(false);
  const int32_t m = side_margin_width();
  if (m > 0 && enh_side_panels_captured()) clear_panels(m, false);
  return 1;
}

void hires_capture() {
  // Both flags drop first, so each early return below leaves no old capture marked as current.
  enh_set_side_panels_captured(false);
  enh_set_tall_frame_fresh(false);

  const int32_t m = side_margin_width();
  const int16_t size = mode_size();
  const uint32_t world = guest_read32(kWorldGWorldAddress);
  if (m <= 0 || size < 0 || size > 1 || !plain_high_resolution() || world == 0) return;

  const BitsView view = qd_bits_view(world);
  const int32_t top = 0, bottom = size == 0 ? 480 : 320;
  const int32_t expected_width = kViewWidth + 2 * m, expected_height = bottom - top;
  const int32_t width = view.bounds.right - view.bounds.left;
  const int32_t height = view.bounds.bottom - view.bounds.top;
  // The world counts as tall only if its size is exactly what hires_destination_frame_hook would
  // give at this depth.
  const bool hires = hires_lines() > 0 && size == 0 && width == hires_frame_width(view.depth) &&
                     height == hires_lines();
  // Any other shape is refused, such as a plain 640-wide world while margins are on, because the
  // column arithmetic below would read outside it.
  if (!hires && (width != expected_width || height != expected_height)) return;
  if (view.depth != 8 && view.depth != 16 && view.depth != 32) return;

  PixelReader px;
  px.base = guest_ptr(view.base);
  px.row_bytes = view.rowBytes;
  px.depth = view.depth;
  if (view.depth == 8) {
    const std::vector<QdRgb> palette = qd_get_screen_palette();
    for (size_t i = 0; i < 256; ++i) {
      if (i < palette.size()) {
        // Palette channels are 16-bit, so the high byte is taken. Indexes past the end of the
        // palette become opaque black.
        px.table[i] = 0xFF000000u | uint32_t(palette[i].red >> 8) << 16 | uint32_t(palette[i].green >> 8) << 8 |
                      uint32_t(palette[i].blue >> 8);
      } else {
        px.table[i] = 0xFF000000u;
      }
    }
  } else {
    px.ramps = qd_get_direct_ramps(view.depth);
  }

  const int32_t words = margin_words(m);
  if (hires) {
    // The world's rows may carry padding while the output is tightly packed, so rows are copied
    // one at a time.
    const size_t line = size_t(width) * size_t(view.depth / 8);
    uint8_t* out = hires_resize_buffer(width, height, view.depth);
    for (int32_t row = 0; row < height; ++row)
      std::memcpy(out + size_t(row) * line, px.base + size_t(row) * view.rowBytes, line);
    enh_set_tall_frame_fresh(true);
    const int32_t span = kViewWidth + 2 * m;
    for (int32_t i = 0; i < kPanelRows; ++i) {
      uint32_t* panel = side_panel_row(i);
      // Picks the nearest world row for each of the 480 panel rows: with a height of 1080, panel
      // row 100 reads world row 225.
      const int32_t world_row = (i - top) * height / (bottom - top);
      for (int32_t j = 0; j < words; ++j) {
        panel[j] = px.argb(width * j / span, world_row);
        // Skips the left margin and the 640 view, then scales to the world's width: for m = 107
        // and a width of 1922, j = 0 reads column 1922 x 747 / 854 = 1681.
        panel[words + j] = px.argb(width * (j + m + kViewWidth) / span, world_row);
      }
    }
  } else {
    for (int32_t i = 0; i < kPanelRows; ++i) {
      uint32_t* panel = side_panel_row(i);
      if (i < top || i >= bottom) {
        // At size 1 the world has only 320 rows, so the panel rows below them are cleared rather
        // than left with an earlier picture.
        std::fill(panel, panel + 2 * words, 0u);
        continue;
      }
      for (int32_t j = 0; j < words; ++j) {
        panel[j] = px.argb(j, i - top);
        panel[words + j] = px.argb(j + m + kViewWidth, i - top);
      }
    }
  }
  enh_set_side_panels_captured(true);
}

uint32_t hires_update_screen_hook(GuestContext& ctx) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point t0 = Clock::now();
  // The capture has to come before the body, which triggers the present, so that the panels and
  // tall copy belong to the frame being shown.
  hires_capture();
  const Clock::time_point t1 = Clock::now();
  game::update_screen_body(ctx);
  const Clock::time_point t2 = Clock::now();

  // Only frames with a fresh tall copy are counted, so cheap frames without one do not pull the
  // mean down.
  if (enh_tall_frame_fresh()) {
    hires_state.capture_ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
    hires_state.update_ms += std::chrono::duration<double, std::milli>(t2 - t1).count();
    if (++hires_state.stats_frames >= kCaptureStatsFrames) {
      log_print(LOG_GFX,
                "hires: capture %.2f ms, update_screen %.2f ms (the shrunk copy and the present it triggers; mean of "
                "%d)\n",
                hires_state.capture_ms / kCaptureStatsFrames, hires_state.update_ms / kCaptureStatsFrames,
                kCaptureStatsFrames);
      hires_state.capture_ms = hires_state.update_ms = 0;
      hires_state.stats_frames = 0;
    }
  }
  return 1;
}

void hires_reapply_screen_mode(GuestContext& ctx) {
  // Outside play the changed flag stays set, so a change made in a menu is applied at the first
  // call once the game is playing.
  if (!enh_settings_changed() || guest_read16(kGameStateWordAddress) != kGameStatePlaying) return;
  // Cleared before the call, so a change raised while the mode is being applied is kept for the
  // next time.
  enh_clear_settings_changed();
  if (hires_state.mode_vector == 0) {
    hires_state.mode_vector = system_alloc(8, 4);
    guest_write32(hires_state.mode_vector, kChangeScreenModeCode);
    guest_write32(hires_state.mode_vector + 4, kGameToc);
  }
  const uint32_t args[2] = {kScreenModeAddress, 0};
  call_guest(ctx, hires_state.mode_vector, args, 2);
}

// Each of these hooks runs the routine's body itself and returns 1, so the body is not run a
// second time.
void hires_install_hooks() {
  game::set_routine_hook(game::Hooked::calculate_destination_frame, hires_destination_frame_hook);
  game::set_routine_hook(game::Hooked::initialize_view_data, widescreen_view_data_hook);
  game::set_routine_hook(game::Hooked::darken_world_window, widescreen_darken_hook);
  game::set_routine_hook(game::Hooked::blackout_world_window, widescreen_blackout_hook);
  game::set_routine_hook(game::Hooked::update_screen, hires_update_screen_hook);
}

void hires_reset_for_tests() {
  // Also zeroes mode_vector, so the next use allocates it again in the new guest memory. The two
  // capture flags live outside this state and need their own reset.
  hires_state = HiresState{};
  enh_set_tall_frame_fresh(false);
  enh_set_side_panels_captured(false);
}
