// Game keys with posted key events and a function-key table in its own order, and the
// keywords typed with Shift and Command: shifted digits, access levels, weapons, and the
// network game where keywords are off.
#include <algorithm>
#include <string>
#include <vector>

#include "game/actors/players.h"
#include "game/shell/panels.h"
#include "support/game_fixture.h"

namespace VH_TEST_UNIT {

namespace {

constexpr uint16_t kShiftCmd = 0x0300, kShift = 0x0200;
// The function-key table in an order of its own: key 0x60 + i runs entry i.
constexpr uint32_t kSmaller = 0x01012088, kLarger = 0x01012114, kHighRes = 0x010121CC, kLayout = 0x0101222C,
                   kNothing = 0x010122C0;
// Targets for the jump table at 25412, which is indexed by a keyword's code.
constexpr uint32_t kAccessAction = 0x01013270, kWeaponsAction = 0x01013330, kNoAction = 0x01013424;

struct GameKeyTest : GameTest {
  // Guest addresses. SetUp allocates prefs and player, while the other three stay 0 until the
  // weapons test fills them.
  uint32_t prefs = 0, player = 0, weapon_data = 0, physics = 0, items = 0;
  std::vector<std::string> calls;

  // Replaces a routine with one that logs its name and returns result in r3. For
  // set_old_screen_mode the default 0 lets the mode change go on, and 1 stops it.
  void trace(HostRoutine routine, const char* name, uint32_t result = 0) {
    stand_in(routine, [this, name, result](GuestContext& c) {
      calls.push_back(name);
      c.r[3] = result;
    });
  }
  void SetUp() override {
    GameTest::SetUp();
    prefs = new_global(64, 4);
    // The slot holds a pointer to the record, not the record itself, so the game reaches the
    // preferences through one more read.
    guest_write32(set_toc_slot(30936, 4), prefs);
    set_toc_slot(30804, 4);
    player = new_global(436, 4);
    guest_write32(set_toc_slot(30948, 4), player);
    set_toc_slot(30992, 2);
    // Keys 0x60, 0x61, 0x62 and 0x64 do something here, and the rest of the 27 entries, up to
    // 0x7A, do nothing.
    std::initializer_list<uint32_t> keys = {kLayout, kHighRes, kLarger,  kNothing, kSmaller, kNothing, kNothing,
                                            kNothing, kNothing, kNothing, kNothing, kNothing, kNothing, kNothing,
                                            kNothing, kNothing, kNothing, kNothing, kNothing, kNothing, kNothing,
                                            kNothing, kNothing, kNothing, kNothing, kNothing, kNothing};
    set_jump_table(25780, keys);
    trace(game::change_screen_mode, "change_screen_mode");
    trace(game::render_screen, "render_screen");
    trace(game::draw_interface, "draw_interface");
    trace(game::write_preferences, "write_preferences");
    trace(game::set_old_screen_mode, "set_old_screen_mode");
    trace(game::toggle_old_high_resolution, "toggle_old_high_resolution");
    trace(game::set_default_keys, "set_default_keys");
    trace(game::set_keys, "set_keys");
    trace(game::toggle_overhead_map_follow_mode, "toggle_overhead_map_follow_mode");
    trace(game::zoom_overhead_map_in, "zoom_overhead_map_in");
    trace(game::mark_access_display_as_dirty, "mark_access_display_as_dirty");
    trace(game::mark_weapon_display_as_dirty, "mark_weapon_display_as_dirty");
  }
  // Lays out a Toolbox event record: kind 3 (key down) at +0, the message at +2 and the modifiers
  // at +14. The message packs the key code above the character, so key 0x64 with character 0x10
  // gives 0x6410.
  uint32_t event(uint8_t key_code, uint8_t character, uint16_t modifiers) {
    uint32_t e = new_global(16, 4);
    guest_write16(e, 3);
    guest_write32(e + 2, uint32_t(key_code) << 8 | character);
    guest_write16(e + 14, modifiers);
    return e;
  }
  void key(uint8_t key_code, uint8_t character, uint16_t modifiers = 0) {
    call(game::handle_game_key, {event(key_code, character, modifiers), character});
  }
  // The key code stays 0, so a keyword is recognised by its characters and modifiers alone.
  void type(const std::string& text) {
    for (char c : text) key(0, uint8_t(c), kShiftCmd);
  }
};

TEST_F(GameKeyTest, ViewSizeKeys) {
  struct Case {
    int16_t size;
    uint8_t key;
    int16_t after;
    std::vector<std::string> calls;
  };
  const std::vector<std::string> step = {"set_old_screen_mode", "change_screen_mode", "render_screen"};
  // A higher size number is a smaller view, from 0 to 3. At either end the key changes nothing and
  // writes nothing. Going from 0 to 1 also draws the interface, which the steps 1 to 0 and 2 to 3
  // do not.
  const Case cases[] = {
      {3, 0x64, 3, {}},
      {0, 0x62, 0, {}},
      {0, 0x64, 1, {"set_old_screen_mode", "change_screen_mode", "render_screen", "draw_interface", "write_preferences"}},
      {1, 0x62, 0, {"set_old_screen_mode", "change_screen_mode", "render_screen", "write_preferences"}},
      {2, 0x64, 3, {"set_old_screen_mode", "change_screen_mode", "render_screen", "write_preferences"}},
  };
  for (const Case& k : cases) {
    calls.clear();
    guest_write16(prefs, uint16_t(k.size));
    key(k.key, 0x10);
    EXPECT_EQ(int16_t(guest_read16(prefs)), k.after) << k.size;
    EXPECT_EQ(calls, k.calls) << k.size;
  }
  // An open screen item takes the step over: no mode change, the preferences still written.
  stand_in(game::set_old_screen_mode, [this](GuestContext& c) {
    calls.push_back("set_old_screen_mode");
    // A result of 1 says the step has been dealt with, so neither the mode change nor the redraw
    // follows.
    c.r[3] = 1;
  });
  calls.clear();
  guest_write16(prefs, 1);
  key(0x64, 0x10);
  EXPECT_EQ(calls, (std::vector<std::string>{"set_old_screen_mode", "write_preferences"}));
}

TEST_F(GameKeyTest, HighResolutionAndTheLayoutReset) {
  // With this field at 1 the high-resolution key is ignored altogether: no call, and the flag at
  // +4 stays 0.
  guest_write16(prefs + 2, 1);  // the accelerator
  key(0x61, 0x10);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(guest_read8(prefs + 4), 0);

  guest_write16(prefs + 2, 0);
  // Starts at a value other than 0, so that the reset checked below can be seen.
  guest_write8(prefs + 7, 5);
  key(0x61, 0x10);
  EXPECT_EQ(guest_read8(prefs + 4), 1);
  EXPECT_EQ(guest_read8(prefs + 7), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"toggle_old_high_resolution", "change_screen_mode", "render_screen",
                                             "write_preferences"}));

  calls.clear();
  // The same key has two meanings: Shift resets the key layout, and without it the key toggles the
  // map's follow mode.
  key(0x60, 0x10, kShift);
  EXPECT_EQ(calls, (std::vector<std::string>{"set_default_keys", "set_keys"}));
  calls.clear();
  key(0x60, 0x10);
  EXPECT_EQ(calls, (std::vector<std::string>{"toggle_overhead_map_follow_mode"}));

  // A keypad key does nothing whatever its character.
  calls.clear();
  key(0x45, '=');
  EXPECT_TRUE(calls.empty());
  // Key 0x18 is the = key of the main keyboard, so the same character now reaches the map zoom.
  key(0x18, '=');
  EXPECT_EQ(calls, (std::vector<std::string>{"zoom_overhead_map_in"}));
}

struct KeywordTest : GameKeyTest {
  void SetUp() override {
    GameKeyTest::SetUp();
    const uint32_t access = put_cstring("acc"), weapons = put_cstring("wpn"), other = put_cstring("zzzzz");
    for (uint32_t k = 0; k < game::kKeywordCount; ++k) {
      // An entry is 6 bytes, a 16-bit code and then a pointer to the keyword's text, so entry 3
      // starts 18 bytes in.
      const uint32_t entry = game::keyword_table.address + 6 * k;
      // The first two entries get codes 8 and 9, and the others share code 10, whose action does
      // nothing unless a test replaces the table.
      guest_write16(entry, uint16_t(k == 0 ? 8 : k == 1 ? 9 : 10));
      guest_write32(entry + 2, k == 0 ? access : k == 1 ? weapons : other);
    }
    // The position in the list is the keyword's code: the access action is at 8 and the weapons
    // action at 9.
    std::initializer_list<uint32_t> actions = {kNoAction, kNoAction, kNoAction, kNoAction, kNoAction,
                                               kNoAction, kNoAction, kNoAction, kAccessAction, kWeaponsAction,
                                               kNoAction, kNoAction, kNoAction, kNoAction, kNoAction,
                                               kNoAction, kNoAction, kNoAction, kNoAction};
    set_jump_table(25412, actions);
  }
  uint32_t access_bits() const { return guest_read32(player + 432); }
};

TEST_F(KeywordTest, AccessLevelsTypedBeforeTheKeyword) {
  struct Case {
    const char* typed;
    uint32_t before, after;
  };
  // Level n sets bit n - 1 and keeps the others: 5 gives 0x10, and 65 shifts by 64, taken as 0,
  // which adds 0x01 to 0x10. Two numbers stand apart: 0 clears the whole word and 99 fills it,
  // though a shift by 98 (34 modulo 64) would have set nothing.
  const Case cases[] = {
      {"99acc", 0x00000000, 0xFFFFFFFF},
      {"0acc", 0x12345678, 0x00000000},
      {"33acc", 0x00000010, 0x00000010},  // counts of 32 to 63 shift everything out
      {"65acc", 0x00000010, 0x00000011},  // the shift count taken modulo 64
      {"%acc", 0x00000000, 0x00000010},   // the shifted 5 is the digit 5
      {"x#2acc", 0x00000000, 0x80000000}, // 32: two digits, "#" being the shifted 3
      {"xacc", 0x00000003, 0x00000003},   // no digit: nothing
  };
  for (const Case& k : cases) {
    calls.clear();
    guest_write32(player + 432, k.before);
    type(k.typed);
    EXPECT_EQ(access_bits(), k.after) << k.typed;
    // True when a digit stands directly before the keyword. In "x#2acc" the x is passed over and
    // 32 is still read.
    const bool digit = k.typed[0] != 'x' || k.typed[1] == '#';
    EXPECT_EQ(calls.size(), digit ? 1u : 0u) << k.typed;
    // The buffer is emptied after a match even when no digit came with it, so one case cannot run
    // into the next.
    for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(guest_read8(game::keyword_buffer.address + i), 0) << k.typed;
  }
  // Keywords are off in a network game: the keys are ordinary game keys.
  guest_write8(game::game_is_networked.address, 1);
  guest_write32(player + 432, 0);
  calls.clear();
  type("99acc");
  // Had the keyword been recognised, 99 would have filled the word with ones.
  EXPECT_EQ(access_bits(), 0u);
  for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(guest_read8(game::keyword_buffer.address + i), 0);
}

// "0" gives the weapons below the ball's weapon type (+32 of the physics record); a digit
// gives its own weapon whenever it has a definition, whatever that type.
TEST_F(KeywordTest, WeaponsKeywordLoadsWhatThePlayerCanHold) {
  // Weapon w is item 40 + w, so the eight weapons take items 40 to 47 and stay clear of the
  // ammunition items 50 and 51.
  constexpr int kDefinitions = 8, kItemBase = 40;
  physics = new_global(64, 4);
  guest_write32(set_toc_slot(30844, 4), physics);
  guest_write16(physics + 28, kItemBase);  // the weapons' item types
  guest_write16(physics + 32, 3);          // the ball's weapon type
  guest_write16(set_toc_slot(30964, 2), kDefinitions);
  items = new_global(68 * 64, 4);
  set_toc_word(16268, items);
  set_toc_half(16264, 64);
  // Item records are 68 bytes long. The values at +54 are the amounts of ammunition expected in
  // the player's items below.
  guest_write16(items + 68 * 50 + 54, 6);
  guest_write16(items + 68 * 51 + 54, 4);
  weapon_data = new_global(312, 4);
  record(game::GetPlayerWeaponTable, weapon_data);
  // Weapon w: 10 + w rounds a magazine; weapons 1 and 5 have ammunition items 50 and 51.
  const uint32_t triggers = new_global(4 * kDefinitions, 4);
  for (int w = 0; w < kDefinitions; ++w) {
    guest_write16(triggers + 4 * w, uint16_t(10 + w));
    guest_write16(triggers + 4 * w + 2, w == 1 ? 50 : w == 5 ? 51 : 0xFFFF);
  }
  // The weapon index arrives in r4, the second argument, and the answer replaces r3.
  stand_in(game::get_trigger_definition, [triggers](GuestContext& c) { c.r[3] = triggers + 4 * c.r[4]; });

  struct Case {
    const char* typed;
    std::vector<int> given;
  };
  // With a ball type of 3, "0" gives weapons 0, 1 and 2. Weapon 5 lies above that type and is
  // still given by its own digit, while 9 has no definition among the eight and gives nothing.
  const Case cases[] = {{"0wpn", {0, 1, 2}}, {"5wpn", {5}}, {"9wpn", {}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    // The player's items are 64 halfwords from +106, and 0xFFFF marks one the player does not
    // have.
    for (int i = 0; i < 64; ++i) guest_write16(player + 106 + 2 * i, 0xFFFF);
    for (uint32_t i = 0; i < 312; ++i) guest_write8(weapon_data + i, 0);
    calls.clear();
    type(k.typed);
    auto given = [&](int w) { return std::find(k.given.begin(), k.given.end(), w) != k.given.end(); };
    for (int w = 0; w < kDefinitions; ++w) {
      EXPECT_EQ(guest_read16(player + 106 + 2 * (kItemBase + w)), given(w) ? 1 : 0xFFFF) << w;
      // A weapon without an ammunition item (0xFFFF in its trigger) is given but gets no rounds.
      const bool loaded = given(w) && (w == 1 || w == 5);
      // Weapon records are 22 bytes apart, so weapon 5 has its rounds at 14 + 110 = 124, and they
      // must be 15.
      EXPECT_EQ(guest_read16(weapon_data + 14 + 22 * w), loaded ? 10 + w : 0) << w;
    }
    EXPECT_EQ(guest_read16(player + 106 + 2 * 50), given(1) ? 6 : 0xFFFF);
    EXPECT_EQ(guest_read16(player + 106 + 2 * 51), given(5) ? 4 : 0xFFFF);
    // The display is marked once a keyword, not once a weapon, and also when nothing was given.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "mark_weapon_display_as_dirty"), 1);
  }
}

// A powerup keyword gives its powerup to the local player of the game; typed before any game
// began (no player in the game) it has no player to give it to.
TEST_F(KeywordTest, APowerupGoesToTheLocalPlayerOfAGame) {
  constexpr uint32_t kInvisibilityAction = 0x010131D4;  // powerup bit 0x01
  // Code 10 ("zzzzz") gives invisibility.
  set_jump_table(25412, {kNoAction, kNoAction, kNoAction, kNoAction, kNoAction, kNoAction, kNoAction, kNoAction,
                         kNoAction, kNoAction, kInvisibilityAction, kNoAction, kNoAction, kNoAction, kNoAction,
                         kNoAction, kNoAction, kNoAction, kNoAction});
  const uint32_t world = new_global(game::world_state_data::kSize, 4);
  guest_write32(set_toc_slot(31136, 4), world);
  Recorded& powerup = record(game::process_player_powerup, 1);
  // With index 1, a game of one player does not include the local player yet, so the keyword needs
  // a player count of at least 2.
  game::local_player_index.set(1);
  struct Case {
    int16_t players;
    size_t calls;
  };
  for (const Case& k : {Case{0, 0}, Case{1, 0}, Case{2, 1}}) {
    SCOPED_TRACE(k.players);
    powerup.calls.clear();
    game::world().set(game::world_state_data::player_count, k.players);
    type("zzzzz");
    ASSERT_EQ(powerup.calls.size(), k.calls);
    if (k.calls != 0) {
      // The first argument is the local player's index, the second the powerup's 0x01.
      EXPECT_EQ(powerup.calls[0].r[3], 1u);
      EXPECT_EQ(powerup.calls[0].r[4], 1u);
    }
    for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(guest_read8(game::keyword_buffer.address + i), 0);
  }
}

TEST_F(GameKeyTest, UnshiftKeyMapsTheShiftedDigitRow) {
  // The two strings pair up by position, in the order of the keyboard row, so the 0 comes last
  // with ")".
  const std::string shifted = "!@#$%^&*()", digits = "1234567890";
  for (size_t i = 0; i < shifted.size(); ++i)
    EXPECT_EQ(call(game::unshift_key, {uint32_t(uint8_t(shifted[i]))}), uint32_t(uint8_t(digits[i])));
  // A character outside that row comes back unchanged.
  EXPECT_EQ(call(game::unshift_key, {'a'}), uint32_t('a'));
}

}  // namespace

}  // namespace VH_TEST_UNIT
