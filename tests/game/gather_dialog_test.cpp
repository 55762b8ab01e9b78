// The gather dialog ('DLOG' 10000) on the real Dialog Manager, with network play entered
// over the test-only loopback and a List Manager that keeps its rows: players the lookup
// finds become rows, the arrow keys and double clicks work within them, the add and start
// buttons follow the count, an added player gets its colour and appears in the grid (checked
// on the screen's pixels), a zone change starts the lookup again on an emptied list; and,
// with the system's own AppleTalk answers, neither dialog opens.
#include "gather_dialog_fixture.h"

namespace VH_TEST_UNIT {

using namespace settings_test;
using namespace gather_test;

namespace {

std::vector<uint8_t> be16(int16_t v) { return {uint8_t(uint16_t(v) >> 8), uint8_t(v)}; }

// A joiner's answer to the gatherer's identifier: its entry, accepted.
std::vector<uint8_t> accepting_entry(int16_t desired, int16_t team, const std::string& name) {
  std::vector<uint8_t> entry(142, 0);
  entry[10] = uint8_t(uint16_t(desired) >> 8), entry[11] = uint8_t(desired);
  entry[12] = entry[10], entry[13] = entry[11];
  entry[14] = uint8_t(uint16_t(team) >> 8), entry[15] = uint8_t(team);
  entry[16] = uint8_t(name.size());
  std::copy(name.begin(), name.end(), entry.begin() + 17);
  entry[140] = 1;
  std::vector<uint8_t> packet = be16(1);
  packet.insert(packet.end(), entry.begin(), entry.end());
  return packet;
}

// A row of the list, clicked.
void click_row(uint32_t dialog, int row) {
  click_local(dialog, int16_t(kListRect.top + kRowHeight * row + kRowHeight / 2), int16_t(kListRect.left + 20));
}

uint8_t rgb_pixel(uint16_t grey) { return uint8_t(qd_rgb_to_pixel(qd_bits_view(qd_default_port()), QdRgb{grey, grey, grey})); }

// What box i of the grid shows on the screen: the bevel's shade at its top edge, the colour
// of the two-pixel frame inside the bevel, and the pixels of `text_color` inside the frame.
struct BoxSeen {
  uint8_t top_edge = 0, outside = 0, frame = 0;
  int text_pixels = 0, other_pixels = 0;
};
BoxSeen box_on_screen(int i, uint8_t text_color) {
  int top = kGridRect.top + (i / 2) * game::kPlayerBoxRowPitch, left = kGridRect.left + (i % 2) * game::kPlayerBoxColumnPitch;
  int bottom = top + game::kPlayerBoxHeight, right = left + game::kPlayerBoxWidth;
  BoxSeen s;
  s.top_edge = screen_at(kGatherBounds, top, left + 10);
  s.outside = screen_at(kGatherBounds, top - 1, left + 10);
  s.frame = screen_at(kGatherBounds, top + 4, left + 20);
  uint8_t face = pixel_of_color(game::kBoxFaceColor);
  for (int v = top + 6; v < bottom - 6; ++v)
    for (int h = left + 6; h < right - 6; ++h) {
      uint8_t p = screen_at(kGatherBounds, v, h);
      if (p == text_color) ++s.text_pixels;
      else if (p != face) ++s.other_pixels;
    }
  return s;
}

TEST_F(GatherDialogTest, WithoutAppleTalkNeitherDialogOpens) {
  put_pstring(game::appletalk_driver_name.address, ".MPP");
  put_pstring(game::adsp_driver_name.address, ".DSP");
  Recorded& setup = record(game::network_game_setup, 1);
  EXPECT_EQ(call(game::network_gather), 0u);
  EXPECT_EQ(setup.calls.size(), 1u) << "the setup dialog comes first";
  ASSERT_EQ(alert->calls.size(), 1u) << "NetEnter's alert";
  EXPECT_EQ(call(game::network_join), 0u);
  EXPECT_EQ(alert->calls.size(), 2u);
  EXPECT_EQ(front_dialog(), 0u);
  EXPECT_EQ(list.news, 0u) << "no list of joinable players";
}

TEST_F(GatherDialogTest, FoundPlayersBecomeRowsTheArrowsStayWithinThemAndAnAddedPlayerJoinsTheGrid) {
  offer_network();
  stand_in(game::network_game_setup, accepted_setup);
  std::vector<int> hilites_alone, hilites_eight, selections;
  std::vector<std::string> rows_found, rows_after_add;
  size_t gathers_tried = 99;
  std::vector<BoxSeen> boxes;
  bool popup_hidden = false;
  auto sel = [&] { selections.push_back(list.selected); };
  play({
      [&] {
        uint32_t d = front_dialog();
        popup_hidden = parse_ditl(d)[7].rect.left > 8000 && parse_ditl(d)[8].rect.left < 8000;
        hilites_alone = {control_hilite_of(d, 1), control_hilite_of(d, 4)};
        key_down(game::kDownArrow);  // an empty list
      },
      [&] {
        sel();
        key_down(game::kUpArrow);
      },
      [&] {
        sel();
        loopback.peer_entities = {joinable("Cy", 33), joinable("Ann", 31), joinable("Bo", 32)};
      },
      until([] { return list.rows.size() == 3; },
            [&] {
              rows_found = list.rows;
              key_down(game::kDownArrow);  // nothing selected: the first row
            }),
      [&] {
        sel();
        key_down(game::kUpArrow);  // the first row keeps the selection
      },
      [&] {
        sel();
        key_down(game::kDownArrow);
      },
      [&] {
        sel();
        key_down(game::kDownArrow);
      },
      [&] {
        sel();
        key_down(game::kDownArrow);  // the last row keeps it
      },
      [&] {
        sel();
        // Eight players gathered (the count the dialog reads); an arrow brings the loop round.
        guest_write16(topology() + 2, 8);
        key_down(game::kDownArrow);
      },
      [&] {
        uint32_t d = front_dialog();
        hilites_eight = {control_hilite_of(d, 1), control_hilite_of(d, 4)};
        click_row(d, 0);
        click_row(d, 0);  // a double click with add inactive
      },
      [&] {
        gathers_tried = loopback.opened_to.size();
        guest_write16(topology() + 2, 1);
        // The player at row 0 answers the gatherer and accepts; a double click adds it.
        loopback.stream_send(accepting_entry(2, 3, "Ann"));
        uint32_t d = front_dialog();
        click_row(d, 1);
        click_row(d, 0);
        click_row(d, 0);
      },
      until([&] { return player_count() == 2 && list.rows.size() == 2; },
            [&] {
              rows_after_add = list.rows;
              for (int i = 0; i < 8; ++i)
                boxes.push_back(box_on_screen(i, pixel_of_color(i == 0 ? 2 : 0)));
              click_item(front_dialog(), 1);  // start
            }),
  });
  EXPECT_EQ(call(game::network_gather), 1u);
  EXPECT_TRUE(script_done());
  EXPECT_TRUE(alert->calls.empty());
  EXPECT_TRUE(popup_hidden) << "no zones: the pop-up hidden, item 9 shown";

  EXPECT_EQ(hilites_alone, (std::vector<int>{255, 255})) << "alone: no start; nothing selected: no add";
  EXPECT_EQ(rows_found, (std::vector<std::string>{"Ann", "Bo", "Cy"}));
  EXPECT_EQ(selections, (std::vector<int>{-1, -1, 0, 0, 1, 2, 2}));
  EXPECT_EQ(hilites_eight, (std::vector<int>{0, 255})) << "eight players: start, no add";
  EXPECT_EQ(gathers_tried, 0u) << "the double click with add inactive added nobody";

  // Ann was added, found no more, and took the lowest free colour: Gina asked for 2 first.
  EXPECT_EQ(rows_after_add, (std::vector<std::string>{"Bo", "Cy"}));
  EXPECT_EQ(pstring_at(player_info(1) + 6), "Ann");
  EXPECT_EQ(int16_t(guest_read16(player_info(0))), 2) << "the chosen colour became the desired one";
  EXPECT_EQ(int16_t(guest_read16(player_info(0) + 2)), 2);
  EXPECT_EQ(int16_t(guest_read16(player_info(1) + 2)), 0);
  ASSERT_EQ(loopback.opened_to.size(), 3u) << "the identifier, the new topology and the start";
  EXPECT_EQ(loopback.opened_to[0], (LoopbackAddress{1, 31, 0x80}));

  // The grid: eight boxes two by four; the players' framed in their team's colour (3) with
  // their names in their own colours; the rest empty.
  ASSERT_EQ(boxes.size(), 8u);
  uint8_t shade = rgb_pixel(0x4CCC), face = pixel_of_color(game::kBoxFaceColor);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(boxes[size_t(i)].top_edge, shade);
    EXPECT_NE(boxes[size_t(i)].outside, shade);
    if (i < 2) {
      EXPECT_EQ(boxes[size_t(i)].frame, pixel_of_color(3));
      EXPECT_GT(boxes[size_t(i)].text_pixels, 10) << "the name in the player's colour";
    } else {
      EXPECT_EQ(boxes[size_t(i)].frame, face);
      EXPECT_EQ(boxes[size_t(i)].text_pixels + boxes[size_t(i)].other_pixels, 0) << "an empty box has no text";
    }
  }
  EXPECT_EQ(list.disposals, 1u);
  EXPECT_EQ(guest_read32(toc_address(28768)), 0u);
}

inline ToolboxHandler g_lookup = nullptr;
inline std::vector<std::string> g_zones_looked_up;

TEST_F(GatherDialogTest, AnotherZoneEmptiesTheListAndLooksThereAndCancelLeaves) {
  offer_network();
  loopback.zones = {"Alpha", "Beta"};
  loopback.local_zone = "Alpha";
  g_lookup = handler_registry().at("PLookupName");
  g_zones_looked_up.clear();
  replace_handler("PLookupName", [](GuestContext& c) {
    g_zones_looked_up.push_back(pstring_at(guest_read32(c.r[3] + 30) + 68));
    g_lookup(c);
  });
  stand_in(game::network_game_setup, accepted_setup);
  Recorded& cancelled = record(game::NetCancelGather, 0);
  bool zones_shown = false;
  int zone_value = 0;
  std::vector<std::string> rows_before;
  size_t emptied_before = 99, emptied_after = 99, lookups_before = 0;
  auto emptied = [] {
    size_t n = 0;
    for (const ListCall& c : list.calls) n += c.name == "LDelRow" && c.a == 0;
    return n;
  };
  play({
      [&] {
        uint32_t d = front_dialog();
        zones_shown = parse_ditl(d)[8].rect.left > 8000 && parse_ditl(d)[7].rect.left < 8000;
        loopback.peer_entities = {joinable("Bo", 32)};
      },
      until([] { return list.rows.size() == 1; },
            [&] {
              rows_before = list.rows;
              emptied_before = emptied();
              lookups_before = g_zones_looked_up.size();
              uint32_t d = front_dialog();
              host_input().mouse_v = popup_row_v(d, 8, 1, 2);
              host_input().mouse_h = popup_h(d, 8, 50);
              click_item(d, 8);
            }),
      [&] {
        zone_value = control_value_of(front_dialog(), 8);
        emptied_after = emptied();
        click_item(front_dialog(), 2);
      },
  });
  EXPECT_EQ(call(game::network_gather), 0u);
  EXPECT_TRUE(script_done());
  EXPECT_TRUE(zones_shown) << "zones: the pop-up shown, item 9 hidden";
  EXPECT_EQ(rows_before, (std::vector<std::string>{"Bo"}));
  EXPECT_EQ(zone_value, 2);
  EXPECT_EQ(emptied_before, 0u);
  EXPECT_EQ(emptied_after, 1u);
  ASSERT_GT(g_zones_looked_up.size(), lookups_before);
  EXPECT_EQ(g_zones_looked_up.front(), "*") << "the first lookup in this machine's zone";
  EXPECT_EQ(g_zones_looked_up.back(), "Beta");
  EXPECT_EQ(list.news, 1u) << "the list is made once";
  EXPECT_EQ(cancelled.calls.size(), 1u);
  EXPECT_EQ(game::net_state.get(), game::net_state_closed) << "network play was left";
  EXPECT_EQ(list.disposals, 1u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
