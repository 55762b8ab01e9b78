// The gather and join dialogs with the Toolbox's dialog, list and drawing calls stood in
// by small fakes: colours handed out as players are added, the grid of eight name boxes,
// the arrow keys and double clicks in the list of joinable players, the join filter's
// states, and both dialogs' runs from start to end.
#include <array>
#include <functional>
#include <map>
#include <string>

#include "game/network/game_setup.h"
#include "game/network/gather_join.h"
#include "game/network/network_entry.h"
#include "shell_fixture.h"

namespace VH_TEST_UNIT {

using namespace game;
using shell_test::count_calls;
using shell_test::first_call;

namespace {

// Dialog items: a fake handle per item (0x100 + item), a rectangle and a text per item.
inline std::map<int, std::array<int16_t, 4>> g_rects;  // top, left, bottom, right
// Lookups use operator[], so an item that a test has not set reads as an empty text, just as its
// rectangle in g_rects reads as four zeros.
inline std::map<int, std::string> g_texts;
constexpr uint32_t kFakeHandle = 0x100;

// Writes a length-prefixed string: "Ann" becomes the bytes 3, 'A', 'n', 'n' with no terminator.
// The length goes into one byte, so a text must not exceed 255 characters.
void write_pstring(uint32_t at, const std::string& s) {
  guest_write8(at, uint8_t(s.size()));
  for (size_t k = 0; k < s.size(); ++k) guest_write8(at + 1 + uint32_t(k), uint8_t(s[k]));
}
// Takes the length from the first byte and copies that many bytes, so a zero inside the text does
// not end it.
std::string read_pstring(uint32_t at) {
  return std::string(reinterpret_cast<const char*>(guest_ptr(at + 1)), guest_read8(at));
}

// Answers with item type 0, the fake handle and the rectangle as four consecutive 16-bit words.
// The handle encodes the item number: item 4 gets 0x104, and the text fakes subtract 0x100 again
// to find the entry in g_texts.
void fake_get_dialog_item(GuestContext& c) {
  int item = int16_t(c.r[4]);
  guest_write16(c.r[5], 0);
  guest_write32(c.r[6], kFakeHandle + uint32_t(item));
  auto r = g_rects[item];
  for (uint32_t k = 0; k < 4; ++k) guest_write16(c.r[7] + 2 * k, uint16_t(r[k]));
}
void fake_get_item_text(GuestContext& c) { write_pstring(c.r[4], g_texts[int(c.r[3] - kFakeHandle)]); }
void fake_set_item_text(GuestContext& c) {
  shell_test::note("SetDialogItemText", c);
  // The text is copied out of guest memory at once, so a test can compare it after the caller has
  // reused its buffer.
  g_texts[int(c.r[3] - kFakeHandle)] = read_pstring(c.r[4]);
}
// Hands out two different recognisable values, so that a later SetGWorld shows whether both came
// back and in the right order.
void fake_get_gworld(GuestContext& c) {
  guest_write32(c.r[3], 0x0A0A0A0A);
  guest_write32(c.r[4], 0x0B0B0B0B);
}

// Makes a separate plain function for each name, which a capturing lambda could not be. The
// argument must point to an object with static storage, which is why the names below are constexpr
// arrays and not string literals.
template <const char* Name>
void noted(GuestContext& c) {
  shell_test::note(Name, c);
}
constexpr char kSetGWorld[] = "SetGWorld", kSetDialogItem[] = "SetDialogItem", kLSetSelect[] = "LSetSelect",
               kLAutoScroll[] = "LAutoScroll", kModalDialog[] = "ModalDialog", kShowWindow[] = "ShowWindow",
               kLClick[] = "LClick", kNothing[] = "nothing";

// The list of joinable players: a List record with its data bounds, and the selected row.
inline int g_selected = -1;
// The answer of every fake LClick until changed; SetUp puts it back to false.
inline bool g_double_click = false;
// Reports the selected row, column 0, into the cell at r4 and answers 1, or answers 0 and leaves
// the cell alone when nothing is selected. The cell passed in is not used as a starting point, so
// the same row is found wherever the search begins.
void fake_get_select(GuestContext& c) {
  if (g_selected < 0) {
    c.r[3] = 0;
    return;
  }
  guest_write16(c.r[4], uint16_t(g_selected));
  guest_write16(c.r[4] + 2, 0);
  c.r[3] = 1;
}
// Selects or clears one row as the low byte of r3 asks. The cell comes by value in r4 and the list
// as a handle in r5, which is followed once to reach the record.
void fake_set_select(GuestContext& c) {
  shell_test::note("LSetSelect", c);
  // A cell packs its row in the upper 16 bits and its column in the lower ones: 3 << 16 is row 3,
  // column 0.
  int row = int16_t(c.r[4] >> 16);
  uint32_t list = guest_read32(c.r[5]);
  // The row count is the bottom of the data bounds less their top. The check below compares the
  // row with this count, so it holds for lists whose top is 0, as set_rows makes them.
  int rows = int16_t(guest_read16(list + 76)) - int16_t(guest_read16(list + 72));
  if (row < 0 || row >= rows) return;  // a cell outside the list is not selected
  // Clearing a row affects the selection only if that very row is selected. A caller may therefore
  // select row 2 before or after clearing row 1 and ends with row 2 either way.
  if (c.r[3] & 0xFF) g_selected = row;
  else if (g_selected == row) g_selected = -1;
}
void fake_click(GuestContext& c) {
  shell_test::note("LClick", c);
  c.r[3] = g_double_click ? 1 : 0;
}

// Shared ground for the dialog tests: guest memory for the topology, the preferences and a dialog
// record, with the fakes above in place of the Toolbox calls. Derived fixtures call this SetUp
// first and then replace individual handlers, so the last replacement is the one in force.
struct GatherJoinTest : ShellTest {
  uint32_t topo = 0, temporary = 0, dialog = 0, prefs = 0;
  Recorded* controls = nullptr;
  Recorded* general = nullptr;

  void SetUp() override {
    ShellTest::SetUp();
    // The fakes keep their state in globals, which outlive a fixture; without this reset one
    // test's items and selection would show up in the next.
    g_rects.clear();
    g_texts.clear();
    g_selected = -1;
    g_double_click = false;
    topo = new_global(topology_data::kSize, 4);
    set_toc_word(28832, topo);
    temporary = set_toc_slot(31064, 256);
    prefs = new_global(player_preferences_data::kSize, 4);
    // The slot holds the address of the preferences, not the record itself, so the code under test
    // has one more pointer to follow here than for the topology, whose address goes straight into
    // its word.
    guest_write32(set_toc_slot(30840, 4), prefs);
    // The size must reach past offset 164, where the join run reads a field of the dialog record.
    dialog = new_global(200, 4);
    replace_handler("GetDialogItem", fake_get_dialog_item);
    replace_handler("GetDialogItemText", fake_get_item_text);
    replace_handler("SetDialogItemText", fake_set_item_text);
    replace_handler("GetGWorld", fake_get_gworld);
    replace_handler("SetGWorld", noted<kSetGWorld>);
    // These calls are all noted under the one name "nothing", so they leave no entries under their
    // own names. A test that wants to see one of them, as the gather run does with HideDialogItem,
    // has to replace its handler again.
    for (const char* n : {"SetPort", "GetForeColor", "RGBForeColor", "FrameRect", "EraseRect", "InvalRect",
                          "SelectDialogItemText", "SetCursor", "GlobalToLocal", "LUpdate", "DisposeRoutineDescriptor",
                          "HideDialogItem", "SetControlValue", "CheckItem"})
      replace_handler(n, noted<kNothing>);
    replace_handler("ShowWindow", noted<kShowWindow>);
    replace_handler("SetDialogItem", noted<kSetDialogItem>);
    replace_handler("LGetSelect", fake_get_select);
    replace_handler("LSetSelect", fake_set_select);
    replace_handler("LAutoScroll", noted<kLAutoScroll>);
    replace_handler("LClick", fake_click);
    controls = &record(modify_control);
    // A result of 0 means the general filter did not handle the event, so the return value seen by
    // a test comes from the dialog's own filter.
    general = &record(general_filter_proc, 0);
  }

  // Player i of the topology with its information.
  void set_player(int i, int16_t desired, int16_t color, int16_t team, const std::string& name = "") {
    // Player records are 140 bytes apart from offset 6, and the information starts 10 bytes into
    // each: player 0's is at topo + 16, player 1's at topo + 156. Within it come the desired
    // colour at 0, the colour at 2, the team at 4 and the name at 6.
    uint32_t info = topo + 6 + 140 * uint32_t(i) + 10;
    guest_write16(info + 0, uint16_t(desired));
    guest_write16(info + 2, uint16_t(color));
    guest_write16(info + 4, uint16_t(team));
    write_pstring(info + 6, name);
  }
  // Reads a word by the same offsets that set_player writes, sign-extended so that a team of -2
  // comes back as -2.
  int16_t player_field(int i, uint32_t offset) { return int16_t(guest_read16(topo + 6 + 140 * uint32_t(i) + 10 + offset)); }
  void set_players(int16_t count) { guest_write16(topo + 2, uint16_t(count)); }
  void set_options(uint16_t options) { guest_write16(topo + kTopologyGameData + 10, options); }

  // The hilite and value of each modify_control call of `item`, in order.
  std::vector<std::pair<int, int>> control_calls(int item) {
    // Registers r4, r5 and r6 carry the item, hilite and value. Calls for other items are skipped
    // but the order is kept, so front() is a control's first setting and back() its last.
    std::vector<std::pair<int, int>> out;
    for (const GuestContext& c : controls->calls)
      if (int16_t(c.r[4]) == item) out.push_back({int16_t(c.r[5]), int16_t(c.r[6])});
    return out;
  }
};

// ---------------------------------------------------------------------------------------
// Colours.

TEST_F(GatherJoinTest, ColoursGoToTheFirstAskerThenTheLowestFree) {
  struct Case {
    const char* what;
    uint16_t options;
    std::vector<std::array<int16_t, 2>> players;  // desired colour, team
    std::vector<std::array<int16_t, 2>> expected;  // colour, team
  };
  // In the first case player 0 gets its 2, player 2 its 5, and player 1, whose 2 is taken, the
  // lowest free colour 0. In the last one 9 falls back to 0, 1 is granted, and -3 takes 2 because
  // 0 and 1 are gone; the stored team 12 is left as it was.
  const std::vector<Case> cases = {
      {"one team wanting 2, 2 and 5", 0, {{2, 1}, {2, 1}, {5, 1}}, {{2, 1}, {0, 1}, {5, 1}}},
      {"without teams the team follows the colour", kOptionNoTeams, {{2, 1}, {2, 1}, {5, 1}}, {{2, 2}, {0, 0}, {5, 5}}},
      // Team 0 chooses first: its player keeps 3 although player 0 (team 4) asked first.
      {"team by team", 0, {{3, 4}, {3, 0}, {1, 4}}, {{0, 4}, {3, 0}, {1, 4}}},
      // Values from another machine outside 0..7: the colour falls back, the team counts as 0.
      {"out of range", 0, {{9, 0}, {1, 12}, {-3, 2}}, {{0, 0}, {1, 12}, {2, 2}}},
  };
  for (const Case& c : cases) {
    set_options(c.options);
    set_players(int16_t(c.players.size()));
    // Every player starts with colour 7, which no case expects, so a player that was passed over
    // shows up as a mismatch.
    for (size_t i = 0; i < c.players.size(); ++i) set_player(int(i), c.players[i][0], 7, c.players[i][1]);
    // The arguments are the index of the last player and the number of players: 2 and 3 for three
    // players.
    call(reassign_player_colors, {uint32_t(c.players.size() - 1), uint32_t(c.players.size())});
    for (size_t i = 0; i < c.players.size(); ++i) {
      EXPECT_EQ(player_field(int(i), 2), c.expected[i][0]) << c.what << ", player " << i;
      EXPECT_EQ(player_field(int(i), 4), c.expected[i][1]) << c.what << ", player " << i;
      EXPECT_EQ(player_field(int(i), 0), c.players[i][0]) << c.what << ": the desired colour stays";
    }
  }
}

// ---------------------------------------------------------------------------------------
// The grid of players.

TEST_F(GatherJoinTest, TheGridHasEightBoxesInTwoColumns) {
  g_rects[3] = {100, 50, 250, 300};
  std::vector<std::array<int16_t, 5>> boxes;
  static std::vector<std::array<int16_t, 5>>* seen;
  seen = &boxes;
  stand_in(draw_player_box_with_team, [](GuestContext& c) {
    std::array<int16_t, 5> b{};
    for (uint32_t k = 0; k < 4; ++k) b[k] = int16_t(guest_read16(c.r[3] + 2 * k));
    b[4] = int16_t(c.r[4]);
    seen->push_back(b);
  });
  call(update_player_list_item, {dialog, 3});
  ASSERT_EQ(boxes.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    // Boxes fill row by row, 36 down and 122 across. Box 5 is in row 2, column 1: top 100 + 72 =
    // 172, left 50 + 122 = 172, bottom 200, right 286. With boxes 28 high and 114 wide this leaves
    // gaps of 8 both ways.
    int16_t top = int16_t(100 + (i / 2) * 36), left = int16_t(50 + (i % 2) * 122);
    EXPECT_EQ(boxes[size_t(i)], (std::array<int16_t, 5>{top, left, int16_t(top + 28), int16_t(left + 114), int16_t(i)}))
        << i;
  }
  // The port is given back.
  EXPECT_EQ(first_call("SetGWorld").r[0], 0x0A0A0A0Au);
  // A traced call numbers its arguments from 0, so r[1] here is register r4. The calls kept by
  // record() are whole contexts and are indexed by the register number itself.
  EXPECT_EQ(first_call("SetGWorld").r[1], 0x0B0B0B0Bu);
}

TEST_F(GatherJoinTest, BoxesShowPlayersInTheirColoursAndStayEmptyPastThem) {
  struct Box {
    uint32_t frame_color;
    std::string text;
    int16_t color;
  };
  static std::vector<Box>* drawn;
  std::vector<Box> boxes;
  drawn = &boxes;
  stand_in(draw_beveled_text_box, [](GuestContext& c) {
    std::string text(reinterpret_cast<const char*>(guest_ptr(c.r[6])));
    EXPECT_EQ(int16_t(c.r[5]), 4);
    EXPECT_EQ(int16_t(c.r[7]), 3);
    // A null colour pointer is kept as 0xFFFFFFFF, a value that no 16-bit read can give, so it
    // cannot be confused with a real colour.
    drawn->push_back({c.r[3] == 0 ? 0xFFFFFFFFu : guest_read16(c.r[3]), text, int16_t(c.r[8])});
  });
  // The frame's colour: red = 1000 + the colour asked for.
  stand_in(_get_player_color, [](GuestContext& c) { guest_write16(c.r[4], uint16_t(1000 + int16_t(c.r[3]))); });
  // The frame follows the team and the fill the player's colour. Player 1 gives frame 1000 + 3 and
  // fill 0 in place of 9; player 2 gives frame 1000 + 0 in place of team -2 and keeps fill 2.
  set_players(3);
  set_player(0, 0, 4, 1, "Ann");
  set_player(1, 0, 9, 3, "Bo");  // a colour from another machine outside 0..7
  set_player(2, 0, 2, -2, "Cy");  // and a team
  uint32_t box = new_global(8, 4);
  net_state.set(net_state_gathering);
  // Index 3 is the first one past the three players and stands for the empty boxes.
  for (uint32_t i = 0; i < 4; ++i) call(draw_player_box_with_team, {box, i});
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].frame_color, 1001u);
  EXPECT_EQ(boxes[0].text, "Ann");
  EXPECT_EQ(boxes[0].color, 4);
  EXPECT_EQ(boxes[1].frame_color, 1003u);
  EXPECT_EQ(boxes[1].color, 0);
  EXPECT_EQ(boxes[2].frame_color, 1000u);
  EXPECT_EQ(boxes[2].color, 2);
  EXPECT_EQ(boxes[3].frame_color, 0xFFFFFFFFu) << "no frame colour past the players";
  EXPECT_EQ(boxes[3].text, "");
  EXPECT_EQ(boxes[3].color, -1);

  // While joining the count means nothing yet: every box is empty.
  boxes.clear();
  // The topology still counts three players and box 0 still has its name, so the empty box is due
  // to the state alone.
  net_state.set(net_state_joining);
  call(draw_player_box_with_team, {box, 0});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].color, -1);
}

// ---------------------------------------------------------------------------------------
// The gather dialog's filter.

struct GatherFilterTest : GatherJoinTest {
  // The gather filter with a list record behind a handle, as the List Manager keeps it, and with
  // the lookup, the add button and the grid recorded instead of run.
  uint32_t list = 0, item_hit = 0;
  Recorded* lookup = nullptr;
  Recorded* button = nullptr;
  Recorded* grid = nullptr;
  void SetUp() override {
    GatherJoinTest::SetUp();
    uint32_t handle = new_global(4, 4);
    list = new_global(88, 4);
    guest_write32(handle, list);
    set_toc_word(28768, handle);
    item_hit = new_global(2, 2);
    lookup = &record(NetLookupUpdate);
    // The result says whether the button could be hit. It starts at 0, an inactive add button, and
    // a test sets it to 1 to make the button active.
    button = &record(hit_dialog_button, 0);
    grid = &record(update_player_list_item);
    g_rects[5] = {40, 20, 140, 220};
  }
  // Writes the top and bottom of the list's data bounds, the two words from which fake_set_select
  // works out the row count.
  void set_rows(int rows) {
    guest_write16(list + 72, 0);
    guest_write16(list + 76, uint16_t(rows));
  }
  // Clears the item first, so a nonzero item afterwards was written by this very call and is not
  // left over from the one before.
  uint32_t filter(uint32_t event) {
    guest_write16(item_hit, 0);
    return call(gather_dialog_filter_proc, {dialog, event, item_hit});
  }
};

TEST_F(GatherFilterTest, ArrowKeysMoveTheSelectionWithinTheRows) {
  struct Case {
    int rows, selected;
    uint8_t key;
    int expected;
  };
  const Case cases[] = {
      {0, -1, kDownArrow, -1}, {0, -1, kUpArrow, -1},  // an empty list changes nothing
      {3, -1, kDownArrow, 0},  {3, -1, kUpArrow, 2},   // nothing selected: the first or the last
      {3, 1, kDownArrow, 2},   {3, 1, kUpArrow, 0},    //
      {3, 2, kDownArrow, 2},   {3, 0, kUpArrow, 0},    // the last and the first row keep it
  };
  for (const Case& c : cases) {
    // The rows must be set before the key arrives, since both the filter and fake_set_select go by
    // them.
    set_rows(c.rows);
    g_selected = c.selected;
    general->calls.clear();
    // An arrow key counts as handled and reports the list, item 5, even when the selection does
    // not move, as in an empty list or at either end.
    EXPECT_EQ(filter(event_at(kKeyDownKind, c.key, 0)), 1u);
    EXPECT_EQ(int16_t(guest_read16(item_hit)), 5) << c.rows << " rows, " << c.selected << ", key " << int(c.key);
    EXPECT_EQ(g_selected, c.expected) << c.rows << " rows, " << c.selected << ", key " << int(c.key);
    EXPECT_TRUE(general->calls.empty());
  }
  EXPECT_EQ(lookup->calls.size(), std::size(cases)) << "the lookup is kept going at every call";
  // Another character goes to the general filter.
  filter(event_at(kKeyDownKind, 'a', 0));
  EXPECT_EQ(general->calls.size(), 1u);
}

// The same double click is sent twice, first with add inactive and then active. The answer of
// hit_dialog_button decides whether the click turns into item 4, the add button.
TEST_F(GatherFilterTest, ADoubleClickAddsOnlyWhileAddIsActive) {
  set_rows(2);
  g_selected = 1;
  g_double_click = true;
  // Global 100, 50 is within the list at local coordinates (GlobalToLocal does nothing here).
  EXPECT_EQ(filter(event_at(kMouseDownKind, 0, 0x0100, 100, 50)), 1u);
  EXPECT_EQ(int16_t(guest_read16(item_hit)), 0) << "add is inactive: nobody is added";
  ASSERT_EQ(button->calls.size(), 1u);
  EXPECT_EQ(int16_t(button->calls[0].r[4]), 4);
  EXPECT_EQ(int16_t(first_call("LClick").r[1]), 0x0100) << "the modifiers";
  button->result = 1;
  filter(event_at(kMouseDownKind, 0, 0, 100, 50));
  EXPECT_EQ(int16_t(guest_read16(item_hit)), 4);
  // A click outside the list goes to the general filter.
  EXPECT_EQ(general->calls.size(), 0u);
  // 300 lies beyond both the bottom (140) and the right edge (220) of the list's rectangle, so the
  // point is outside whichever coordinate it is.
  filter(event_at(kMouseDownKind, 0, 0, 300, 50));
  EXPECT_EQ(general->calls.size(), 1u);
}

TEST_F(GatherFilterTest, AddIsMadeInactiveWithoutASelectionAndUpdatesRedrawTheGrid) {
  set_rows(2);
  g_selected = -1;
  filter(event_at(kNullEventKind, 0, 0));
  // A hilite of 255 is the Control Manager's inactive state and 0 the normal one. An idle event is
  // enough to bring the button into line with the selection.
  EXPECT_EQ(control_calls(4), (std::vector<std::pair<int, int>>{{255, 0}}));
  filter(event_at(kUpdateKind, dialog, 0));
  ASSERT_EQ(grid->calls.size(), 1u);
  EXPECT_EQ(int16_t(grid->calls[0].r[4]), 3);
  // Both the idle event and the update were passed on, so redrawing the grid comes in addition to
  // the general handling.
  EXPECT_EQ(general->calls.size(), 2u) << "an update is not handled here";
}

// ---------------------------------------------------------------------------------------
// The list of joinable players.

inline uint32_t g_new_list = 0;
TEST_F(GatherJoinTest, TheListIsMadeOnceAndFollowsTheLookup) {
  uint32_t handle = new_global(4, 4);
  g_new_list = handle;
  guest_write32(handle, new_global(88, 4));
  static std::vector<uint32_t> lnew;
  lnew.clear();
  replace_handler("LNew", [](GuestContext& c) {
    // Gathers ten values in order: four words of the view rectangle, four of the data bounds, the
    // cell size and the scroll bar flag.
    for (uint32_t k = 0; k < 4; ++k) lnew.push_back(guest_read16(c.r[3] + 2 * k));
    for (uint32_t k = 0; k < 4; ++k) lnew.push_back(guest_read16(c.r[4] + 2 * k));
    lnew.push_back(c.r[5]);
    // PowerPC Mac OS passes eight words in registers and the ninth on the stack: a 24-byte linkage
    // area and eight words of 4 bytes put it at 56. The flag is the last byte of that big-endian
    // word, hence + 3.
    lnew.push_back(guest_read8(c.r[1] + 56 + 3));  // the ninth word: a vertical scroll bar
    c.r[3] = g_new_list;
  });
  replace_handler("LSetDrawingMode", [](GuestContext& c) { shell_test::note("LSetDrawingMode", c); });
  replace_handler("LDelRow", [](GuestContext& c) { shell_test::note("LDelRow", c); });
  replace_handler("LAddRow", [](GuestContext& c) { shell_test::note("LAddRow", c); });
  replace_handler("LDispose", [](GuestContext& c) { shell_test::note("LDispose", c); });
  static std::string cell_text;
  replace_handler("LSetCell", [](GuestContext& c) {
    shell_test::note("LSetCell", c);
    // The text of a cell comes as a pointer and a length without a terminator, so it must be
    // copied by length.
    cell_text.assign(reinterpret_cast<const char*>(guest_ptr(c.r[3])), c.r[4]);
  });
  Recorded& open = record(NetLookupOpen, 0);
  Recorded& close = record(NetLookupClose);
  stand_in(NetLookupInformation, [](GuestContext& c) { write_pstring(c.r[5], "Bo's machine"); });
  // With no list handle stored, the first setup has to make the list; the second call below finds
  // the handle and keeps it.
  set_toc_word(28768, 0);
  uint32_t area = new_global(8, 4), zone = new_global(4, 4);
  for (uint32_t k = 0; k < 4; ++k) guest_write16(area + 2 * k, uint16_t(std::array<int16_t, 4>{40, 20, 140, 220}[k]));

  call(setup_network_list_box, {dialog, area, zone});
  // The right edge is 220 - 15 = 205, which leaves the scroll bar its width. The bounds 0, 0, 0, 1
  // are no rows and one column: rows arrive later with the players found.
  EXPECT_EQ(lnew, (std::vector<uint32_t>{40, 20, 140, 205, 0, 0, 0, 1, 0, 1})) << "room for the scroll bar; one column";
  EXPECT_EQ(guest_read32(toc_address(28768)), handle);
  EXPECT_EQ(guest_read8(guest_read32(handle) + 36), 0x80) << "one selection at most";
  ASSERT_EQ(open.calls.size(), 1u);
  EXPECT_EQ(open.calls[0].r[3], toc_address(28776));
  EXPECT_EQ(open.calls[0].r[5], zone);
  EXPECT_EQ(int16_t(open.calls[0].r[6]), 9);
  EXPECT_EQ(open.calls[0].r[7], guest_read32(toc_address(29888)));
  EXPECT_EQ(open.calls[0].r[8], guest_read32(toc_address(30624)));
  EXPECT_TRUE(close.calls.empty());

  // A player found becomes a row with its name; one lost takes its row away.
  call(network_list_box_update_proc, {1, 3});
  EXPECT_EQ(int16_t(first_call("LAddRow").r[1]), 3);
  EXPECT_EQ(cell_text, "Bo's machine");
  // The cell is LSetCell's third argument, after the text and its length.
  EXPECT_EQ(first_call("LSetCell").r[2], 3u << 16) << "cell (row 3, column 0)";
  call(network_list_box_update_proc, {0, 2});
  EXPECT_EQ(int16_t(first_call("LDelRow").r[0]), 1);
  EXPECT_EQ(int16_t(first_call("LDelRow").r[1]), 2);

  // Another zone: the same list emptied and a new lookup.
  shell_test::trace.clear();
  call(setup_network_list_box, {dialog, area, zone});
  EXPECT_EQ(lnew.size(), 10u) << "made once";
  // A count of 0 tells LDelRow to delete all rows, so the list is emptied without knowing how many
  // there are.
  EXPECT_EQ(int16_t(first_call("LDelRow").r[0]), 0);
  // The first lookup was closed for the second one, which leaves one open at a time; the disposal
  // below closes that as well.
  EXPECT_EQ(close.calls.size(), 1u);
  EXPECT_EQ(open.calls.size(), 2u);

  call(dispose_network_list_box);
  EXPECT_EQ(close.calls.size(), 2u);
  EXPECT_EQ(first_call("LDispose").r[0], handle);
  // The stored handle is cleared along with the list, so a later setup makes a new list and does
  // not use the disposed one.
  EXPECT_EQ(guest_read32(toc_address(28768)), 0u);
}

// ---------------------------------------------------------------------------------------
// The join dialog's filter.

inline std::vector<int16_t> g_states;
TEST_F(GatherJoinTest, TheJoinFilterFollowsTheJoinState) {
  // Cases by state -1..10: accepted (3) makes cancel inactive, starting (4) starts, a
  // cancel (8) or an error (10) ends the dialog, a new player list (9) redraws.
  set_jump_table(21508, {kJoinNothingCase, kJoinEndedCase, kJoinNothingCase, kJoinNothingCase, kJoinAcceptedCase,
                         kJoinStartingCase, kJoinNothingCase, kJoinNothingCase, kJoinNothingCase, kJoinEndedCase,
                         kJoinPlayerListCase, kJoinErrorCase});
  g_states = {3, 9, 9, -1, -1, 4, 8, 10, 12};
  stand_in(NetUpdateJoinState, [](GuestContext& c) {
    c.r[3] = uint32_t(int32_t(g_states.front()));
    g_states.erase(g_states.begin());
  });
  Recorded& message = record(get_network_joined_message);
  stand_in(get_network_joined_message, [](GuestContext& c) {
    const char text[] = "Joined a game";
    // sizeof counts the terminating zero, so the message arrives as a complete C string.
    for (uint32_t k = 0; k < sizeof text; ++k) guest_write8(c.r[3] + k, uint8_t(text[k]));
    shell_test::note("joined message", c);
  });
  (void)message;
  Recorded& grid = record(update_player_list_item);
  guest_write16(topo + kTopologyGameData + 6, 2);
  uint32_t item_hit = new_global(2, 2), event = event_at(kNullEventKind, 0, 0);
  auto filter = [&] {
    guest_write16(item_hit, 0);
    return call(join_dialog_filter_proc, {dialog, event, item_hit});
  };

  EXPECT_EQ(filter(), 0u);
  EXPECT_EQ(control_calls(2), (std::vector<std::pair<int, int>>{{255, 0}}));
  // The remembered state tells the two player lists apart: the 9 that follows a 3 brings the
  // joined message, the 9 that follows a 9 does not.
  EXPECT_EQ(last_join_state.get(), 3);
  filter();  // a player list right after the acceptance: the joined message
  EXPECT_EQ(int16_t(first_call("joined message").r[1]), 2) << "the game type";
  EXPECT_EQ(g_texts[7], "Joined a game");
  g_texts[7] = "";
  filter();  // a later one only redraws
  EXPECT_EQ(count_calls("joined message"), 1u);
  // Both player lists redrew the grid, the one with the message included.
  EXPECT_EQ(grid.calls.size(), 2u);
  // Not joined yet: join follows the name.
  g_texts[4] = "";
  filter();
  g_texts[4] = "A";
  filter();
  std::vector<std::pair<int, int>> join = control_calls(1);
  // Each of the five calls so far set the join button once, so join[k] belongs to call k + 1:
  // join[3] to the empty name and join[4] to "A".
  ASSERT_EQ(join.size(), 5u);
  EXPECT_EQ(join[2], (std::pair<int, int>{255, -1}));
  EXPECT_EQ(join[3], (std::pair<int, int>{255, -1})) << "an empty name";
  EXPECT_EQ(join[4], (std::pair<int, int>{0, -1}));
  EXPECT_EQ(general->calls.size(), 5u);

  // State 4 ends the dialog through join_game_starting and the return value.
  EXPECT_EQ(filter(), 1u);
  EXPECT_EQ(join_game_starting.get(), 1);
  // The states 8 and 10: a cancel and an error both come back as item 2, the same item as the
  // cancel button.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(filter(), 1u);
    EXPECT_EQ(int16_t(guest_read16(item_hit)), 2);
  }
  EXPECT_EQ(filter(), 0u) << "a state outside the table";
  // A state that no case handles is still remembered as the last one.
  EXPECT_EQ(last_join_state.get(), 12);
}

// ---------------------------------------------------------------------------------------
// Both dialogs' runs.

// ModalDialog answers the items of this script in turn; a step may also change globals.
inline std::vector<std::function<int16_t()>> g_script;
// The next step of the script. It keeps counting across dialogs, so a second run within one test
// has to set it back to 0.
inline size_t g_step = 0;
// Stands in for the whole wait for an item and does not call the dialog's filter. Whatever the
// filter would have done, such as noticing the start, a script step has to do itself.
void scripted_modal(GuestContext& c) {
  shell_test::note("ModalDialog", c);
  // Once the script is used up the answer is 2, cancel, so a dialog that loops longer than
  // expected ends instead of hanging the test.
  int16_t item = g_step < g_script.size() ? g_script[g_step++]() : 2;
  guest_write16(c.r[4], uint16_t(item));
}

struct DialogRunTest : GatherJoinTest {
  Recorded* enter = nullptr;
  Recorded* opened = nullptr;
  Recorded* disposed = nullptr;
  Recorded* exit_net = nullptr;
  void SetUp() override {
    GatherJoinTest::SetUp();
    g_script.clear();
    g_step = 0;
    replace_handler("ModalDialog", scripted_modal);
    // By default the network opens and the dialog is the fixture's own record; a test changes the
    // result to make entering fail.
    enter = &record(NetEnter, 1);
    opened = &record(myGetNewDialog, dialog);
    disposed = &record(MyDisposeDialog);
    exit_net = &record(NetExit);
    record(update_player_list_item);
  }
};

TEST_F(DialogRunTest, WithoutANetworkNeitherDialogOpens) {
  enter->result = 0;
  Recorded& setup = record(network_game_setup, 0);
  EXPECT_EQ(call(network_gather), 0u);
  EXPECT_EQ(enter->calls.size(), 0u) << "a cancelled setup dialog ends the gather first";
  setup.result = 1;
  EXPECT_EQ(call(network_gather), 0u);
  EXPECT_EQ(call(network_join), 0u);
  // One entry from the gather whose setup was accepted and one from the join; the gather whose
  // setup was cancelled added none.
  EXPECT_EQ(enter->calls.size(), 2u);
  EXPECT_TRUE(opened->calls.empty());
  // An entry that failed needs no exit.
  EXPECT_TRUE(exit_net->calls.empty());
}

TEST_F(DialogRunTest, AJoinFreezesTheFieldsAndSavesThemThenTheStartEndsTheDialog) {
  write_pstring(prefs, std::string(40, 'n'));  // longer than a name may be
  Ref<player_preferences_data>{prefs}.set(player_preferences_data::team, 2);
  Ref<player_preferences_data>{prefs}.set(player_preferences_data::color, 6);
  g_rects[4] = {10, 10, 26, 200};
  Recorded& strings = record(getpstr);
  Recorded& written = record(write_preferences);
  Recorded& initial = record(NetSetInitialParameters);
  Recorded& cancel = record(NetCancelJoin);
  static std::string joined_name;
  static int16_t joined_team, joined_color, joined_desired;
  stand_in(NetGameJoin, [](GuestContext& c) {
    joined_name = read_pstring(c.r[3]);
    joined_desired = int16_t(guest_read16(c.r[5]));
    joined_color = int16_t(guest_read16(c.r[5] + 2));
    joined_team = int16_t(guest_read16(c.r[5] + 4));
    EXPECT_EQ(c.r[6], 50u);
    EXPECT_EQ(int16_t(c.r[7]), 9);
    c.r[3] = 1;
  });
  // The pop-ups count from 1 while the game counts from 0: team value 4 becomes team 3 and colour
  // value 8 becomes colour 7.
  stand_in(get_dialog_control_value, [](GuestContext& c) { c.r[3] = int16_t(c.r[4]) == 5 ? 4 : 8; });
  // The two words that the start must hand to NetSetInitialParameters, 3 and 11.
  guest_write16(topo + kTopologyGameData + 16, 3);
  guest_write16(topo + kTopologyGameData + 18, 11);

  std::string shown_name;
  // The first step notes the name on show, types another and answers 1, the join button. The
  // second answers no item, so what ends the loop is join_game_starting.
  g_script = {[&] {
                shown_name = g_texts[4];
                g_texts[4] = "Zed";
                return int16_t(1);
              },
              [&] {
                join_game_starting.set(1);  // as the filter does when the gatherer starts
                return int16_t(0);
              }};
  EXPECT_EQ(call(network_join), 1u);
  EXPECT_EQ(shown_name, std::string(32, 'n')) << "the preferences' name cut to 32 characters";
  EXPECT_EQ(joined_name, "Zed");
  EXPECT_EQ(joined_team, 3);
  EXPECT_EQ(joined_color, 7);
  EXPECT_EQ(joined_desired, 7);
  // The name became static text, with no active edit field.
  shell_test::Call item = first_call("SetDialogItem");
  // Type 8 is the Dialog Manager's static text.
  EXPECT_EQ(int16_t(item.r[1]), 4);
  EXPECT_EQ(int16_t(item.r[2]), 8);
  EXPECT_EQ(item.r[3], kFakeHandle + 4);
  // Offset 164 is the dialog record's editField, after the 156-byte window record and two handles;
  // -1 means no field is being edited.
  EXPECT_EQ(int16_t(guest_read16(dialog + 164)), -1);
  // Team, colour and join inactive after the join.
  EXPECT_EQ(control_calls(5).back(), (std::pair<int, int>{255, -1}));
  EXPECT_EQ(control_calls(6).back(), (std::pair<int, int>{255, -1}));
  EXPECT_EQ(control_calls(1).back(), (std::pair<int, int>{255, -1}));
  // Set while the dialog opens, before the join makes the pop-ups inactive: team 2 + 1 = 3 and,
  // below, colour 6 + 1 = 7.
  EXPECT_EQ(control_calls(5).front(), (std::pair<int, int>{0, 3})) << "team from the preferences + 1";
  EXPECT_EQ(control_calls(6).front(), (std::pair<int, int>{0, 7}));
  // The preferences hold the joined name, team and colour, and were written.
  EXPECT_EQ(read_pstring(prefs), "Zed");
  // Saved counting from 0 again, the same 3 that went into the join, so the next dialog shows the
  // pop-up at 4.
  EXPECT_EQ(Ref<player_preferences_data>{prefs}.get(player_preferences_data::team), 3);
  EXPECT_EQ(Ref<player_preferences_data>{prefs}.get(player_preferences_data::color), 7);
  EXPECT_EQ(written.calls.size(), 1u);
  ASSERT_EQ(strings.calls.size(), 2u);
  EXPECT_EQ(int16_t(strings.calls[0].r[5]), 0);
  EXPECT_EQ(int16_t(strings.calls[1].r[5]), 1);
  // The start: the initial parameters from the game data.
  ASSERT_EQ(initial.calls.size(), 1u);
  EXPECT_EQ(int16_t(initial.calls[0].r[3]), 3);
  EXPECT_EQ(int16_t(initial.calls[0].r[4]), 11);
  EXPECT_TRUE(cancel.calls.empty());
  // The network stays open after a successful start, since the game goes on using it.
  EXPECT_TRUE(exit_net->calls.empty());
  ASSERT_EQ(disposed->calls.size(), 1u);
  EXPECT_EQ(int16_t(disposed->calls[0].r[4]), 10001);
}

TEST_F(DialogRunTest, AFailedJoinEndsAsCancelledAndAnEmptyNameKeepsJoinInactive) {
  write_pstring(prefs, "");
  Recorded& join = record(NetGameJoin, 0);
  Recorded& cancel = record(NetCancelJoin);
  record(getpstr);
  record(get_dialog_control_value, 1);
  // The second join click is there to show that it is not reached: had the loop gone on,
  // NetGameJoin would have been called twice.
  g_script = {[] { return int16_t(1); }, [] { return int16_t(1); }};
  EXPECT_EQ(call(network_join), 0u);
  EXPECT_EQ(control_calls(1).front(), (std::pair<int, int>{255, -1}));
  EXPECT_EQ(join.calls.size(), 1u) << "the failure ends the loop";
  EXPECT_TRUE(cancel.calls.empty()) << "nothing to cancel: the join failed";
  // Unlike a join that was never accepted for cancelling, the network itself was entered, so it
  // has to be left again.
  EXPECT_EQ(exit_net->calls.size(), 1u);
  // The name is turned into static text after a successful join, so here the field stays as it
  // was.
  EXPECT_EQ(count_calls("SetDialogItem"), 0u);
}

inline int16_t g_players = 1;

TEST_F(DialogRunTest, GatheringAddsTheSelectedPlayerAndStartsWithTwo) {
  stand_in(network_game_setup, [](GuestContext& c) {
    guest_write16(c.r[3] + 2, 5);  // the colour chosen
    c.r[3] = 1;
  });
  // Answering that the menu is not there yet makes the dialog load it and insert it. The -1
  // checked below is the Menu Manager's position for pop-up and hierarchical menus.
  replace_handler("GetMenuHandle", [](GuestContext& c) { c.r[3] = 0; });
  replace_handler("GetMenu", [](GuestContext& c) { c.r[3] = 0x5000; });
  replace_handler("InsertMenu", [](GuestContext& c) { shell_test::note("InsertMenu", c); });
  // Replaces the fixture's handler, which notes this call as "nothing", so that the hidden item
  // can be checked by name.
  replace_handler("HideDialogItem", [](GuestContext& c) { shell_test::note("HideDialogItem", c); });
  stand_in(NetGetZonePopupMenu, [](GuestContext& c) {
    guest_write16(c.r[4], 3);
    c.r[3] = 0;
  });
  Recorded& list_box = record(setup_network_list_box);
  Recorded& dispose = record(dispose_network_list_box);
  Recorded& start = record(NetStart, 1);
  Recorded& grid = record(update_player_list_item);
  static uint32_t gathered_desired;
  stand_in(NetGather, [](GuestContext& c) {
    gathered_desired = guest_read16(c.r[5]);
    EXPECT_EQ(c.r[4], 86u);
    EXPECT_EQ(c.r[6], 50u);
    c.r[3] = 1;
  });
  g_players = 1;
  stand_in(NetGetNumberOfPlayers, [](GuestContext& c) { c.r[3] = uint32_t(g_players); });
  static std::vector<uint32_t> added;
  added.clear();
  stand_in(NetGatherPlayer, [](GuestContext& c) {
    added.push_back(c.r[3]);
    EXPECT_EQ(c.r[4], guest_read32(kGameTocValue - 29856)) << "the colour routine's vector";
    ++g_players;
    c.r[3] = 1;
  });
  g_selected = 4;
  // Add, then start.
  g_script = {[] { return int16_t(4); }, [] { return int16_t(1); }};
  EXPECT_EQ(call(network_gather), 1u);
  EXPECT_EQ(gathered_desired, 5u) << "the chosen colour is the desired colour";
  EXPECT_EQ(int16_t(first_call("InsertMenu").r[1]), -1);
  EXPECT_EQ(int16_t(first_call("HideDialogItem").r[1]), 9) << "zones are offered";
  ASSERT_EQ(list_box.calls.size(), 1u);
  EXPECT_EQ(list_box.calls[0].r[5], kGameTocValue - 28780);
  // The row selected in the list is what gets passed on as the player to add.
  EXPECT_EQ(added, (std::vector<uint32_t>{4}));
  ASSERT_EQ(grid.calls.size(), 1u);
  // The first setting is made with one player, the second after the addition made it two. Add
  // stays active both times, as there is still room and a selection.
  EXPECT_EQ(control_calls(1), (std::vector<std::pair<int, int>>{{255, 0}, {0, 0}})) << "start needs two players";
  EXPECT_EQ(control_calls(4), (std::vector<std::pair<int, int>>{{0, 0}, {0, 0}}));
  EXPECT_EQ(dispose.calls.size(), 1u);
  EXPECT_EQ(start.calls.size(), 1u);
  EXPECT_TRUE(exit_net->calls.empty());

  // Eight players: add is inactive; cancel ends the gather.
  Recorded& cancel = record(NetCancelGather);
  // Drops the settings of the first run, so the checks below see those of the second alone.
  controls->calls.clear();
  g_players = 8;
  g_script = {[] { return int16_t(2); }};
  g_step = 0;
  EXPECT_EQ(call(network_gather), 0u);
  // A selection still exists, so it is the full count of eight, one for each box of the grid, that
  // makes add inactive.
  EXPECT_EQ(control_calls(4), (std::vector<std::pair<int, int>>{{255, 0}}));
  EXPECT_EQ(cancel.calls.size(), 1u);
  // Cancelling leaves the network, which the successful start above did not.
  EXPECT_EQ(exit_net->calls.size(), 1u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
