// The network game-setup dialog played through ModalDialog with its filter: what the
// preferences fill in, what the duration, teams and type controls do, the checks on the
// typed numbers and name, and what an accepted dialog writes into the game data, the
// player information and the preferences (and a cancelled one leaves alone).
#include "game/network/game_setup.h"
#include "settings_dialogs_fixture.h"
#include "support/game_setup_resources.h"
#include "toolbox/menu.h"

namespace VH_TEST_UNIT {

using namespace settings_test;

namespace {

// A level of the fake map file: its number, its entry-point flags and its name.
struct FakeLevel {
  // Kept apart from the position in g_levels, since the dialog has to store the level's number and
  // not its place in a list.
  int16_t number;
  // A level is offered when it shares at least one bit with the mask asked for, so one level can
  // serve several game types.
  uint32_t flags;
  std::string name;
};
inline std::vector<FakeLevel> g_levels;

// get_indexed_entry_point(entry, index, mask) over g_levels.
void fake_indexed_entry_point(GuestContext& c) {
  // The second argument is the address of a 16-bit index that the routine both reads and moves on,
  // which lets the caller walk through the matches by calling again.
  uint32_t entry = c.r[3], index = c.r[4], mask = c.r[5];
  for (int32_t i = int16_t(guest_read16(index)); i < int32_t(g_levels.size()); ++i) {
    if (g_levels[size_t(i)].flags & mask) {
      guest_write16(entry, uint16_t(g_levels[size_t(i)].number));
      std::string name = g_levels[size_t(i)].name;
      // The name field is 66 bytes, padded with zeros. A name of 66 characters fills it and leaves
      // no terminator.
      for (size_t k = 0; k < 66; ++k) guest_write8(entry + 4 + uint32_t(k), k < name.size() ? uint8_t(name[k]) : 0);
      // One past the match, so the next call goes on from there: with mask 4 the calls find
      // positions 0, 2 and 3 and leave the index at 1, 3 and 4.
      guest_write16(index, uint16_t(i + 1));
      c.r[3] = 1;
      return;
    }
  }
  // No match left: the result is 0, and the entry and the index stay as they were.
  c.r[3] = 0;
}

void set_text(uint32_t dialog, int item, const std::string& text) {
  // The string goes to one fixed guest address, so each call overwrites the text of the call
  // before.
  run_handler("SetDialogItemText", {item_control(dialog, item), str255_at(0x0F000100, text)});
}

std::vector<std::string> level_menu(uint32_t dialog) {
  // Reads the menu behind the popup control, which shows what the dialog offers at that moment.
  return menu_item_texts(game::popup_menu_of(item_control(dialog, game::kSetupLevelItem)));
}

bool hidden(uint32_t dialog, int item) {
  // A hidden item is moved 16384 pixels to the right.
  return parse_ditl(dialog)[size_t(item - 1)].rect.left > 8192;
}

// Keeps the guest records the dialog reads and writes, and recorders for the routines around it. A
// test queues its steps with play, then run opens the dialog and the steps act on it from inside,
// so checks on the outcome come after run.
struct GameSetupDialogTest : SettingsDialogsTest {
  uint32_t network = 0, player = 0, info = 0, data = 0;
  Recorded* option_key = nullptr;
  Recorded* written = nullptr;
  Recorded* initial = nullptr;

  void SetUp() override {
    SettingsDialogsTest::SetUp();
    add_resources(synthetic::game_setup_resources());
    network = new_global(18, 4);
    player = new_global(48, 4);
    guest_write32(set_toc_slot(30724, 4), network);
    guest_write32(set_toc_slot(30840, 4), player);
    info = new_global(50, 4);
    // The game data takes 86 bytes, and the last 4 of the 90 are a marker that shows a write past
    // its end.
    data = new_global(90, 4);
    guest_write32(data + 86, 0xA5A5A5A5);  // past the game data
    // The first entry belongs to item 6 and the last to item 20: two check boxes, the teams box at
    // 8, the three duration buttons at 9 to 11, eight items that do nothing and the game type.
    set_jump_table(21460, {game::kSetupCheckBoxCase, game::kSetupCheckBoxCase, game::kSetupTeamsBoxCase,
                           game::kSetupUntimedCase, game::kSetupTimedCase, game::kSetupKillLimitCase,
                           game::kSetupNothingCase, game::kSetupNothingCase, game::kSetupNothingCase,
                           game::kSetupNothingCase, game::kSetupNothingCase, game::kSetupNothingCase,
                           game::kSetupNothingCase, game::kSetupNothingCase, game::kSetupGameTypeCase});
    // Items 9, 10 and 11 are the duration buttons: untimed, timed and kill limit.
    for (uint32_t i = 0; i < 3; ++i) guest_write16(toc_address(21516) + 2 * i, uint16_t(9 + i));
    for (uint32_t i = 0; i < 4; ++i) {
      guest_write16(toc_address(21554) + 4 * i, uint16_t(synthetic::kNetworkSpeeds[i].first));
      guest_write16(toc_address(21554) + 4 * i + 2, uint16_t(synthetic::kNetworkSpeeds[i].second));
    }
    // A Pascal string: the length 1, then a single space.
    guest_write8(toc_address(28778), 1);
    guest_write8(toc_address(28778) + 1, ' ');
    // Kills and tag levels have flag 4, evidence and ball 8, hill 16.
    g_levels = {{0, 4, "Arena"},    {1, 8, "Vault"},  {2, 4 | 16, "Summit"}, {3, 4 | 8, "Crossing"},
                {4, 32, "Lab"},     {5, 8, "Depot"},  {6, 8, "Hold"}};
    stand_in(game::get_indexed_entry_point, fake_indexed_entry_point);
    // Answers 0, the Option key not held, until a test sets its result to 1.
    option_key = &record(game::key_is_down, 0);
    written = &record(game::write_preferences);
    initial = &record(game::NetSetInitialParameters);
    record(game::setup_network_speed_for_gather);

    Ref<game::network_preferences_data> n{network};
    // Times are kept in units of 1800 a minute, so this is 5 minutes.
    n.set(game::network_preferences_data::time_limit, 5 * 1800);
    n.set(game::network_preferences_data::network_speed, 1);
    n.set(game::network_preferences_data::game_type, 0);
    n.set(game::network_preferences_data::difficulty_level, 2);
    n.set(game::network_preferences_data::game_options, 0x000E | 0x0010);
    n.set(game::network_preferences_data::kill_limit, 7);
    // A position in the list offered for the game type, not a level number: 1 is "Summit", the
    // second of the three levels for a kills game.
    n.set(game::network_preferences_data::entry_point, 1);
    n.set(game::network_preferences_data::untimed, 0);
    set_player_name("Ann");
    Ref<game::player_preferences_data> p{player};
    // Colour and team differ on purpose, so that a test can tell which of them reached the player
    // information.
    p.set(game::player_preferences_data::color, 3);
    p.set(game::player_preferences_data::team, 5);
  }
  // Writes a Pascal string at the start of the player preferences, the length byte first.
  void set_player_name(const std::string& name) {
    guest_write8(player, uint8_t(name.size()));
    for (size_t k = 0; k < name.size(); ++k) guest_write8(player + 1 + uint32_t(k), uint8_t(name[k]));
  }
  Ref<game::net_game_data> game_data() { return Ref<game::net_game_data>{data}; }
  Ref<game::network_preferences_data> prefs() { return Ref<game::network_preferences_data>{network}; }
  // Returns 1 for an accepted dialog and 0 for a cancelled one.
  uint32_t run() { return call(game::network_game_setup, {info, data}); }
  // The name is a Pascal string at +6 of the player information, its characters from +7.
  std::string info_name() { return std::string(reinterpret_cast<const char*>(guest_ptr(info + 7)), guest_read8(info + 6)); }
};

TEST_F(GameSetupDialogTest, OpensWithThePreferencesAndAcceptsATimedGame) {
  std::vector<int> values;
  std::vector<std::string> levels;
  std::string name, minutes, limit;
  // These start at the opposite of what is expected, so a step that never ran fails the checks.
  bool limit_hidden = false, minutes_hidden = true;
  int team_hilite = -1;
  play({
      [&] {
        uint32_t d = front_dialog();
        // Popup values count from 1 and the preferences from 0: the stored speed 1, difficulty 2,
        // team 5 and colour 3 show as 2, 3, 6 and 4.
        for (int item : {3, 4, 5, 6, 7, 8, 9, 10, 11, 18, 20, 21}) values.push_back(control_value_of(d, item));
        levels = level_menu(d);
        name = item_text(d, 17);
        minutes = item_text(d, 12);
        limit = item_text(d, 13);
        limit_hidden = hidden(d, 13) && hidden(d, 14);
        minutes_hidden = hidden(d, 12) || hidden(d, 29);
        team_hilite = control_hilite_of(d, 18);
        set_text(d, 12, "10");
        click_item(d, 8);  // teams off
      },
      [&] { click_item(front_dialog(), 1); },
  });
  EXPECT_EQ(run(), 1u);
  EXPECT_TRUE(script_done());
  EXPECT_EQ(values, (std::vector<int>{2, 2, 3, 1, 1, 1, 0, 1, 0, 6, 1, 4}));
  EXPECT_EQ(levels, (std::vector<std::string>{"Arena", "Summit", "Crossing"})) << "flag 4 for a kills game";
  EXPECT_EQ(name, "Ann");
  EXPECT_EQ(minutes, "5");
  EXPECT_EQ(limit, "7");
  EXPECT_TRUE(limit_hidden);
  EXPECT_FALSE(minutes_hidden);
  EXPECT_EQ(team_hilite, 0);

  Ref<game::net_game_data> g = game_data();
  // The typed 10 minutes times 1800.
  EXPECT_EQ(g.get(game::net_game_data::game_time), 18000);
  EXPECT_EQ(g.get(game::net_game_data::game_type), 0);
  EXPECT_EQ(g.get(game::net_game_data::kill_limit), 7);
  // 0x0400 is the option for no teams, set because the teams box was clicked off. The other
  // options pass through unchanged.
  EXPECT_EQ(g.get(game::net_game_data::game_options), 0x000E | 0x0010 | 0x0400);
  EXPECT_EQ(g.get(game::net_game_data::difficulty_level), 2);
  EXPECT_EQ(g.get(game::net_game_data::level_number), 2) << "the second level offered";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(guest_ptr(data + 20))), "Summit");
  EXPECT_EQ(g.get(game::net_game_data::initial_parameter_1), 2);
  EXPECT_EQ(g.get(game::net_game_data::initial_parameter_2), 20);
  // The same two values as in the game data are also handed to NetSetInitialParameters, once.
  ASSERT_EQ(initial->calls.size(), 1u);
  EXPECT_EQ(initial->calls[0].r[3], 2u);
  EXPECT_EQ(initial->calls[0].r[4], 20u);

  EXPECT_EQ(info_name(), "Ann");
  EXPECT_EQ(int16_t(guest_read16(info + 2)), 3);
  EXPECT_EQ(int16_t(guest_read16(info + 4)), 3) << "teams off: the team is the colour";
  EXPECT_EQ(int16_t(guest_read16(player + 36)), 5) << "the preferences keep the chosen team";

  Ref<game::network_preferences_data> n = prefs();
  EXPECT_EQ(n.get(game::network_preferences_data::time_limit), 18000);
  EXPECT_EQ(n.get(game::network_preferences_data::untimed), 0);
  EXPECT_EQ(n.get(game::network_preferences_data::game_options), 0x000E | 0x0010 | 0x0400);
  EXPECT_EQ(n.get(game::network_preferences_data::entry_point), 1);
  EXPECT_EQ(n.get(game::network_preferences_data::network_speed), 1);
  EXPECT_EQ(written->calls.size(), 1u);
  EXPECT_EQ(front_dialog(), 0u);
}

TEST_F(GameSetupDialogTest, UntimedAndKillLimitGamesStoreNoTime) {
  struct Case {
    int radio;
    std::string minutes;
    uint16_t limit_option;
  };
  // The second case opens with the preferences that the first one saved, so it starts as an
  // untimed game.
  for (const Case& c : {Case{9, "", 0}, Case{11, "3", 0x0200}}) {
    SCOPED_TRACE(c.radio);
    play({
        [&] {
          uint32_t d = front_dialog();
          set_text(d, 12, c.minutes);
          set_text(d, 13, "25");
          click_item(d, c.radio);
        },
        [&] { click_item(front_dialog(), 1); },
    });
    EXPECT_EQ(run(), 1u);
    EXPECT_TRUE(script_done());
    // The largest signed 32-bit number stands for no time limit, both for the untimed and for the
    // kill-limit button.
    EXPECT_EQ(game_data().get(game::net_game_data::game_time), 0x7FFFFFFF);
    EXPECT_EQ(game_data().get(game::net_game_data::game_options) & 0x0200, c.limit_option);
    // The limit is stored for the untimed game as well, though only the second case sets its
    // option bit.
    EXPECT_EQ(game_data().get(game::net_game_data::kill_limit), 25);
    EXPECT_EQ(prefs().get(game::network_preferences_data::untimed), 1);
    // With the field empty, 18000 is stored, which is ten minutes and not the 9000 that SetUp put
    // there. The typed 3 minutes are kept as 5400 even though the game is played without a clock.
    EXPECT_EQ(prefs().get(game::network_preferences_data::time_limit), c.minutes.empty() ? 18000 : 3 * 1800)
        << "empty minutes never store 0";
  }
}

TEST_F(GameSetupDialogTest, KillLimitPreferenceOpensTheLimitLayout) {
  // 0x0200 selects the kill-limit button, which shows the limit and its label (13 and 14) and
  // hides the minutes (12 and 29).
  prefs().set(game::network_preferences_data::game_options, 0x000E | 0x0200 | 0x0080);
  std::vector<int> seen;
  play({
      [&] {
        uint32_t d = front_dialog();
        seen = {control_value_of(d, 9), control_value_of(d, 10), control_value_of(d, 11), control_value_of(d, 6),
                hidden(d, 12), hidden(d, 29), hidden(d, 13), hidden(d, 14)};
        EXPECT_EQ(item_text(d, 14), "kills");
        click_item(d, 2);
      },
  });
  EXPECT_EQ(run(), 0u);
  EXPECT_EQ(seen, (std::vector<int>{0, 0, 1, 0, 1, 1, 0, 0}));
  // Cancelling must neither save the preferences nor change them in memory.
  EXPECT_EQ(written->calls.size(), 0u);
  EXPECT_EQ(prefs().get(game::network_preferences_data::game_options), 0x000E | 0x0200 | 0x0080) << "cancel";
}

TEST_F(GameSetupDialogTest, ChangingTheTypeRebuildsTheLevelsAndResetsTheDuration) {
  // Level 3 ("Crossing") is third for kills and second of four for evidence; hill offers
  // only "Summit".
  prefs().set(game::network_preferences_data::entry_point, 2);
  // Starts untimed, so that the move to the timed button after the type change can be seen.
  prefs().set(game::network_preferences_data::untimed, 1);
  std::vector<std::string> evidence_levels, hill_levels;
  std::vector<int> after_evidence, after_hill;
  std::string limit_label, limit_title;
  // The mouse must be over the wanted row before the click, because the popup takes its choice
  // from the mouse position. The first argument is the row the popup shows at that time, 1 and
  // then 2.
  auto choose_type = [](int current, int row) {
    uint32_t d = front_dialog();
    host_input().mouse_v = popup_row_v(d, 20, current, row);
    host_input().mouse_h = popup_h(d, 20, 70);
    click_item(d, 20);
  };
  play({
      [&] {
        uint32_t d = front_dialog();
        EXPECT_EQ(control_value_of(d, 9), 1) << "untimed";
        EXPECT_EQ(control_value_of(d, 4), 3);
        choose_type(1, 2);
      },
      [&] {
        uint32_t d = front_dialog();
        evidence_levels = level_menu(d);
        // "Crossing" was third for kills and is second for evidence: the popup follows the level
        // itself, not its old position.
        after_evidence = {control_value_of(d, 20), control_value_of(d, 4), control_value_of(d, 10),
                          control_value_of(d, 6)};
        limit_label = item_text(d, 14);
        choose_type(2, 3);
      },
      [&] {
        uint32_t d = front_dialog();
        hill_levels = level_menu(d);
        // Value 2 does not fit a list of one level, so the popup falls back to 1.
        after_hill = {control_value_of(d, 20), control_value_of(d, 4)};
        click_item(d, 1);
      },
  });
  EXPECT_EQ(run(), 1u);
  EXPECT_TRUE(script_done());
  EXPECT_EQ(evidence_levels, (std::vector<std::string>{"Vault", "Crossing", "Depot", "Hold"}));
  EXPECT_EQ(after_evidence, (std::vector<int>{2, 2, 1, 0})) << "the level kept, timed, item 6 off";
  EXPECT_EQ(limit_label, "items");
  EXPECT_EQ(hill_levels, (std::vector<std::string>{"Summit"}));
  EXPECT_EQ(after_hill, (std::vector<int>{3, 1})) << "the old value is not below the new count";
  // The third row of the type popup is stored as 2, as types count from 0.
  EXPECT_EQ(game_data().get(game::net_game_data::game_type), 2);
  EXPECT_EQ(game_data().get(game::net_game_data::level_number), 2);
  EXPECT_EQ(prefs().get(game::network_preferences_data::game_type), 2);
}

TEST_F(GameSetupDialogTest, TheOptionKeyOffersEveryLevel) {
  option_key->result = 1;
  std::vector<std::string> levels;
  play({[&] {
    levels = level_menu(front_dialog());
    click_item(front_dialog(), 2);
  }});
  EXPECT_EQ(run(), 0u);
  ASSERT_EQ(option_key->calls.size(), 1u);
  // 58 is the key code of Option, and it is asked for once while the dialog runs.
  EXPECT_EQ(option_key->calls[0].r[3], 58u);
  // "Lab", whose flag 32 matches none of the game types tried here, appears as well.
  EXPECT_EQ(levels, (std::vector<std::string>{"Arena", "Vault", "Summit", "Crossing", "Lab", "Depot", "Hold"}));
}

TEST_F(GameSetupDialogTest, BadNumbersAreRefusedAndLongNamesCut) {
  // Longer than the 32 characters the dialog keeps: the 26 small letters and A to F remain.
  set_player_name("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN");  // 40
  std::string shown;
  int field = -1;
  EditSelection selection;
  bool open_after_refusal = false;
  play({
      [&] {
        uint32_t d = front_dialog();
        shown = item_text(d, 17);
        // The check looks at the low 16 bits, so 65536 counts as 0 and is refused, leaving the
        // dialog open.
        set_text(d, 12, "65536");  // low 16 bits 0
        click_item(d, 1);
      },
      [&] {
        uint32_t d = front_dialog();
        open_after_refusal = d != 0;
        field = dialog_edit_field(d);
        selection = dialog_edit_selection(d);
        set_text(d, 12, "65537");  // low 16 bits 1: passes, stored in full
        set_text(d, 17, "0123456789012345678901234567890123456789");
        click_item(d, 1);
      },
  });
  EXPECT_EQ(run(), 1u);
  EXPECT_TRUE(script_done());
  EXPECT_EQ(shown, "abcdefghijklmnopqrstuvwxyzABCDEF");
  EXPECT_TRUE(open_after_refusal);
  // The dialog's edit field counts from 0, so 11 is item 12. Its text is selected from the start,
  // ready to be typed over.
  EXPECT_EQ(field, 11) << "the minutes";
  EXPECT_EQ(selection.start, 0);
  EXPECT_GE(selection.end, 5);
  // The whole number is used here and not its low half, which would have given 1800.
  EXPECT_EQ(game_data().get(game::net_game_data::game_time), 65537 * 1800);
  EXPECT_EQ(info_name(), "01234567890123456789012345678901");
  // The cut name is saved to the preferences too, with its length byte at 32.
  EXPECT_EQ(guest_read8(player), 32);
}

TEST_F(GameSetupDialogTest, TheAcceptButtonWantsANameAndALevel) {
  set_player_name("");
  // With flag 4 gone the level list for kills is empty. "Summit" and "Crossing" keep their other
  // flags and can still serve another type.
  for (FakeLevel& level : g_levels) level.flags &= ~4u;  // no level for a kills game
  // A control's highlight is 255 when it is inactive and 0 when it can be used.
  std::vector<int> hilites;
  bool open_after_return = false;
  play({
      [&] {
        uint32_t d = front_dialog();
        hilites.push_back(control_hilite_of(d, 1));
        key_down('A');
      },
      [&] {
        uint32_t d = front_dialog();
        hilites.push_back(control_hilite_of(d, 1));
        hilites.push_back(control_hilite_of(d, 18));
        click_item(d, 8);  // teams on
      },
      [&] {
        uint32_t d = front_dialog();
        hilites.push_back(control_hilite_of(d, 18));
        // Return stands for the accept button, so while that is inactive the key must not close
        // the dialog.
        key_down(13);  // Return: the default button
      },
      [&] {
        open_after_return = front_dialog() != 0;
        // The option key is not held: choose a type that offers levels.
        uint32_t d = front_dialog();
        host_input().mouse_v = popup_row_v(d, 20, 1, 2);
        host_input().mouse_h = popup_h(d, 20, 70);
        click_item(d, 20);
      },
      [&] {
        uint32_t d = front_dialog();
        hilites.push_back(control_hilite_of(d, 1));
        click_item(d, 1);
      },
  });
  // Set after the steps are queued but before run, since the dialog reads the preferences when it
  // opens. 0x0400 opens it with teams off, which is why the team popup is inactive at first.
  prefs().set(game::network_preferences_data::game_options, 0x000E | 0x0400);
  EXPECT_EQ(run(), 1u);
  EXPECT_TRUE(script_done());
  EXPECT_EQ(hilites, (std::vector<int>{255, 255, 255, 0, 0}))
      << "no name; a name but no level; teams off then on; a level offered";
  EXPECT_TRUE(open_after_return);
  // The name is the one letter typed in the first step.
  EXPECT_EQ(info_name(), "A");
  // The level to keep came from an empty list, so any evidence level may be chosen.
  int16_t level = game_data().get(game::net_game_data::level_number);
  EXPECT_TRUE(level == 1 || level == 3 || level == 5 || level == 6) << level;
}

TEST_F(GameSetupDialogTest, ALevelNameThatFillsItsFieldIsCutTo65Characters) {
  const std::string long_name(66, 'x');  // no terminator in the entry's 66 bytes
  g_levels = {{9, 4, long_name}};
  prefs().set(game::network_preferences_data::entry_point, 0);
  play({[] { click_item(front_dialog(), 1); }});
  EXPECT_EQ(run(), 1u);
  // The name starts at +20, so 65 characters and the terminator end exactly at +86, where the
  // marker begins.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(guest_ptr(data + 20))), std::string(65, 'x'));
  EXPECT_EQ(guest_read32(data + 86), 0xA5A5A5A5u) << "nothing written past the game data";
  EXPECT_EQ(game_data().get(game::net_game_data::level_number), 9);
}

}  // namespace

}  // namespace VH_TEST_UNIT
