// The network game types' rules on world and player records in guest memory.
#include <cstring>
#include <functional>
#include <string>

#include "game/network/network.h"
#include "support/world_fixture.h"

namespace VH_TEST_UNIT {

namespace {

using namespace game;

// An arbitrary item type for these tests. SetUp writes it into the physics block, and the rules
// have to pick it up from there.
constexpr int16_t kBallType = 7;

class NetworkRulesTest : public WorldTest {
 protected:
  // Builds the least world the rules need: player records, a physics block and four polygons, each
  // reached through a pointer stored in a TOC slot. The base set-up and install_blocks come first,
  // since the world record is written to below.
  void SetUp() override {
    WorldTest::SetUp();
    install_blocks();
    player_array = new_global(kMaximumNetPlayers * player_data::kSize);
    // The slot holds a pointer to the array, not the array itself. The next slot gets the same
    // pointer, which makes the first record the viewed player.
    guest_write32(set_toc_slot(31140, 4), player_array);
    guest_write32(set_toc_slot(31124, 4), player_array);  // the viewed player is player 0
    uint32_t physics = new_global(80);
    guest_write16(physics + kPhysicsBallItemType, uint16_t(kBallType));
    guest_write32(set_toc_slot(30844, 4), physics);
    polygon_array = new_global(4 * polygon_data::kSize);
    guest_write32(set_toc_slot(31132, 4), polygon_array);
    w().set(world_state_data::polygon_count, 4);
    // Two players, because a game of one skips the network rules, as the countdown and tag tables
    // show.
    w().set(world_state_data::player_count, 2);
    // The countdown is far from 0 unless a test says otherwise.
    for (int i = 0; i < kMaximumNetPlayers; ++i) player(i).set(player_data::interface_countdown, 100);
    // Kept as a pointer so that tests can read or clear the recorded calls. Recording also keeps
    // the real redraw routine from running.
    mark = &record(mark_access_display_as_dirty);
  }

  Ref<world_state_data> w() const { return world(); }
  Ref<player_data> player(int i) const { return Ref<player_data>{player_array}[i]; }
  void set_type(int16_t type) { w().set(world_state_data::game_type, type); }
  void polygon(int i, int16_t type, int16_t x, int16_t y) {
    Ref<polygon_data> p = Ref<polygon_data>{polygon_array}[i];
    p.set(polygon_data::type, type);
    p.at(polygon_data::center).set(point2d::x, x);
    p.at(polygon_data::center).set(point2d::y, y);
  }
  int32_t score(int i) const { return player(i).get(player_data::netgame_score); }
  // does_player_have_a_ball as the actors answer it: the ball count above 0.
  void ball_rule() {
    stand_in(does_player_have_a_ball, [this](GuestContext& c) {
      c.r[3] = player(s16(c.r[3])).get(player_data::items, kBallType) > 0 ? 1 : 0;
    });
  }
  // Copies the terminating zero too and does not check the room at the target, so texts must stay
  // short.
  void put_text(uint32_t below, const char* text) { std::strcpy(reinterpret_cast<char*>(guest_ptr(toc_address(below))), text); }
  // getcstr answering "<list>:<item>" unless a test gives a text.
  void strings(std::function<std::string(int, int)> text) {
    stand_in(getcstr, [text](GuestContext& c) {
      std::string s = text(s16(c.r[4]), s16(c.r[5]));
      std::strcpy(reinterpret_cast<char*>(guest_ptr(c.r[3])), s.c_str());
    });
  }
  std::string cstring(uint32_t a) const { return reinterpret_cast<const char*>(guest_ptr(a)); }

  uint32_t player_array = 0, polygon_array = 0;
  Recorded* mark = nullptr;
};

// Players 1 and 2 both hold a ball, and only the lower index becomes the game player and scores.
// While a ball is held the game point is -32768 in both coordinates. With no holder the update
// sets the game player to -1 but must leave the stored point alone, because that is where the ball
// lies.
TEST_F(NetworkRulesTest, BallGameScoresTheLowestHolderAndKeepsADroppedBallsPlace) {
  set_type(game_type_ball);
  w().set(world_state_data::player_count, 3);
  call(initialize_net_game);
  EXPECT_EQ(w().get(world_state_data::game_player), -1);
  ball_rule();
  player(1).set(player_data::items, kBallType, 1);
  player(2).set(player_data::items, kBallType, 1);
  call(update_net_game);
  EXPECT_EQ(w().get(world_state_data::game_player), 1);
  EXPECT_EQ(w().get(world_state_data::game_point_x), -32768);
  EXPECT_EQ(w().get(world_state_data::game_point_y), -32768);
  EXPECT_EQ(score(1), 1);
  EXPECT_EQ(score(2), 0);

  // The ball is dropped: the new item stored its place; nobody holds it.
  player(1).set(player_data::items, kBallType, 0);
  player(2).set(player_data::items, kBallType, 0);
  // The test writes the place itself, in the role of the code that creates the dropped item.
  w().set(world_state_data::game_point_x, 512);
  w().set(world_state_data::game_point_y, -40);
  call(update_net_game);
  EXPECT_EQ(w().get(world_state_data::game_player), -1);
  EXPECT_EQ(w().get(world_state_data::game_point_x), 512);
  EXPECT_EQ(w().get(world_state_data::game_point_y), -40);
  EXPECT_EQ(score(1), 1);
}

TEST_F(NetworkRulesTest, HillCentreAndScoring) {
  set_type(game_type_hill);
  w().set(world_state_data::polygon_count, 3);
  polygon(0, 0, 1000, 1000);
  polygon(1, 5, 2000, 2000);
  polygon(2, 0, 3000, 3000);
  // Values other than 0, so that the check below proves the point was reset and not merely left as
  // it was.
  w().set(world_state_data::game_point_x, 77);
  w().set(world_state_data::game_point_y, 77);
  call(initialize_net_game);
  EXPECT_EQ(w().get(world_state_data::game_point_x), 0) << "no hill polygon";
  EXPECT_EQ(w().get(world_state_data::game_point_y), 0);
  call(update_net_game);
  EXPECT_EQ(score(0) + score(1), 0);

  // Two hill polygons: the centre is the truncated mean of their centres.
  polygon(0, kPolygonHill, 100, -401);
  polygon(2, kPolygonHill, 301, 400);
  call(initialize_net_game);
  // x is (100 + 301) / 2 = 200.5, cut to 200. y is (-401 + 400) / 2 = -0.5, cut towards zero to 0,
  // where rounding down would give -1. Polygon 1 is not a hill and takes no part.
  EXPECT_EQ(w().get(world_state_data::game_point_x), 200);
  EXPECT_EQ(w().get(world_state_data::game_point_y), 0);
  // Player 0 stands on the hill, player 1 too but dead; player 1 is elsewhere next time.
  player(0).set(player_data::polygon, 2);
  player(1).set(player_data::polygon, 0);
  player(1).set(player_data::flags, kPlayerIsDead);
  call(update_net_game);
  call(update_net_game);
  // One point for each of the two updates. Player 1 also stands on a hill polygon but is dead, and
  // so gains nothing.
  EXPECT_EQ(score(0), 2);
  EXPECT_EQ(score(1), 0);
}

TEST_F(NetworkRulesTest, TagPassesAsTheRulesSay) {
  // One kill per row: the player count, who is tagged before it (-1 for nobody), the victim, the
  // killer, and who must be tagged afterwards.
  struct Case {
    const char* what;
    int16_t players, tagged, dead, aggressor, expected;
  };
  const Case cases[] = {
      {"nobody tagged: the victim", 3, -1, 1, 0, 1},
      {"a kill between untagged players", 3, 2, 1, 0, 2},
      {"the tagged player kills: the victim", 3, 0, 1, 0, 1},
      {"the tagged player is killed by another", 3, 1, 1, 0, 1},
      {"a suicide tags the suicide", 3, 2, 1, 1, 1},
      {"a one-player game changes nothing", 1, -1, 0, 0, -1},
  };
  set_type(game_type_tag);
  for (const Case& c : cases) {
    w().set(world_state_data::player_count, c.players);
    // Set anew for each row, since the row before may have passed the tag on.
    w().set(world_state_data::game_player, c.tagged);
    // The victim is the first argument and the killer the second. Going through int32_t keeps the
    // sign when the 16-bit value is widened to a register.
    call(player_killed_player, {uint32_t(int32_t(c.dead)), uint32_t(int32_t(c.aggressor))});
    EXPECT_EQ(w().get(world_state_data::game_player), c.expected) << c.what;
  }
  // Only the tag game passes tags.
  set_type(game_type_kills);
  w().set(world_state_data::player_count, 3);
  w().set(world_state_data::game_player, -1);
  // The same kill as in the first row of the table, which there tags player 1.
  call(player_killed_player, {1, 0});
  EXPECT_EQ(w().get(world_state_data::game_player), -1);
}

// The tagged player gains a tick per update and the game point follows them. While the player is
// dead and the death sequence still runs, both stand still: the score stays 1 and x stays 300.
// Once the sequence is done both go on, although the player is still dead.
TEST_F(NetworkRulesTest, TaggedTimeStopsDuringTheDeathSequence) {
  set_type(game_type_tag);
  call(initialize_net_game);
  call(update_net_game);
  EXPECT_EQ(score(0) + score(1), 0) << "nobody tagged at level start";
  w().set(world_state_data::game_player, 1);
  player(1).set(player_data::x, 300);
  player(1).set(player_data::y, -20);
  call(update_net_game);
  EXPECT_EQ(score(1), 1);
  EXPECT_EQ(w().get(world_state_data::game_point_x), 300);
  EXPECT_EQ(w().get(world_state_data::game_point_y), -20);

  player(1).set(player_data::flags, kPlayerIsDead);
  player(1).set(player_data::x, 999);
  call(update_net_game);
  EXPECT_EQ(score(1), 1) << "dying";
  EXPECT_EQ(w().get(world_state_data::game_point_x), 300);
  player(1).set(player_data::flags, kPlayerIsDead | kPlayerDeathSequenceDone);
  call(update_net_game);
  EXPECT_EQ(score(1), 2) << "dead, sequence over, not yet revived";
  EXPECT_EQ(w().get(world_state_data::game_point_x), 999);
}

// Each update lowers the countdown by one and asks for a redraw when the result is below 0, except
// in the kill game. From 0 it goes to -1 and redraws, from 1 to 0 and does not. From -32768 it
// wraps to 32767, which is not below 0, so nothing is redrawn.
TEST_F(NetworkRulesTest, AccessPanelCountdown) {
  struct Case {
    int16_t type, players, countdown_before, countdown_after;
    size_t marks;
  };
  const Case cases[] = {
      {game_type_hill, 2, 0, -1, 1},   // below 0: every slot redrawn
      {game_type_hill, 2, -5, -6, 1},  // not reset here: every tick while below 0
      {game_type_hill, 2, 1, 0, 0},
      {game_type_kills, 2, 0, -1, 0},  // the kill game shows no rankings there
      {game_type_hill, 1, 0, 0, 0},    // nothing in a game of one
      {game_type_tag, 2, int16_t(-32768), 32767, 0},  // 16-bit
  };
  for (const Case& c : cases) {
    set_type(c.type);
    w().set(world_state_data::player_count, c.players);
    w().set(world_state_data::game_player, -1);
    player(0).set(player_data::interface_countdown, c.countdown_before);
    // The recorder lives through the whole loop, so without this the calls of earlier rows would
    // be counted again.
    mark->calls.clear();
    call(update_net_game);
    EXPECT_EQ(player(0).get(player_data::interface_countdown), c.countdown_after) << c.countdown_before;
    ASSERT_EQ(mark->calls.size(), c.marks) << "type " << c.type << " countdown " << c.countdown_before;
    if (c.marks) {
      EXPECT_EQ(int32_t(mark->calls[0].r[3]), -1);
    }
  }
}

// Reaching the limit does not end the game at once. It clears the limit bit and cuts the remaining
// time to 60, and game_is_over still answers no.
TEST_F(NetworkRulesTest, KillLimitFiresOnceAndNeverEndsTheGameItself) {
  set_type(game_type_kills);
  w().set(world_state_data::player_count, 3);
  // The extra bits 0x0044 are there to show that only the limit bit is cleared when the limit is
  // reached.
  w().set(world_state_data::game_options, kGameOptionLimitActive | 0x0044);
  w().set(world_state_data::kill_limit, 3);
  w().set(world_state_data::time_remaining, 5000);
  player(2).set(player_data::players_killed, 2);
  // The answer is a one-byte boolean, so only the low byte of the register counts.
  EXPECT_EQ(call(game_is_over) & 0xFF, 0u);
  EXPECT_EQ(w().get(world_state_data::time_remaining), 5000);

  player(2).set(player_data::players_killed, 3);
  EXPECT_EQ(call(game_is_over) & 0xFF, 0u);
  EXPECT_EQ(w().get(world_state_data::game_options), 0x0044);
  EXPECT_EQ(w().get(world_state_data::time_remaining), 60);

  // The kill count is still at the limit. If the limit were still active, the time would go back
  // up from 40 to 60.
  w().set(world_state_data::time_remaining, 40);
  EXPECT_EQ(call(game_is_over) & 0xFF, 0u);
  EXPECT_EQ(w().get(world_state_data::time_remaining), 40) << "the limit fires once";
}

TEST_F(NetworkRulesTest, EvidenceCountsTowardOneTotalAndEachScore) {
  set_type(game_type_evidence);
  w().set(world_state_data::game_options, kGameOptionLimitActive);
  w().set(world_state_data::kill_limit, 3);
  w().set(world_state_data::time_remaining, 5000);
  // A leftover from an earlier level. If it were not cleared, a total of 9 would be past the limit
  // of 3 before the first piece came in.
  evidence_total.set(9);
  call(initialize_net_game);
  EXPECT_EQ(evidence_total.get(), 0);
  Recorded& destroyed = record(object_was_just_destroyed);
  call(player_recovered_evidence, {0});
  call(player_recovered_evidence, {1});
  call(game_is_over);
  EXPECT_EQ(w().get(world_state_data::time_remaining), 5000);
  // The third piece brings the shared total to 3, although the players stand at 1 and 2. The limit
  // is compared with the total, not with the best score.
  call(player_recovered_evidence, {1});
  EXPECT_EQ(evidence_total.get(), 3);
  EXPECT_EQ(score(0), 1);
  EXPECT_EQ(score(1), 2);
  ASSERT_EQ(mark->calls.size(), 3u);
  EXPECT_EQ(mark->calls[2].r[3], 1u);
  ASSERT_EQ(destroyed.calls.size(), 3u);
  EXPECT_EQ(destroyed.calls[0].r[3], 5u);
  EXPECT_EQ(destroyed.calls[0].r[4], uint32_t(kBallType));
  call(game_is_over);
  EXPECT_EQ(w().get(world_state_data::time_remaining), 60);
}

TEST_F(NetworkRulesTest, RankingTablesAndOrder) {
  // Kill game, three players: player 0 killed player 1 twice and itself once, player 2
  // killed player 0 once; player 0 killed 4 monsters and died once to the level.
  set_type(game_type_kills);
  w().set(world_state_data::player_count, 3);
  auto kills_taken = [&](int victim, int killer, int16_t n) {
    // Each victim's record holds a table with 6 bytes per killer, and the count is the first word
    // of an entry.
    guest_write16(player(victim).address + kKillsTakenFromPlayer + 6 * uint32_t(killer), uint16_t(n));
  };
  kills_taken(1, 0, 2);
  kills_taken(0, 0, 1);
  kills_taken(0, 2, 1);
  player(0).set(player_data::monster_kills_given, 4);
  player(0).set(player_data::monster_kills_taken, 1);
  uint32_t kills = new_global(18), deaths = new_global(18);
  // The pattern shows which words are written. With three players, words 3 to 7 of each table must
  // keep it.
  for (int i = 0; i < 9; ++i) guest_write16(kills + 2 * i, 0x5555), guest_write16(deaths + 2 * i, 0x5555);
  int32_t ranking = int32_t(call(get_player_net_ranking, {0, kills, deaths}));
  const int16_t want_kills[9] = {0, 2, 0, 0x5555, 0x5555, 0x5555, 0x5555, 0x5555, 6};
  const int16_t want_deaths[9] = {1, 0, 1, 0x5555, 0x5555, 0x5555, 0x5555, 0x5555, 3};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(int16_t(guest_read16(kills + 2 * i)), want_kills[i]) << "kills " << i;
    EXPECT_EQ(int16_t(guest_read16(deaths + 2 * i)), want_deaths[i]) << "deaths " << i;
  }
  // Word 8 holds the totals. Kills are 2 on player 1 plus 4 monsters, 6 in all, and the suicide is
  // not among them. Deaths are 1 by own hand, 1 by player 2 and 1 to the level, 3 in all. The
  // ranking is 6 - 3 = 3.
  EXPECT_EQ(ranking, 3);

  // Equal rankings list the lower index first; tag ranks fewer ticks higher.
  set_type(game_type_tag);
  player(0).set(player_data::netgame_score, 90);
  player(1).set(player_data::netgame_score, 30);
  player(2).set(player_data::netgame_score, 30);
  uint32_t out = new_global(3 * player_ranking::kSize);
  // In tag the ranking is the negated score, so 30 ticks rank as -30, ahead of -90. Players 1 and
  // 2 are level and stay in index order, which gives 1, 2, 0.
  call(calculate_player_rankings, {out});
  const int16_t order[3] = {1, 2, 0};
  const int32_t rankings[3] = {-30, -30, -90};
  for (int i = 0; i < 3; ++i) {
    Ref<player_ranking> r = Ref<player_ranking>{out}[i];
    EXPECT_EQ(r.get(player_ranking::player_index), order[i]) << i;
    EXPECT_EQ(r.get(player_ranking::ranking), rankings[i]) << i;
  }
}

TEST_F(NetworkRulesTest, RankingTexts) {
  put_text(28696, "%d");
  put_text(21288, "%d:%02d");
  strings([](int list, int item) {
    if (list == kScoreStrings && item == 0) return std::string("%d brought");
    if (list == kScoreStrings && item == 1) return std::string("%d min %d s");
    return std::string("?");
  });
  uint32_t buffer = new_global(64);
  set_type(game_type_tag);
  call(calculate_ranking_text, {buffer, uint32_t(-1900)});
  // The sign is dropped for display. At 30 ticks a second, 1900 ticks are 63 whole seconds, shown
  // as 1:03.
  EXPECT_EQ(cstring(buffer), "1:03");
  call(calculate_ranking_text_for_post_game, {buffer, uint32_t(-1900)});
  EXPECT_EQ(cstring(buffer), "1 min 3 s");
  set_type(game_type_evidence);
  call(calculate_ranking_text, {buffer, uint32_t(-7)});
  EXPECT_EQ(cstring(buffer), "-7");
  call(calculate_ranking_text_for_post_game, {buffer, 12});
  EXPECT_EQ(cstring(buffer), "12 brought");

  // The kill game writes no post-game ranking and has no score's name.
  std::strcpy(reinterpret_cast<char*>(guest_ptr(buffer)), "untouched");
  set_type(game_type_kills);
  call(calculate_ranking_text_for_post_game, {buffer, 5});
  // The text is also a marker: both calls have to leave the buffer alone, and the second one
  // reports with 0 that it wrote nothing.
  EXPECT_EQ(call(get_network_score_text_for_postgame, {buffer, 1}) & 0xFF, 0u);
  EXPECT_EQ(cstring(buffer), "untouched");
}

TEST_F(NetworkRulesTest, ScoreNamesAndJoinedMessages) {
  put_text(28693, "[%s]");
  put_text(21280, "%s %s");
  strings([](int list, int item) {
    if (list == kGameTypeStrings && item == 0) return std::string("Joined a game of %s");
    return std::to_string(list) + ":" + std::to_string(item);
  });
  uint32_t buffer = new_global(64);
  const std::pair<int16_t, const char*> names[] = {
      {game_type_evidence, "140:5"}, {game_type_hill, "140:8"}, {game_type_ball, "140:4"}, {game_type_tag, "140:6"}};
  for (auto [type, name] : names) {
    set_type(type);
    // A second argument of 0 puts the name alone through the first format. With 1, item 3 of the
    // same list goes in front of it through the "%s %s" format.
    EXPECT_EQ(call(get_network_score_text_for_postgame, {buffer, 0}) & 0xFF, 1u);
    EXPECT_EQ(cstring(buffer), "[" + std::string(name) + "]");
    EXPECT_EQ(call(get_network_score_text_for_postgame, {buffer, 1}) & 0xFF, 1u);
    EXPECT_EQ(cstring(buffer), "140:3 " + std::string(name));
  }
  const std::pair<int16_t, const char*> joined[] = {{0, "142:1"}, {1, "142:3"}, {2, "142:4"},
                                                    {3, "142:5"}, {4, "142:8"}, {9, "142:1"}};
  for (auto [type, name] : joined) {
    call(get_network_joined_message, {buffer, uint32_t(type)});
    // Item 0 of the list is the sentence, and the game type selects the item that fills its %s.
    // The unknown type 9 gets the same item as type 0.
    EXPECT_EQ(cstring(buffer), "Joined a game of " + std::string(name)) << type;
  }
}

TEST_F(NetworkRulesTest, GameTypeProperties) {
  // What a game type fixes: whether it keeps scores, whether it uses balls, and its entry point
  // flag. The flags are single bits, and types may share one: 0 and 4 both give 4, 1 and 3 both
  // give 8.
  struct Case {
    int16_t type;
    uint32_t scores, balls, flags;
  };
  const Case cases[] = {{0, 0, 0, 4}, {1, 1, 1, 8}, {2, 1, 0, 16}, {3, 1, 1, 8}, {4, 1, 0, 4}};
  for (const Case& c : cases) {
    set_type(c.type);
    EXPECT_EQ(call(current_net_game_has_scores) & 0xFF, c.scores) << c.type;
    EXPECT_EQ(call(current_game_has_balls) & 0xFF, c.balls) << c.type;
    EXPECT_EQ(call(get_entry_point_flags_for_game_type, {uint32_t(c.type)}), c.flags) << c.type;
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
