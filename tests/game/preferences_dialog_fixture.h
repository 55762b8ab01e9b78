// The preferences dialog's tests: the pane table of the five panes with their real
// routines, the pop-up placeholder and the panes' action tables in the order of their
// items, and stand-ins for the machine's answers and the sound and monitor dialogs.
#pragma once
#include <map>
#include <string>

#include "settings_dialogs_fixture.h"
#include "support/preference_panes.h"

namespace preferences_dialog_test {
using namespace settings_test;

// Character codes that the classic Mac OS gives these keys. key_down takes them just as it takes
// typed letters.
constexpr uint8_t kHome = 0x01, kEnd = 0x04, kPageUp = 0x0B, kPageDown = 0x0C;
// The dialog's own items come before the pane's: 1 is OK, 2 is Cancel and 3 is the pane pop-up.
// The graphics pane's accelerator, its item 3, is therefore dialog item 11.
constexpr int kFirst = 8;  // a pane's item k is dialog item 8 + k

// Lives outside the fixture because cancel_for_test is a plain function with no fixture to reach.
// SetUp sets it back to 0 for each test.
inline int g_cancels = 0;
inline void cancel_for_test(GuestContext& c) {
  vh_enter(c, GameTest::kTestCode);
  ++g_cancels;
}

// Counts the items of the front dialog as they stand, the dialog's own eight together with those
// appended for the current pane.
inline int item_count() { return int(parse_ditl(front_dialog()).size()); }

struct PreferencesDialogTest : SettingsDialogsTest {
  // False: the panes' records come from the preferences file.
  virtual bool fake_records() const { return true; }
  uint32_t graphics = 0, player = 0, sound = 0, input = 0, environment = 0;
  // Recorders of the record getters by pane name. It stays empty when fake_records() is false, and
  // fetches() then throws.
  std::map<std::string, Recorded*> fetched;
  Recorded* device_dialog = nullptr;
  uint32_t cancel_vector = 0;

  void SetUp() override {
    SettingsDialogsTest::SetUp();
    graphics = new_global(38, 4);
    player = new_global(48, 4);
    sound = new_global(34, 4);
    input = new_global(50, 4);
    environment = new_global(424, 4);
    if (fake_records()) {
      // Each getter answers the same address on every call, so a change made in one pane is still
      // there when the pane is shown again.
      fetched["graphics"] = &record(game::get_graphics_pref_data, graphics);
      fetched["player"] = &record(game::get_player_pref_data, player);
      fetched["sound"] = &record(game::get_sound_pref_data, sound);
      fetched["input"] = &record(game::get_input_pref_data, input);
      fetched["environment"] = &record(game::get_environment_pref_data, environment);
      record(game::allocate_extensions_memory, 0);
    }
    write_pane_table();
    // A one-character string, the length first and the space in the next byte, since offsets count
    // downwards.
    guest_write8(toc_address(28936), 1);
    guest_write8(toc_address(28935), ' ');
    // Indexed by the pane's item number, with entry 0 doing nothing. Acceleration is entry 3, the
    // item that tests click as kFirst + 3, so the order must follow the pane's items.
    set_jump_table(24020, {game::kGraphicsNothingCase, game::kGraphicsDeviceCase, game::kGraphicsByte7Case,
                           game::kGraphicsAccelerationCase, game::kGraphicsDepthCase, game::kGraphicsSizeCase,
                           game::kGraphicsResolutionCase, game::kGraphicsGammaCase});
    // Same rule with nine entries: nothing, then the eight sound items, stereo first.
    set_jump_table(23988, {game::kSoundNothingCase, game::kSoundStereoCase, game::kSoundDynamicCase,
                           game::kSoundDoubleMemoryCase, game::kSoundAmbientCase, game::kSoundVolumeCase,
                           game::kSoundMorePermutationsCase, game::kSoundMusicVolumeCase,
                           game::kSoundMusicButtonCase});
    record(game::machine_supports_16bit, 1);
    record(game::machine_supports_32bit, 1);
    record(game::hardware_acceleration_code, 1);
    // Sets the six lowest flags, which include the 0x0001, 0x0002 and 0x0008 that the stereo test
    // starts with.
    record(game::available_sound_manager_flags, 0x3F);
    record(game::PrepMusicPrefs);
    record(game::ProcessPrefsButton);
    record(game::test_sound_volume);
    device_dialog = &record(game::display_device_dialog, 0);
    g_cancels = 0;
    // Registers the routine under kTestCode, the address that the vector on the next line points
    // to.
    add_routine(kTestCode, cancel_for_test, "cancel_for_test");
    cancel_vector = new_vector(kTestCode);
  }
  // Fills the table that the dialog reads: three 16-bit words at offsets 0, 2 and 4, then four
  // routine vectors at 6, 10, 14 and 18. A test that changes a pane must do so after SetUp.
  void write_pane_table() {
    const std::vector<synthetic::PreferencePane> panes = synthetic::preference_panes();
    for (uint32_t p = 0; p < panes.size(); ++p) {
      uint32_t at = game::preferences_pane_table.address + synthetic::kPreferencePaneSize * p;
      guest_write16(at, uint16_t(panes[p].names_id));
      guest_write16(at + 2, uint16_t(panes[p].name_index));
      guest_write16(at + 4, uint16_t(panes[p].ditl));
      for (uint32_t r = 0; r < 4; ++r) guest_write32(at + 6 + 4 * r, new_vector(panes[p].routines[r]));
    }
  }
  // A cancel of 0 stands for the fixture's counting routine. The result is 1 when the dialog is
  // left by OK and 0 by Cancel.
  uint32_t run(uint32_t cancel = 0) {
    return call(game::set_preferences, {game::preferences_pane_table.address, 5, cancel ? cancel : cancel_vector});
  }
  size_t fetches(const char* pane) { return fetched.at(pane)->calls.size(); }
};

}  // namespace preferences_dialog_test
