// Host input: SDL2's keyboard, mouse, window and audio-device events become classic Mac
// events in one host event queue, and the host copies of the key map, the mouse and the
// button are kept here and written into the low-memory globals the game reads. Mouse look
// reads the accumulated relative motion through peek/take_mouse_motion.
//
// pump_host_events and mouse_position are declared in runtime/services.h. Everything here
// runs on the main thread; only the motion totals are touched with atomic operations.
#pragma once
#include <atomic>
#include <cstdint>

union SDL_Event;
struct SDL_KeyboardEvent;

// One queued event, in host form. Written to the guest as the 16-byte EventRecord.
struct EventRecord {
  uint16_t what = 0;
  uint32_t message = 0;  // keys: (Mac key code << 8) | character
  uint32_t when = 0;     // ticks
  int16_t where_v = 0;
  int16_t where_h = 0;
  uint16_t modifiers = 0;
  bool operator==(const EventRecord&) const = default;
};

// Event kinds.
constexpr uint16_t kNullEvent = 0, kMouseDown = 1, kMouseUp = 2, kKeyDown = 3, kKeyUp = 4, kAutoKey = 5;

// Modifier bits.
constexpr uint16_t kBtnState = 0x0080;  // the button is up
constexpr uint16_t kCmdKey = 0x0100, kShiftKey = 0x0200, kAlphaLock = 0x0400, kOptionKey = 0x0800,
                   kControlKey = 0x1000;

// Mac key codes of the modifier keys.
constexpr int32_t kKeyCommand = 0x37, kKeyShift = 0x38, kKeyCapsLock = 0x39, kKeyOption = 0x3A,
                  kKeyControl = 0x3B, kKeyRightShift = 0x3C, kKeyRightOption = 0x3D, kKeyRightControl = 0x3E;

// Low-memory globals kept here (guest addresses, big-endian).
constexpr uint32_t kTicksGlobal = 0x016A;     // u32
constexpr uint32_t kMBStateGlobal = 0x0172;   // u8: 0x80 button up, 0 down
constexpr uint32_t kKeyMapGlobal = 0x0174;    // 16 bytes
constexpr uint32_t kMTempGlobal = 0x0828;     // v, h
constexpr uint32_t kRawMouseGlobal = 0x082C;  // v, h
constexpr uint32_t kMouseGlobal = 0x0830;     // v, h
constexpr uint32_t kCrsrNewGlobal = 0x08CE;   // u8: the game moved the mouse through RawMouse

constexpr size_t kEventQueueLimit = 64;

// The host input state. Written by the pump and by the input script.
struct HostInput {
  int32_t mouse_h = 320, mouse_v = 240;  // guest screen pixels
  uint8_t button = 0;                    // 1 while the left button is down
  uint32_t presses = 0;                  // button presses so far (wraps); a press and its
                                         // release can both land within one pump
  uint8_t key_map[16] = {};              // key code k: bit k % 8 of byte k / 8
  uint8_t scripted_held_keys[16] = {};   // keys the input script holds
  bool relative_mouse_mode = false;      // SDL's relative mode is on
  int32_t quit_requests = 0;
  // Relative motion in host pixels since the last take; atomic adds and exchanges only.
  std::atomic<int32_t> motion_x{0}, motion_y{0};
  double carry_x = 0, carry_y = 0;  // fractional rests of take_mouse_motion
};
HostInput& host_input();

// Sets or clears bit `code` (0..127) of a 16-byte key map; reads it.
void key_map_set(uint8_t* map, int32_t code, bool down);
bool key_map_test(const uint8_t* map, int32_t code);

// ---- The queue ----
// Appends the event; dropped silently when 64 are queued.
void post_event(const EventRecord& event);
// The oldest queued event whose what has its bit in `mask` (a what of 16 or more never
// matches), copied to `out` and removed when `remove`. False when none.
bool take_event(uint16_t mask, EventRecord& out, bool remove);
// Removes every queued event whose what is in `mask`; the others keep their order.
void flush_events(uint16_t mask);
size_t queued_event_count();

// A null event now: what 0, message 0, the current ticks, the host mouse, the modifiers.
EventRecord null_event();

// ---- Input state ----
void get_key_map(uint8_t out[16]);
// btnState while the button is up, plus the command, shift, caps lock, option and
// control bits of the keys held in the host key map.
uint16_t current_modifiers();
uint8_t mouse_button_down();

// Relative motion for mouse look, in guest pixels: totals / mouse_scale plus the kept
// carry, truncated toward zero. Peek leaves everything as it is; take empties the totals
// and keeps the fractional rest for the next take.
void peek_mouse_motion(int32_t& dx, int32_t& dy);
void take_mouse_motion(int32_t& dx, int32_t& dy);
// One axis of take_mouse_motion: the whole guest pixels of `taken` host pixels plus
// `carry`; `carry` keeps what is left.
int32_t motion_take_axis(int32_t taken, double scale, double& carry);

// ---- Translating SDL's events ----
// The Mac key code of the same physical key on the extended keyboard, or -1.
int32_t scancode_to_mac(int32_t scancode);
// The character a key gives: by key code for the special keys, else from SDL's key symbol
// (shifted US characters while shiftKey is in `modifiers`).
uint8_t key_character(int32_t mac_code, int32_t key_symbol, uint16_t modifiers);
// A key pressed or released: the key map bit and a keyDown, autoKey or keyUp event.
void key_event(const SDL_KeyboardEvent& event, bool down);
// One SDL event as the pump handles it. A second quit request ends the process (code 0).
void handle_host_event(const SDL_Event& event);

// Forgets the queue and the input state, as at start (tests only).
void input_reset_for_tests();
