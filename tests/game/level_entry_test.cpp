// Start-up, entering and leaving a level, the environment's collections and the level's
// mission, through guest calls with the neighbours stood in.
#include <cstring>
#include <memory>

#include "runtime/memory_manager.h"
#include "support/environment_writer.h"
#include "support/log_capture.h"
#include "support/world_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::store;
using game::world_state_data;

namespace {

constexpr uint32_t kInputPreferences = 31156;
constexpr uint32_t kInterfaceColorTable = 31160;

struct LevelEntryTest : WorldTest {
  void SetUp() override {
    WorldTest::SetUp();
    install_blocks();
    // The first 16-bit word of this block is the input device, which the entering test sets for
    // each case.
    input_preferences = new_global(50, 2);
    guest_write32(set_toc_slot(kInputPreferences, 4), input_preferences);
    color_table = new_global(1538, 2);
    // Multiplying by 13 and keeping the low byte makes neighbouring bytes differ: byte 20 holds
    // 260 - 256 = 4. A copy shifted by a few bytes would not match.
    for (uint32_t i = 0; i < 1538; ++i) store<uint8_t>(color_table + i, uint8_t(i * 13));
    guest_write32(set_toc_slot(kInterfaceColorTable, 4), color_table);
    // The entering and leaving tests expect this 1 as the first argument of
    // mark_environment_collections.
    store<int16_t>(game::map_information.get(), 1);  // environment code
  }
  // The environments of the writer, in guest memory as the physics file installs them.
  void install_environments(const std::vector<EnvironmentRecord>& records) {
    std::vector<uint8_t> chunk = write_environment_chunk(records);
    // The extra byte keeps the requested size above zero even for an empty list of records.
    uint32_t table = new_global(uint32_t(chunk.size()) + 1, 2);
    std::memcpy(guest_ptr(table), chunk.data(), chunk.size());
    game::environment_definitions.set(table);
    // The count comes from the chunk's size, so it agrees with what was written. Three records
    // give 3, which makes codes 0 to 2 valid and 3 the first one past the end.
    game::number_of_environment_definitions.set(uint16_t(chunk.size() / kEnvironmentRecordSize));
  }
  // Answers from a list, one per call, then 0.
  static std::function<uint32_t(GuestContext&)> answers(std::vector<uint32_t> list) {
    // The list is shared because std::function may copy the closure. Every copy then draws from
    // the same remaining answers, and the const call operator can still remove them.
    auto left = std::make_shared<std::vector<uint32_t>>(std::move(list));
    return [left](GuestContext&) {
      // Once the list is used up the answer is 0, which ends a loop that polls until it sees
      // false.
      if (left->empty()) return 0u;
      uint32_t a = left->front();
      left->erase(left->begin());
      return a;
    };
  }
  uint32_t input_preferences = 0, color_table = 0;
};

// The whole list of names is compared, so a missing, repeated or reordered call fails the test.
TEST_F(LevelEntryTest, StartUpMakesTheFixedTablesInOrder) {
  log_calls({game::build_trig_tables, game::allocate_map_memory, game::allocate_render_memory,
             game::allocate_pathfinding_memory, game::allocate_flood_map_memory, game::allocate_texture_tables,
             game::initialize_weapon_manager, game::initialize_game_window, game::initialize_scenery});
  call(game::initialize_tessaron);
  EXPECT_EQ(call_names(), (std::vector<std::string>{"build_trig_tables", "allocate_map_memory",
                                                    "allocate_render_memory", "allocate_pathfinding_memory",
                                                    "allocate_flood_map_memory", "allocate_texture_tables",
                                                    "initialize_weapon_manager", "initialize_game_window",
                                                    "initialize_scenery"}));
}

TEST_F(LevelEntryTest, EnteringALevelLoadsItAndStartsItsMusic) {
  struct Case {
    const char* what;
    uint8_t networked;
    uint32_t net_sync;
    int16_t players, input_device;
    uint32_t result;
    std::vector<std::string> tail;  // the calls after load_all_game_sounds
  };
  // NetSync is expected only with the networked flag, and initialize_net_game in each case with
  // more than one player, local or not. A failed start ends in leaving_map, with neither
  // queue_song nor enter_mouse.
  const Case cases[] = {
      {"one local player with the keyboard", 0, 0, 1, 0, 1,
       {"check_player_weapons_for_environment_change", "randomize_scenery_shapes", "queue_song"}},
      {"a network game that starts, with the mouse", 1, 1, 3, 1, 1,
       {"NetSync", "check_player_weapons_for_environment_change", "initialize_net_game", "randomize_scenery_shapes",
        "queue_song", "enter_mouse"}},
      {"a network game whose start fails", 1, 0, 2, 0, 0,
       {"NetSync", "check_player_weapons_for_environment_change", "initialize_net_game", "randomize_scenery_shapes",
        "leaving_map"}},
      {"several local players", 0, 0, 2, 0, 1,
       {"check_player_weapons_for_environment_change", "initialize_net_game", "randomize_scenery_shapes",
        "queue_song"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    game::game_is_networked.set(c.networked);
    world().set(world_state_data::player_count, c.players);
    world().set(world_state_data::level_number, 6);
    store<int16_t>(input_preferences, c.input_device);
    log_calls({game::set_fade_effect, game::initialize_monsters_for_new_level, game::reset_paths,
               game::mark_environment_collections, game::mark_all_monster_collections, game::mark_player_collections,
               game::load_collections, game::load_all_monster_sounds, game::load_all_game_sounds,
               game::check_player_weapons_for_environment_change, game::initialize_net_game,
               game::randomize_scenery_shapes, game::queue_song, game::leaving_map, game::enter_mouse});
    log_call(game::NetSync, [&](GuestContext&) { return c.net_sync; });
    // The result is a one-byte boolean, so the upper bits of the register are masked off before
    // comparing.
    EXPECT_EQ(call(game::entering_map) & 0xFF, c.result);

    // These calls are common to all the cases. Even the network game that fails to start has
    // loaded its collections and sounds by then, which is why it must go through leaving_map.
    std::vector<std::string> expected = {"set_fade_effect", "initialize_monsters_for_new_level", "reset_paths",
                                         "mark_environment_collections", "mark_all_monster_collections",
                                         "mark_player_collections", "load_collections", "load_all_monster_sounds",
                                         "load_all_game_sounds"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(call_names(), expected);
    EXPECT_EQ(calls_of("set_fade_effect")[0].r[3], 0xFFFFFFFFu);
    GuestContext mark = calls_of("mark_environment_collections")[0];
    EXPECT_EQ(mark.r[3], 1u);  // the map's environment code
    EXPECT_EQ(mark.r[4], 1u);  // for loading
    EXPECT_EQ(calls_of("mark_all_monster_collections")[0].r[3], 1u);
    EXPECT_EQ(calls_of("mark_player_collections")[0].r[3], 1u);
    EXPECT_EQ(calls_of("load_all_game_sounds")[0].r[3], 1u);
    // Each branch looks up only the call its case expects, as entry 0 would not exist for the
    // other one.
    if (c.result) EXPECT_EQ(calls_of("queue_song")[0].r[3], 7u);  // the level + 1
    else EXPECT_EQ(calls_of("leaving_map")[0].r[3] & 0xFF, 0u);  // no fade
  }
}

// The fade functions are logged as well, so their absence from the expected names proves that no
// fade was run.
TEST_F(LevelEntryTest, LeavingWithoutAFadeStillWaitsForTheMusic) {
  log_calls({game::stop_texture_movie, game::remove_all_projectiles, game::remove_all_nonpersistent_effects,
             game::mark_environment_collections, game::mark_all_monster_collections, game::mark_player_collections,
             game::fade_out_music, game::music_idle_proc, game::stop_sound, game::update_fades,
             game::paint_window_black, game::full_fade, game::explicit_start_fade});
  // The answers 1 and 0x101 have a nonzero low byte and keep the wait going; 0x100 ends it. That
  // makes three polls with a music_idle_proc after each of the first two.
  log_call(game::music_playing, answers({1, 0x101, 0x100}));  // only the low byte counts
  uint32_t free_before = heap_free_total();
  // The whole word is nonzero, so a test of all 32 bits would wrongly take the fading path.
  call(game::leaving_map, {0x100});  // fade false in the low byte
  EXPECT_EQ(call_names(),
            (std::vector<std::string>{"stop_texture_movie", "remove_all_projectiles", "remove_all_nonpersistent_effects",
                                      "mark_environment_collections", "mark_all_monster_collections",
                                      "mark_player_collections", "fade_out_music", "music_playing", "music_idle_proc",
                                      "music_playing", "music_idle_proc", "music_playing", "stop_sound"}));
  EXPECT_EQ(calls_of("mark_environment_collections")[0].r[3], 1u);
  EXPECT_EQ(calls_of("mark_environment_collections")[0].r[4], 0u);  // for unloading
  EXPECT_EQ(calls_of("mark_all_monster_collections")[0].r[3], 0u);
  EXPECT_EQ(calls_of("mark_player_collections")[0].r[3], 0u);
  EXPECT_EQ(calls_of("fade_out_music")[0].r[3], 30u);
  // Both arguments are -1 as signed values.
  EXPECT_EQ(calls_of("stop_sound")[0].r[3], 0xFFFFFFFFu);
  EXPECT_EQ(calls_of("stop_sound")[0].r[4], 0xFFFFFFFFu);
  EXPECT_EQ(heap_free_total(), free_before);
}

// The fade works on a copy of the table, so leaving_map must cope when that copy cannot be
// allocated. The second pass checks that it then skips the gradual fade but still blackens the
// window, calls full_fade and waits for the music.
TEST_F(LevelEntryTest, LeavingWithAFadeFadesACopyOfTheInterfaceColours) {
  for (bool memory_short : {false, true}) {
    SCOPED_TRACE(memory_short ? "no memory for the copy" : "a copy");
    calls.clear();
    mm_seed_free_ranges();
    // Asks for one block as large as all the free memory, so that nothing is left for the copy.
    if (memory_short) heap_alloc(heap_free_total(), false);
    // Measured after the memory was used up, so the check at the end compares only what
    // leaving_map itself took and gave back.
    uint32_t free_before = heap_free_total();
    std::vector<uint8_t> copy_seen;
    log_calls({game::stop_texture_movie, game::remove_all_projectiles, game::remove_all_nonpersistent_effects,
               game::mark_environment_collections, game::mark_all_monster_collections,
               game::mark_player_collections, game::fade_out_music, game::music_idle_proc, game::stop_sound,
               game::paint_window_black, game::full_fade});
    // The bytes are saved during the call because the copy has been released by the time
    // leaving_map returns. The copy's address arrives in r5, the third argument.
    log_call(game::explicit_start_fade, [&](GuestContext& c) {
      copy_seen.assign(guest_ptr(c.r[5]), guest_ptr(c.r[5]) + 1538);
      return 0u;
    });
    log_call(game::update_fades, answers({1, 1, 0}));
    log_call(game::music_playing, answers({1, 0}));
    call(game::leaving_map, {1});

    std::vector<std::string> expected = {"stop_texture_movie", "remove_all_projectiles",
                                         "remove_all_nonpersistent_effects", "mark_environment_collections",
                                         "mark_all_monster_collections", "mark_player_collections", "fade_out_music"};
    // The music is kept going during the fade too: music_idle_proc follows each update_fades that
    // reports the fade still running.
    if (!memory_short)
      expected.insert(expected.end(), {"explicit_start_fade", "update_fades", "music_idle_proc", "update_fades",
                                       "music_idle_proc", "update_fades"});
    expected.insert(expected.end(), {"paint_window_black", "full_fade", "music_playing", "music_idle_proc",
                                     "music_playing", "stop_sound"});
    EXPECT_EQ(call_names(), expected);
    GuestContext full = calls_of("full_fade")[0];
    EXPECT_EQ(full.r[3], 4u);
    // full_fade is given the original table, not the copy, so it can run in the pass where no copy
    // exists.
    EXPECT_EQ(full.r[4], color_table);
    if (!memory_short) {
      GuestContext start = calls_of("explicit_start_fade")[0];
      EXPECT_EQ(start.r[3], 3u);
      EXPECT_EQ(start.r[4], color_table);
      EXPECT_EQ(copy_seen, std::vector<uint8_t>(guest_ptr(color_table), guest_ptr(color_table) + 1538));
    }
    EXPECT_EQ(heap_free_total(), free_before) << "the copy is released";
  }
}

// Each code other than -1 is marked and followed at once by the environment's common collection.
// Two codes therefore give four marks and three codes give six, with the common one repeated each
// time.
TEST_F(LevelEntryTest, EnvironmentCollectionsAreMarkedWithTheirCommonOne) {
  EnvironmentRecord none;  // five codes -1, common collection 12
  none.common_collection = 12;
  std::vector<EnvironmentRecord> three = two_small_environments();
  // Added after the two small environments, so this record has code 2.
  three.push_back(none);
  install_environments(three);
  struct Case {
    int16_t code;
    uint32_t loading;
    std::vector<std::pair<uint32_t, uint32_t>> marks;
    bool logged;
  };
  // In the first case 0x0412 has to arrive whole, with its high byte kept. The second case passes
  // 0 for loading, and that value must reach every mark.
  const Case cases[] = {
      {0, 1, {{17, 1}, {10, 1}, {0x0412, 1}, {10, 1}}, false},
      {1, 0, {{19, 0}, {11, 0}, {20, 0}, {11, 0}, {21, 0}, {11, 0}}, false},
      {2, 1, {}, false},  // all five -1: not even the common collection
      {3, 1, {}, true},   // past the definitions
      {-1, 1, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    calls.clear();
    log_calls({game::mark_collection});
    // The cast extends the sign, so code -1 reaches the guest as 0xFFFFFFFF. Codes outside the
    // table must produce a log message and no marks.
    std::string log = capture_log([&] { call(game::mark_environment_collections, {uint32_t(c.code), c.loading}); });
    std::vector<std::pair<uint32_t, uint32_t>> marks;
    for (const GuestContext& m : calls_of("mark_collection")) marks.push_back({m.r[3], m.r[4]});
    EXPECT_EQ(marks, c.marks);
    EXPECT_EQ(log.find("environment code") != std::string::npos, c.logged) << log;
  }
}

// The expected state is 0 while a required test is unmet, 1 when all are met, and 2 when they are
// met but tally a exceeds half of tally b.
TEST_F(LevelEntryTest, TheMissionsCompletionState) {
  uint32_t polygons = new_global(4 * 132, 2);
  // The slot leads to a guest variable that holds the array's address, so the pointer is stored
  // through one more level of indirection.
  guest_write32(guest_read32(toc_address(31132)), polygons);
  world().set(world_state_data::polygon_count, 4);
  store<int16_t>(polygons + 2 * 132, 17);  // polygon 2 still to be visited
  store<int16_t>(polygons + 3 * 132, 17);
  struct Case {
    const char* what;
    // Each bit asks for one test: 1 for aliens, 2 for polygons of type 17, 4 for items and 0x10
    // for the tallies. With no bits set, the aliens, items, polygons and tallies of the first case
    // are all ignored.
    uint16_t flags;
    uint32_t aliens, items;
    int16_t tally_a, tally_b;
    bool visited;  // the type-17 polygons' types changed
    uint32_t state;
    // The count functions are expected only when their flag is set, so this list also shows which
    // tests were run.
    std::vector<std::string> calls;
  };
  // With -2 and -5, division toward zero gives -2 and state 1; rounding down would give -3, and -2
  // > -3 would make it 2. In the failed-test case 3 > 0 holds, yet the alien left keeps the state
  // at 0. With every flag set, 1 > 1 / 2 = 0 gives 2.
  const Case cases[] = {
      {"no mission", 0, 1, 1, 9, 0, false, 1, {}},
      {"exterminate with aliens left", 0x0001, 1, 0, 0, 0, true, 0, {"live_aliens_on_map"}},
      {"exterminate, low byte only", 0x0001, 0x100, 0, 0, 0, true, 1, {"live_aliens_on_map"}},
      {"explore with a polygon left", 0x0002, 0, 0, 0, 0, false, 0, {}},
      {"explore once it was visited", 0x0002, 0, 0, 0, 0, true, 1, {}},
      {"retrieve with items left", 0x0004, 0, 1, 0, 0, true, 0, {"unretrieved_items_on_map"}},
      {"tallies 0 and 0", 0x0010, 0, 0, 0, 0, true, 1, {}},
      {"tally above half", 0x0010, 0, 0, 3, 5, true, 2, {}},       // 3 > 5 / 2 = 2
      {"tally at half", 0x0010, 0, 0, 2, 5, true, 1, {}},
      {"half rounds toward zero", 0x0010, 0, 0, -2, -5, true, 1, {}},  // -2 > -2 is false
      {"tally after a failed test", 0x0011, 1, 0, 3, 0, true, 0, {"live_aliens_on_map"}},
      {"every test", 0x0017, 0, 0, 1, 1, true, 2, {"live_aliens_on_map", "unretrieved_items_on_map"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    store<uint16_t>(game::map_information.get() + 6, c.flags);
    world().set(world_state_data::level_tally_a, c.tally_a);
    world().set(world_state_data::level_tally_b, c.tally_b);
    // Both polygons are rewritten for each case, so none depends on the one before. The visited
    // values 0 and 3 differ to show that it is enough for the type to be something other than 17.
    store<int16_t>(polygons + 2 * 132, c.visited ? 0 : 17);
    store<int16_t>(polygons + 3 * 132, c.visited ? 3 : 17);
    log_call(game::live_aliens_on_map, [&](GuestContext&) { return c.aliens; });
    log_call(game::unretrieved_items_on_map, [&](GuestContext&) { return c.items; });
    EXPECT_EQ(call(game::calculate_level_completion_state), c.state);
    EXPECT_EQ(call_names(), c.calls);
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
