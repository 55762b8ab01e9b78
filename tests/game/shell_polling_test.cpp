// Event polling, keys by game state, the cheat modifiers, the game's menus, and the mouse,
// cursor, window-update and colour calls of the shell.
#include <cstring>

#include "presentation/display.h"
#include "presentation/event_manager.h"
#include "shell_fixture.h"
#include "toolbox/dialog_fixture.h"

namespace VH_TEST_UNIT {

using namespace shell_test;

namespace {

// A string literal cannot be a template argument, so each import to be traced needs a named array
// for trace_import.
constexpr char k_EmptyRgn[] = "EmptyRgn";
constexpr char k_GetGWorld[] = "GetGWorld";
constexpr char k_SetGWorld[] = "SetGWorld";
constexpr char k_SetPort[] = "SetPort";
constexpr char k_InsertMenu[] = "InsertMenu";
constexpr char k_GetMenu[] = "GetMenu";

// fake_menu_key is a plain function and cannot capture, so a test leaves MenuKey's answer here:
// the menu in the high half, the item in the low half, 0 for no command.
uint32_t g_menu_key = 0;
void fake_menu_key(GuestContext& c) {
  note("MenuKey", c);
  c.r[3] = g_menu_key;
}

struct PollingTest : ShellTest {
  // Set in SetUp to the record made there; a test then changes its result to say whether the fade
  // is over. It is recorded and not traced, so the lists of calls do not name it.
  Recorded* fade_finished = nullptr;
  void SetUp() override {
    ShellTest::SetUp();
    fade_finished = &record(game::interface_fade_finished, 0);
    trace_routine(game::music_idle_proc, "music_idle_proc");
    trace_routine(game::sound_manager_idle_proc, "sound_manager_idle_proc");
    // QuickDraw has to be initialised before regions and ports are used.
    run_handler("InitGraf", {qd_globals + 202});
  }
  // A window record whose update region is a real region, empty or not.
  uint32_t screen_window_with_update(bool empty) {
    uint32_t window = new_global(160, 4);
    // NewRgn makes an empty region, and SetRectRgn turns it into one 29 wide and 38 high. The
    // window record holds its handle at offset 122.
    uint32_t region = run_handler("NewRgn", {});
    if (!empty) run_handler("SetRectRgn", {region, 1, 2, 30, 40});
    guest_write32(window + 122, region);
    // The shell finds its screen window through this slot, so a second call puts a new window in
    // place of the first.
    guest_write32(set_toc_slot(31008, 4), window);
    return window;
  }
  uint32_t last_event_tick() const { return guest_read32(toc_address(29428)); }
  void set_last_event_tick(uint32_t t) { guest_write32(toc_address(29428), t); }
  void set_suppressed(uint8_t v) { state_record().set(game::game_state_data::background_suppressed, v); }
};

TEST_F(PollingTest, TryForEventByState) {
  screen_window_with_update(true);
  set_ticks(5000);
  uint32_t out = new_global(1);
  struct Case {
    int16_t state;
    uint8_t fade_finished;
    uint32_t answer;
    uint8_t out;  // 0xEE: not written
  };
  // States 9 to 12 write 1 even while the fade is running; in the other states tried from 0 to 15
  // the byte follows the fade. Outside that range the answer is 0 and the byte is left alone.
  const Case cases[] = {
      {9, 0, 1, 1},     {10, 0, 1, 1},   {11, 0, 1, 1},    {12, 0, 1, 1},   {0, 0, 1, 0},
      {6, 1, 1, 1},     {8, 0, 1, 0},    {8, 1, 1, 1},     {14, 1, 1, 1},   {15, 0, 1, 0},
      {1, 1, 1, 1},     {-1, 1, 0, 0xEE}, {16, 1, 0, 0xEE}, {0x7FFF, 1, 0, 0xEE},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.state);
    set_state(k.state);
    fade_finished->result = k.fade_finished;
    guest_write8(out, 0xEE);
    trace.clear();
    EXPECT_EQ(call(game::try_for_event, {out}), k.answer);
    EXPECT_EQ(guest_read8(out), k.out);
    EXPECT_EQ(count_calls("music_idle_proc"), k.answer) << "the idle procedure runs with every fetch";
  }
}

TEST_F(PollingTest, WhilePlayingEventsAreFetchedAtMostSixTimesASecond) {
  screen_window_with_update(true);
  uint32_t out = new_global(1);
  for (int16_t state : {int16_t(7), int16_t(13)}) {
    SCOPED_TRACE(state);
    set_state(state);
    set_last_event_tick(0);
    trace.clear();
    std::vector<uint32_t> fetches;
    // Ten ticks of 1/60 s have to pass between two fetches. A last fetch at 0 lets 10000 through
    // at once, 10001 to 10009 are refused and 10010 passes, so sixty polls give six fetches.
    for (uint32_t t = 10000; t < 10060; ++t) {
      set_ticks(t);
      if (call(game::try_for_event, {out}) != 0) {
        fetches.push_back(t);
        EXPECT_EQ(last_event_tick(), t);
      }
    }
    EXPECT_EQ(fetches, (std::vector<uint32_t>{10000, 10010, 10020, 10030, 10040, 10050}));
    EXPECT_EQ(count_calls("music_idle_proc"), 6u);
  }
  // The difference is unsigned: a last fetch "in the future" is long ago.
  set_ticks(100);
  // 100 - 105 wraps to 4294967291, far above the limit of ten.
  set_last_event_tick(105);
  EXPECT_EQ(call(game::try_for_event, {out}), 1u);
  // 100 - 91 is 9, one tick too few. The stamp must stay at 91, or frequent polling would push the
  // next fetch ever further away.
  set_last_event_tick(91);
  guest_write8(out, 0xEE);
  EXPECT_EQ(call(game::try_for_event, {out}), 0u);
  EXPECT_EQ(guest_read8(out), 0xEE);
  EXPECT_EQ(last_event_tick(), 91u);
}

TEST_F(PollingTest, WhilePlayingGetOSEventOnlyWhenSuppressedWithNothingToUpdate) {
  // The import is noted and still gives its real answer, on which the expected byte depends.
  trace_import<k_EmptyRgn>();
  uint32_t out = new_global(1);
  set_state(7);
  struct Case {
    uint8_t suppressed;
    bool empty;
    uint8_t out;
    size_t empty_rgn_calls;
  };
  // The update region matters only under suppression: without it the byte is 1 and EmptyRgn is not
  // even called.
  for (Case k : {Case{1, true, 0, 1}, Case{1, false, 1, 1}, Case{0, true, 1, 0}, Case{0, false, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << int(k.suppressed) << k.empty);
    uint32_t window = screen_window_with_update(k.empty);
    set_suppressed(k.suppressed);
    set_ticks(20000);
    // A last fetch long ago keeps the limit of ten ticks from refusing the poll.
    set_last_event_tick(0);
    trace.clear();
    EXPECT_EQ(call(game::try_for_event, {out}), 1u);
    EXPECT_EQ(guest_read8(out), k.out);
    ASSERT_EQ(count_calls("EmptyRgn"), k.empty_rgn_calls);
    if (k.empty_rgn_calls) {
      EXPECT_EQ(first_call("EmptyRgn").r[0], guest_read32(window + 122));
    }
  }
}

TEST_F(PollingTest, CheatModifiers) {
  struct Case {
    uint16_t modifiers;
    uint32_t cheat;
  };
  // Command and Option must both be down. Shift or Control spoils the combination, while caps lock
  // and the mouse button make no difference.
  const Case cases[] = {
      {kCmdKey | kOptionKey, 1},
      {kCmdKey | kOptionKey | kAlphaLock | kBtnState, 1},
      {kCmdKey | kOptionKey | kShiftKey, 0},
      {kCmdKey | kOptionKey | kControlKey, 0},
      {kOptionKey, 0},
      {kCmdKey, 0},
      {0, 0},
  };
  for (const Case& k : cases) EXPECT_EQ(call(game::has_cheat_modifiers, {event_at(3, 0, k.modifiers)}), k.cheat) << k.modifiers;
}

TEST_F(PollingTest, KeysByGameState) {
  replace_handler("MenuKey", fake_menu_key);
  trace_import<k_GetGWorld>();
  trace_import<k_SetGWorld>();
  trace_import<k_SetPort>();
  for (auto [routine, name] : {std::pair<HostRoutine, const char*>{game::stop_interface_fade, "stop_interface_fade"},
                               {game::draw_menu_button_for_command, "draw_menu_button_for_command"},
                               {game::do_menu_item_command, "do_menu_item_command"},
                               {game::handle_game_key, "handle_game_key"},
                               {game::force_game_state_change, "force_game_state_change"}})
    trace_routine(routine, name);
  const uint32_t screen_window = new_global(200, 4);
  guest_write32(set_toc_slot(31008, 4), screen_window);
  const uint16_t cmd = kCmdKey, cheat = kCmdKey | kOptionKey;
  // The event kinds in what are 3 for key down, 4 for key up and 5 for auto-key. The last three
  // fields are compared only where do_menu_item_command is called, so the other cases leave them
  // at 0.
  struct Case {
    int16_t state;
    uint16_t what, modifiers;
    uint32_t menu_key;
    uint8_t fade_finished;
    std::vector<std::string> calls;
    uint32_t menu = 0, item = 0, cheat_flag = 0;  // of do_menu_item_command
  };
  const std::vector<std::string> menu_command = {"MenuKey",  "stop_interface_fade", "GetGWorld",
                                                 "SetPort",  "draw_menu_button_for_command", "SetGWorld",
                                                 "do_menu_item_command"};
  // 0x00810003 names menu 0x81, which is 129, and item 3. 0x00800005 names menu 128 and item 5,
  // and in state 8 it arrives as menu 129, item 5; in state 7 0x00800004 stays menu 128, item 4.
  const Case cases[] = {
      // The main menu: a command always goes to menu 129, whatever menu the key names.
      {8, 3, cmd, 0x00810003, 1, menu_command, 129, 3, 0},
      {8, 3, cheat, 0x00800005, 1, menu_command, 129, 5, 1},
      {8, 3, cmd, 0x00000000, 0, {"MenuKey"}},
      {8, 3, 0, 0, 0, {"stop_interface_fade"}},  // a plain key ends a running fade
      {8, 3, 0, 0, 1, {}},                       // and does nothing once it is over
      {8, 5, cmd, 0x00810003, 1, {}},            // an auto-key is no command keystroke
      // Play: commands of any menu, everything else to the game keys.
      {7, 3, cheat, 0x00800004, 0, {"MenuKey", "do_menu_item_command"}, 128, 4, 1},
      {7, 3, cmd, 0, 0, {"MenuKey", "handle_game_key"}},
      {7, 3, 0, 0, 0, {"handle_game_key"}},
      {7, 5, cmd, 0x00800004, 0, {"handle_game_key"}},
      // The interface screens: skip a finished screen, else end its fade.
      {0, 3, 0, 0, 1, {"force_game_state_change"}},
      {6, 4, cmd, 0, 0, {"stop_interface_fade"}},
      {9, 3, cmd, 0x00810003, 1, {}},
      {13, 3, 0, 0, 1, {}},
      {-1, 3, 0, 0, 1, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "state " << k.state << " what " << k.what << " modifiers " << k.modifiers);
    set_state(k.state);
    g_menu_key = k.menu_key;
    fade_finished->result = k.fade_finished;
    trace.clear();
    // The low byte of the message is the character 0x71 and the byte above it the key code 0x0C.
    // process_game_key gets the character a second time, as its own argument.
    uint32_t event = event_at(k.what, 0x0C71, k.modifiers);
    call(game::process_game_key, {event, 0x71});
    EXPECT_EQ(trace_names(), k.calls);
    if (count_calls("MenuKey")) {
      EXPECT_EQ(first_call("MenuKey").r[0], 0x71u);
    }
    if (count_calls("do_menu_item_command")) {
      Call c = first_call("do_menu_item_command");
      EXPECT_EQ(c.r[0], k.menu);
      EXPECT_EQ(c.r[1], k.item);
      EXPECT_EQ(c.r[2], k.cheat_flag);
    }
    if (count_calls("handle_game_key")) {
      EXPECT_EQ(first_call("handle_game_key").r[0], event);
      EXPECT_EQ(first_call("handle_game_key").r[1], 0x71u);
    }
    if (count_calls("SetPort")) {
      EXPECT_EQ(first_call("SetPort").r[0], screen_window);
      EXPECT_EQ(first_call("draw_menu_button_for_command").r[0], k.item);
      // GetGWorld stores the port and the device at the two addresses it is given. Reading them
      // there tells what SetGWorld must get, so that drawing the button does not leave the screen
      // window as the current port.
      Call get = first_call("GetGWorld"), set = first_call("SetGWorld");
      EXPECT_EQ(set.r[0], guest_read32(get.r[0])) << "the saved port comes back";
      EXPECT_EQ(set.r[1], guest_read32(get.r[1])) << "and the saved device";
    }
  }
}

// A 'MENU' resource with `items` items, all enabled.
std::vector<uint8_t> menu_resource(int16_t id, int items) {
  // The head is the ID, eight zero bytes and 32 enable bits, all set. The title and each item are
  // a length and one letter, an item has four more zero bytes, and a zero length ends the list: 4
  // items make 14 + 2 + 24 + 1 = 41 bytes.
  std::vector<uint8_t> b = {uint8_t(id >> 8), uint8_t(id), 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  b.push_back(1);
  b.push_back('M');
  for (int i = 0; i < items; ++i) {
    b.push_back(1);
    b.push_back(uint8_t('A' + i));
    b.insert(b.end(), 4, 0);
  }
  b.push_back(0);
  return b;
}

TEST_F(PollingTest, MenusGoInOnceThenFollowTheGame) {
  add_resources({resource(0x4D454E55, 128, menu_resource(128, 4)), resource(0x4D454E55, 129, menu_resource(129, 8)),
                 resource(0x4D454E55, 130, menu_resource(130, 2))});
  // While this byte is set the menus still have to go in. The first toggle_menus clears it, so the
  // second one inserts nothing.
  guest_write8(toc_address(29433), 1);
  stand_in(game::enabled_item, [](GuestContext& c) { c.r[3] = (c.r[3] == 3 || c.r[3] == 8) ? 0 : 1; });
  // A menu handle leads to a master pointer and that to the menu record, hence two reads before
  // the flags.
  auto flags = [](int16_t id) { return guest_read32(guest_read32(get_menu_handle(id)) + kMenuEnableFlags); };
  trace_import<k_GetMenu>();
  trace_import<k_InsertMenu>();
  call(game::toggle_menus, {0});
  call(game::toggle_menus, {1});
  ASSERT_EQ(trace_names(), (std::vector<std::string>{"GetMenu", "InsertMenu", "GetMenu", "InsertMenu", "GetMenu",
                                                     "InsertMenu"}))
      << "the menus go in on the first call only";
  EXPECT_EQ(trace[0].r[0], 130u);
  EXPECT_EQ(trace[1].r[1], 0u) << "into the menu bar";
  EXPECT_EQ(trace[2].r[0], 129u);
  EXPECT_EQ(trace[3].r[1], 0xFFFFFFFFu) << "among the hierarchical menus";
  EXPECT_EQ(trace[4].r[0], 128u);
  EXPECT_EQ(trace[5].r[1], 0xFFFFFFFFu);
  EXPECT_EQ(guest_read8(toc_address(29433)), 0u);
  ASSERT_EQ(menu_bar_list().size(), 1u) << "inserted once";
  EXPECT_EQ(guest_read16(guest_read32(menu_bar_list()[0])), 130u);
  ASSERT_EQ(submenu_list().size(), 2u);
  EXPECT_EQ(guest_read16(guest_read32(submenu_list()[0])), 129u);
  EXPECT_EQ(guest_read16(guest_read32(submenu_list()[1])), 128u);
  // In game: the game menu on, the interface menu off; its items follow enabled_item.
  EXPECT_EQ(flags(128) & 1, 1u);
  // Bit 0 stands for the whole menu and bit n for item n. enabled_item refuses items 3 and 8, so
  // with bits 0, 3 and 8 cleared 0xFFFFFEF6 remains.
  EXPECT_EQ(flags(129), 0xFFFFFFFFu & ~1u & ~(1u << 3) & ~(1u << 8));
  call(game::toggle_menus, {0x100});  // only the low byte counts: not in game
  EXPECT_EQ(flags(128) & 1, 0u);
  EXPECT_EQ(flags(129) & 1, 1u);
  EXPECT_EQ(menu_bar_list().size(), 1u);
}

TEST_F(PollingTest, MouseCursorWindowUpdateAndSystemColours) {
  // Two different values, so that exchanged coordinates would show.
  host_input().mouse_h = 123;
  host_input().mouse_v = 45;
  uint32_t x = new_global(2), y = new_global(2);
  call(game::get_mouse_position, {x, y});
  EXPECT_EQ(guest_read16(x), 123u);
  EXPECT_EQ(guest_read16(y), 45u);
  EXPECT_EQ(call(game::mouse_still_down), 0u);
  host_input().button = 1;
  EXPECT_EQ(call(game::mouse_still_down), 1u);

  call(game::hide_cursor);
  call(game::hide_cursor);
  EXPECT_EQ(cursor_level(), -2);
  call(game::show_cursor);
  EXPECT_EQ(cursor_level(), 0) << "shown whatever the hide count";

  trace_routine(game::update_screen_window, "update_screen_window");
  trace_routine(game::update_interface_display, "update_interface_display");
  // The state alone picks the routine in these cases: 7 updates the screen window, 0 to 6 the
  // interface, and 8, 13 and -1 draw nothing. The two arguments are arbitrary numbers.
  for (int16_t state : {7, 0, 6, 8, 13, -1}) {
    set_state(state);
    trace.clear();
    call(game::update_game_window, {0x1234, 0x5678});
    std::vector<std::string> expect;
    if (state == 7) expect = {"update_screen_window"};
    else if (state >= 0 && state <= 6) expect = {"update_interface_display"};
    EXPECT_EQ(trace_names(), expect) << state;
  }

  const uint32_t table = new_global(1538);
  // The last argument is the address the traced routine answers, so the same table can be followed
  // into the assert and the dispose.
  trace_routine(game::build_8bit_system_color_table, "build_8bit_system_color_table", table);
  trace_routine(game::assert_world_color_table, "assert_world_color_table");
  // Only noted and not freed, since the table is a test global and not a block from NewPtr.
  replace_handler("DisposePtr", [](GuestContext& c) { note("DisposePtr", c); });
  // The trace is cleared in each round, so the checks after the loop read the calls made at depth
  // 8.
  for (int16_t depth : {16, 8}) {
    guest_write16(toc_address(23462), uint16_t(depth));
    trace.clear();
    call(game::SetSystemColors);
  }
  EXPECT_EQ(trace_names(),
            (std::vector<std::string>{"build_8bit_system_color_table", "assert_world_color_table", "DisposePtr"}));
  EXPECT_EQ(trace[1].r[0], table);
  EXPECT_EQ(trace[1].r[1], 0u);
  EXPECT_EQ(trace[2].r[0], table);
}

}  // namespace

}  // namespace VH_TEST_UNIT
