// The join dialog on the real Dialog Manager, with 'DLOG' 10001 and 'STR#' 136 written
// from the resource formats and the network layer stood in: the name from the preferences,
// the join button following the typed name, the fields frozen after a join, and the start.
#include "game/network/gather_join.h"
#include "game/network/network_entry.h"
#include "settings_dialogs_fixture.h"

namespace VH_TEST_UNIT {

using namespace settings_test;
using namespace synthetic;

namespace {

// Top, left, bottom, right, as in the item rectangles below: 340 high and 460 wide, so the lowest
// item edge (320) and the rightmost (440) both fall inside.
constexpr DitlRect kJoinBounds{40, 60, 380, 520};

std::vector<ResourceEntry> join_resources() {
  std::vector<ResourceEntry> out;
  auto add = [&](uint32_t type, int16_t id, std::vector<uint8_t> data) {
    ResourceEntry e;
    e.type = type;
    e.id = id;
    e.data = std::move(data);
    out.push_back(std::move(e));
  };
  // An item's number is its place in this chain, counted from 1. The test clicks and reads items
  // by these numbers, so inserting or reordering one shifts the rest.
  DitlWriter d;
  d.item(kDitlButton, {300, 340, 320, 440}, "Join")       // 1
      .item(kDitlButton, {300, 230, 320, 330}, "Cancel")  // 2
      .item(kDitlUser, {120, 20, 270, 270}, "")           // 3 the grid
      .item(kDitlEdit, {20, 100, 36, 400}, "")            // 4 name
      .control({50, 20, 70, 260}, 10005)                  // 5 team
      .control({80, 20, 100, 260}, 10006)                 // 6 colour
      .item(kDitlStatic, {280, 20, 296, 440}, "");        // 7 status
  add(kDlogType, 10001, dlog_bytes(kJoinBounds, 10001));
  add(kDitlType, 10001, d.bytes());
  // Items 5 and 6 name the controls 10005 and 10006, and each has a menu of the same id, so the
  // three ids of a pop-up have to change together.
  add(kCntlType, 10005, popup_cntl_bytes(10005, 70, "Team:"));
  add(kMenuType, 10005, menu_bytes(10005, numbered("Team ", 8)));
  add(kCntlType, 10006, popup_cntl_bytes(10006, 70, "Color:"));
  add(kMenuType, 10006, menu_bytes(10006, numbered("Color ", 8)));
  add(kStrListType, 136, string_list_bytes({"Waiting to join", "Joined: waiting for the gatherer"}));
  return out;
}

inline int16_t g_join_state = -1;

struct JoinDialogTest : SettingsDialogsTest {
  // Guest address of the preferences record: the name as a length byte and text at 0, the colour
  // at 34 and the team at 36.
  uint32_t prefs = 0;
  Recorded* joined = nullptr;
  Recorded* written = nullptr;

  void SetUp() override {
    SettingsDialogsTest::SetUp();
    add_resources(join_resources());
    prefs = new_global(48, 4);
    // Two steps: the slot names a 4-byte variable, and that variable holds the record's address.
    // The slot 28832 below names its data directly.
    guest_write32(set_toc_slot(30840, 4), prefs);
    // Length byte first, then the three letters with no terminator; the check at the end of the
    // test reads the name back the same way.
    guest_write8(prefs, 3);
    std::memcpy(guest_ptr(prefs + 1), "Ann", 3);
    guest_write16(prefs + 34, 2);  // colour
    guest_write16(prefs + 36, 5);  // team
    set_toc_word(28832, new_global(game::topology_data::kSize, 4));
    // Twelve entries for six cases: six entries do nothing and two end the join, while accepted,
    // starting, player list and error have one each.
    set_jump_table(21508, {game::kJoinNothingCase, game::kJoinEndedCase, game::kJoinNothingCase,
                           game::kJoinNothingCase, game::kJoinAcceptedCase, game::kJoinStartingCase,
                           game::kJoinNothingCase, game::kJoinNothingCase, game::kJoinNothingCase,
                           game::kJoinEndedCase, game::kJoinPlayerListCase, game::kJoinErrorCase});
    // The variable outlives a test, so a 4 left by an earlier run would start the game at once.
    g_join_state = -1;
    record(game::NetEnter, 1);
    // The state is read at each call, so a script step can change the answer while the dialog is
    // running.
    stand_in(game::NetUpdateJoinState, [](GuestContext& c) { c.r[3] = uint32_t(int32_t(g_join_state)); });
    joined = &record(game::NetGameJoin, 1);
    // Once joined, the join update answers 2 (joining) until the gatherer acts.
    stand_in(game::NetGameJoin, [this](GuestContext& c) {
      joined->calls.push_back(c);
      g_join_state = 2;
      c.r[3] = 1;
    });
    written = &record(game::write_preferences);
    record(game::update_player_list_item);
    record(game::NetSetInitialParameters);
    record(game::NetExit);
  }
};

TEST_F(JoinDialogTest, AJoinFreezesTheNameAndWaitsForTheStart) {
  std::string name_shown, status_before, status_after;
  // -1 is no hilite the test expects, so a step that never ran cannot pass for one that did.
  int join_hilite_empty = -1, join_hilite_typed = -1;
  uint8_t name_kind = 0;
  std::vector<int> hilites;
  // The steps are only stored here and run in order once network_join is called below. What one
  // step does is read in the next, after the dialog has handled it.
  play({
      [&] {
        uint32_t d = front_dialog();
        name_shown = item_text(d, 4);
        status_before = item_text(d, 7);
        run_handler("SetDialogItemText", {item_control(d, 4), str255_at(0x0F000100, "")});
      },
      [&] {
        uint32_t d = front_dialog();
        join_hilite_empty = control_hilite_of(d, 1);
        key_down('Z');
      },
      [&] {
        uint32_t d = front_dialog();
        join_hilite_typed = control_hilite_of(d, 1);
        click_item(d, 1);
      },
      [&] {
        uint32_t d = front_dialog();
        // Item 4 is at index 3. The mask drops the top bit of the type, the disabled flag of the
        // 'DITL' format, leaving the kind, which has turned from edit to static text.
        name_kind = uint8_t(parse_ditl(d)[3].type & 0x7F);
        for (int item : {1, 5, 6}) hilites.push_back(control_hilite_of(d, item));
        status_after = item_text(d, 7);
      },
      [&] { g_join_state = 4; },  // the gatherer starts
  });
  EXPECT_EQ(call(game::network_join), 1u);
  EXPECT_TRUE(script_done());
  EXPECT_EQ(name_shown, "Ann");
  EXPECT_EQ(status_before, "Waiting to join");
  EXPECT_EQ(join_hilite_empty, 255) << "an empty name";
  EXPECT_EQ(join_hilite_typed, 0) << "a typed character";
  // Checked with ASSERT because the frozen state below means nothing unless exactly one join went
  // out.
  ASSERT_EQ(joined->calls.size(), 1u);
  EXPECT_EQ(name_kind, kDitlStatic);
  EXPECT_EQ(hilites, (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(status_after, "Joined: waiting for the gatherer");
  // "Ann" was emptied and "Z" typed, so the record must now hold length 1 and that letter; team
  // and colour keep the 5 and 2 they started with.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(guest_ptr(prefs + 1)), guest_read8(prefs)), "Z");
  EXPECT_EQ(int16_t(guest_read16(prefs + 36)), 5);
  EXPECT_EQ(int16_t(guest_read16(prefs + 34)), 2);
  EXPECT_EQ(written->calls.size(), 1u);
  EXPECT_EQ(front_dialog(), 0u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
