// The key setup dialog, played through the Dialog Manager's ModalDialog: keys held and
// released in the input layer are caught field by field, reserved keys are refused by the
// game's table, duplicates are refused at confirmation unless Option is held, and the
// pop-up shows the standard setup the keys equal. Also the key hit search on its own.
#include "settings_dialogs_fixture.h"

namespace VH_TEST_UNIT {

using namespace settings_test;

namespace {

constexpr int kSetups = 5;

struct KeySetupTest : SettingsDialogsTest {
  // Guest address of the 24 key codes under edit, 16 bits each. The dialog works on this array in
  // place.
  uint32_t codes = 0;
  Recorded* alerts = nullptr;

  void SetUp() override {
    SettingsDialogsTest::SetUp();
    // Standard setup s gives action i the key (24 s + i) mod 96: none of them is reserved.
    for (int s = 0; s < kSetups; ++s) {
      uint32_t setup = new_global(24 * 8, 4);
      // Only the code at the start of each 8-byte entry is filled in. Setup 4 gives (96 + i) mod
      // 96 = i, the same keys as setup 0, so a test that needs an unambiguous match uses setups 1
      // to 3.
      for (uint32_t i = 0; i < 24; ++i) guest_write16(setup + 8 * i, uint16_t(setup_code(s, int(i))));
      guest_write32(toc_address(22188) + 4 * uint32_t(s), setup);
    }
    // The filter's branches: the null and key events catch keys, a press selects a field.
    set_jump_table(25936, {game::kKeyCaptureCase, game::kKeyClickCase, game::kKeyOtherCase, game::kKeyCaptureCase,
                           game::kKeyCaptureCase, game::kKeyCaptureCase, game::kKeyOtherCase});
    // One entry for each key from 96 to 127: key 100 is entry 100 - 96 = 4. They all accept here,
    // so a test that wants a refusal has to write its own entries.
    std::vector<uint32_t> reserved(32, game::kReservedKeyAccepted);
    for (uint32_t i = 0; i < 32; ++i) guest_write32(toc_address(25908) + 4 * i, reserved[i]);
    codes = new_global(48, 2);
    // Setup 3 is keys 72 to 95, which leaves 5, 12, 13 and 102 free for the tests to press without
    // making a duplicate.
    set_codes_to_setup(3);
    alerts = &record(game::alert_user);
  }
  // 24 codes in a row never repeat within a setup, and the modulus keeps them below 96, where the
  // reserved table begins.
  static int16_t setup_code(int s, int i) { return int16_t((24 * s + i) % 96); }
  void set_codes_to_setup(int s) {
    for (int i = 0; i < 24; ++i) set_code(i, setup_code(s, i));
  }
  void set_code(int i, int16_t v) { guest_write16(codes + 2 * uint32_t(i), uint16_t(v)); }
  int16_t code(int i) const { return int16_t(guest_read16(codes + 2 * uint32_t(i))); }
  // Answers 1 when the dialog is confirmed and 0 when it is cancelled.
  uint32_t run() { return call(game::configure_key_setup, {codes}); }
  // The item of the front dialog's current edit field.
  static int edit_item() { return dialog_edit_field(front_dialog()) + 1; }
};

TEST_F(KeySetupTest, CaughtKeysFillTheirFieldsAndTheSelectionMovesOnAndWraps) {
  hold(5);  // held before the dialog opens: never taken
  std::vector<int> selected;
  std::vector<std::string> names;
  play({
      [] {},
      [&] {
        selected.push_back(edit_item());
        // Action i is edited in item i + 3, so item 26 is the last action, 23, and the next key
        // caught must wrap round to item 3.
        click_item(front_dialog(), 26);
      },
      [&] {
        selected.push_back(edit_item());
        hold(12);
      },
      [&] {
        selected.push_back(edit_item());
        names.push_back(item_text(front_dialog(), 26));
        // Released before the next key goes down, so that 13 is the only new press the following
        // pass can find.
        hold(12, false);
        hold(5, false);
      },
      [&] { hold(13); },
      [&] {
        selected.push_back(edit_item());
        names.push_back(item_text(front_dialog(), 3));
        hold(13, false);
        click_item(front_dialog(), 2);
      },
  });
  EXPECT_EQ(run(), 0u) << "Cancel";
  EXPECT_TRUE(script_done());
  // Opens on 3, the click selects 26, key 12 fills it and wraps to 3, and key 13 fills that and
  // moves on to 4.
  EXPECT_EQ(selected, (std::vector<int>{3, 26, 3, 4}));
  EXPECT_EQ(names, (std::vector<std::string>{"Q", "W"}));
  // The answer was Cancel, yet both caught keys are in the array: they are stored as they are
  // caught, and a caller that wants the old codes back must keep a copy.
  EXPECT_EQ(code(23), 12);
  EXPECT_EQ(code(0), 13);
  for (int i = 1; i < 23; ++i) EXPECT_EQ(code(i), setup_code(3, i)) << i;
  EXPECT_TRUE(alerts->calls.empty());
  EXPECT_EQ(front_dialog(), 0u) << "the dialog is gone";
}

TEST_F(KeySetupTest, ReservedKeysFollowTheGamesTableWhateverItsOrder) {
  // Permuted: 100 refused with a warning, 101 refused silently, 102 accepted.
  for (uint32_t i = 0; i < 32; ++i) guest_write32(toc_address(25908) + 4 * i, game::kReservedKeyAccepted);
  // Entries 4, 5 and 6 stand for keys 100, 101 and 102. The three outcomes are told apart by the
  // case address in the entry, not by its position.
  guest_write32(toc_address(25908) + 4 * 4, game::kReservedKeyRefused);
  guest_write32(toc_address(25908) + 4 * 5, game::kReservedKeySilent);
  guest_write32(toc_address(25908) + 4 * 6, game::kReservedKeyAccepted);
  std::vector<int> selected;
  play({
      [] {},
      [] { hold(100); },
      [&] {
        selected.push_back(edit_item());
        hold(100, false);
      },
      [] { hold(101); },
      [&] {
        selected.push_back(edit_item());
        hold(101, false);
      },
      [] { hold(102); },
      [&] {
        selected.push_back(edit_item());
        hold(102, false);
        click_item(front_dialog(), 56);
      },
  });
  EXPECT_EQ(run(), 1u);
  EXPECT_TRUE(script_done());
  EXPECT_EQ(selected, (std::vector<int>{3, 3, 4})) << "a refused key keeps the field selected";
  // Two keys were refused but only 100 warns; the silent refusal of 101 must add no alert.
  ASSERT_EQ(alerts->calls.size(), 1u);
  EXPECT_EQ(alerts->calls[0].r[3], 1u);
  EXPECT_EQ(alerts->calls[0].r[4], 128u);
  EXPECT_EQ(alerts->calls[0].r[5], 13u);
  // A key from the reserved range is stored like any other when its entry accepts it.
  EXPECT_EQ(code(0), 102);
  EXPECT_EQ(code(1), setup_code(3, 1));
}

TEST_F(KeySetupTest, DuplicatesAreRefusedAtConfirmationUnlessOptionIsHeld) {
  // Makes two pairs, actions 0 and 5 and actions 1 and 2. The search goes by the lower index of a
  // pair, so 0 and 5 is reported first although 2 comes before 5.
  set_code(5, code(0));
  set_code(2, code(1));
  int selected = 0;
  std::string parameter;
  play({
      [] {},
      [] {
        click_item(front_dialog(), 56);
        // Sent in the same step as the click, so that the Return is already there when the alert
        // comes up.
        key_down(13, 0x24);  // closes the alert
      },
      [&] {
        selected = edit_item();
        parameter = param_text(0);
        // Option counts as a held key, so it has to be down before the confirming click is
        // handled.
        hold(game::kOptionKeyCode);
        click_item(front_dialog(), 56);
      },
  });
  EXPECT_EQ(run(), 1u) << "confirmed with Option held";
  EXPECT_TRUE(script_done());
  // Action 5 is item 5 + 3 = 8.
  EXPECT_EQ(selected, 8) << "the later field of the first pair";
  EXPECT_EQ(parameter, synthetic::key_names()[size_t(code(0))]);
  EXPECT_EQ(code(5), code(0)) << "the duplicates stay";
}

TEST_F(KeySetupTest, ThePopupShowsTheStandardSetupTheKeysEqualAndChoosesOne) {
  uint32_t dialog = call(game::myGetNewDialog, {1000, 0, 0xFFFFFFFF, 0});
  ASSERT_NE(dialog, 0u);
  set_codes_to_setup(2);
  // The answer is the setup's index from 0 and the pop-up's value is one higher: setup 2 gives 2
  // and 3.
  EXPECT_EQ(call(game::setup_key_dialog, {dialog, codes}), 2u);
  EXPECT_EQ(control_value_of(dialog, 61), 3);
  EXPECT_EQ(item_text(dialog, 3), synthetic::key_names()[size_t(setup_code(2, 0))]);
  // In setup 2 action 7 has key 48 + 7 = 55. With 95 there the keys equal no standard setup, and
  // the answer becomes 6 with pop-up value 7.
  set_code(7, 95);
  EXPECT_EQ(call(game::setup_key_dialog, {dialog, codes}), 6u);
  EXPECT_EQ(control_value_of(dialog, 61), 7);
  // Disposed of here so that the dialog run() opens is the one front_dialog() finds.
  call(game::MyDisposeDialog, {dialog, 1000});

  // Through the dialog: the pop-up's value 2 is chosen (standard setup 1).
  play({
      [] {},
      [] {
        uint32_t d = front_dialog();
        uint32_t menu = game::popup_menu_of(item_control(d, 61));
        ASSERT_NE(menu, 0u);
        // The pop-up follows the mouse, so the pointer is put on row 2 of 7 before the item is
        // clicked.
        host_input().mouse_v = popup_row_v(d, 61, 7, 2);
        host_input().mouse_h = popup_h(d, 61, 60);
        click_item(d, 61);
      },
      [] { click_item(front_dialog(), 56); },
  });
  EXPECT_EQ(run(), 1u);
  EXPECT_TRUE(script_done());
  // All 24 codes are replaced, the odd 95 at action 7 included, which becomes 24 + 7 = 31.
  for (int i = 0; i < 24; ++i) EXPECT_EQ(code(i), setup_code(1, i)) << i;
}

TEST_F(KeySetupTest, KeyHitsTakeTheFirstNewlyPressedKey) {
  struct Case {
    const char* name;
    // Only the bytes that are not 0 are listed; the other bytes of both 16-byte maps are cleared
    // for each case.
    std::vector<std::pair<int, uint8_t>> now, before;  // byte index, value
    int16_t expected;
  };
  // A key code is 8 x byte + bit, so bit 4 of byte 2 is 16 + 4 = 20. New keys are the bits set now
  // and clear before: 0x03 after 0x06 leaves 0x01, key 0, though the byte's value fell. Comparing
  // whole bytes would miss it.
  const std::vector<Case> cases = {
      {"nothing changed", {{0, 0x04}}, {{0, 0x04}}, -1},
      {"a key released", {}, {{2, 0x10}}, -1},
      {"a key pressed", {{2, 0x10}}, {}, 20},
      {"a press while another key of the byte is held", {{1, 0x05}}, {{1, 0x04}}, 8},
      {"a press and a lower release in one byte (the byte's value grew)", {{0, 0x02}}, {{0, 0x01}}, 1},
      {"a press and a higher release in one byte (the byte's value fell)", {{0, 0x03}}, {{0, 0x06}}, 0},
      {"the first byte with a new key wins", {{3, 0x01}, {9, 0x80}}, {}, 24},
      {"the lowest new key of the byte", {{4, 0xA0}}, {}, 37},
      {"a release before a press in a later byte", {{5, 0x04}}, {{1, 0x01}}, 42},
  };
  uint32_t now = new_global(16), before = new_global(16);
  for (const Case& c : cases) {
    std::memset(guest_ptr(now), 0, 16);
    std::memset(guest_ptr(before), 0, 16);
    for (auto [i, v] : c.now) guest_write8(now + uint32_t(i), v);
    for (auto [i, v] : c.before) guest_write8(before + uint32_t(i), v);
    // "No key" comes back as a 16-bit -1, hence the cast before the comparison.
    EXPECT_EQ(int16_t(call(game::find_key_hit, {now, before})), c.expected) << c.name;
  }
  EXPECT_TRUE(alerts->calls.empty());
}

TEST_F(KeySetupTest, DuplicateSearchAndPressedKeys) {
  EXPECT_EQ(int16_t(call(game::find_duplicate_keycode, {codes})), -1);
  // The pairs are now 4 and 20, and 3 and 9. The one with the lower first index wins, and its
  // later index is the answer.
  set_code(20, code(4));
  set_code(9, code(3));
  EXPECT_EQ(call(game::find_duplicate_keycode, {codes}), 9u) << "pairs are searched by their first index";
  hold(58);
  EXPECT_EQ(call(game::is_pressed, {58}), 1u);
  EXPECT_EQ(call(game::is_pressed, {57}), 0u);
  EXPECT_EQ(call(game::keycode_to_charcode, {12}), 0u) << "the system's key translation answers 0";
}

}  // namespace

}  // namespace VH_TEST_UNIT
