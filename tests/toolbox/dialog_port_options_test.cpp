// The port options' table: binding check boxes to a dialog, pending choices applied by OK
// and dropped by Cancel, and the screen-size pop-up's translation to hires lines.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "enhancements/port_options.h"
#include "runtime/config.h"
#include "support/guest.h"
#include "toolbox/dialog_port_options.h"

namespace VH_TEST_UNIT {

namespace {

// Recording stand-ins for the two settings.
bool g_state[2];
// Holds the setter calls in order, as row index and value. The state alone could not show that OK
// skipped a setter whose value was unchanged.
std::vector<std::pair<int, bool>> g_calls;
bool get0() { return g_state[0]; }
bool get1() { return g_state[1]; }
void set0(bool on) {
  g_calls.push_back({0, on});
  g_state[0] = on;
}
void set1(bool on) {
  g_calls.push_back({1, on});
  g_state[1] = on;
}

// Plain numbers that serve as keys for the table's dialog field; these tests create no window at
// either address.
constexpr uint32_t kDialog = 0x02100000, kOtherDialog = 0x02200000;

struct DialogPortOptionsTest : ::testing::Test {
  TempDir dir;
  PortOption* rows = nullptr;
  void SetUp() override {
    ensure_guest_memory();
    config_use_path((dir.path / "vexhold.ini").string());
    port_options_reset_for_tests();
    rows = port_options();
    rows[0].getter = get0;
    rows[0].setter = set0;
    rows[1].getter = get1;
    rows[1].setter = set1;
    // Both start on, so a pending 0 is a change and a pending 1 is not.
    g_state[0] = g_state[1] = true;
    g_calls.clear();
  }
  void TearDown() override {
    port_options_reset_for_tests();
    config_use_path("");
  }
};

TEST_F(DialogPortOptionsTest, TableRowsAndTitles) {
  EXPECT_STREQ(rows[0].title, "Smooth Motion");
  EXPECT_STREQ(rows[1].title, "Widescreen");
  EXPECT_EQ(port_option_titled("Widescreen"), &rows[1]);
  EXPECT_EQ(port_option_titled("widescreen"), nullptr) << "titles match byte for byte";
  EXPECT_EQ(port_option_titled("Smooth Motion "), nullptr);
}

TEST_F(DialogPortOptionsTest, BindingTakesThePendingChoiceOrTheSetting) {
  g_state[1] = false;
  EXPECT_EQ(port_option_bind(rows[0], kDialog, 4), 1);
  EXPECT_EQ(port_option_bind(rows[1], kDialog, 5), 0);
  EXPECT_EQ(port_option_bound(kDialog, 4), &rows[0]);
  EXPECT_EQ(port_option_bound(kDialog, 5), &rows[1]);
  EXPECT_EQ(port_option_bound(kOtherDialog, 4), nullptr);
  // Item 0 marks a row without an item, so looking it up finds nothing.
  EXPECT_EQ(port_option_bound(kDialog, 0), nullptr);

  rows[0].pending = 0;
  EXPECT_EQ(port_option_bind(rows[0], kDialog, 4), 0) << "same dialog: the pending choice shows";
  EXPECT_EQ(port_option_bind(rows[0], kOtherDialog, 6), 1) << "another dialog: the choice is dropped";
  EXPECT_EQ(rows[0].pending, -1);
  EXPECT_EQ(port_option_bound(kOtherDialog, 6), &rows[0]);
}

TEST_F(DialogPortOptionsTest, OkAppliesChangedChoicesCancelDropsThem) {
  struct Case {
    const char* name;
    std::vector<int> toggles;  // pending values set one after another, as clicks would
    // 1 is OK and 2 is Cancel; another item, such as 3, settles nothing, so the choice stays
    // pending.
    int32_t answer;
    std::vector<std::pair<int, bool>> calls;
    int32_t pending_after;
  };
  const Case cases[] = {
      {"uncheck, Cancel", {0}, 2, {}, -1},
      {"uncheck, OK", {0}, 1, {{0, false}}, -1},
      {"uncheck and check again, OK", {0, 1}, 1, {}, -1},
      {"uncheck, another item", {0}, 3, {}, 0},
      {"nothing chosen, OK", {}, 1, {}, -1},
  };
  for (const Case& c : cases) {
    // Run by hand for each case, since one case's OK changes g_state[0] and g_calls and the next
    // expects both fresh.
    SetUp();
    port_option_bind(rows[0], kDialog, 4);
    // Just the last value counts: 0 then 1 ends at 1, which equals the setting, so OK calls no
    // setter.
    for (int v : c.toggles) rows[0].pending = v;
    port_options_modal_done(kDialog, c.answer);
    EXPECT_EQ(g_calls, c.calls) << c.name;
    EXPECT_EQ(rows[0].pending, c.pending_after) << c.name;
    EXPECT_EQ(g_state[0], c.calls.empty()) << c.name;
  }
}

TEST_F(DialogPortOptionsTest, OkOfAnotherDialogLeavesTheChoice) {
  port_option_bind(rows[1], kDialog, 5);
  rows[1].pending = 0;
  port_options_modal_done(kOtherDialog, 1);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(rows[1].pending, 0);
}

TEST_F(DialogPortOptionsTest, DisposalAndShorteningUnbind) {
  port_option_bind(rows[0], kDialog, 4);
  port_option_bind(rows[1], kDialog, 5);
  rows[0].pending = 0;
  // The second argument is the number of items left: item 4 is within it and keeps its binding,
  // item 5 is not.
  port_options_items_removed(kDialog, 4);  // items 5 and up removed
  EXPECT_EQ(rows[0].item, 4);
  EXPECT_EQ(rows[1].item, 0);
  EXPECT_EQ(rows[1].dialog, kDialog);
  // With 0 items left, row 0 would lose its binding here if the dialog were not compared.
  port_options_items_removed(kOtherDialog, 0);
  EXPECT_EQ(rows[0].item, 4);
  port_options_dialog_disposed(kDialog);
  for (size_t i = 0; i < kPortOptionCount; ++i) {
    EXPECT_EQ(rows[i].dialog, 0u);
    EXPECT_EQ(rows[i].item, 0);
    EXPECT_EQ(rows[i].pending, -1);
  }
}

TEST_F(DialogPortOptionsTest, ScreenSizePopupChoicesAndTheHiresSetting) {
  hires_set_lines(0);
  // Asking for the value also makes this dialog the one that holds the pop-up.
  EXPECT_EQ(screen_size_popup_value(kDialog), 1) << "hires off shows the game's item";
  EXPECT_EQ(screen_size_dialog(), kDialog);

  screen_size_popup_chosen(kDialog, 6);
  EXPECT_EQ(pending_hires_lines(), 1440);
  EXPECT_EQ(screen_size_popup_value(kDialog), 6) << "the pending choice shows";
  port_options_modal_done(kDialog, 2);
  EXPECT_EQ(pending_hires_lines(), -1);
  EXPECT_EQ(hires_lines(), 0) << "Cancel stores nothing";

  screen_size_popup_chosen(kDialog, 6);
  port_options_modal_done(kDialog, 1);
  EXPECT_EQ(hires_lines(), 1440);
  // The leading newline ties the match to the start of a line, and reading the file shows that OK
  // stored the size beyond memory.
  EXPECT_NE(read_file(dir.path / "vexhold.ini").find("\nhires = 1440"), std::string::npos);

  // A newly opened dialog shows the stored size and the game reads item 1.
  EXPECT_EQ(screen_size_popup_value(kOtherDialog), 6);
  EXPECT_EQ(screen_size_dialog(), kOtherDialog);
  // Items 5 and 6 are the hires sizes, which the game gets as item 1; its own item 3 passes
  // unchanged.
  EXPECT_EQ(screen_size_popup_reported(6), 1);
  EXPECT_EQ(screen_size_popup_reported(5), 1);
  EXPECT_EQ(screen_size_popup_reported(3), 3);

  screen_size_popup_chosen(kOtherDialog, 5);
  EXPECT_EQ(pending_hires_lines(), 1080);
  // Pending 0 is a real choice, to turn hires off, while -1 means none; OK therefore takes 1440
  // down to 0.
  screen_size_popup_chosen(kOtherDialog, 2);
  EXPECT_EQ(pending_hires_lines(), 0) << "a game size turns hires off";
  port_options_modal_done(kOtherDialog, 1);
  EXPECT_EQ(hires_lines(), 0);

  screen_size_popup_chosen(kOtherDialog, 5);
  port_options_dialog_disposed(kOtherDialog);
  EXPECT_EQ(screen_size_dialog(), 0u);
  EXPECT_EQ(pending_hires_lines(), -1);
}

TEST_F(DialogPortOptionsTest, SmoothMotionOkWritesTheConfiguration) {
  port_options_reset_for_tests();  // the real getter and setter
  // This must be on first: with the setting already off, a pending 0 would be no change and OK
  // would call no setter.
  interp_set_enabled(true);
  port_option_bind(rows[0], kDialog, 4);
  rows[0].pending = 0;
  port_options_modal_done(kDialog, 1);
  EXPECT_FALSE(interp_enabled());
  EXPECT_NE(read_file(dir.path / "vexhold.ini").find("\ninterpolate = 0"), std::string::npos);
}

}  // namespace

}  // namespace VH_TEST_UNIT
