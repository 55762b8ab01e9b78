// The keyboard controller: key setups, the sample of the key map held through the input
// layer, and the controller's task under a test clock and the real Time Manager poll.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "game/shell/input.h"
#include "runtime/timer.h"
#include "shell_fixture.h"

namespace VH_TEST_UNIT {

namespace {

// Setup 0: no number key and no Caps Lock among its codes; a flag per entry, the action
// key, the toggle, the Caps Lock suppressor and a weapon number among them.
constexpr int16_t kCodes[24] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0B, 0x0C,
                                0x0D, 0x0E, 0x0F, 0x10, 0x31, 0x30, 0x3A, 0x11, 0x7B, 0x7C, 0x7D, 0x7E};
// Entry i belongs to kCodes[i]. The weapon entry 0x03000000 is the number 3 in the bits from 24
// up, not one flag of its own.
constexpr uint32_t kFlags[24] = {0x1,        0x2,        0x4,        0x8,        0x10,       0x20,
                                 0x40,       0x80,       0x100,      0x200,      0x400,      0x800,
                                 0x1000,     0x2000,     0x4000,     0x8000,     0x00400000, 0x10000000,
                                 0x00800000, 0x03000000, 0x00020000, 0x00040000, 0x00080000, 0x00200000};
// Indices into kCodes and kFlags, so reordering those tables means changing these too.
constexpr int kAction = 16, kToggle = 17, kSuppress = 18, kWeapon = 19;
// Not among kCodes: the sample looks for this key by itself, without a definition.
constexpr int32_t kCapsLock = 57;
// Mac key codes of '0' to '9'.
constexpr int32_t kDigit[10] = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25};

// Taken from the same counter as the millisecond clock, so the two never disagree and time moves
// only when a test steps clock_ms.
uint64_t test_clock_us() { return shell_test::clock_ms * 1000; }
// A string literal cannot be a template argument, so the name needs an array with static storage.
constexpr char kPrimeTimeName[] = "PrimeTime";

struct KeyboardControllerTest : ShellTest {
  uint32_t prefs = 0, world_rec = 0, definitions = 0, setups[5] = {};

  void SetUp() override {
    ShellTest::SetUp();
    platform::set_clocks(shell_test::test_clock, test_clock_us);
    // Reset here and again in TearDown, so that an input task primed by one test cannot fire in
    // another.
    timer_reset();
    prefs = new_global(50, 4);
    // The slots 31156 and 31136 name variables that hold a record's address, while 30652 names the
    // definitions themselves.
    guest_write32(set_toc_slot(31156, 4), prefs);
    world_rec = new_global(64, 4);
    guest_write32(set_toc_slot(31136, 4), world_rec);
    definitions = set_toc_slot(30652, 24 * 8);
    set_toc_slot(30640, 4);
    set_toc_slot(30644, 1);
    guest_write16(set_toc_slot(30992, 2), 0xFFFE);  // player -2 shows the sign extension
    // Setups 1 and 3 differ from 0 in one code each; 4 repeats 2; their flags are other
    // than setup 0's, which the current definitions never take.
    for (int s = 0; s < 5; ++s) {
      setups[s] = new_global(24 * 8, 4);
      guest_write32(game::standard_key_setups.address + 4 * uint32_t(s), setups[s]);
      for (int i = 0; i < 24; ++i) {
        int16_t code = kCodes[i];
        // Setups 1 and 3 change the last and the first code, so a search that skips either end of
        // the 24 would mistake them for setup 0.
        if ((s == 1 && i == 23) || (s == 3 && i == 0)) code = 0x60;
        if ((s == 2 || s == 4) && i == 5) code = 0x61;
        guest_write16(setups[s] + 8 * uint32_t(i), uint16_t(code));
        // An entry is 8 bytes: the code at 0 and the 32-bit flag straight after it at 2, not
        // aligned to 4.
        guest_write32(setups[s] + 8 * uint32_t(i) + 2, s == 0 ? kFlags[i] : 0xDEAD0000u + uint32_t(s));
      }
    }
  }
  void TearDown() override {
    timer_reset();
    ShellTest::TearDown();
  }
  // The codes start at 2, after the 16-bit input device, and take 48 bytes, which fills the
  // 50-byte record.
  void set_pref_codes(const int16_t* codes) {
    for (int i = 0; i < 24; ++i) guest_write16(prefs + 2 + 2 * uint32_t(i), uint16_t(codes[i]));
  }
  // Clears the whole map first: the listed keys are the only ones down, and a key left out of the
  // next call counts as released.
  void hold_only(const std::vector<int32_t>& codes) {
    std::memset(host_input().key_map, 0, 16);
    for (int32_t c : codes) key_map_set(host_input().key_map, c, true);
  }
  uint32_t sample() {
    uint32_t word = new_global(4, 4);
    // Filled with ones beforehand, so the sample has to write the whole word and not just OR its
    // flags in.
    guest_write32(word, 0xFFFFFFFF);
    call(game::parse_keymap, {word});
    return guest_read32(word);
  }
};

TEST_F(KeyboardControllerTest, KeysOfThePreferencesBecomeByteAndMaskWithSetupZeroFlags) {
  int16_t codes[24];
  std::copy(std::begin(kCodes), std::end(kCodes), codes);
  // 0x7F is the last key of the map: byte 127 >> 3 = 15, bit 7, mask 0x80.
  codes[0] = 0x7F;
  codes[1] = 200;   // outside the KeyMap: a key that is never down
  codes[2] = -1;
  set_pref_codes(codes);
  call(game::set_keys_to_match_preferences);
  auto def = [&](int i) { return Ref<game::key_definition>{definitions}[i]; };
  EXPECT_EQ(def(0).get(game::key_definition::key), 15);
  EXPECT_EQ(def(0).get(game::key_definition::mask), 0x80);
  EXPECT_EQ(def(0).get(game::key_definition::action_flag), kFlags[0]);
  // Mask 0 matches no byte of the key map, which is how a code outside 0 to 127 becomes a key that
  // is never down.
  for (int i : {1, 2}) {
    EXPECT_EQ(def(i).get(game::key_definition::key), 0) << i;
    EXPECT_EQ(def(i).get(game::key_definition::mask), 0) << i;
  }
  EXPECT_EQ(def(23).get(game::key_definition::key), 0x7E >> 3);
  EXPECT_EQ(def(23).get(game::key_definition::mask), 1 << (0x7E & 7));
  EXPECT_EQ(def(23).get(game::key_definition::action_flag), kFlags[23]);

  // Every key of the KeyMap down: the out-of-range codes still give nothing.
  std::vector<int32_t> all;
  for (int32_t c = 0; c < 128; ++c) all.push_back(c);
  hold_only(all);
  uint32_t word = sample();
  // Flags 0x1, 0x2 and 0x4 belong to entries 0, 1 and 2. With every key down only entry 0 may
  // show, since the other two have no mask.
  EXPECT_EQ(word & 0x7, 0x1u);
  EXPECT_EQ(word & 0x8, 0x8u);
}

TEST_F(KeyboardControllerTest, FindKeySetupAndSetDefaultKeys) {
  uint32_t codes = new_global(48, 4);
  struct Case {
    int16_t setup, found;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 2}};
  // Setup 4 is found as 2 because the first match wins and only the codes count: the flags of the
  // two differ, yet they are taken as equal.
  for (const Case& c : cases) {
    call(game::set_default_keys, {codes, uint32_t(int32_t(c.setup))});
    EXPECT_EQ(int32_t(call(game::find_key_setup, {codes})), c.found) << "setup " << c.setup;
  }
  call(game::set_default_keys, {codes, 0});
  for (int i = 0; i < 24; ++i) EXPECT_EQ(int16_t(guest_read16(codes + 2 * uint32_t(i))), kCodes[i]);
  // Offset 46 is the last of the 24 codes, and 0x50 is in none of the setups, so a single
  // differing key is enough for -1.
  guest_write16(codes + 46, 0x50);
  EXPECT_EQ(int32_t(call(game::find_key_setup, {codes})), -1);
}

// Samples in a row; each holds its keys and expects its word.
struct Sample {
  std::vector<int32_t> keys;
  uint32_t word;
};
// The samples of a case depend on one another: what an earlier one held decides whether a key is a
// new press.
struct SampleCase {
  const char* name;
  bool networked;
  std::vector<Sample> samples;
};

TEST_F(KeyboardControllerTest, ParseKeymapBuildsTheWord) {
  const int32_t A = kCodes[kAction], T = kCodes[kToggle], S = kCodes[kSuppress], W = kCodes[kWeapon];
  // A digit d gives (d + 1) << 24: '3' gives 0x04000000, and '0' with '9' gives 0x0A000000. Of two
  // digits the higher one counts. The digit replaces the weapon bits, since ORing 3 with the 6 of
  // '5' would give 7.
  const SampleCase cases[] = {
      {"definitions OR their flags", false, {{{kCodes[0], kCodes[1], kCodes[23]}, 0x00200003}, {{}, 0}}},
      {"the action key once per press",
       false,
       {{{A}, 0x00400000}, {{A}, 0}, {{A, kCodes[2]}, 0x4}, {{}, 0}, {{A}, 0x00400000}}},
      {"the toggle once per press", false, {{{T}, 0x10000000}, {{T}, 0}, {{}, 0}, {{T}, 0x10000000}}},
      {"no toggle in a network game", true, {{{T}, 0}, {{T}, 0}, {{T, A}, 0x00400000}}},
      {"'0' with '9' gives 10",
       false,
       {{{kDigit[0], kDigit[9]}, 0x0A000000}, {{kDigit[0]}, 0x01000000}, {{kDigit[1], kDigit[2]}, 0x03000000}}},
      {"number keys replace the definitions' weapon bits",
       false,
       {{{W}, 0x03000000}, {{W, kDigit[5]}, 0x06000000}, {{W, kDigit[4]}, 0x05000000}}},
      {"every digit", false, {{{kDigit[3]}, 0x04000000}, {{kDigit[6]}, 0x07000000}, {{kDigit[7]}, 0x08000000},
                              {{kDigit[8]}, 0x09000000}}},
      {"Caps Lock, suppressed by 0x00800000", false, {{{kCapsLock}, 0x00010000}, {{kCapsLock, S}, 0x00800000}}},
  };
  set_pref_codes(kCodes);
  call(game::set_keys_to_match_preferences);
  for (const SampleCase& c : cases) {
    game::game_is_networked.set(c.networked ? 1 : 0);
    // The latches remember a held key between samples, so they are cleared for each case and left
    // alone inside one. Without this a case could begin with its key already counted as held.
    game::action_key_latch.set(0);
    game::toggle_key_latch.set(0);
    int n = 0;
    for (const Sample& s : c.samples) {
      hold_only(s.keys);
      EXPECT_EQ(sample(), s.word) << c.name << ", sample " << n;
      ++n;
    }
  }
  EXPECT_EQ(game::toggle_key_latch.get(), 0) << "the network game leaves the toggle latch at 0";
}

TEST_F(KeyboardControllerTest, TheMouseIsAskedOnlyWhenTheDeviceIsNotTheKeyboard) {
  set_pref_codes(kCodes);
  call(game::set_keys_to_match_preferences);
  Recorded& mouse = record(game::test_mouse);
  hold_only({kCodes[3]});
  EXPECT_EQ(sample(), 0x8u);
  EXPECT_TRUE(mouse.calls.empty());
  guest_write16(prefs, 1);
  // sample() does not give out the address of its word, and this test needs it to check what the
  // mouse routine receives.
  uint32_t word = new_global(4, 4);
  call(game::parse_keymap, {word});
  ASSERT_EQ(mouse.calls.size(), 1u);
  EXPECT_EQ(mouse.calls[0].r[3], word);
  EXPECT_EQ(guest_read32(word), 0x8u) << "the keys' word is in place before the mouse adds to it";
}

TEST_F(KeyboardControllerTest, InputControllerQueuesOnlyWhileOnAndNotTooFarAhead) {
  struct Case {
    uint8_t active, networked;
    int32_t tick, heartbeat;
    // A sample is queued when the controller is on, the game is not networked and heartbeat - tick
    // is below 15: 114 - 100 = 14 passes and 115 - 100 = 15 does not. The difference wraps, so
    // INT32_MIN + 14 is 15 ahead of INT32_MAX.
    bool queued;
  } cases[] = {
      {1, 0, 100, 100, true},   {1, 0, 100, 114, true},   {1, 0, 100, 115, false},
      {1, 0, 100, 90, true},    {0, 0, 100, 100, false},  {1, 1, 100, 100, false},
      {1, 0, INT32_MAX, INT32_MIN + 5, true},  // 6 ahead across the wrap
      {1, 0, INT32_MAX, INT32_MIN + 14, false},
  };
  set_pref_codes(kCodes);
  call(game::set_keys_to_match_preferences);
  hold_only({kCodes[4]});
  for (const Case& c : cases) {
    Recorded& queue = record(game::queue_action_flags);
    uint32_t queued_word = 0;
    stand_in(game::queue_action_flags, [&](GuestContext& g) {
      queue.calls.push_back(g);
      // r4 is only an address, so the word is read during the call, before the controller can use
      // that memory again.
      queued_word = guest_read32(g.r[4]);
    });
    game::input_controller_active.set(c.active);
    game::game_is_networked.set(c.networked);
    guest_write32(world_rec, uint32_t(c.tick));
    game::heartbeat_count.set(c.heartbeat);
    EXPECT_EQ(call(game::input_controller), 1u);
    const std::string where = "tick " + std::to_string(c.tick) + " heartbeat " + std::to_string(c.heartbeat);
    ASSERT_EQ(queue.calls.size(), c.queued ? 1u : 0u) << where;
    // The heartbeat counts queued samples, not runs of the task: a skipped one leaves it where it
    // was, though the routine still answers 1.
    EXPECT_EQ(game::heartbeat_count.get(), c.queued ? c.heartbeat + 1 : c.heartbeat) << where;
    if (c.queued) {
      EXPECT_EQ(queue.calls[0].r[3], 0xFFFFFFFEu);
      EXPECT_EQ(queue.calls[0].r[5], 1u);
      EXPECT_EQ(queued_word, 0x10u);
    }
  }
}

TEST_F(KeyboardControllerTest, HeartbeatFollowsTheWorld) {
  guest_write32(world_rec, 1234);
  game::heartbeat_count.set(7);
  EXPECT_EQ(call(game::get_heartbeat_count), 7u);
  call(game::sync_heartbeat_count);
  EXPECT_EQ(call(game::get_heartbeat_count), 1234u);
  // Only the low byte counts as the status: 0x101 switches the controller on and 0x100 switches it
  // off.
  call(game::set_keyboard_controller_status, {0x101});
  EXPECT_EQ(call(game::get_keyboard_controller_status), 1u);
  call(game::set_keyboard_controller_status, {0x100});
  EXPECT_EQ(call(game::get_keyboard_controller_status), 0u);
}

TEST_F(KeyboardControllerTest, ThirtySamplesASecondOnTheTimeManager) {
  set_pref_codes(kCodes);
  int queued = 0;
  bool world_runs = true;
  stand_in(game::queue_action_flags, [&](GuestContext&) {
    ++queued;
    if (world_runs) guest_write32(world_rec, guest_read32(world_rec) + 1);  // the world keeps up
  });
  trace_import<kPrimeTimeName>();
  call(game::initialize_keyboard_controller);
  ASSERT_NE(game::input_task.get(), 0u);
  // 1000 / 30 in whole milliseconds.
  EXPECT_EQ(shell_test::first_call("PrimeTime").r[1], 33u);
  // One millisecond at a time with a poll after each, so no task is run late and the counts below
  // come out exact.
  auto run_for = [&](uint32_t ms) {
    for (uint32_t i = 0; i < ms; ++i) {
      ++shell_test::clock_ms;
      run_time_manager_tasks(ctx);
    }
  };
  run_for(500);
  EXPECT_EQ(queued, 0) << "inactive until the shell switches it on";
  call(game::set_keyboard_controller_status, {1});
  run_for(1000);
  // Samples fall on multiples of 33 ms. Between 500 and 1500 those are 528 to 1485, the 16th to
  // the 45th, which makes 30.
  EXPECT_EQ(queued, 30);
  world_runs = false;
  queued = 0;
  run_for(1000);
  EXPECT_EQ(queued, 15) << "the queue stops 15 samples ahead of a world that stands still";

  call(game::remove_input_controller);
  // Moves the world far ahead, so the limit of 15 can no longer be what holds the queue still; six
  // periods pass in the 200 ms and none may add a sample.
  guest_write32(world_rec, 1000000);
  run_for(200);
  EXPECT_EQ(queued, 15);
}

// Words from the network go to the named player's queue as they are: the player and the
// count are 16-bit values, the words are not copied.
TEST_F(KeyboardControllerTest, NetworkWordsGoToThePlayersQueue) {
  Recorded& queue = record(game::queue_action_flags);
  uint32_t words = put_words({0x11, 0x22, 0x33});
  struct Case {
    uint32_t player, count;
    uint32_t want_player, want_count;
  } cases[] = {
      {3, 2, 3, 2},
      {0xABCD0001, 0x55550003, 1, 3},
      {0x0000FFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF},  // sign-extended as the game passes them
  };
  // The upper halves of player and count are dropped and the lower ones sign-extended: 0xABCD0001
  // becomes 1 and 0xFFFF becomes -1. The address of the words goes through unchanged.
  for (const Case& k : cases) {
    queue.calls.clear();
    call(game::process_action_flags, {k.player, words, k.count});
    ASSERT_EQ(queue.calls.size(), 1u);
    EXPECT_EQ(queue.calls[0].r[3], k.want_player) << std::hex << k.player;
    EXPECT_EQ(queue.calls[0].r[4], words);
    EXPECT_EQ(queue.calls[0].r[5], k.want_count) << std::hex << k.count;
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
