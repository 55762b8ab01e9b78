// The preferences dialog with its five panes, played through ModalDialog: the keys that
// switch panes, each pane's items appended and its record fetched again, the graphics,
// sound, input and player panes' rules, and what Cancel leaves.
#include "preferences_dialog_fixture.h"
#include "support/log_capture.h"

namespace VH_TEST_UNIT {

using namespace settings_test;
using namespace preferences_dialog_test;

namespace {

// Every step looks before it sends its key or click, so entry n of counts and values shows what
// step n - 1 left behind.
TEST_F(PreferencesDialogTest, KeysSwitchPanesAndEachSwitchFetchesTheRecordAgain) {
  std::vector<int> counts, values;
  std::vector<std::string> menu;
  // Item 3 is the pane pop-up, whose value is the number of the current pane counted from 1.
  auto look = [&] {
    counts.push_back(item_count());
    values.push_back(control_value_of(front_dialog(), 3));
  };
  play({
      [&] {
        look();
        menu = menu_item_texts(game::popup_menu_of(item_control(front_dialog(), 3)));
        key_down(kEnd);
      },
      [&] {
        look();
        EXPECT_EQ(fetches("environment"), 1u);
        key_down(kHome);
      },
      [&] {
        look();
        // One fetch when the dialog opened and one now on coming back with Home.
        EXPECT_EQ(fetches("graphics"), 2u);
        key_down(kPageUp);
      },
      [&] {
        look();
        EXPECT_EQ(fetches("graphics"), 2u) << "Page Up on the first pane does nothing";
        key_down(kPageDown);
      },
      [&] {
        look();
        EXPECT_EQ(fetches("player"), 1u);
        click_item(front_dialog(), 4);  // one of the dialog's own items: the pane ignores it
      },
      [&] {
        look();
        key_down(kEnd);
      },
      [&] {
        look();
        key_down(kPageDown);
      },
      [&] {
        look();
        click_item(front_dialog(), 1);
      },
  });
  EXPECT_EQ(run(), 1u);
  EXPECT_TRUE(script_done());
  EXPECT_EQ(menu, (std::vector<std::string>{"Graphics", "Player", "Sound", "Input", "Environment"}));
  // Eight items of the dialog plus the pane's own: 8 + 7 = 15 for Graphics and 8 + 4 = 12 for
  // Player and Environment. A pane whose items were not removed on leaving would make the later
  // counts grow.
  EXPECT_EQ(counts, (std::vector<int>{15, 12, 15, 15, 12, 12, 12, 12}));
  EXPECT_EQ(values, (std::vector<int>{1, 5, 1, 1, 2, 2, 5, 5})) << "Page Down on the last pane does nothing";
  // End was pressed from Graphics and again from Player. The Page Down on the last pane adds no
  // third fetch.
  EXPECT_EQ(fetches("environment"), 2u);
  EXPECT_EQ(g_cancels, 0);
  EXPECT_EQ(front_dialog(), 0u);
}

// The panes' routine words lie in the application's data: a pane whose four words name no
// routine is shown without them (no record fetched, nothing set up or answered) and may be
// left, by another pane or by OK, instead of the dialog branching to address 0.
TEST_F(PreferencesDialogTest, APaneWhoseWordsNameNoRoutineIsShownAndLeftWithoutThem) {
  // Panes count from 0 in the table, so Sound, the third pane, is at index 2.
  const uint32_t sound_pane = game::preferences_pane_table.address + synthetic::kPreferencePaneSize * 2;
  // Clears the words at offsets 6, 10, 14 and 18 that SetUp has just filled, leaving the names and
  // the item list in place.
  for (uint32_t r = 0; r < 4; ++r) guest_write32(sound_pane + 6 + 4 * r, 0);
  std::vector<int> counts, values;
  auto look = [&] {
    counts.push_back(item_count());
    values.push_back(control_value_of(front_dialog(), 3));
  };
  // The sound pane is reached twice, by Page Down from Player and by Page Up from Input, and left
  // once by a key and once by OK. The click on its first item in between asks for the missing hit
  // routine.
  play({
      [] { key_down(kPageDown); },
      [] { key_down(kPageDown); },
      [&] {
        look();
        click_item(front_dialog(), kFirst + 1);
      },
      [&] { key_down(kPageDown); },
      [&] {
        look();
        key_down(kPageUp);
      },
      [&] {
        look();
        click_item(front_dialog(), 1);
      },
  });
  // The dialog runs inside the capture, so the log holds what was said during all the steps.
  const std::string log = capture_log([&] { EXPECT_EQ(run(), 1u); });
  EXPECT_TRUE(script_done());
  EXPECT_EQ(values, (std::vector<int>{3, 4, 3}));
  // 8 + 8 = 16: the items come from the pane's item list and need none of its routines.
  EXPECT_EQ(counts[0], 16) << "the sound pane's items are shown";
  EXPECT_EQ(counts[2], 16);
  EXPECT_EQ(fetches("sound"), 0u);
  EXPECT_EQ(fetches("input"), 1u) << "the sound pane was left for the input pane";
  EXPECT_EQ(g_cancels, 0);
  EXPECT_EQ(front_dialog(), 0u);
  for (const char* which : {"get-data", "set-up", "hit", "tear-down"}) {
    const std::string said = std::string("a pane's ") + which + " routine word 00000000 names no routine";
    const size_t at = log.find(said);
    EXPECT_NE(at, std::string::npos) << log;
    // Get-data, set-up and tear-down are each due twice in this run, yet each message may appear
    // only once. If the first search found nothing, at + 1 wraps to 0 and this search finds
    // nothing either, so only the check above fails.
    EXPECT_EQ(log.find(said, at + 1), std::string::npos) << "said once: " << log;
  }
}

// Starts from 32 bits at high resolution, the settings the accelerator has to override, then ticks
// and unticks it to see which changes last.
TEST_F(PreferencesDialogTest, TheAcceleratorForcesSixteenBitsAtLowResolution) {
  Ref<game::graphics_preferences_data> g{graphics};
  g.set(game::graphics_preferences_data::acceleration, 0);
  g.set(game::graphics_preferences_data::bit_depth, 32);
  g.set(game::graphics_preferences_data::high_resolution, 1);
  g.set(game::graphics_preferences_data::size, 2);
  g.set(game::graphics_preferences_data::gamma_level, 3);
  const int device = kFirst + 1, accelerator = kFirst + 3, depth = kFirst + 4, size = kFirst + 5,
            resolution = kFirst + 6, gamma = kFirst + 7;
  std::vector<std::vector<int>> seen;  // hilites of depth, resolution, device; values of depth, resolution, accelerator
  // Reads the controls and not the record, so the test also catches a pane that stores the right
  // values but shows old ones.
  auto look = [&] {
    uint32_t d = front_dialog();
    seen.push_back({control_hilite_of(d, depth), control_hilite_of(d, resolution), control_hilite_of(d, device),
                    control_value_of(d, depth), control_value_of(d, resolution), control_value_of(d, accelerator)});
  };
  play({
      [&] {
        look();
        // The record counts sizes and gamma levels from 0 and the menus from 1: size 2 is item 3,
        // gamma level 3 is item 4.
        EXPECT_EQ(control_value_of(front_dialog(), size), 3);
        EXPECT_EQ(control_value_of(front_dialog(), gamma), 4);
        click_item(front_dialog(), accelerator);
      },
      [&] {
        look();
        EXPECT_EQ(g.get(game::graphics_preferences_data::bit_depth), 16);
        EXPECT_EQ(g.get(game::graphics_preferences_data::high_resolution), 0);
        EXPECT_EQ(g.get(game::graphics_preferences_data::acceleration), 1);
        click_item(front_dialog(), device);  // inactive: no monitor dialog
      },
      [&] { click_item(front_dialog(), accelerator); },
      [&] {
        look();
        click_item(front_dialog(), device);
      },
      [&] { click_item(front_dialog(), 1); },
  });
  EXPECT_EQ(run(), 1u);
  EXPECT_TRUE(script_done());
  ASSERT_EQ(seen.size(), 3u);
  // 32 bits is the third depth item and high resolution the first resolution item. Hilite 0 means
  // an active control.
  EXPECT_EQ(seen[0], (std::vector<int>{0, 0, 0, 3, 1, 0}));
  // 255 is the Control Manager's hilite for an inactive control. The depth has moved to item 2, 16
  // bits, and the resolution to item 2, low.
  EXPECT_EQ(seen[1], (std::vector<int>{255, 255, 255, 2, 2, 1}));
  EXPECT_EQ(seen[2], (std::vector<int>{0, 0, 0, 2, 2, 0})) << "unticked: unlocked, the depth kept";
  EXPECT_EQ(g.get(game::graphics_preferences_data::acceleration), 0);
  // The device button was clicked twice, but the first click came while the accelerator had it
  // inactive.
  ASSERT_EQ(device_dialog->calls.size(), 1u);
  // The monitor dialog gets an address inside the graphics record, at offset 28, and not a copy.
  EXPECT_EQ(device_dialog->calls[0].r[3], graphics + 28);
}

TEST_F(PreferencesDialogTest, ClearingStereoClearsActivePanning) {
  Ref<game::sound_manager_parameters> s{sound};
  // Stereo is 0x0001 and active panning 0x0002. The unrelated 0x0008 is set as well, to show that
  // clearing stereo leaves other flags alone.
  s.set(game::sound_manager_parameters::flags, 0x0001 | 0x0002 | 0x0008);
  s.set(game::sound_manager_parameters::volume, 5);
  // Starts at -1, so a step that never ran can't pass for a cleared box.
  int panning_box = -1;
  play({
      [] { key_down(kPageDown); },
      [] { key_down(kPageDown); },
      [] { click_item(front_dialog(), kFirst + 1); },
      [&] {
        panning_box = control_value_of(front_dialog(), kFirst + 2);
        click_item(front_dialog(), 1);
      },
  });
  EXPECT_EQ(run(), 1u);
  EXPECT_TRUE(script_done());
  // The flags start as 0x000B. Losing 0x0001 and 0x0002 leaves 0x0008.
  EXPECT_EQ(s.get(game::sound_manager_parameters::flags), 0x0008);
  EXPECT_EQ(panning_box, 0);
}

// The choice between keyboard and mouse is held in the controls while the pane is open and reaches
// the record when the pane is left.
TEST_F(PreferencesDialogTest, KeyboardThenOkStoresDeviceZero) {
  Ref<game::input_preferences_data> in{input};
  in.set(game::input_preferences_data::input_device, 2);
  std::vector<int> hilites;
  // End goes to the fifth pane and Page Up back to the fourth, Input, without passing through
  // Player and Sound.
  play({
      [] { key_down(kEnd); },
      [] { key_down(kPageUp); },
      [&] {
        EXPECT_EQ(control_value_of(front_dialog(), kFirst + 5), 1) << "mouse mode 2";
        click_item(front_dialog(), kFirst + 2);
      },
      [&] {
        uint32_t d = front_dialog();
        hilites = {control_value_of(d, kFirst + 1), control_value_of(d, kFirst + 2), control_hilite_of(d, kFirst + 4),
                   control_hilite_of(d, kFirst + 5)};
        EXPECT_EQ(in.get(game::input_preferences_data::input_device), 2) << "only the teardown stores it";
        click_item(d, 1);
      },
  });
  EXPECT_EQ(run(), 1u);
  EXPECT_TRUE(script_done());
  // The first button is off and Keyboard is on, while items 4 and 5 are inactive, since the mouse
  // mode shown in item 5 has no use with the keyboard.
  EXPECT_EQ(hilites, (std::vector<int>{0, 1, 255, 255}));
  EXPECT_EQ(in.get(game::input_preferences_data::input_device), 0);
}

// Leaving by Cancel still runs the pane's teardown, which stores the name. The fixture's cancel
// routine only counts its calls, so nothing puts the old name back and the stored one can be
// examined.
TEST_F(PreferencesDialogTest, ATypedNameIsStoredCutTo32EvenOnCancel) {
  const std::string typed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";  // 40
  play({
      [] { key_down(kPageDown); },
      [&] {
        for (char c : typed) key_down(uint8_t(c));
      },
      [] { click_item(front_dialog(), 2); },
  });
  EXPECT_EQ(run(), 0u);
  EXPECT_TRUE(script_done());
  EXPECT_EQ(g_cancels, 1) << "the cancel routine runs after the pane's teardown";
  // The name is a Pascal string: the length byte is at offset 0 and the 32 characters at 1 to 32.
  // The last 8 of the 40 typed are dropped, and offset 33 is the first byte past the name.
  EXPECT_EQ(guest_read8(player), 32);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(guest_ptr(player + 1)), 32), typed.substr(0, 32));
  EXPECT_EQ(guest_read8(player + 33), 0) << "nothing written past the name";
}

}  // namespace

}  // namespace VH_TEST_UNIT
