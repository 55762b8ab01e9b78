// The post-game statistics dialog ('DLOG' 5000 written here) on the real Dialog Manager:
// the graphs checked on the screen's pixels, the rankings and their order, the pop-up of
// graphs for each kind of game, and the modal loop's erasing when the graph changes.
#include <map>
#include <string>
#include <vector>

#include "game/network/statistics.h"
#include "settings_dialogs_fixture.h"
#include "support/statistics_constants.h"

namespace VH_TEST_UNIT {

using namespace settings_test;
using game::post_game_ranking;
using game::Ref;

namespace {

constexpr synthetic::DitlRect kBounds{40, 20, 440, 620};
constexpr synthetic::DitlRect kGraph{30, 10, 330, 590};  // item 3, local
// Row 0's bar: left 139, right 530, top 50, bottom 78; inside the bevel left 143, right 526
// (383 wide), top 54, bottom 74, the kill half above 61 and the death half from 67.
constexpr int kInnerLeft = 143, kKillV = 57, kDeathV = 70, kPitch = 33;

const std::map<int, QdRgb> kColors = {
    {2, {0, 0, 0xFFFF}},      {3, {0xFFFF, 0xFFFF, 0}},      {4, {0, 0xFFFF, 0xFFFF}},
    {5, {0xFFFF, 0, 0xFFFF}}, {15, {0x6666, 0x6666, 0x6666}}, {16, {0xCCCC, 0xCCCC, 0xCCCC}},
};
constexpr QdRgb kBlack{0, 0, 0};

uint8_t pixel_of(const QdRgb& c) { return uint8_t(qd_rgb_to_pixel(qd_bits_view(qd_default_port()), c)); }
uint8_t at(int v, int h) {
  return guest_read8(qd_screen_base() + uint32_t(v + kBounds.top) * 640 + uint32_t(h + kBounds.left));
}
uint8_t color(int n) { return pixel_of(kColors.at(n)); }

struct Drawn {
  std::string text;
  int16_t top, left;
};
std::vector<Drawn> texts;

std::vector<ResourceEntry> statistics_resources() {
  std::vector<ResourceEntry> out;
  auto add = [&](uint32_t type, int16_t id, std::vector<uint8_t> data) {
    ResourceEntry e;
    e.type = type;
    e.id = id;
    e.data = std::move(data);
    out.push_back(std::move(e));
  };
  synthetic::DitlWriter items;
  items.item(synthetic::kDitlButton, {370, 500, 390, 580}, "Done")
      .control({5, 10, 25, 300}, game::kStatisticsDialog)
      .item(synthetic::kDitlUser, kGraph, "")
      .item(synthetic::kDitlStatic, {340, 10, 356, 290}, "")
      .item(synthetic::kDitlStatic, {340, 300, 356, 590}, "");
  add(synthetic::kDlogType, game::kStatisticsDialog, synthetic::dlog_bytes(kBounds, game::kStatisticsDialog));
  add(synthetic::kDitlType, game::kStatisticsDialog, items.bytes());
  add(synthetic::kCntlType, game::kStatisticsDialog, synthetic::popup_cntl_bytes(game::kStatisticsDialog, 50, "Graph:"));
  add(synthetic::kMenuType, game::kStatisticsDialog, synthetic::menu_bytes(game::kStatisticsDialog, {"old"}));
  add(synthetic::kStrListType, game::kStatisticsStrings,
      synthetic::string_list_bytes({"%d kills", "%d deaths", "", "Player Kills", "", "%d total kills (%.1f/min)",
                                    "%d total deaths (%.1f/min)", "", "Team Kills"}));
  add(synthetic::kStrListType, game::kTeamNameStrings, synthetic::string_list_bytes(synthetic::numbered("Team ", 8)));
  add(synthetic::kStrListType, 140, synthetic::string_list_bytes({"", "", "", "Team", "Balls", "Evidence", "Time It", "", "Flags"}));
  return out;
}

struct StatisticsTest : SettingsDialogsTest {
  uint32_t players = 0, world_block = 0;

  void SetUp() override {
    SettingsDialogsTest::SetUp();
    add_resources(statistics_resources());
    world_block = new_global(game::world_state_data::kSize);
    guest_write32(set_toc_slot(31136, 4), world_block);
    players = new_global(8 * game::player_data::kSize);
    guest_write32(set_toc_slot(31140, 4), players);
    set_toc_slot(29900, 8 * post_game_ranking::kSize);
    const synthetic::GraphConstants k;
    game::bevel_light_factor.set(k.bevel_light_factor);  // light: 0x9999
    game::bevel_shade_factor.set(k.bevel_shade_factor);  // shade: 0x4CCC
    game::kill_rest_factor.set(k.kill_rest_factor);      // the rest: black
    game::ticks_per_second.set(k.ticks_per_second);
    game::seconds_per_minute.set(k.seconds_per_minute);
    game::minimum_game_minutes.set(k.minimum_game_minutes);
    guest_write8(toc_address(28772), 0);
    guest_write8(toc_address(28774), 1);
    guest_write8(toc_address(28773), '-');
    guest_write32(toc_address(28696), 0x25640000);  // "%d": the ranking's number
    guest_write8(toc_address(28693), '%');          // "%s": a score's name
    guest_write8(toc_address(28692), 's');
    guest_write8(toc_address(28691), 0);
    texts.clear();
    stand_in(game::_get_interface_color, [](GuestContext& c) {
      auto it = kColors.find(int16_t(c.r[3]));
      QdRgb rgb = it == kColors.end() ? kBlack : it->second;
      guest_write16(c.r[4], rgb.red);
      guest_write16(c.r[4] + 2, rgb.green);
      guest_write16(c.r[4] + 4, rgb.blue);
    });
    stand_in(game::_draw_screen_text, [](GuestContext& c) {
      texts.push_back({guest_cstring(c.r[3]), int16_t(guest_read16(c.r[4])), int16_t(guest_read16(c.r[4] + 2))});
    });
    stand_in(game::get_dialog_control_value, [](GuestContext& c) {
      uint32_t control = parse_ditl(c.r[3])[size_t(int16_t(c.r[4]) - 1)].handle;
      c.r[3] = uint32_t(int32_t(int16_t(guest_read16(guest_read32(control) + kControlValue))));
    });
  }
  void store_float(uint32_t below, float v) { game::store<float>(toc_address(below), v); }
  static std::string guest_cstring(uint32_t a) {
    std::string s;
    for (uint8_t c; (c = guest_read8(a)) != 0; ++a) s.push_back(char(c));
    return s;
  }
  Ref<game::player_data> player(int i) const { return Ref<game::player_data>{players}[i]; }
  void set_player(int i, const std::string& name, int16_t colour, int16_t team) {
    player(i).set(game::player_data::color, colour);
    player(i).set(game::player_data::team, team);
    for (size_t k = 0; k <= name.size(); ++k) guest_write8(player(i).address + game::kPlayerName + uint32_t(k), k < name.size() ? uint8_t(name[k]) : 0);
  }
  void set_kills(int killer, int victim, int16_t n) {
    game::store<int16_t>(player(victim).address + game::kKillsTakenFromPlayer + 6 * uint32_t(killer), n);
  }
  Ref<game::world_state_data> w() const { return Ref<game::world_state_data>{world_block}; }
  uint32_t open_dialog() {
    uint32_t d = run_handler("GetNewDialog", {uint32_t(game::kStatisticsDialog), 0, 0xFFFFFFFF});
    run_handler("ShowWindow", {d});
    run_handler("SetPort", {d});
    return d;
  }
  Ref<post_game_ranking> ranking(int i) const {
    return Ref<post_game_ranking>{guest_read32(toc_address(29900))}[i];
  }

  // Three players of a kill game. Player 0 killed 3 monsters; player 1 killed player 2
  // twice and 2 monsters, and was killed by player 2 once; player 2 also died once by no
  // player's hand. Players 0 and 1 both end at +3; player 1 killed more players.
  void three_player_game() {
    w().set(game::world_state_data::player_count, 3);
    w().set(game::world_state_data::tick_count, 3600);  // two minutes
    set_player(0, "Ann", 2, 0);
    set_player(1, "Bob", 3, 0);
    set_player(2, "Cy", 4, 1);
    player(0).set(game::player_data::monster_kills_given, 3);
    set_kills(1, 2, 2);
    player(1).set(game::player_data::monster_kills_given, 2);
    player(1).set(game::player_data::players_killed, 2);
    set_kills(2, 1, 1);
    player(2).set(game::player_data::players_killed, 1);
    player(2).set(game::player_data::monster_kills_taken, 1);
  }
};

TEST_F(StatisticsTest, RankingsPutEqualDifferencesInOrderOfPlayersKilled) {
  three_player_game();
  uint32_t table = guest_read32(toc_address(29900));
  call(game::calculate_rankings, {table, 3});
  EXPECT_EQ(ranking(1).get(post_game_ranking::kill_total), 4);
  EXPECT_EQ(ranking(1).get(post_game_ranking::death_total), 1);
  EXPECT_EQ(ranking(1).get(post_game_ranking::difference), 3);
  EXPECT_EQ(ranking(2).get(post_game_ranking::color), 4);
  // b before a (negative) when b has the higher difference; on a tie the one who killed more.
  EXPECT_EQ(int32_t(call(game::rank_compare, {ranking(1).address, ranking(0).address})), -2);
  EXPECT_EQ(int32_t(call(game::rank_compare, {ranking(2).address, ranking(0).address})), 5);
  // The difference is compared in 16 bits, the score orders in 32.
  ranking(0).set(post_game_ranking::difference, 0x10003);
  EXPECT_EQ(int32_t(call(game::rank_compare, {ranking(1).address, ranking(0).address})), -2);
  ranking(0).set(post_game_ranking::ranking, 0x10000);
  EXPECT_EQ(int32_t(call(game::score_rank_compare, {ranking(0).address, ranking(1).address})), 3 - 0x10000);
}

// A smaller game after a larger one: nothing of the earlier game's entries is left in the
// table the graphs read (player 1 killed player 2 twice in the three-player game).
TEST_F(StatisticsTest, AnEarlierLargerGameLeavesNothingInTheTable) {
  three_player_game();
  uint32_t table = guest_read32(toc_address(29900));
  call(game::calculate_rankings, {table, 3});
  ASSERT_EQ(ranking(1).get(post_game_ranking::kills, 2), 2);
  w().set(game::world_state_data::player_count, 2);
  call(game::calculate_rankings, {table, 2});
  for (int entry = 0; entry < 2; ++entry)
    for (uint32_t slot = 2; slot < 8; ++slot) {
      EXPECT_EQ(ranking(entry).get(post_game_ranking::kills, slot), 0) << entry << " " << slot;
      EXPECT_EQ(ranking(entry).get(post_game_ranking::deaths, slot), 0) << entry << " " << slot;
    }
  EXPECT_EQ(ranking(1).get(post_game_ranking::kill_total), 2) << "Bob's two monsters";
}

TEST_F(StatisticsTest, PlayerKillGraphOnPixels) {
  three_player_game();
  uint32_t d = open_dialog();
  uint32_t table = guest_read32(toc_address(29900));
  call(game::calculate_rankings, {table, 3});
  call(game::qsort, {table, 3, post_game_ranking::kSize, guest_read32(toc_address(29904))});
  call(game::draw_names, {d, table, 3});
  call(game::draw_kill_bars, {d, table, 3});

  // Names in rank order (Bob before Ann on the tie), each row's numbers beside its bar.
  std::vector<std::string> drawn;
  for (const Drawn& t : texts) drawn.push_back(t.text);
  EXPECT_EQ(drawn, (std::vector<std::string>{"Bob", "Ann", "Cy", "4 kills", "1 deaths", "3 kills", "0 deaths",
                                             "1 kills", "3 deaths"}));
  EXPECT_EQ(texts[3].left, 535);
  EXPECT_EQ(texts[5].top, 50 + kPitch);

  const uint8_t face = color(16), black = pixel_of(kBlack);
  // Bevel: shaded top, light bottom.
  EXPECT_EQ(at(52, 200), pixel_of({0x4CCC, 0x4CCC, 0x4CCC}));
  EXPECT_EQ(at(76, 200), pixel_of({0x9999, 0x9999, 0x9999}));
  // Row 0, Bob: 2 kills of Cy to 143 + 2 x 383 / 4, the monsters to the end in the rest
  // colour; a mark each 95 pixels; one death by Cy.
  EXPECT_EQ(at(kKillV, 200), color(4));
  EXPECT_EQ(at(kKillV, kInnerLeft + 95), face);
  EXPECT_EQ(at(kKillV, 380), black);
  EXPECT_EQ(at(kKillV, 530 - 4 - 1), black);
  EXPECT_EQ(at(kDeathV, 200), color(4));
  EXPECT_EQ(at(kDeathV, 300), face);
  // Row 1, Ann: monsters only, no deaths, so no death half and no marks.
  EXPECT_EQ(at(kKillV + kPitch, 200), black);
  EXPECT_EQ(at(kKillV + kPitch, kInnerLeft + 95), black);
  EXPECT_EQ(at(kKillV + kPitch, 480), face);
  EXPECT_EQ(at(kDeathV + kPitch, 200), face);
  // Row 2, Cy: one kill of Bob; two deaths by Bob and one by no player.
  EXPECT_EQ(at(kKillV + 2 * kPitch, 200), color(3));
  EXPECT_EQ(at(kKillV + 2 * kPitch, 300), face);
  EXPECT_EQ(at(kDeathV + 2 * kPitch, 300), color(3));
  EXPECT_EQ(at(kDeathV + 2 * kPitch, 380), black);
  EXPECT_EQ(at(kDeathV + 2 * kPitch, 450), face);
  // Rows past the entries are empty boxes.
  EXPECT_EQ(at(kKillV + 3 * kPitch, 200), face);

  EXPECT_EQ(item_text(d, 4), "8 total kills (4.0/min)");
  EXPECT_EQ(item_text(d, 5), "4 total deaths (2.0/min)");
  // A game shorter than the least time shows that time as its rate.
  w().set(game::world_state_data::tick_count, 900);
  call(game::draw_kill_bars, {d, table, 3});
  EXPECT_EQ(item_text(d, 4), "8 total kills (1.0/min)");
  run_handler("DisposeDialog", {d});
}

TEST_F(StatisticsTest, TeamKillsLeaveOutTeamMatesButCountTheirKillsAsDeaths) {
  three_player_game();
  set_kills(0, 1, 1);  // Ann killed her team mate Bob
  set_kills(1, 1, 1);  // Bob killed himself
  set_player(3, "Out", 5, 9);  // a team from a peer outside 0..7
  set_kills(3, 0, 4);
  w().set(game::world_state_data::player_count, 4);
  std::vector<std::vector<int16_t>> entries;
  auto keep = [&entries](GuestContext& c) {
    for (int e = 0; e < int16_t(c.r[5]); ++e) {
      std::vector<int16_t> v;
      for (uint32_t k = 0; k < 24; ++k) v.push_back(int16_t(guest_read16(c.r[4] + 48 * uint32_t(e) + 2 * k)));
      entries.push_back(v);
    }
  };
  stand_in(game::draw_names, [](GuestContext&) {});
  stand_in(game::draw_kill_bars, keep);
  call(game::draw_team_totals_graph, {0});
  ASSERT_EQ(entries.size(), 2u);
  // Team 0 (Ann, Bob): kills of team 1 = Bob's 2 and the 5 monsters; deaths: Cy's 1 of
  // Bob, Ann's 1 of Bob and Bob's suicide.
  const std::vector<int16_t>& team0 = entries[0];
  EXPECT_EQ(team0[1], 2);
  EXPECT_EQ(team0[0], 0);
  EXPECT_EQ(team0[8], 7);
  EXPECT_EQ(team0[9], 2);
  EXPECT_EQ(team0[10], 1);
  EXPECT_EQ(team0[17], 3);
  EXPECT_EQ(team0[18] << 16 | uint16_t(team0[19]), 4);  // difference
  EXPECT_EQ(team0[22], -1);
  EXPECT_EQ(team0[23], 0);
  // Team 1 (Cy): a kill of Bob, deaths by Bob twice and one by no player.
  EXPECT_EQ(entries[1][0], 1);
  EXPECT_EQ(entries[1][8], 1);
  EXPECT_EQ(entries[1][9], 2);
  EXPECT_EQ(entries[1][17], 3);
  EXPECT_EQ(entries[1][23], 1);
}

TEST_F(StatisticsTest, ScoreMetersOnPixels) {
  uint32_t d = open_dialog();
  uint32_t info = new_global(140);
  stand_in(game::NetGetPlayerData, [info](GuestContext& c) {
    guest_write16(info + 2, uint16_t(2 + int16_t(c.r[3])));  // player i in colour 2 + i
    c.r[3] = info;
  });
  uint32_t table = new_global(8 * 48);
  auto scores = [&](std::vector<int32_t> rankings) {
    for (size_t i = 0; i < rankings.size(); ++i) {
      Ref<post_game_ranking> e = Ref<post_game_ranking>{table}[int(i)];
      e.set(post_game_ranking::player_index, int16_t(i));
      e.set(post_game_ranking::ranking, rankings[i]);
    }
    call(game::draw_score_bars, {d, table, uint32_t(rankings.size())});
  };
  // Inside the bevel the meter runs from 143 to 526 (383 pixels), rows 55 to 73.
  struct Case {
    std::vector<int32_t> rankings;
    int row, ends;  // the row's meter ends before this pixel (143: empty)
  } cases[] = {
      {{0, 0}, 0, 143},                      // all zero: maximum 1, empty meters
      {{-600, -1200, 0}, 1, 526},            // tag: the longest tagged has the full bar
      {{-600, -1200, 0}, 0, 143 + 191},
      {{-600, -1200, 0}, 2, 143},
      {{40000, 20000}, 0, 526},              // ticks past 16 bits keep their proportion
      {{40000, 20000}, 1, 143 + 191},
  };
  for (const Case& c : cases) {
    scores(c.rankings);
    int v = 64 + kPitch * c.row;
    uint8_t meter = color(2 + c.row), face = color(16);
    if (c.ends > 143) {
      EXPECT_EQ(at(v, 143), meter) << c.rankings[0] << " row " << c.row;
      EXPECT_EQ(at(v, c.ends - 1), meter) << c.rankings[0] << " row " << c.row;
    }
    EXPECT_EQ(at(v, c.ends), face) << c.rankings[0] << " row " << c.row;
  }
  EXPECT_EQ(item_text(d, 4), "");
  run_handler("DisposeDialog", {d});
}

TEST_F(StatisticsTest, PopupOffersTheGraphsOfTheGame) {
  uint32_t d = open_dialog();
  struct Case {
    int16_t type;
    uint16_t options;
    std::vector<std::string> entries;
    int16_t value;
    std::vector<int16_t> modes;  // find_graph_mode for values 1..entries
  } cases[] = {
      {0, 0x0400, {"Player Kills"}, 1, {0}},
      {0, 0, {"Player Kills", "Team Kills"}, 1, {0, 2}},
      {2, 0x0400, {"Player Kills", "Flags"}, 2, {0, 1}},
      {4, 0, {"Player Kills", "Time It", "-", "Team Kills", "Team Time It"}, 2, {0, 1, -1, 2, 3}},
  };
  guest_write32(toc_address(21280), 0x25732025);  // "%s %s"
  guest_write16(toc_address(21276), 0x7300);
  for (const Case& c : cases) {
    w().set(game::world_state_data::game_type, c.type);
    w().set(game::world_state_data::game_options, c.options);
    EXPECT_EQ(int16_t(call(game::create_graph_popup_menu, {d, 2})), c.value);
    uint32_t menu = call(game::get_popup_menu_handle, {d, 2});
    std::vector<std::string> entries;
    for (int i = 1; i <= int16_t(run_handler("CountMItems", {menu})); ++i) {
      uint32_t text = new_global(256);
      run_handler("GetMenuItemText", {menu, uint32_t(i), text});
      entries.push_back(std::string(reinterpret_cast<const char*>(guest_ptr(text + 1)), guest_read8(text)));
    }
    EXPECT_EQ(entries, c.entries) << c.type;
    EXPECT_EQ(control_value_of(d, 2), c.value);
    for (size_t v = 0; v < c.modes.size(); ++v) {
      run_handler("SetControlValue", {item_control(d, 2), uint32_t(v + 1)});
      EXPECT_EQ(int16_t(call(game::find_graph_mode, {d})), c.modes[v]) << c.type << " value " << v + 1;
    }
  }
  run_handler("DisposeDialog", {d});
}

TEST_F(StatisticsTest, ChangingTheGraphErasesBelowTheHeaderAndKeepsNamesWhenTheOrderHolds) {
  three_player_game();
  w().set(game::world_state_data::game_type, 4);
  uint32_t rgb = new_global(6), rect = new_global(8);
  guest_write16(rgb + 4, 0xFFFF);
  for (int16_t k = 0; k < 4; ++k) guest_write16(rect + 2 * uint32_t(k), uint16_t((&kGraph.top)[k]));
  Recorded& redraws = record(game::update_damage_item, 0);
  // The graph area painted in a marker colour before each change.
  auto paint = [rgb, rect] {
    run_handler("SetPort", {front_dialog()});
    run_handler("RGBForeColor", {rgb});
    run_handler("PaintRect", {rect});
  };
  const uint8_t marker = pixel_of({0, 0, 0xFFFF}), erased = pixel_of({0xFFFF, 0xFFFF, 0xFFFF});
  std::vector<uint8_t> seen;
  auto look = [&seen] {
    seen.push_back(at(60, 50));   // the names column
    seen.push_back(at(60, 300));  // the bars
    seen.push_back(at(40, 300));  // the header
  };
  // A tag game opens on the score graph (value 2): back to the kill graph, then the score
  // graph again, then past the separator to the team kill graph.
  play({[] {}, paint, [] { key_down(28); }, look, paint, [] { key_down(29); }, look, paint, [] { key_down(31); }, look,
        [] { click_item(front_dialog(), 1); }});
  call(game::display_net_game_stats);
  ASSERT_TRUE(script_done());
  ASSERT_EQ(seen.size(), 9u);
  // Scores to kills reorders the names: everything below the header erased.
  EXPECT_EQ(seen[0], erased);
  EXPECT_EQ(seen[1], erased);
  EXPECT_EQ(seen[2], marker);
  // Kills to scores keeps the names column.
  EXPECT_EQ(seen[3], marker);
  EXPECT_EQ(seen[4], erased);
  EXPECT_EQ(seen[5], marker);
  // Scores to team kills, over the separator.
  EXPECT_EQ(seen[6], erased);
  EXPECT_EQ(seen[7], erased);
  EXPECT_GE(redraws.calls.size(), 4u);  // the first drawing and one per change
  // The rankings were computed and sorted for the dialog.
  EXPECT_EQ(Ref<post_game_ranking>{guest_read32(toc_address(29900))}.get(post_game_ranking::player_index), 1);
}

TEST_F(StatisticsTest, BevelsOnlyOnBoxesWiderThanTwiceTheBevelAndFramesInsideIt) {
  uint32_t d = open_dialog();
  uint32_t frame_color = new_global(6), big = new_global(8), small = new_global(8);
  guest_write16(frame_color + 4, 0xFFFF);
  for (auto [rect, r] : {std::pair{big, synthetic::DitlRect{100, 20, 130, 80}}, {small, {200, 20, 208, 60}}})
    for (int16_t k = 0; k < 4; ++k) guest_write16(rect + 2 * uint32_t(k), uint16_t((&r.top)[k]));
  call(game::draw_beveled_box, {frame_color, big, 4});
  call(game::draw_beveled_box, {0, small, 4});
  const uint8_t shade = pixel_of({0x4CCC, 0x4CCC, 0x4CCC}), light = pixel_of({0x9999, 0x9999, 0x9999});
  EXPECT_EQ(at(100, 40), shade);
  EXPECT_EQ(at(103, 40), shade);
  EXPECT_EQ(at(110, 23), shade);
  EXPECT_EQ(at(127, 40), light);
  EXPECT_EQ(at(110, 77), light);
  EXPECT_EQ(at(104, 40), color(2));  // the two frames just inside the bevel
  EXPECT_EQ(at(105, 40), color(2));
  EXPECT_EQ(at(106, 40), color(16));
  // Eight high with a bevel of 4: the face alone.
  EXPECT_EQ(at(200, 40), color(16));
  EXPECT_EQ(at(207, 40), color(16));
  run_handler("DisposeDialog", {d});
}

TEST_F(StatisticsTest, KeyIsDownAndSpeedsWithoutTransport) {
  hold(58);
  EXPECT_EQ(call(game::key_is_down, {58}), 1u);
  EXPECT_EQ(call(game::key_is_down, {57}), 0u);
  hold(58, false);
  EXPECT_EQ(call(game::key_is_down, {58}), 0u);

  uint32_t d = open_dialog();
  w().set(game::world_state_data::game_type, 4);
  call(game::create_graph_popup_menu, {d, 2});  // five entries
  uint32_t menu = call(game::get_popup_menu_handle, {d, 2});
  Recorded& popup = record(game::get_popup_menu_handle, menu);
  Recorded& available = record(game::NetTransportAvailable, 0);
  call(game::setup_network_speed_for_gather, {d});
  ASSERT_EQ(popup.calls.size(), 1u);
  EXPECT_EQ(popup.calls[0].r[4], 3u);
  ASSERT_EQ(available.calls.size(), 4u);
  EXPECT_EQ(available.calls[0].r[3], 0u);
  uint32_t enabled = guest_read32(guest_read32(menu) + 10);
  EXPECT_EQ(enabled & 0x3E, 0x20u);  // entries 1 to 4 disabled, 5 kept
  run_handler("DisposeDialog", {d});
}

// The update of the graph area draws the graph of the pop-up's mode in the dialog's port
// with the graphs' font, and gives the port and its font back afterwards.
TEST_F(StatisticsTest, TheGraphAreaUpdateDrawsTheModesGraphInTheGraphFont) {
  add_resources({resource(0x66696E66 /* 'finf' */, 130, {0, 1, 0, 21, 0, 1, 0, 9})});
  three_player_game();
  uint32_t d = open_dialog();
  run_handler("TextFont", {3});
  run_handler("TextSize", {12});
  const uint32_t other = qd_default_port();
  run_handler("SetPort", {other});
  struct Drew {
    std::string name;
    GuestContext regs;
    uint32_t port;
    int16_t font, size;
  };
  static std::vector<Drew> drew;
  static int16_t mode = 0;
  stand_in(game::find_graph_mode, [](GuestContext& c) { c.r[3] = uint32_t(int32_t(mode)); });
  for (HostRoutine r : {game::draw_names, game::draw_kill_bars, game::draw_total_scores_graph,
                        game::draw_team_totals_graph, game::draw_team_total_scores_graph}) {
    std::string name = guest_function_name(entry_of(r));
    stand_in(r, [name](GuestContext& c) {
      uint32_t port = qd_current_port();
      drew.push_back({name, c, port, int16_t(guest_read16(port + 68)), int16_t(guest_read16(port + 74))});
    });
  }
  const uint32_t table = guest_read32(toc_address(29900));
  struct Case {
    int16_t mode;
    std::vector<std::string> want;
  } cases[] = {
      {0, {"draw_names", "draw_kill_bars"}},
      {1, {"draw_total_scores_graph"}},
      {2, {"draw_team_totals_graph"}},
      {3, {"draw_team_total_scores_graph"}},
      {-1, {}},  // the separator entry has no graph
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    drew.clear();
    mode = k.mode;
    call(game::update_damage_item, {d});
    std::vector<std::string> names;
    for (const Drew& x : drew) names.push_back(x.name);
    EXPECT_EQ(names, k.want);
    for (const Drew& x : drew) {
      EXPECT_EQ(x.regs.r[3], d);
      EXPECT_EQ(x.port, d) << "drawn in the dialog's port";
      EXPECT_EQ(x.font, 21);
      EXPECT_EQ(x.size, 9);
      if (k.mode == 0) {
        EXPECT_EQ(x.regs.r[4], table);
        EXPECT_EQ(x.regs.r[5], 3u);
      }
    }
    EXPECT_EQ(qd_current_port(), other);
    EXPECT_EQ(guest_read16(d + 68), 3u) << "the dialog's font given back";
    EXPECT_EQ(guest_read16(d + 74), 12u);
  }
  run_handler("DisposeDialog", {d});
}

// The score graphs sort a copy of the rankings, highest first; the team graph sums each
// team's players in team order before it sorts, and leaves out teams without players.
TEST_F(StatisticsTest, ScoreGraphsSortACopyAndSumTheTeams) {
  w().set(game::world_state_data::player_count, 4);
  set_player(0, "Ann", 2, 3);
  set_player(1, "Bob", 3, 1);
  set_player(2, "Cy", 4, 3);
  set_player(3, "Di", 5, 6);
  const int32_t scores[] = {10, 70, 25, -5};
  for (int i = 0; i < 4; ++i) {
    ranking(i).set(post_game_ranking::player_index, int16_t(i));
    ranking(i).set(post_game_ranking::ranking, scores[i]);
    ranking(i).set(post_game_ranking::color, int16_t(2 + i));
  }
  const std::vector<uint8_t> before(guest_ptr(ranking(0).address), guest_ptr(ranking(0).address) + 4 * 48);
  struct Row {
    int16_t index, color;
    int32_t ranking;
    bool operator==(const Row&) const = default;
  };
  static std::vector<std::string> order;
  static std::vector<std::vector<Row>> names, bars;
  static std::vector<uint32_t> tables;
  auto rows = [](GuestContext& c) {
    std::vector<Row> out;
    for (int e = 0; e < int16_t(c.r[5]); ++e) {
      Ref<post_game_ranking> r = Ref<post_game_ranking>{c.r[4]}[e];
      out.push_back({r.get(post_game_ranking::player_index), r.get(post_game_ranking::color),
                     r.get(post_game_ranking::ranking)});
    }
    return out;
  };
  stand_in(game::draw_names, [rows](GuestContext& c) {
    order.push_back("names");
    names.push_back(rows(c));
    tables.push_back(c.r[4]);
  });
  stand_in(game::draw_score_bars, [rows](GuestContext& c) {
    order.push_back("bars");
    bars.push_back(rows(c));
    tables.push_back(c.r[4]);
  });

  call(game::draw_total_scores_graph, {0x1234});
  std::vector<Row> players = {{1, 3, 70}, {2, 4, 25}, {0, 2, 10}, {3, 5, -5}};
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], players);
  EXPECT_EQ(bars[0], players);
  EXPECT_EQ(tables[0], tables[1]);
  EXPECT_LT(tables[0], ctx.r[1]) << "a table of the routine's frame";
  EXPECT_EQ(std::vector<uint8_t>(guest_ptr(ranking(0).address), guest_ptr(ranking(0).address) + 4 * 48), before)
      << "the rankings stay in their order";

  call(game::draw_team_total_scores_graph, {0x1234});
  std::vector<Row> teams = {{-1, 1, 70}, {-1, 3, 35}, {-1, 6, -5}};
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1], teams);
  EXPECT_EQ(bars[1], teams);
  EXPECT_EQ(order, (std::vector<std::string>{"names", "bars", "names", "bars"}));
  EXPECT_EQ(std::vector<uint8_t>(guest_ptr(ranking(0).address), guest_ptr(ranking(0).address) + 4 * 48), before);
}

}  // namespace

}  // namespace VH_TEST_UNIT
