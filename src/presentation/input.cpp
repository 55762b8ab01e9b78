// The event pump, the host event queue and the translation of SDL's events.
#include "presentation/input.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <deque>

#include "platform/platform.h"
#include "presentation/audio_device.h"
#include "presentation/display.h"
#include "presentation/presenter_hooks.h"
#include "presentation/scripted_input.h"
#include "runtime/entered_routines.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/services.h"
#include "runtime/startup.h"

namespace {

constexpr int32_t kScreenLastColumn = 639, kScreenLastRow = 479;

std::deque<EventRecord>& event_queue() {
  static std::deque<EventRecord> q;
  return q;
}

// A mask has 16 bits, so codes from 16 up match nothing, not even a mask of all ones.
bool event_in_mask(uint16_t what, uint16_t mask) { return what < 16 && (mask & (1u << what)) != 0; }

// SDL scancode (USB usage number) -> Mac key code; 0xFF where the key has none.
constexpr int32_t kScancodeLimit = 232;
struct ScancodeTable {
  uint8_t code[kScancodeLimit];
};
constexpr ScancodeTable make_scancode_table() {
  ScancodeTable t{};
  // 0 cannot stand for "no key" because it is the Mac code of the letter A.
  for (uint8_t& c : t.code) c = 0xFF;
  // In alphabetical order from scancode 4: S is index 18, so scancode 22 gives Mac code 1.
  constexpr uint8_t letters[26] = {0,  11, 8,  2,  14, 3,  5,  4,  34, 38, 40, 37, 46,
                                   45, 31, 35, 12, 15, 1,  17, 32, 9,  13, 7,  16, 6};
  for (int i = 0; i < 26; ++i) t.code[4 + i] = letters[i];
  // The scancodes run from 1 to 9 and then 0, so the code for 0, 29, comes last.
  constexpr uint8_t digits[10] = {18, 19, 20, 21, 23, 22, 26, 28, 25, 29};
  for (int i = 0; i < 10; ++i) t.code[30 + i] = digits[i];
  constexpr uint8_t controls[5] = {36, 53, 51, 48, 49};  // Return, Escape, Backspace, Tab, Space
  for (int i = 0; i < 5; ++i) t.code[40 + i] = controls[i];
  constexpr uint8_t punct[12] = {27, 24, 33, 30, 42, 0xFF, 41, 39, 50, 43, 47, 44};  // 45..56; 50 has none
  for (int i = 0; i < 12; ++i) t.code[45 + i] = punct[i];
  t.code[57] = 57;  // Caps Lock
  constexpr uint8_t fkeys[12] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};
  for (int i = 0; i < 12; ++i) t.code[58 + i] = fkeys[i];
  constexpr uint8_t nav[10] = {114, 115, 116, 117, 119, 121, 124, 123, 125, 126};  // 73..82
  for (int i = 0; i < 10; ++i) t.code[73 + i] = nav[i];
  constexpr uint8_t keypad[17] = {71, 75, 67, 78, 69, 76, 83, 84, 85, 86, 87, 88, 89, 91, 92, 82, 65};  // 83..99
  for (int i = 0; i < 17; ++i) t.code[83 + i] = keypad[i];
  t.code[103] = 81;   // keypad =
  t.code[104] = 105;  // F13
  t.code[105] = 107;  // F14
  t.code[106] = 113;  // F15
  // In order left Control, Shift, Alt, GUI, then right Control, Shift, Alt. Left Alt acts as
  // Command (55), while left GUI and right Alt both act as Option (58).
  constexpr uint8_t mods[7] = {59, 56, 55, 58, 62, 60, 58};  // 224..230; right GUI (231) has none
  for (int i = 0; i < 7; ++i) t.code[224 + i] = mods[i];
  return t;
}
constexpr ScancodeTable kScancodes = make_scancode_table();

// Characters of the special keys, by Mac key code; 0xFF where the key symbol decides.
struct CharTable {
  uint8_t c[128];
};
constexpr CharTable make_char_table() {
  CharTable t{};
  for (uint8_t& c : t.c) c = 0xFF;
  t.c[0x24] = 13;
  t.c[0x30] = 9;
  t.c[0x33] = 8;
  t.c[0x35] = 27;
  t.c[0x41] = 46;
  t.c[0x43] = 42;
  t.c[0x45] = 43;
  t.c[0x4B] = 47;
  t.c[0x4C] = 3;
  t.c[0x4E] = 45;
  t.c[0x51] = 61;
  t.c[0x52] = 48;
  // Keypad 1 to 7 are consecutive codes from 0x53; 0x5A is skipped, so 8 and 9 are set separately.
  for (int i = 0; i < 7; ++i) t.c[0x53 + i] = uint8_t(49 + i);
  t.c[0x5B] = 56;
  t.c[0x5C] = 57;
  t.c[0x72] = 5;
  t.c[0x73] = 1;
  t.c[0x74] = 11;
  t.c[0x75] = 127;
  t.c[0x77] = 4;
  t.c[0x79] = 12;
  t.c[0x7B] = 28;
  t.c[0x7C] = 29;
  t.c[0x7D] = 31;
  t.c[0x7E] = 30;
  return t;
}
constexpr CharTable kSpecialChars = make_char_table();

// The US layout's shifted characters of the printable keys.
uint8_t shifted_us(uint8_t c) {
  static constexpr char kPlain[] = "1234567890-=[]\\;',./`";
  static constexpr char kShifted[] = "!@#$%^&*()_+{}|:\"<>?~";
  // The two strings pair up by position and must stay equally long. The bound leaves out the
  // terminating zero, and a character not listed, such as a space, comes back unchanged.
  for (size_t i = 0; i + 1 < sizeof kPlain; ++i)
    if (uint8_t(kPlain[i]) == c) return uint8_t(kShifted[i]);
  return c;
}

uint32_t ticks_now() { return uint32_t(mac_ticks()); }

EventRecord event_now(uint16_t what, uint32_t message, uint16_t modifiers) {
  const HostInput& in = host_input();
  EventRecord e;
  e.what = what;
  e.message = message;
  // Time and mouse position are those of the moment of posting, so a handler must update the mouse
  // before it calls this.
  e.when = ticks_now();
  e.where_v = int16_t(in.mouse_v);
  e.where_h = int16_t(in.mouse_h);
  e.modifiers = modifiers;
  return e;
}

bool window_has_focus() { return SDL_GetKeyboardFocus() != nullptr; }

void set_sdl_relative_mode(bool on) {
  host_input().relative_mouse_mode = on;
  SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
  log_print(LOG_EVT, "relative mouse %s\n", on ? "on" : "off");
}

void handle_quit() {
  HostInput& in = host_input();
  // Posts Command-Q: key code 0x0C in the high byte and 'q' (0x71) in the low one, with the
  // Command bit added to whatever is held.
  post_event(event_now(kKeyDown, 0x0C71, current_modifiers() | kCmdKey));
  // The first request only posts that keystroke, leaving the guest to quit by itself; the second
  // ends the process.
  if (++in.quit_requests >= 2) {
    SDL_Quit();
    save_entered_routines();
    platform::exit_process(0);
  }
}

void handle_focus_loss() {
  HostInput& in = host_input();
  // Keys released while another window has the focus are not reported here, so they would stay
  // down for good. Keys held by the input script are kept. No keyUp or mouseUp is posted; the
  // state simply reads as released.
  std::memcpy(in.key_map, in.scripted_held_keys, sizeof in.key_map);
  in.button = 0;
  if (in.relative_mouse_mode) set_sdl_relative_mode(false);
}

void handle_key_down(const SDL_KeyboardEvent& key) {
  // Alt-Return is used up here: it neither marks Return as down in the key map nor posts a
  // keyDown.
  if (key.keysym.sym == SDLK_RETURN && (key.keysym.mod & KMOD_ALT)) {
    set_fullscreen(!fullscreen_on());
    return;
  }
  key_event(key, true);
}

void handle_motion(const SDL_MouseMotionEvent& m) {
  HostInput& in = host_input();
  // Raw motion is added up in both modes, for peek_mouse_motion and take_mouse_motion; it is
  // independent of the position kept below.
  in.motion_x.fetch_add(m.xrel, std::memory_order_relaxed);
  in.motion_y.fetch_add(m.yrel, std::memory_order_relaxed);
  if (in.relative_mouse_mode) {
    in.mouse_v += m.yrel;
    in.mouse_h += m.xrel;
  } else {
    // The event's x counts from the frame's left edge, margin included: with a margin of 106, x
    // 426 is guest column 320.
    in.mouse_h = m.x - side_margin_width();
    in.mouse_v = m.y;
  }
}

void handle_button(const SDL_MouseButtonEvent& b, bool down) {
  if (b.button != SDL_BUTTON_LEFT) return;
  HostInput& in = host_input();
  // In relative mode the position is the sum of motions, so the event's own coordinates must not
  // replace it.
  if (!in.relative_mouse_mode) {
    in.mouse_h = b.x - side_margin_width();
    in.mouse_v = b.y;
  }
  // Set before current_modifiers is called, so that a mouseDown carries kBtnState clear and a
  // mouseUp carries it set.
  in.button = down ? 1 : 0;
  if (down) ++in.presses;
  post_event(event_now(down ? kMouseDown : kMouseUp, 0, current_modifiers()));
}

void handle_audio_removed(const SDL_AudioDeviceEvent& a) {
  // Capture devices and any output other than the one in use are ignored.
  if (a.iscapture || a.which != audio_device_id()) return;
  log_print(LOG_SND, "audio device removed; reopening the default\n");
  open_audio_device();
}

void write_point(uint32_t addr, int32_t v, int32_t h) {
  guest_write16(addr, uint16_t(int16_t(v)));
  guest_write16(addr + 2, uint16_t(int16_t(h)));
}

void write_low_memory() {
  const HostInput& in = host_input();
  guest_write32(kTicksGlobal, ticks_now());
  std::memcpy(guest_ptr(kKeyMapGlobal), in.key_map, sizeof in.key_map);
  // The guest's button byte is inverted: 0 is down and 0x80 is up.
  guest_write8(kMBStateGlobal, in.button ? 0 : 0x80);
  write_point(kMouseGlobal, in.mouse_v, in.mouse_h);
  // While this flag is set, the raw point holds a position from the guest that pump_host_events
  // has yet to read, so it must not be overwritten.
  if (guest_read8(kCrsrNewGlobal) == 0) {
    write_point(kRawMouseGlobal, in.mouse_v, in.mouse_h);
    write_point(kMTempGlobal, in.mouse_v, in.mouse_h);
  }
}

}  // namespace

HostInput& host_input() {
  static HostInput in;
  return in;
}

void key_map_set(uint8_t* map, int32_t code, bool down) {
  // Code 55 is byte 6, bit 7. The & 15 below keeps any code inside the 16-byte map.
  uint8_t bit = uint8_t(1u << (code & 7));
  if (down) map[(code >> 3) & 15] |= bit;
  else map[(code >> 3) & 15] &= uint8_t(~bit);
}

bool key_map_test(const uint8_t* map, int32_t code) { return (map[(code >> 3) & 15] >> (code & 7)) & 1; }

void post_event(const EventRecord& event) {
  // When the queue is full the new event is dropped, and the older ones keep their order.
  if (event_queue().size() >= kEventQueueLimit) return;
  event_queue().push_back(event);
}

bool take_event(uint16_t mask, EventRecord& out, bool remove) {
  std::deque<EventRecord>& q = event_queue();
  for (auto it = q.begin(); it != q.end(); ++it) {
    if (!event_in_mask(it->what, mask)) continue;
    // Copied before the erase, which invalidates the iterator.
    out = *it;
    if (remove) q.erase(it);
    return true;
  }
  return false;
}

void flush_events(uint16_t mask) {
  std::deque<EventRecord>& q = event_queue();
  std::erase_if(q, [mask](const EventRecord& e) { return event_in_mask(e.what, mask); });
}

size_t queued_event_count() { return event_queue().size(); }

EventRecord null_event() { return event_now(kNullEvent, 0, current_modifiers()); }

void get_key_map(uint8_t out[16]) { std::memcpy(out, host_input().key_map, 16); }

uint16_t current_modifiers() {
  const HostInput& in = host_input();
  const uint8_t* k = in.key_map;
  // kBtnState is set while the button is up, the reverse of the other bits.
  uint16_t m = in.button ? 0 : kBtnState;
  if (key_map_test(k, kKeyCommand)) m |= kCmdKey;
  if (key_map_test(k, kKeyShift) || key_map_test(k, kKeyRightShift)) m |= kShiftKey;
  if (key_map_test(k, kKeyCapsLock)) m |= kAlphaLock;
  if (key_map_test(k, kKeyOption) || key_map_test(k, kKeyRightOption)) m |= kOptionKey;
  if (key_map_test(k, kKeyControl) || key_map_test(k, kKeyRightControl)) m |= kControlKey;
  return m;
}

void mouse_position(int16_t& v, int16_t& h) {
  v = int16_t(host_input().mouse_v);
  h = int16_t(host_input().mouse_h);
}

uint8_t mouse_button_down() { return host_input().button; }

int32_t motion_take_axis(int32_t taken, double scale, double& carry) {
  // The fraction is carried to the next call so that slow motion is not lost. At scale 2.25, three
  // moves of 10 return 4, 4 and 5, and 30 / 2.25 is 13.33. Truncation is toward zero, so motion to
  // the left behaves alike.
  double sum = double(taken) / scale + carry;
  int32_t whole = int32_t(sum);
  carry = sum - double(whole);
  return whole;
}

void peek_mouse_motion(int32_t& dx, int32_t& dy) {
  const HostInput& in = host_input();
  double scale = mouse_scale();
  // The same sum as motion_take_axis, with the total and the carry left alone, so a take straight
  // afterwards returns the same values if no motion arrives in between.
  dx = int32_t(double(in.motion_x.load(std::memory_order_relaxed)) / scale + in.carry_x);
  dy = int32_t(double(in.motion_y.load(std::memory_order_relaxed)) / scale + in.carry_y);
}

void take_mouse_motion(int32_t& dx, int32_t& dy) {
  HostInput& in = host_input();
  double scale = mouse_scale();
  // The exchange reads and clears in one step, so motion added at that moment is kept for the next
  // call.
  dx = motion_take_axis(in.motion_x.exchange(0, std::memory_order_relaxed), scale, in.carry_x);
  dy = motion_take_axis(in.motion_y.exchange(0, std::memory_order_relaxed), scale, in.carry_y);
}

int32_t scancode_to_mac(int32_t scancode) {
  if (scancode < 0 || scancode >= kScancodeLimit) return -1;
  uint8_t c = kScancodes.code[scancode];
  return c == 0xFF ? -1 : c;
}

uint8_t key_character(int32_t mac_code, int32_t key_symbol, uint16_t modifiers) {
  // The table wins over SDL's symbol, and Shift has no effect on these keys.
  if (mac_code >= 0 && mac_code < 128 && kSpecialChars.c[mac_code] != 0xFF) return kSpecialChars.c[mac_code];
  bool shift = (modifiers & kShiftKey) != 0;
  if (key_symbol >= 'a' && key_symbol <= 'z') return uint8_t(shift ? key_symbol - 'a' + 'A' : key_symbol);
  if (key_symbol >= 32 && key_symbol <= 126) return shift ? shifted_us(uint8_t(key_symbol)) : uint8_t(key_symbol);
  // The function keys in this range share character 16; keys such as Home and the arrows were
  // answered by the table above.
  return mac_code >= 0x60 && mac_code <= 0x7A ? 16 : 0;
}

void key_event(const SDL_KeyboardEvent& event, bool down) {
  int32_t code = scancode_to_mac(event.keysym.scancode);
  if (code < 0) return;
  HostInput& in = host_input();
  // Read before the map changes: a key that was already down gives an autoKey even if SDL does not
  // mark the event as a repeat.
  bool was_down = key_map_test(in.key_map, code);
  key_map_set(in.key_map, code, down);
  // Modifier keys only change the key map, where current_modifiers finds them; they post no event.
  if (code >= kKeyCommand && code <= kKeyRightControl) return;
  uint16_t modifiers = current_modifiers();
  uint8_t c = key_character(code, event.keysym.sym, modifiers);
  uint16_t what = !down ? kKeyUp : (was_down || event.repeat) ? kAutoKey : kKeyDown;
  // The key code goes in bits 8 to 15 and the character below: S without Shift is 0x0173.
  post_event(event_now(what, (uint32_t(code) << 8) | c, modifiers));
}

void handle_host_event(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      handle_quit();
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) handle_focus_loss();
      break;
    case SDL_KEYDOWN:
      handle_key_down(e.key);
      break;
    case SDL_KEYUP:
      key_event(e.key, false);
      break;
    case SDL_MOUSEMOTION:
      handle_motion(e.motion);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      handle_button(e.button, e.type == SDL_MOUSEBUTTONDOWN);
      break;
    case SDL_AUDIODEVICEREMOVED:
      handle_audio_removed(e.adevice);
      break;
    default:
      break;
  }
}

void pump_host_events() {
  // Without SDL video nothing happens at all, and guest memory is not touched.
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  HostInput& in = host_input();
  // A position set by the guest is taken first, so that host motion handled below starts from it;
  // clearing the flag makes sure it is taken only once.
  if (guest_read8(kCrsrNewGlobal) != 0) {
    in.mouse_v = int16_t(guest_read16(kRawMouseGlobal));
    in.mouse_h = int16_t(guest_read16(kRawMouseGlobal + 2));
    guest_write8(kCrsrNewGlobal, 0);
  }
  play_input_script();
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle_host_event(e);
  // A pointer over a side margin gives a column below 0 or above 639, which is held at the
  // screen's edge. Relative positions are left unbounded.
  if (!in.relative_mouse_mode) {
    in.mouse_h = std::clamp(in.mouse_h, 0, kScreenLastColumn);
    in.mouse_v = std::clamp(in.mouse_v, 0, kScreenLastRow);
  }
  // Relative mode needs both a hidden cursor and the keyboard focus. It is worked out anew at each
  // pump, so it comes back by itself once the focus returns.
  bool relative = cursor_level() < 0 && window_has_focus();
  if (relative != in.relative_mouse_mode) set_sdl_relative_mode(relative);
  // Comes after the script, the events and the clamping, so that the guest's globals show the
  // final state of this pump.
  write_low_memory();
  present_frame(false);
}

void input_reset_for_tests() {
  HostInput& in = host_input();
  event_queue().clear();
  in.mouse_h = 320;
  in.mouse_v = 240;
  in.button = 0;
  in.presses = 0;
  std::memset(in.key_map, 0, sizeof in.key_map);
  std::memset(in.scripted_held_keys, 0, sizeof in.scripted_held_keys);
  in.relative_mouse_mode = false;
  in.quit_requests = 0;
  in.motion_x = 0;
  in.motion_y = 0;
  in.carry_x = in.carry_y = 0;
}
