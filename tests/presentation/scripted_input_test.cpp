// Scripted input: parsing VH_INPUT, key names, and the entries run when due as events,
// button and mouse state, held keys and relative motion.
#include "input_fixture.h"

namespace VH_TEST_UNIT {

using namespace input_test;

namespace {

// The script text is cut at each semicolon, and the blank piece, the bare "12" and "garbage" are
// dropped because an entry needs both a leading number and a command word. That leaves eight of
// the eleven pieces. They stay in written order, not sorted by due time, so 30 follows 2000.
TEST(ScriptParse, PiecesBecomeEntriesInTheirWrittenOrder) {
  std::vector<ScriptEntry> s = parse_input_script(
      "1000 click 320 240; 1500 key return;2000 hold   shift ;  ; 12 ; garbage; 30 nudge -5; "
      "40 move 1 2 3; 7 key; 8 release kp5 extra; 99 up 4294967296 -4294967296");
  ASSERT_EQ(s.size(), 8u);
  // Whatever a piece leaves out stays at zero or the empty string, as in "7 key". Surplus words
  // are ignored: "move 1 2 3" keeps 1 and 2, and "release kp5 extra" keeps kp5.
  struct Expect {
    uint64_t due;
    const char* command;
    int32_t a, b;
    const char* key;
  } expect[] = {{1000, "click", 320, 240, ""}, {1500, "key", 0, 0, "return"}, {2000, "hold", 0, 0, "shift"},
                {30, "nudge", -5, 0, ""},      {40, "move", 1, 2, ""},        {7, "key", 0, 0, ""},
                {8, "release", 0, 0, "kp5"},
                // out-of-range numbers saturate
                {99, "up", INT32_MAX, INT32_MIN, ""}};
  for (size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s[i].due_ms, expect[i].due);
    EXPECT_EQ(s[i].command, expect[i].command);
    EXPECT_EQ(s[i].a, expect[i].a);
    EXPECT_EQ(s[i].b, expect[i].b);
    EXPECT_EQ(s[i].key_name, expect[i].key);
  }
  // The lowest due time and the lowest 64-bit number wrap as %llu does, without fault.
  std::vector<ScriptEntry> lowest = parse_input_script("-9223372036854775808 down; -9223372036854775809 up");
  // Both entries end at the same due time. -2^63 read as unsigned is 2^63, and the number one
  // below it is first held at -2^63, then wraps the same way.
  ASSERT_EQ(lowest.size(), 2u);
  EXPECT_EQ(lowest[0].due_ms, uint64_t(1) << 63);
  EXPECT_EQ(lowest[1].due_ms, uint64_t(1) << 63);
  EXPECT_TRUE(parse_input_script("").empty());
  // "abc def" has no leading number and so gives no entry, even with two words.
  EXPECT_TRUE(parse_input_script("abc def; ;;").empty());
  // Words are cut at 31 characters, as is the key name.
  std::vector<ScriptEntry> longer = parse_input_script("5 key " + std::string(40, 'k'));
  ASSERT_EQ(longer.size(), 1u);
  EXPECT_EQ(longer[0].key_name, std::string(31, 'k'));
}

// The high byte of a code is the virtual key and the low byte its character, so return is key 0x24
// with character 0x0D. Modifiers carry character 0 and the function keys here share 0x10. Names
// match by case, which refuses "Q" and "Return". The digits after f are read as a number from 1 to
// 12, so "f01" equals "f1" while "f0" and "f13" give -1.
TEST(ScriptKeys, NamesGiveKeyCodeAndCharacter) {
  struct Case {
    const char* name;
    int32_t code;
  } cases[] = {
      {"return", 0x240D}, {"esc", 0x351B},   {"space", 0x3120}, {"tab", 0x3009},    {"up", 0x7E1E},
      {"down", 0x7D1F},   {"left", 0x7B1C},  {"right", 0x7C1D}, {"kp0", 0x5230},    {"kp7", 0x5937},
      {"kp8", 0x5B38},    {"kp9", 0x5C39},   {"f1", 0x7A10},    {"f10", 0x6D10},    {"f12", 0x6F10},
      {"f01", 0x7A10},    {"shift", 0x3800}, {"ctrl", 0x3B00},  {"option", 0x3A00}, {"cmd", 0x3700},
      {"a", 0x0061},      {"f", 0x0366},     {"?", 0x0A3F},     {"2", 0x1332},      {".", 0x2F2E},
      {"\\", 0x2A5C},     {"'", 0x2727},     {"m", 0x2E6D},     {"f13", -1},        {"f0", -1},
      {"Q", -1},          {"kp", -1},        {"kp10", -1},      {"", -1},           {"Return", -1},
      {"!", -1},          {"delete", 0x3308},
  };
  for (const Case& c : cases) EXPECT_EQ(key_name_to_code(c.name), c.code) << '"' << c.name << '"';
}

// 10 * 2.25 is 22.5 and becomes 23, with the negative side mirrored. 3 * 1.5 is 4.5 and must
// become 5, which rounding to even would turn into 4. A product beyond int32 is held at the limit.
TEST(ScriptMotion, RoundsHalvesAwayFromZero) {
  EXPECT_EQ(scripted_motion(10, 2.25), 23);
  EXPECT_EQ(scripted_motion(-10, 2.25), -23);
  EXPECT_EQ(scripted_motion(3, 1.5), 5);
  EXPECT_EQ(scripted_motion(1, 1.4), 1);
  EXPECT_EQ(scripted_motion(INT32_MAX, 2.0), INT32_MAX);
}

// Tests built on this pass the time to run_input_script themselves, so due times are checked
// exactly and without waiting.
struct ScriptTest : InputTest {
  // The variable has to be set first, since load_input_script takes no argument and finds the text
  // there.
  static void load(const char* text) {
    setenv("VH_INPUT", text, 1);
    load_input_script();
  }
};

TEST_F(ScriptTest, AClickAndAKeyArriveWhenDue) {
  load("1000 click 320 240; 1500 key return");
  // One millisecond before the due time nothing may be posted; at exactly 1000 the entry counts as
  // due.
  run_input_script(999);
  EXPECT_EQ(queued_event_count(), 0u);
  run_input_script(1000);
  // A click gives a down and an up in one run. The script writes horizontal before vertical, while
  // mac_event takes vertical first, hence 240, 320. kBtnState is set while the button is up, so
  // only the mouse-down lacks it.
  EXPECT_EQ(drain_events(), (std::vector<EventRecord>{mac_event(kMouseDown, 0, 240, 320, 0),
                                                      mac_event(kMouseUp, 0, 240, 320, kBtnState)}));
  EXPECT_EQ(mouse_button_down(), 0);
  run_input_script(1499);
  EXPECT_EQ(queued_event_count(), 0u);
  // The key was due at 1500; running late at 1600 still posts it.
  run_input_script(1600);
  EXPECT_EQ(drain_events(), (std::vector<EventRecord>{mac_event(kKeyDown, 0x240D, 240, 320, kBtnState),
                                                      mac_event(kKeyUp, 0x240D, 240, 320, kBtnState)}));
  EXPECT_FALSE(key_map_test(host_input().key_map, 0x24)) << "\"key\" leaves the key map alone";
  run_input_script(100000);
  EXPECT_EQ(queued_event_count(), 0u) << "each entry runs once";
}

// Holding or releasing shift posts no event of its own, so two key entries give four events. The
// message stays 0x0061, a lower-case a, while the modifiers carry kShiftKey until the release.
TEST_F(ScriptTest, AHeldShiftShowsInModifiersButNotInCharacters) {
  load("0 hold shift; 100 key a; 200 release shift; 300 key a");
  run_input_script(1000);
  EXPECT_EQ(drain_events(), (std::vector<EventRecord>{mac_event(kKeyDown, 0x0061, 240, 320, kBtnState | kShiftKey),
                                                      mac_event(kKeyUp, 0x0061, 240, 320, kBtnState | kShiftKey),
                                                      mac_event(kKeyDown, 0x0061, 240, 320, kBtnState),
                                                      mac_event(kKeyUp, 0x0061, 240, 320, kBtnState)}));
}

// Entries run strictly in written order. At 1500 the second one is overdue, yet it stays behind
// the first, which is due at 2000; then both run in one call.
TEST_F(ScriptTest, EntriesWaitForTheOnesBeforeThem) {
  load("2000 key a; 1000 key b");
  run_input_script(1500);
  EXPECT_EQ(queued_event_count(), 0u);
  run_input_script(2000);
  std::vector<EventRecord> events = drain_events();
  ASSERT_EQ(events.size(), 4u);
  // Each key posts a down and an up, so index 2 is the first event of the second key.
  EXPECT_EQ(events[0].message, 0x0061u);
  EXPECT_EQ(events[2].message, 0x0B62u);
}

// Every entry here must be skipped without a trace: no event, no key set in the map by "hold Q",
// and no motion from the numbers after "jump".
TEST_F(ScriptTest, UnknownNamesAndCommandsDoNothing) {
  load("0 key f13; 0 key Q; 0 hold Q; 0 jump 1 2; 0 key");
  run_input_script(10);
  EXPECT_EQ(queued_event_count(), 0u);
  uint8_t map[16];
  get_key_map(map);
  EXPECT_EQ(std::vector<uint8_t>(map, map + 16), std::vector<uint8_t>(16, 0));
  EXPECT_EQ(host_input().motion_x.load(), 0);
}

TEST_F(ScriptTest, MovesAndNudgesAddScaledMotion) {
  HostInput& in = host_input();
  const double scale = mouse_scale();
  load("0 nudge 10 -3; 1 move 100 40; 2 down; 3 up");
  run_input_script(0);
  // Motion is relative and scaled, whereas the mouse position is in unscaled pixels.
  EXPECT_EQ(in.motion_x.load(), scripted_motion(10, scale));
  EXPECT_EQ(in.motion_y.load(), scripted_motion(-3, scale));
  int16_t v = 0, h = 0;
  mouse_position(v, h);
  EXPECT_EQ(h, 320) << "a nudge leaves the mouse where it is";
  EXPECT_EQ(v, 240);
  run_input_script(1);
  // A move adds the distance from the old position, here 100 - 320 = -220 across and 40 - 240 =
  // -200 down. Each entry is rounded on its own before it is added, so the expected value sums two
  // rounded terms instead of rounding one sum.
  EXPECT_EQ(in.motion_x.load(), scripted_motion(10, scale) + scripted_motion(100 - 320, scale));
  EXPECT_EQ(in.motion_y.load(), scripted_motion(-3, scale) + scripted_motion(40 - 240, scale));
  mouse_position(v, h);
  EXPECT_EQ(h, 100);
  EXPECT_EQ(v, 40);
  run_input_script(2);
  EXPECT_EQ(mouse_button_down(), 1);
  run_input_script(3);
  EXPECT_EQ(mouse_button_down(), 0);
  // The button events carry the place the move set, vertical 40 and horizontal 100.
  EXPECT_EQ(drain_events(), (std::vector<EventRecord>{mac_event(kMouseDown, 0, 40, 100, 0),
                                                      mac_event(kMouseUp, 0, 40, 100, kBtnState)}));
}

TEST_F(ScriptTest, MovesAcrossTheWholeRangeSaturateTheirMotion) {
  HostInput& in = host_input();
  const double scale = mouse_scale();
  load("0 move 2147483647 -2147483648; 1 move -2147483648 2147483647");
  run_input_script(1);
  EXPECT_EQ(in.mouse_h, INT32_MIN);
  EXPECT_EQ(in.mouse_v, INT32_MAX);
  // The second move's distance, 2^32 - 1 pixels, is held at the int32 limits; the totals
  // wrap as the atomic additions do.
  auto total = [&](int64_t first, int64_t second) {
    // The sum is made in unsigned arithmetic because signed overflow is undefined in C++, while
    // the counters are expected to wrap.
    return int32_t(uint32_t(scripted_motion(first, scale)) + uint32_t(scripted_motion(second, scale)));
  };
  // The distances are taken in 64 bits, since INT32_MIN - INT32_MAX does not fit in 32. The first
  // move starts from 320, 240.
  EXPECT_EQ(in.motion_x.load(), total(int64_t(INT32_MAX) - 320, -int64_t(UINT32_MAX)));
  EXPECT_EQ(in.motion_y.load(), total(int64_t(INT32_MIN) - 240, int64_t(UINT32_MAX)));
  // This shows that the scaled distance really reaches the limit, which needs a scale of about one
  // half or more.
  EXPECT_EQ(scripted_motion(-int64_t(UINT32_MAX), scale), INT32_MIN);
}

// Losing focus must not drop a key the script holds. The release is due after 100000000 ms, nearly
// 28 hours, so the pump's own clock cannot reach it and only the explicit run below does.
TEST_F(ScriptTest, AHeldKeyOutlastsAFocusLossUntilReleased) {
  load("0 hold kp5; 100000000 release kp5");  // the pump below runs on SDL's own clock
  run_input_script(0);
  EXPECT_TRUE(key_map_test(host_input().key_map, 0x57));
  handle_host_event(window_sdl_event(SDL_WINDOWEVENT_FOCUS_LOST));
  pump_host_events();
  // 0x57 is 87, and 87 = 10 * 8 + 7. The check reads the copy of the key map in guest memory after
  // the pump.
  EXPECT_EQ(guest_read8(kKeyMapGlobal + 10), 0x80) << "key 0x57 is bit 7 of byte 10";
  run_input_script(100000000);
  EXPECT_FALSE(key_map_test(host_input().key_map, 0x57));
  // The release has to leave both maps, the live one and the record of keys the script holds.
  EXPECT_FALSE(key_map_test(host_input().scripted_held_keys, 0x57));
}

// The pump reads VH_INPUT at its first run only, and runs due entries before SDL's events.
TEST_F(ScriptTest, ThePumpLoadsTheScriptOnceAndRunsItFirst) {
  setenv("VH_INPUT", "0 key esc", 1);
  SDL_Event a = key_sdl_event(SDL_SCANCODE_A, 'a', true);
  // The SDL event is queued before the pump runs, so both sources are ready in the same pass and
  // the order below is a real result.
  SDL_PushEvent(&a);
  pump_host_events();
  // If the second pump read the variable again, a tab key would add two more events to the three
  // expected.
  setenv("VH_INPUT", "0 key tab", 1);
  pump_host_events();
  std::vector<EventRecord> events = drain_events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].message, 0x351Bu);
  EXPECT_EQ(events[1].message, 0x351Bu);
  EXPECT_EQ(events[2].message, 0x0061u) << "SDL's event after the script's";
}

}  // namespace

}  // namespace VH_TEST_UNIT
