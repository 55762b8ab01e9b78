// What the tests of the settings dialogs share: the shell's Toolbox with the dialogs'
// resources from the synthetic application's writer, the dialog utilities' data in place,
// and a script that plays the user: each time the game's idle procedure runs inside the
// modal loop (once per null event the dialog's filter passes on), the next step runs:
// holding or releasing keys in the input layer, posting clicks and keys, or looking at the
// dialog (see idle below for when a step runs). When the script has run out, the front dialog's item 2 is clicked and the test
// fails, so that a dialog that does not end cannot hang the suite.
#pragma once
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "game/shell/dialogs.h"
#include "presentation/input.h"
#include "shell_fixture.h"
#include "support/dialog_resources.h"
#include "toolbox/copybits.h"
#include "toolbox/dialog.h"
#include "toolbox/dialog_fixture.h"
#include "toolbox/item_list.h"

namespace settings_test {

inline std::vector<std::function<void()>> script;
inline size_t next_step = 0;
inline int overruns = 0;

inline uint32_t front_dialog() { return run_handler("FrontWindow", {}); }

// The global point at the centre of item `n` (counted from 1) of the dialog.
inline std::pair<int16_t, int16_t> item_centre(uint32_t dialog, int n) {
  QdRect r = parse_ditl(dialog)[size_t(n - 1)].rect;
  QdRect bounds = qd_bits_view(dialog).bounds;
  return {int16_t((r.top + r.bottom) / 2 - bounds.top), int16_t((r.left + r.right) / 2 - bounds.left)};
}
inline void click_at(int16_t v, int16_t h) { post_event(EventRecord{kMouseDown, 0, 0, v, h, 0}); }
inline void click_item(uint32_t dialog, int n) {
  auto [v, h] = item_centre(dialog, n);
  click_at(v, h);
}
// A local point of the dialog, clicked.
inline void click_local(uint32_t dialog, int16_t v, int16_t h) {
  QdRect bounds = qd_bits_view(dialog).bounds;
  click_at(int16_t(v - bounds.top), int16_t(h - bounds.left));
}
// Where the mouse must rest for a pop-up that opens with item `current` to choose item
// `row` (the menu opens with the current item over the control, kept below the menu bar).
inline int32_t popup_row_v(uint32_t dialog, int n, int current, int row) {
  QdRect r = parse_ditl(dialog)[size_t(n - 1)].rect;
  int32_t top = r.top - qd_bits_view(dialog).bounds.top;
  int32_t menu_top = std::max(top - 16 * (current - 1) - 1, 20);
  return menu_top + 1 + 16 * (row - 1) + 8;
}
inline int32_t popup_h(uint32_t dialog, int n, int title_width) {
  QdRect r = parse_ditl(dialog)[size_t(n - 1)].rect;
  return r.left - qd_bits_view(dialog).bounds.left + title_width + 2 + 10;
}
inline void key_down(uint8_t c, uint8_t code = 0) { post_event(EventRecord{kKeyDown, uint32_t(code) << 8 | c, 0, 0, 0, 0}); }
inline void hold(int32_t code, bool down = true) { key_map_set(host_input().key_map, code, down); }

inline std::string item_text(uint32_t dialog, int n) { return handle_text(parse_ditl(dialog)[size_t(n - 1)].handle); }
inline uint32_t item_control(uint32_t dialog, int n) { return parse_ditl(dialog)[size_t(n - 1)].handle; }
inline int16_t control_value_of(uint32_t dialog, int n) {
  return int16_t(guest_read16(guest_read32(item_control(dialog, n)) + kControlValue));
}
inline uint8_t control_hilite_of(uint32_t dialog, int n) {
  return guest_read8(guest_read32(item_control(dialog, n)) + kControlHilite);
}

// The idle procedure also runs while the filter looks at a posted event, before the
// Dialog Manager has acted on it: a step waits until the queue is empty and a second pass
// has come, so that what the previous step posted has been acted on.
inline int quiet_passes = 0;
inline void idle(GuestContext&) {
  if (queued_event_count() != 0 || ++quiet_passes < 2) {
    if (queued_event_count() != 0) quiet_passes = 0;
    return;
  }
  quiet_passes = 0;
  if (next_step < script.size()) {
    std::function<void()> step = script[next_step++];
    step();
    return;
  }
  if (++overruns == 200) {
    ADD_FAILURE() << "the dialog did not end when the script ran out";
    uint32_t d = front_dialog();
    if (d != 0) click_item(d, 2);
    overruns = 0;
  }
}

}  // namespace settings_test

struct SettingsDialogsTest : ShellTest {
  uint32_t temporary = 0;

  void SetUp() override {
    ShellTest::SetUp();
    run_handler("InitGraf", {qd_globals + 202});
    dialog_reset_for_tests();
    param_text_reset_for_tests();
    modal_loop_reset_for_tests();
    temporary = set_toc_slot(31064, 256);
    // Characters map to themselves before they are compared with button titles.
    uint32_t block = new_global(384);
    for (uint32_t i = 0; i < 384; ++i) guest_write8(block + i, uint8_t(i + 128));
    set_toc_word(20404, block + 128);
    // The general filter's cases for characters 0..13: Return and Enter the default button,
    // Shift-Tab, the rest keyboard equivalents.
    std::vector<uint32_t> cases(14, game::kFilterCaseKeyboardEquivalent);
    cases[3] = cases[13] = game::kFilterCaseDefaultButton;
    cases[9] = game::kFilterCaseShiftTab;
    for (uint32_t i = 0; i < 14; ++i) guest_write32(toc_address(27484) + 4 * i, cases[i]);
    for (uint32_t i = 0; i < 6; ++i) guest_write8(toc_address(23268) + i, 0);
    set_toc_slot(31076, 6);  // black foreground
    guest_write32(set_toc_slot(30932, 4), run_handler("GetMainDevice", {}));
    stand_in(game::global_idle_proc, settings_test::idle);
    stand_in(game::hold_for_visible_delay, [](GuestContext&) {});
    stand_in(game::track_dialog_cursor, [](GuestContext&) {});
    settings_test::script.clear();
    settings_test::next_step = 0;
    settings_test::overruns = 0;
    settings_test::quiet_passes = 0;
    main_context = GuestContext{};
    main_context.r[1] = kInitialStackPointer;
    add_resources(synthetic::settings_dialog_resources());
  }
  void TearDown() override {
    settings_test::script.clear();
    modal_loop_reset_for_tests();
    dialog_reset_for_tests();
    ShellTest::TearDown();
  }
  void play(std::vector<std::function<void()>> steps) {
    settings_test::script = std::move(steps);
    settings_test::next_step = 0;
  }
  bool script_done() const { return settings_test::next_step == settings_test::script.size(); }
};
