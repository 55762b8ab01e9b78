// The input script: parsing VH_INPUT and running its due entries.
#include "presentation/scripted_input.h"

#include <SDL.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "presentation/display.h"
#include "presentation/input.h"
#include "runtime/startup.h"

namespace {

// `next` is the first entry not yet run and only moves forward until the script is loaded again or
// reset.
struct InputScript {
  bool loaded = false;
  std::vector<ScriptEntry> entries;
  size_t next = 0;
};

InputScript& script() {
  static InputScript s;
  return s;
}

// A reader over one piece with the conversions of scanf's %llu, %d and %Ns: white space
// is skipped first; a number is an optional sign and the longest run of digits after it
// (values beyond the type's range saturate); a word is at most `width` characters up to
// the next white space.
struct FieldReader {
  // Only a reference is kept, so the reader must not outlive the string it reads.
  const std::string& text;
  size_t pos = 0;

  void skip_space() {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  }
  // Scans with its own cursor `p` and moves `pos` only on success. A failed call has skipped white
  // space at most and leaves `out` alone, so a lone sign or a word is still there for the next
  // read.
  bool number(int64_t lo, int64_t hi, int64_t& out) {
    skip_space();
    size_t p = pos;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    if (p >= text.size() || !std::isdigit(static_cast<unsigned char>(text[p]))) return false;
    uint64_t value = 0;
    bool overflow = false;
    for (; p < text.size() && std::isdigit(static_cast<unsigned char>(text[p])); ++p) {
      uint64_t digit = uint64_t(text[p] - '0');
      // Tests before multiplying, as unsigned wrap-around would go unnoticed. After an overflow
      // the remaining digits are still consumed, so the next field starts in the right place.
      if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) overflow = true;
      else value = value * 10 + digit;
    }
    pos = p;
    if (negative) {
      // Magnitudes in unsigned arithmetic: -INT64_MIN has no int64_t value.
      uint64_t limit = lo < 0 ? uint64_t(0) - uint64_t(lo) : 0;
      // With `lo` = 0 the limit is 0, so "-5" gives 0; with INT32_MIN, "-3000000000" gives
      // -2147483648.
      out = (overflow || value > limit) ? lo : int64_t(uint64_t(0) - value);
    } else {
      out = (overflow || value > uint64_t(hi)) ? hi : int64_t(value);
    }
    return true;
  }
  // A word longer than `width` is split: the rest stays in the text and is what the next read
  // sees.
  bool word(size_t width, std::string& out) {
    skip_space();
    if (pos >= text.size()) return false;
    size_t start = pos;
    while (pos < text.size() && pos - start < width && !std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    out = text.substr(start, pos - start);
    return true;
  }
};

constexpr size_t kWordWidth = 31;

bool is_key_command(const std::string& c) { return c == "key" || c == "hold" || c == "release"; }

// The key name of a key command: the third field, after a due time and a whole word.
std::string key_name_field(const std::string& piece) {
  FieldReader r{piece};
  int64_t ignored = 0;
  std::string skipped, name;
  if (!r.number(0, std::numeric_limits<int64_t>::max(), ignored)) return name;
  if (!r.word(std::string::npos, skipped)) return name;
  r.word(kWordWidth, name);
  return name;
}

bool parse_piece(const std::string& piece, ScriptEntry& entry) {
  FieldReader r{piece};
  int64_t due = 0, a = 0, b = 0;
  // A due time and a command are required; an empty piece, such as the one after a trailing
  // semicolon, fails here and adds no entry.
  if (!r.number(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), due)) return false;
  if (!r.word(kWordWidth, entry.command)) return false;
  // %llu takes a minus sign as unsigned wrap-around.
  entry.due_ms = uint64_t(due);
  // The second number is tried only after the first, so it can never be stored without it.
  if (r.number(INT32_MIN, INT32_MAX, a)) {
    entry.a = int32_t(a);
    if (r.number(INT32_MIN, INT32_MAX, b)) entry.b = int32_t(b);
  }
  if (is_key_command(entry.command)) entry.key_name = key_name_field(piece);
  return true;
}

void add_motion(int64_t dx, int64_t dy) {
  HostInput& in = host_input();
  double scale = mouse_scale();
  // Adds to the pending motion instead of replacing it, so several entries run in one call sum up.
  in.motion_x.fetch_add(scripted_motion(dx, scale), std::memory_order_relaxed);
  in.motion_y.fetch_add(scripted_motion(dy, scale), std::memory_order_relaxed);
}

void move_to(int32_t x, int32_t y) {
  HostInput& in = host_input();
  // In 64 bits: a move across the whole int32 range has no int32 distance.
  add_motion(int64_t(x) - in.mouse_h, int64_t(y) - in.mouse_v);
  // Updated after the motion is computed, since the distance is measured from the old position:
  // from 100 to 130 is a motion of 30 before scaling.
  in.mouse_h = x;
  in.mouse_v = y;
}

// Position, time and modifiers are those of this moment, so an entry that moves the pointer must
// do so before it posts.
void post_now(uint16_t what, uint32_t message) {
  const HostInput& in = host_input();
  EventRecord e;
  e.what = what;
  e.message = message;
  e.when = uint32_t(mac_ticks());
  e.where_v = int16_t(in.mouse_v);
  e.where_h = int16_t(in.mouse_h);
  e.modifiers = current_modifiers();
  post_event(e);
}

void press(bool down) {
  host_input().button = down ? 1 : 0;
  // Counts presses only. A click sets the button and clears it again within one call, so the count
  // is what still shows it afterwards.
  if (down) ++host_input().presses;
  post_now(down ? kMouseDown : kMouseUp, 0);
}

// Changes the key state without posting an event, the reverse of "key", which posts down and up
// but leaves the maps alone. The maps are indexed by key code, the part of the value above the low
// 8 bits.
void hold(const std::string& name, bool down) {
  int32_t code = key_name_to_code(name);
  if (code < 0) return;
  HostInput& in = host_input();
  key_map_set(in.key_map, code >> 8, down);
  key_map_set(in.scripted_held_keys, code >> 8, down);
}

// An unknown command or key name does nothing. "nudge" adds motion without changing the stored
// pointer position, unlike "move" and "click".
void run_entry(const ScriptEntry& e) {
  const std::string& c = e.command;
  if (c == "move") {
    move_to(e.a, e.b);
  } else if (c == "click") {
    move_to(e.a, e.b);
    press(true);
    press(false);
  } else if (c == "nudge") {
    add_motion(e.a, e.b);
  } else if (c == "down") {
    press(true);
  } else if (c == "up") {
    press(false);
  } else if (c == "key") {
    int32_t code = key_name_to_code(e.key_name);
    if (code < 0) return;
    post_now(kKeyDown, uint32_t(code));
    post_now(kKeyUp, uint32_t(code));
  } else if (c == "hold") {
    hold(e.key_name, true);
  } else if (c == "release") {
    hold(e.key_name, false);
  }
}

// The US layout in Mac key-code order; places 10 and 36 have no key.
constexpr char kUsLayout[] = "asdfhgzxcv?bqweryt123465=97-80]ou[ip?lj'k;\\,/nm.";

}  // namespace

std::vector<ScriptEntry> parse_input_script(const std::string& text) {
  std::vector<ScriptEntry> out;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(';', start);
    std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    ScriptEntry entry;
    if (parse_piece(piece, entry)) out.push_back(std::move(entry));
    if (end == std::string::npos) break;
    // `end` is a valid index, so `start` is at most the text's length and substr accepts it,
    // giving an empty last piece.
    start = end + 1;
  }
  return out;
}

// Returns the key code shifted left by 8 with the character in the low byte, or -1 for an unknown
// name: "return" is 0x24 and 13, giving 0x240D. Longer names are tried before the layout, and the
// length tests let a plain "f" through to it, where place 3 gives 0x0366.
int32_t key_name_to_code(const std::string& n) {
  struct Named {
    const char* name;
    int32_t code, character;
  };
  static constexpr Named kNamed[] = {{"return", 0x24, 13}, {"esc", 0x35, 27}, {"space", 0x31, 32},
                                     {"tab", 0x30, 9},     {"up", 0x7E, 30},  {"down", 0x7D, 31},
                                     {"left", 0x7B, 28},   {"right", 0x7C, 29}, {"delete", 0x33, 8}};
  for (const Named& k : kNamed)
    if (n == k.name) return (k.code << 8) | k.character;
  if (n.size() == 3 && n[0] == 'k' && n[1] == 'p' && std::isdigit(static_cast<unsigned char>(n[2]))) {
    // A table is needed because the codes have a gap between 7 and 8. "kp5" gives 0x5735, the code
    // with the digit's own character.
    static constexpr int32_t kKeypad[10] = {0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5B, 0x5C};
    return (kKeypad[n[2] - '0'] << 8) | n[2];
  }
  if (n.size() >= 2 && n[0] == 'f' && std::isdigit(static_cast<unsigned char>(n[1]))) {
    static constexpr int32_t kFunction[12] = {0x7A, 0x78, 0x63, 0x76, 0x60, 0x61,
                                              0x62, 0x64, 0x65, 0x6D, 0x67, 0x6F};
    int32_t number = 0;
    // Stops as soon as the number exceeds 12, so a long run of digits cannot overflow: "f123"
    // reaches 123 and is then rejected.
    for (size_t i = 1; i < n.size() && std::isdigit(static_cast<unsigned char>(n[i])) && number <= 12; ++i)
      number = number * 10 + (n[i] - '0');
    if (number >= 1 && number <= 12) return (kFunction[number - 1] << 8) | 16;
  }
  static constexpr Named kModifiers[] = {{"shift", 0x38, 0}, {"ctrl", 0x3B, 0}, {"option", 0x3A, 0}, {"cmd", 0x37, 0}};
  // Modifiers have no character, so the low byte stays 0.
  for (const Named& k : kModifiers)
    if (n == k.name) return k.code << 8;
  // The place in the layout is the key code. Letters match in lower case only; "A" falls through
  // to -1.
  if (n.size() == 1) {
    for (int32_t i = 0; kUsLayout[i]; ++i)
      if (kUsLayout[i] == n[0]) return (i << 8) | static_cast<unsigned char>(n[0]);
  }
  return -1;
}

int32_t scripted_motion(int64_t delta, double scale) {
  double v = std::round(double(delta) * scale);
  // Written as a negated comparison so that NaN, for which every ordering test is false, also ends
  // here and never reaches the cast. Halves round away from zero: 3 at scale 0.5 gives 2, and -3
  // gives -2.
  if (!(v >= double(INT32_MIN))) return INT32_MIN;
  if (v > double(INT32_MAX)) return INT32_MAX;
  return int32_t(v);
}

void load_input_script() {
  InputScript& s = script();
  // Set even when VH_INPUT is absent, so play_input_script does not look for it again on each
  // call.
  s.loaded = true;
  s.next = 0;
  const char* text = std::getenv("VH_INPUT");
  s.entries = text ? parse_input_script(text) : std::vector<ScriptEntry>{};
}

namespace {
// Null selects SDL's millisecond counter.
InputScriptClock g_script_clock = nullptr;
}  // namespace

void set_input_script_clock(InputScriptClock clock) { g_script_clock = clock; }

void play_input_script() {
  if (!script().loaded) load_input_script();
  run_input_script(g_script_clock ? g_script_clock() : SDL_GetTicks64());
}

// Runs entries in script order, not by due time: one that is not yet due holds back those behind
// it. In "500 down;100 up" the "up" runs right after the "down", at 500.
void run_input_script(uint64_t now_ms) {
  InputScript& s = script();
  while (s.next < s.entries.size() && s.entries[s.next].due_ms <= now_ms) run_entry(s.entries[s.next++]);
}

// Also clears `loaded`, so the next play_input_script reads VH_INPUT afresh; a replaced clock
// stays in place.
void input_script_reset_for_tests() { script() = InputScript{}; }
