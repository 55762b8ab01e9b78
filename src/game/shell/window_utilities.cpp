// The game's Macintosh utility library, second half: placing and scaling rectangles, a
// window's frame and the update of any window, the screen saver switched off for the run,
// and the two short waits.
#include "game/shell/utilities.h"

namespace game {
namespace {
constexpr uint32_t kProcInfoScreenSaver = 0xA0;  // one 16-bit argument, a 16-bit result
constexpr int16_t kScreenSaverOff = 3, kScreenSaverRestore = 2;
constexpr uint32_t kVisibleDelayTicks = 7;
constexpr uint16_t kWaitFlushMask = 0x003E;  // mouse-down/up, key-down/up, auto-key
constexpr uint16_t kWaitEventMask = 0x002A;  // mouse-down, key-down, auto-key
constexpr uint16_t kWindowUtilitiesAutoKeyEvent = 5;

void utilities_copy_rect(uint32_t to, uint32_t from) {
  std::memmove(guest_span(to, rect_data::kSize), guest_span(from, rect_data::kSize), rect_data::kSize);
}
}  // namespace
}  // namespace game

// AdjustRect(bounds, rect, result, mode): the rectangle centred in the bounds (mode 0),
// centred across and a third of the way down (mode 1), or unchanged (any other mode).
VH_ROUTINE(AdjustRect) {
  Frame<rect_data::kSize> frame(self);
  Ref<rect_data> bounds{ctx.r[3]}, rect{ctx.r[4]}, copy{frame.local(0)};
  uint32_t result = ctx.r[5];
  int16_t mode = int16_t(s16(ctx.r[6]));
  utilities_copy_rect(copy.address, rect.address);
  if (mode == 0 || mode == 1) {
    int32_t bounds_width = wrap_sub(bounds.get(rect_data::right), bounds.get(rect_data::left));
    int32_t width = wrap_sub(rect.get(rect_data::right), rect.get(rect_data::left));
    int32_t dh = wrap_sub(wrap_add(bounds.get(rect_data::left), divw(wrap_sub(bounds_width, width), 2)),
                          rect.get(rect_data::left));
    int32_t bounds_height = wrap_sub(bounds.get(rect_data::bottom), bounds.get(rect_data::top));
    int32_t height = wrap_sub(rect.get(rect_data::bottom), rect.get(rect_data::top));
    int32_t dv = wrap_sub(wrap_add(bounds.get(rect_data::top), divw(wrap_sub(bounds_height, height), mode == 0 ? 2 : 3)),
                          rect.get(rect_data::top));
    self.call_import(Import::OffsetRect, copy.address, int16_t(dh), int16_t(dv));
  }
  utilities_copy_rect(result, copy.address);
}

// ScaleRect(rect, bounds, result): the rectangle with the proportions of the bounds, one
// side kept and the other cut, centred on the cut side.
VH_ROUTINE(ScaleRect) {
  Ref<rect_data> rect{ctx.r[3]}, bounds{ctx.r[4]}, result{ctx.r[5]};
  utilities_copy_rect(result.address, rect.address);
  int32_t w = wrap_sub(rect.get(rect_data::right), rect.get(rect_data::left));
  int32_t h = wrap_sub(rect.get(rect_data::bottom), rect.get(rect_data::top));
  int32_t bw = wrap_sub(bounds.get(rect_data::right), bounds.get(rect_data::left));
  int32_t bh = wrap_sub(bounds.get(rect_data::bottom), bounds.get(rect_data::top));
  double x = fdivs(double(w), double(bw));
  double y = fdivs(double(h), double(bh));
  double c = double(scale_rect_ratio_limit.get());
  // Comparisons with a NaN are false.
  enum { kKeep, kWidth, kHeight } which;
  if (x < c && y < c) which = x < y ? kHeight : (y < x ? kWidth : kKeep);
  else if (x < c) which = kHeight;
  else if (y < c) which = kWidth;
  else which = y > x ? kHeight : kWidth;
  if (which == kWidth) {
    int32_t n = s16(uint32_t(fctiwz(fmuls(double(bw), y))));
    int32_t d = divw(wrap_sub(w, n), 2);
    int32_t left = wrap_add(rect.get(rect_data::left), d);
    result.set(rect_data::left, int16_t(left));
    result.set(rect_data::right, int16_t(wrap_add(left, n)));
  } else if (which == kHeight) {
    int32_t n = s16(uint32_t(fctiwz(fmuls(double(bh), x))));
    int32_t d = divw(wrap_sub(h, n), 2);
    int32_t top = wrap_add(rect.get(rect_data::top), d);
    result.set(rect_data::top, int16_t(top));
    result.set(rect_data::bottom, int16_t(wrap_add(top, n)));
  }
}

// get_window_frame(window, frame): the port rectangle with its corner at the global
// position of the port's local origin.
VH_ROUTINE(get_window_frame) {
  Frame<12> frame(self);
  uint32_t port = frame.local(0), device = frame.local(4), point = frame.local(8);
  uint32_t window = ctx.r[3];
  Ref<rect_data> out{ctx.r[4]};
  self.call_import(Import::GetGWorld, port, device);
  self.call_import(Import::SetPort, window);
  self.call_import(Import::SetPt, point, int16_t(0), int16_t(0));
  self.call_import(Import::LocalToGlobal, point);
  self.call_import(Import::SetGWorld, load<uint32_t>(port), load<uint32_t>(device));
  utilities_copy_rect(out.address, window + kPortRect);
  int16_t dh = int16_t(load<int16_t>(point + 2) - out.get(rect_data::left));
  int16_t dv = int16_t(load<int16_t>(point) - out.get(rect_data::top));
  self.call_import(Import::OffsetRect, out.address, dh, dv);
}

// update_any_window(window, event): an update event of any window; only the game's
// screen window is drawn.
VH_ROUTINE(update_any_window) {
  Frame<8> frame(self);
  uint32_t port = frame.local(0), device = frame.local(4);
  uint32_t window = ctx.r[3], event = ctx.r[4];
  self.call_import(Import::GetGWorld, port, device);
  self.call_import(Import::SetPort, window);
  self.call_import(Import::BeginUpdate, window);
  if (window == screen_window.get()) self.call(update_game_window, window, event);
  self.call_import(Import::EndUpdate, window);
  self.call_import(Import::SetGWorld, load<uint32_t>(port), load<uint32_t>(device));
}

// kill_screen_saver(): switches a screen saver off and registers its restoring at exit.
VH_ROUTINE(kill_screen_saver) {
  Frame<4> frame(self);
  uint32_t response = frame.local(0);
  if (s16(self.call_import(Import::Gestalt, four_cc("SAVR"), response)) != 0 || (load<uint32_t>(response) & 1) == 0)
    return;
  if (s16(self.call_import(Import::Gestalt, four_cc("SAVC"), screen_saver_proc.address)) != 0) return;
  screen_saver_upp.set(
      self.call_import(Import::NewRoutineDescriptor, screen_saver_proc.get(), kProcInfoScreenSaver, int8_t(0)));
  int16_t r;
  if (screen_saver_upp.get() != 0)
    r = int16_t(s16(self.call_import(Import::CallUniversalProc, screen_saver_upp.get(), kProcInfoScreenSaver,
                                     kScreenSaverOff)));
  else
    r = int16_t(s16(self.call_import(Import::MemError)));
  if (r == 0) self.call(atexit, restore_screen_saver_vector.vector());
}

// restore_screen_saver(): the screen saver's control procedure with code 2.
VH_ROUTINE(restore_screen_saver) {
  self.call_import(Import::CallUniversalProc, screen_saver_upp.get(), kProcInfoScreenSaver, kScreenSaverRestore);
}

// hold_for_visible_delay(): about 117 ms.
VH_ROUTINE(hold_for_visible_delay) {
  uint32_t until = self.call_import(Import::TickCount) + kVisibleDelayTicks;
  while (self.call_import(Import::TickCount) < until) self.poll();
}

// wait_for_click_or_keypress(time-out) -> the key code of a key, -1 for a click or when
// the time-out (in ticks; negative: none) passed. Events waiting after it are dropped.
VH_ROUTINE(wait_for_click_or_keypress) {
  Frame<event_record::kSize> frame(self);
  Ref<event_record> event{frame.local(0)};
  int32_t timeout = int32_t(ctx.r[3]);
  uint32_t start = self.call_import(Import::TickCount);
  self.call_import(Import::FlushEvents, kWaitFlushMask, uint16_t(0));
  self.call(global_idle_proc);
  bool got = u8(self.call_import(Import::GetOSEvent, kWaitEventMask, event.address)) != 0;
  while (!got) {
    if (timeout >= 0 && self.call_import(Import::TickCount) - start >= uint32_t(timeout)) break;
    self.call(global_idle_proc);
    got = u8(self.call_import(Import::GetOSEvent, kWaitEventMask, event.address)) != 0;
    self.poll();
  }
  uint16_t what = event.get(event_record::what);
  int32_t result = -1;
  if (what == kKeyDownEvent || what == kWindowUtilitiesAutoKeyEvent) result = int32_t((event.get(event_record::message) >> 8) & 0xFF);
  while (u8(self.call_import(Import::GetOSEvent, kWaitEventMask, event.address)) != 0) self.poll();
  ctx.r[3] = uint32_t(result);
}
