// The world tick through guest calls, every callee stood in: how many ticks a call runs,
// each tick's calls in order, the end of the game, a level change, network games, replay.
#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "support/world_fixture.h"

namespace VH_TEST_UNIT {

using game::world_state_data;

namespace {

// The expected calls of one whole tick in a game with no movie finished and no networking. It
// starts at update_lights, where ticks() cuts the log, and ends with check_level_change, so the
// network test inserts its extra calls just before the last entry.
const std::vector<std::string> kTickCalls = {
    "update_lights",  "update_medias",    "update_platforms", "UpdateElevators",
    "update_players", "move_objects",     "move_monsters",    "update_effects",
    "recreate_objects", "handle_random_sound_image", "animate_scenery", "is_done_texture_movie",
    "check_level_change"};

struct WorldTickTest : WorldTest {
  void SetUp() override {
    WorldTest::SetUp();
    install_blocks();
    log_calls({game::update_lights, game::update_medias, game::update_platforms, game::UpdateElevators,
               game::move_objects, game::move_monsters, game::update_effects, game::recreate_objects,
               game::handle_random_sound_image, game::animate_scenery, game::stop_texture_movie,
               game::update_net_game, game::update_interface, game::update_fades, game::set_game_state});
    log_call(game::is_done_texture_movie, [this](GuestContext&) { return movie_done; });
    // Each call uses up one answer, so entry n of the list is what tick n gets, and a level change
    // can be placed in a chosen tick.
    log_call(game::check_level_change, [this](GuestContext&) { return next(level_changes); });
    log_call(game::game_is_over, [this](GuestContext&) { return next(game_overs); });
    log_call(game::player_controlling_game, [this](GuestContext&) { return controlling; });
    log_call(game::get_heartbeat_count, [this](GuestContext&) { return heartbeat; });
    log_call(game::NetGetNetTime, [this](GuestContext&) { return net_time; });
    // r[3] carries the player index; at() throws on an index beyond the queues a test set up.
    log_call(game::get_action_queue_size, [this](GuestContext& c) { return queues.at(c.r[3]); });
    // Each player takes one word from its queue; the tick leaves a trace of the tick count
    // it saw, so that replays can be compared.
    log_call(game::update_players, [this](GuestContext&) {
      // An empty queue stays at 0; a plain decrement would wrap the unsigned size to a huge one.
      for (uint32_t& q : queues) q = q ? q - 1 : 0;
      // Multiplying before adding makes the trace depend on the order of the ticks, not just on
      // their number. From 1, with tick counts 0, 1 and 2, it goes 3, 10, 32. The cast keeps it
      // within the 16-bit field.
      world().set(world_state_data::game_point_x,
                  int16_t(world().get(world_state_data::game_point_x) * 3 + world().get(world_state_data::tick_count)));
      return 0u;
    });
  }
  // The next answer of a sequence (0 once it runs out).
  static uint32_t next(std::vector<uint32_t>& answers) {
    // 0 means "no" to both users of the sequences: no level change and game not over. A test that
    // sets neither list gets ticks that run on undisturbed.
    if (answers.empty()) return 0;
    uint32_t a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  void players(std::vector<uint32_t> queue_sizes) {
    queues = std::move(queue_sizes);
    // The player count is taken from the list, so the two can't disagree and each index below the
    // count has a queue.
    world().set(world_state_data::player_count, int16_t(queues.size()));
  }
  // The calls of one tick each, cut at every update_lights; the counting before the ticks
  // and what follows them are left out.
  std::vector<std::vector<std::string>> ticks() const {
    // set_game_state is left out as well, so a tick that ends the game still compares equal to
    // kTickCalls; tests check that request separately.
    static const std::set<std::string> outside = {"get_heartbeat_count", "NetGetNetTime", "get_action_queue_size",
                                                  "update_interface",    "update_fades",  "player_controlling_game",
                                                  "set_game_state"};
    std::vector<std::vector<std::string>> out;
    for (const Call& c : calls) {
      if (c.name == "update_lights") out.emplace_back();
      // Until the first update_lights there is no tick to add to, so earlier calls are dropped.
      if (out.empty() || outside.count(c.name)) continue;
      out.back().push_back(c.name);
    }
    return out;
  }
  size_t count(const std::string& name) const { return calls_of(name).size(); }

  uint32_t heartbeat = 0, net_time = 0, movie_done = 0, controlling = 1;
  std::vector<uint32_t> queues, level_changes, game_overs;
};

TEST_F(WorldTickTest, CountsTicksFromTheSlowestPlayerAndTheHeartbeat) {
  struct Case {
    const char* what;
    int32_t ahead;  // heartbeat - tick_count
    std::vector<uint32_t> queues;
    uint32_t ticks;
  };
  // The count is the smaller of the shortest queue and the signed 16-bit difference, and never
  // below 0. 0x10002 is cut to 2, below the queue of 5; 0x8000 reads as -32768 and gives 0.
  const Case cases[] = {
      {"a player with an empty queue stops the world", 10, {5, 0}, 0},
      {"heartbeat equal to the tick count", 0, {5}, 0},
      {"heartbeat behind the tick count", -4, {5}, 0},
      {"the shortest queue", 10, {5, 2, 7}, 2},
      {"the heartbeat nearer than every queue", 3, {5, 5}, 3},
      {"only the low 16 bits of the difference count", 0x10002, {5}, 2},
      {"a difference negative in 16 bits", 0x8000, {5}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    world().set(world_state_data::tick_count, 1000);
    // Time is kept far from running out, so that only the queues and the heartbeat limit the
    // count.
    world().set(world_state_data::time_remaining, 0x7FFFFFFF);
    heartbeat = uint32_t(1000 + c.ahead);
    players(c.queues);
    EXPECT_EQ(call(game::update_world), c.ticks);
    EXPECT_EQ(world().get(world_state_data::tick_count), int32_t(1000 + c.ticks));
    EXPECT_EQ(ticks().size(), c.ticks);
    // The count is taken once, before the first tick: one look at the time source and the
    // queue per player.
    EXPECT_EQ(count("get_heartbeat_count"), c.queues.size());
    std::vector<GuestContext> sizes = calls_of("get_action_queue_size");
    ASSERT_EQ(sizes.size(), c.queues.size());
    for (size_t p = 0; p < sizes.size(); ++p) EXPECT_EQ(sizes[p].r[3], p);
    EXPECT_EQ(count("update_interface"), c.ticks ? 1u : 0u) << "no interface update without ticks";
  }
}

TEST_F(WorldTickTest, RunsEachTicksCallsInOrderThenUpdatesTheInterface) {
  world().set(world_state_data::tick_count, 500);
  world().set(world_state_data::time_remaining, 900);
  // 503 - 500 allows three ticks, fewer than the five words in each queue.
  heartbeat = 503;
  players({5, 5});
  movie_done = 0x100;               // only the low byte counts: the movie goes on
  level_changes = {0x200, 0x200, 0x200};  // likewise: no level change
  EXPECT_EQ(call(game::update_world), 3u);
  EXPECT_EQ(ticks(), std::vector<std::vector<std::string>>(3, kTickCalls));
  EXPECT_EQ(world().get(world_state_data::tick_count), 503);
  EXPECT_EQ(world().get(world_state_data::time_remaining), 897);
  std::vector<std::string> names = call_names();
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[names.size() - 2], "update_interface");
  EXPECT_EQ(names.back(), "update_fades");
  EXPECT_EQ(calls_of("update_interface")[0].r[3], 3u);
  // The players' queues were read before the first tick.
  EXPECT_LT(std::find(names.begin(), names.end(), "get_action_queue_size") - names.begin(),
            std::find(names.begin(), names.end(), "update_lights") - names.begin());
}

TEST_F(WorldTickTest, RunningOutOfTimeEndsTheGameAfterTheTicksUpdates) {
  for (uint32_t controlling_answer : {1u, 0u}) {
    SCOPED_TRACE(controlling_answer);
    calls.clear();
    controlling = controlling_answer;
    world().set(world_state_data::tick_count, 40);
    world().set(world_state_data::time_remaining, 1);
    // The heartbeat and the queue would both allow four ticks, so only the remaining time of 1 can
    // stop the run in the second.
    heartbeat = 44;
    players({4});
    // The call answers 0 although one tick was completed and counted.
    EXPECT_EQ(call(game::update_world), 0u);
    // The first tick runs and leaves no time; the second runs all its updates, then ends.
    EXPECT_EQ(ticks(), std::vector<std::vector<std::string>>(2, kTickCalls));
    EXPECT_EQ(world().get(world_state_data::tick_count), 41);
    EXPECT_EQ(world().get(world_state_data::time_remaining), 0);
    std::vector<GuestContext> requests = calls_of("set_game_state");
    ASSERT_EQ(requests.size(), 1u);
    // The state asked for depends on player_controlling_game: 10 when it answers 1, 11 when it
    // answers 0.
    EXPECT_EQ(requests[0].r[3], controlling_answer ? 10u : 11u);
    EXPECT_EQ(count("update_interface"), 0u);
    EXPECT_EQ(count("update_fades"), 0u);
  }
}

TEST_F(WorldTickTest, ALevelChangeEndsTheCallAtOnce) {
  world().set(world_state_data::tick_count, 10);
  world().set(world_state_data::time_remaining, 100);
  heartbeat = 14;
  players({4});
  // The change comes in the second tick. Only the first reaches the counters, so they move by one,
  // to 11 and 99, while both ticks log the full list because the level check is its last call.
  level_changes = {0, 1};
  EXPECT_EQ(call(game::update_world), 0u);
  EXPECT_EQ(ticks(), std::vector<std::vector<std::string>>(2, kTickCalls));
  EXPECT_EQ(world().get(world_state_data::tick_count), 11);
  EXPECT_EQ(world().get(world_state_data::time_remaining), 99);
  EXPECT_EQ(count("update_interface"), 0u);
  EXPECT_EQ(count("set_game_state"), 0u);
}

TEST_F(WorldTickTest, ANetworkGameRunsOnNetworkTimeAndItsScoringEachTick) {
  game::game_is_networked.set(1);
  world().set(world_state_data::tick_count, 200);
  world().set(world_state_data::time_remaining, 100);
  heartbeat = 100000;  // not the time source of a network game
  net_time = 203;
  players({9, 9});
  movie_done = 1;
  EXPECT_EQ(call(game::update_world), 3u);
  std::vector<std::string> tick = kTickCalls;
  // A finished movie adds stop_texture_movie and networking adds update_net_game, both ahead of
  // the level check; game_is_over is asked after it.
  tick.insert(tick.end() - 1, {"stop_texture_movie", "update_net_game"});
  tick.push_back("game_is_over");
  EXPECT_EQ(ticks(), std::vector<std::vector<std::string>>(3, tick));
  EXPECT_EQ(count("NetGetNetTime"), 2u);
  EXPECT_EQ(count("get_heartbeat_count"), 0u);

  // game_is_over answering true in the second tick ends the game.
  calls.clear();
  // The tick count now stands at 203 and each queue at 6, so six ticks could run; the second
  // answer of game_is_over cuts that short after one counted tick, at 204.
  net_time = 210;
  game_overs = {0, 1};
  EXPECT_EQ(call(game::update_world), 0u);
  EXPECT_EQ(ticks().size(), 2u);
  EXPECT_EQ(world().get(world_state_data::tick_count), 204);
  ASSERT_EQ(count("set_game_state"), 1u);
  EXPECT_EQ(calls_of("set_game_state")[0].r[3], 10u);
}

TEST_F(WorldTickTest, SixTicksInOneCallOrInTwoGiveTheSameWorld) {
  auto play = [this](std::vector<int32_t> steps) {
    calls.clear();
    // The whole block is cleared so that the byte comparison below starts both runs from the same
    // state.
    std::memset(guest_ptr(game::world_state.get()), 0, world_state_data::kSize);
    world().set(world_state_data::time_remaining, 1000);
    world().set(world_state_data::game_point_x, 1);
    players({6, 6});
    for (int32_t s : steps) {
      // The heartbeat is set anew from the current tick count, so each call runs exactly `s`
      // ticks: for {2, 4} it is 2, then 6.
      heartbeat = uint32_t(world().get(world_state_data::tick_count) + s);
      EXPECT_EQ(call(game::update_world), uint32_t(s));
    }
    return std::vector<uint8_t>(guest_ptr(game::world_state.get()),
                                guest_ptr(game::world_state.get()) + world_state_data::kSize);
  };
  std::vector<uint8_t> at_once = play({6});
  // Taken before the second run, because play() clears the call log.
  auto at_once_ticks = ticks();
  std::vector<uint8_t> in_two = play({2, 4});
  EXPECT_EQ(ticks(), at_once_ticks);
  EXPECT_EQ(in_two, at_once);
  EXPECT_EQ(world().get(world_state_data::tick_count), 6);
  EXPECT_EQ(world().get(world_state_data::time_remaining), 994);
  EXPECT_EQ(queues, (std::vector<uint32_t>{0, 0}));
}

TEST_F(WorldTickTest, NoPlayersRunNoTicks) {
  world().set(world_state_data::time_remaining, 100);
  // Heartbeat and time would allow 50 ticks, so the 0 comes from the lack of players alone.
  heartbeat = 50;
  players({});
  EXPECT_EQ(call(game::update_world), 0u);
  EXPECT_TRUE(ticks().empty());
  EXPECT_EQ(world().get(world_state_data::tick_count), 0);
  EXPECT_EQ(count("update_interface"), 0u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
