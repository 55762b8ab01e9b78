// The player records and their action queues: allocation, clearing and creation of players,
// the two player indexes, and the rings of action-flag words.
#include <algorithm>
#include <cstring>

#include "game/actors/monsters.h"
#include "game/actors/players.h"
#include "game/shell/panels.h"
#include "runtime/memory_manager.h"
#include "support/player_writer.h"
#include "support/world_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::player_data;
using game::store;
using game::world_state_data;

namespace {

// Builds the player table, the queue records and the ring buffers by hand in guest memory and
// stores their addresses in the globals, so a test can call one routine without running the
// allocation first. Expected addresses are worked out from the three block fields, so changing a
// record size here means changing the offsets in the tests too.
struct PlayersTest : WorldTest {
  uint32_t players_block = 0;
  // Eight queue records of 8 bytes, so the record of queue 2 starts at offset 16.
  uint32_t queues_block = 0;
  // Eight rings laid end to end, 1024 bytes apart, which is 256 four-byte words for each queue.
  uint32_t buffers_block = 0;

  void SetUp() override {
    WorldTest::SetUp();
    install_blocks();
    set_toc_slot(31140, 4);
    set_toc_slot(30744, 4);
    set_toc_slot(30952, 2);
    set_toc_slot(30848, 4);
    set_toc_slot(30852, 2);
    for (uint32_t below : {31124u, 30948u}) set_toc_slot(below, 4);
    for (uint32_t below : {30992u, 30944u}) set_toc_slot(below, 2);
    // A guard record past the eight, so that reading a ninth player shows.
    players_block = new_global(9 * player_data::kSize);
    game::players.set(players_block);
    queues_block = new_global(64);
    buffers_block = new_global(8192);
    game::action_queues.set(queues_block);
    for (int i = 0; i < 8; ++i) queue(i).set(game::action_queue::buffer, buffers_block + 1024u * i);
    // Eight players, unless a test says otherwise.
    world().set(world_state_data::player_count, 8);
  }
  // The records and queues as the test sees them, whatever the count.
  game::Ref<player_data> player(int i) { return game::player_record_of_capacity(i); }
  // The guard record just past the table, written where a ninth player would lie.
  game::Ref<player_data> guard_record() { return game::Ref<player_data>{players_block}[game::kMaximumPlayers]; }
  game::Ref<game::action_queue> queue(int i) { return game::action_queue_of_capacity(i); }
  // Moves only the indexes and leaves the words in the ring alone, so a test can start anywhere,
  // for instance just before the wrap.
  void set_indexes(int i, int16_t read, int16_t write) {
    queue(i).set(game::action_queue::read_index, read);
    queue(i).set(game::action_queue::write_index, write);
  }
  uint32_t size_of(int i) { return call(game::get_action_queue_size, {uint32_t(i)}); }
};

TEST_F(PlayersTest, AllocationGivesEachQueueItsKilobyteOfOneBlock) {
  // The fixture has already filled both globals. Zeroing them makes the non-zero checks below
  // prove that the allocation stored new addresses.
  game::players.set(0);
  game::action_queues.set(0);
  call(game::allocate_player_memory);
  ASSERT_NE(game::players.get(), 0u);
  ASSERT_NE(game::action_queues.get(), 0u);
  uint32_t first = queue(0).get(game::action_queue::buffer);
  ASSERT_NE(first, 0u);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(queue(i).get(game::action_queue::buffer), first + 1024u * i) << i;
  // The blocks do not overlap: the queue records lie outside the player array and buffers.
  uint32_t q = game::action_queues.get(), p = game::players.get();
  // The sizes are 64 = 8 * 8 for the queue records and 3488 = 8 * 436 for the players. Two ranges
  // are apart when one ends at or before the start of the other.
  EXPECT_TRUE(q + 64 <= p || p + 3488 <= q);
  EXPECT_TRUE(q + 64 <= first || first + 8192 <= q);
}

// EXPECT_EXIT runs the call in a child process, but the heap is filled in this one, so the free
// ranges are seeded again before the second case. The first case leaves 16 bytes, too few for the
// records. The second leaves 4096, which holds 3488 + 64 but not the 8192 of the buffers.
TEST_F(PlayersTest, AllocationWithoutRoomStopsNamingTheBlock) {
  mm_seed_free_ranges();
  heap_alloc(heap_free_total() - 16, false);
  EXPECT_EXIT(call(game::allocate_player_memory), ::testing::ExitedWithCode(1), "no memory for the players");
  mm_seed_free_ranges();
  heap_alloc(heap_free_total() - 4096, false);  // room for the records, not for the buffers
  EXPECT_EXIT(call(game::allocate_player_memory), ::testing::ExitedWithCode(1), "no memory for the action queue buffers");
}

TEST_F(PlayersTest, InitializeClearsEveryPlayerAndQueueAndTakesTheDefinition) {
  uint32_t definitions = new_global(2 * game::monster_definition::kSize);
  game::monster_definitions.set(definitions);
  game::number_of_monster_definitions.set(2);
  // Offset 26 of the first definition is where the maximum energy is expected to come from; the
  // check for 400 below depends on it.
  store<int16_t>(definitions + 26, 400);
  // A count below eight shows that the clearing covers the whole table and does not stop at the
  // players in the game.
  world().set(world_state_data::player_count, 5);
  // Nine records are filled, one more than may be cleared, so the byte after the eighth tells
  // whether the clearing ran too far.
  std::memset(guest_ptr(players_block), 0xAB, 9 * player_data::kSize);
  for (int i = 0; i < 8; ++i) set_indexes(i, 7, 9);
  call(game::initialize_players);
  EXPECT_EQ(game::player_definition.get(), definitions);
  EXPECT_EQ(game::player_maximum_energy.get(), 400);
  EXPECT_EQ(world().get(world_state_data::player_count), 0);
  const uint8_t* bytes = guest_ptr(players_block);
  EXPECT_TRUE(std::all_of(bytes, bytes + 8 * player_data::kSize, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(bytes[8 * player_data::kSize], 0xAB);  // nothing past the eighth record
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(queue(i).get(game::action_queue::read_index), 0);
    EXPECT_EQ(queue(i).get(game::action_queue::write_index), 0);
    EXPECT_EQ(queue(i).get(game::action_queue::buffer), buffers_block + 1024u * i);  // kept
  }
}

TEST_F(PlayersTest, NewPlayersAreNumberedInOrderAndMadeThroughTheirNeighbours) {
  game::player_maximum_energy.set(150);
  // The neighbours are only logged here, so the field values checked below are those new_player
  // itself leaves in the record.
  log_calls({game::recreate_player, game::mark_inventory_display_as_dirty, game::reset_player_weapon_data,
             game::give_player_initial_items, game::try_and_strip_player_items});
  std::memset(guest_ptr(players_block), 0x5A, 3 * player_data::kSize);
  world().set(world_state_data::player_count, 0);
  for (uint32_t expected = 0; expected < 3; ++expected) {
    // The result is the new player's index, equal to the count before the call. Team and colour
    // are taken from the low 16 bits: 0xFFFF0001 gives team 1 and 0x00010002 gives colour 2 for
    // the first player.
    EXPECT_EQ(call(game::new_player, {0xFFFF0000u | (expected + 1), 0x00010002u + expected, 40 + expected}), expected);
  }
  EXPECT_EQ(world().get(world_state_data::player_count), 3);
  for (int i = 0; i < 3; ++i) {
    game::Ref<player_data> p = player(i);
    EXPECT_EQ(p.get(player_data::identifier), 40 + i);
    EXPECT_EQ(p.get(player_data::team), 1 + i);
    EXPECT_EQ(p.get(player_data::color), 2 + i);
    EXPECT_EQ(p.get(player_data::energy), 150);
    EXPECT_EQ(p.get(player_data::armor), 100);
    EXPECT_EQ(p.get(player_data::reserved_102), 512);
    EXPECT_EQ(p.get(player_data::inventory_cursor), -1);
    EXPECT_EQ(p.get(player_data::open_item), -1);
    for (uint32_t t = 0; t < 64; ++t) EXPECT_EQ(p.get(player_data::items, t), -1);
    EXPECT_EQ(p.get(player_data::flags), 0);  // cleared, not left from before
    EXPECT_EQ(p.get(player_data::access_mask), 0u);
    EXPECT_EQ(p.get(player_data::monster_index), 0);
  }
  std::vector<std::string> one = {"recreate_player", "mark_inventory_display_as_dirty", "reset_player_weapon_data",
                                  "give_player_initial_items", "try_and_strip_player_items"};
  std::vector<std::string> expected;
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), one.begin(), one.end());
  EXPECT_EQ(call_names(), expected);
  for (int i = 0; i < 3; ++i) {
    // The log is flat with five calls per player, so call k of player i is at 5 * i + k; the third
    // call for player 2 is entry 12. Register 3 holds the first argument, the player index.
    for (int k = 0; k < 5; ++k) EXPECT_EQ(calls[5 * i + k].regs.r[3], uint32_t(i)) << calls[5 * i + k].name;
    // The second and third arguments of recreate_player are both zero for a new player, unlike
    // those passed on at a new level.
    EXPECT_EQ(calls[5 * i].regs.r[4], 0u);
    EXPECT_EQ(calls[5 * i].regs.r[5], 0u);
  }
}

TEST_F(PlayersTest, PlayerIndexesNameTheirRecords) {
  // Only the low half of the argument counts, so 0x00010002 selects player 2, whose record lies 2
  // * 436 = 872 bytes into the table.
  call(game::set_current_player_index, {0x00010002});
  EXPECT_EQ(game::current_player_index.get(), 2);
  EXPECT_EQ(game::current_player.get(), players_block + 2 * 436);
  call(game::set_local_player_index, {5});
  EXPECT_EQ(game::local_player_index.get(), 5);
  EXPECT_EQ(game::local_player.get(), players_block + 5 * 436);
  // Choosing the local player must leave the current one alone, as the two may differ.
  EXPECT_EQ(game::current_player_index.get(), 2);
}

// Monsters 10 to 17 belong to players 0 to 7, and the guard record claims 18. The search covers
// the smaller of the count and eight, and a miss returns the count itself, so a caller has to
// compare the result with the count before using it as an index.
TEST_F(PlayersTest, MonsterIndexToPlayerIndex) {
  for (int i = 0; i < 8; ++i) player(i).set(player_data::monster_index, int16_t(10 + i));
  guard_record().set(player_data::monster_index, 18);
  struct Case {
    int16_t count;
    uint32_t monster;
    uint32_t expected;
  } cases[] = {
      {3, 10, 0}, {3, 12, 2},
      {3, 13, 3},          // owned by a player past the count: the count
      {3, 99, 3},          // no owner: the count
      {0, 10, 0},          // no players
      {3, 0xFFFF000B, 1},  // a 16-bit argument
      {12, 18, 12},        // a damaged count: the ninth record is never read
  };
  for (const Case& c : cases) {
    world().set(world_state_data::player_count, c.count);
    EXPECT_EQ(call(game::monster_index_to_player_index, {c.monster}), c.expected) << c.count << " " << c.monster;
  }
}

TEST_F(PlayersTest, WordsComeOutInTheOrderTheyWentIn) {
  uint32_t words = put_words({0x11111111, 0x22222222, 0x80000003});
  // Starting at 254 makes the three words land in entries 254, 255 and 0, which leaves the write
  // index at 1.
  set_indexes(1, 254, 254);
  call(game::queue_action_flags, {1, words, 3});
  EXPECT_EQ(queue(1).get(game::action_queue::write_index), 1);
  EXPECT_EQ(load<uint32_t>(buffers_block + 1024 + 254 * 4), 0x11111111u);
  EXPECT_EQ(load<uint32_t>(buffers_block + 1024 + 0), 0x80000003u);
  EXPECT_EQ(size_of(1), 3u);
  uint32_t out = new_global(4);
  for (uint32_t w : {0x11111111u, 0x22222222u, 0x80000003u}) {
    call(game::dequeue_action_flags, {1, out});
    EXPECT_EQ(load<uint32_t>(out), w);
  }
  EXPECT_EQ(size_of(1), 0u);
  // A count of zero or less queues nothing.
  call(game::queue_action_flags, {1, words, 0});
  call(game::queue_action_flags, {1, words, uint32_t(-5)});
  EXPECT_EQ(size_of(1), 0u);
}

// The size is the write index minus the read index, modulo 256. For 250 and 3 that is 3 - 250 +
// 256 = 9. The largest size two indexes can express is 255.
TEST_F(PlayersTest, QueueSizes) {
  struct Case {
    int16_t read, write;
    uint32_t size;
  } cases[] = {{0, 0, 0}, {0, 5, 5}, {250, 3, 9}, {3, 250, 247}, {1, 0, 255}};
  for (const Case& c : cases) {
    set_indexes(4, c.read, c.write);
    EXPECT_EQ(size_of(4), c.size) << c.read << " " << c.write;
  }
}

TEST_F(PlayersTest, AFullRingReadsEmptyAndSaysSo) {
  Recorded& message = record(game::dprintf);
  uint32_t words = new_global(1024);
  for (uint32_t k = 0; k < 256; ++k) store<uint32_t>(words + 4 * k, k + 1);
  // With 256 words the write index goes once round and comes back to 17. Equal indexes mean empty,
  // so the size reads 0 although the ring is full.
  set_indexes(2, 17, 17);
  call(game::queue_action_flags, {2, words, 256});
  EXPECT_EQ(size_of(2), 0u);
  ASSERT_EQ(message.calls.size(), 1u);
  EXPECT_EQ(message.calls[0].r[3], toc_address(24374));
  EXPECT_EQ(message.calls[0].r[4], 2u);
  EXPECT_EQ(message.calls[0].r[5], queues_block + 16);
  // Every word went in: the first at the old read index, the last just before it.
  EXPECT_EQ(load<uint32_t>(buffers_block + 2048 + 17 * 4), 1u);
  // The last word goes to entry (17 + 255) modulo 256 = 16.
  EXPECT_EQ(load<uint32_t>(buffers_block + 2048 + 16 * 4), 256u);
  EXPECT_EQ(queue(2).get(game::action_queue::read_index), 17);
}

TEST_F(PlayersTest, ABypassedQueueIsNeverConsulted) {
  Recorded& message = record(game::dprintf);
  player(3).set(player_data::flags, 0x0010);
  // These indexes would give a size of 9 and a waiting word at entry 250, so consulting the queue
  // would show in the results. With flag 0x0010 set the size is a fixed 256 instead.
  set_indexes(3, 250, 3);
  store<uint32_t>(buffers_block + 3 * 1024 + 250 * 4, 0x12345678);
  EXPECT_EQ(size_of(3), 256u);
  uint32_t out = new_global(4);
  // Filled with ones so that the zero read back must have been written by the call.
  store<uint32_t>(out, 0xFFFFFFFF);
  call(game::dequeue_action_flags, {3, out});
  EXPECT_EQ(load<uint32_t>(out), 0u);
  EXPECT_EQ(queue(3).get(game::action_queue::read_index), 250);
  // One message comes from the size query and one from the dequeue, in that order.
  ASSERT_EQ(message.calls.size(), 2u);
  EXPECT_EQ(message.calls[0].r[3], toc_address(24396));
  EXPECT_EQ(message.calls[1].r[3], toc_address(24414));
}

TEST_F(PlayersTest, ResetEmptiesEveryQueueThenSynchronisesTheHeartbeat) {
  for (int i = 0; i < 8; ++i) set_indexes(i, int16_t(i), int16_t(i + 40));
  bool cleared_first = false;
  // The indexes are examined while the logged routine runs, which proves that the queues were
  // already empty when the heartbeat was synchronised. Checking after the reset could not show the
  // order.
  log_call(game::sync_heartbeat_count, [&](GuestContext&) {
    cleared_first = true;
    for (int i = 0; i < 8; ++i)
      cleared_first = cleared_first && queue(i).get(game::action_queue::read_index) == 0 &&
                      queue(i).get(game::action_queue::write_index) == 0;
    return 0u;
  });
  call(game::reset_player_queues);
  EXPECT_EQ(call_names(), std::vector<std::string>{"sync_heartbeat_count"});
  EXPECT_TRUE(cleared_first);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(queue(i).get(game::action_queue::read_index), 0);
}

TEST_F(PlayersTest, ANewLevelRecreatesEveryPlayerUpToEight) {
  log_calls({game::recreate_player});
  for (int16_t count : {int16_t(3), int16_t(11)}) {
    calls.clear();
    world().set(world_state_data::player_count, count);
    // The level is cut to its low 16 bits, 0x00070004 to 4, and the flag to its low byte, 0x101 to
    // 1. With a count of 11 only eight players are recreated.
    call(game::recreate_players_for_new_level, {0x00070004, 0x101});
    ASSERT_EQ(calls.size(), size_t(std::min<int>(count, 8)));
    for (size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].regs.r[3], i);
      EXPECT_EQ(calls[i].regs.r[4], 4u);
      EXPECT_EQ(calls[i].regs.r[5], 1u);
    }
  }
}

TEST_F(PlayersTest, OnlyTheTeamGameKeepsTeamsApart) {
  for (int16_t type : {0, 1, 2, 3, 4, 7}) {
    world().set(world_state_data::game_type, type);
    // Game type 1 returns the low 16 bits of the argument, here 3; the other types tried return
    // -1.
    EXPECT_EQ(call(game::calculate_player_team, {0x00020003}), type == 1 ? 3u : 0xFFFFFFFFu) << type;
  }
}

// The saved game's "plyr" chunk copied in as the loader copies it: the routines find what
// the writer wrote, and the bytes they only read go back out unchanged.
TEST_F(PlayersTest, PlayerChunkRoundTrip) {
  std::vector<player_writer::Player> list(3);
  for (int i = 0; i < 3; ++i) {
    player_writer::Player& p = list[i];
    p.identifier = int16_t(100 + i);
    p.team = int16_t(i);
    p.color = int16_t(7 - i);
    p.name = "Player " + std::to_string(i);
    p.energy = 150;
    p.armor = 60;
    p.monster_index = int16_t(20 + i);
    p.object_index = int16_t(30 + i);
    p.items[5] = 2;
    p.inventory_cursor = 5;
    p.access_mask = 0x5;
  }
  // This is the flag that bypasses the queue, so the size read for player 1 below must be 256
  // while player 0 still reads 0.
  list[1].flags = 0x0010;
  std::vector<uint8_t> chunk = player_writer::write_plyr(list);
  ASSERT_EQ(chunk.size(), 3u * 436);
  std::memcpy(guest_ptr(players_block), chunk.data(), chunk.size());
  world().set(world_state_data::player_count, 3);
  // Asking for the size of a bypassed queue prints a message, so the print routine is recorded
  // here.
  record(game::dprintf);
  EXPECT_EQ(call(game::monster_index_to_player_index, {22}), 2u);
  EXPECT_EQ(size_of(1), 256u);
  EXPECT_EQ(size_of(0), 0u);
  call(game::set_current_player_index, {1});
  EXPECT_EQ(player(1).get(player_data::identifier), 101);
  EXPECT_EQ(player(2).get(player_data::items, 5), 2);
  EXPECT_EQ(player(2).get(player_data::items, 6), -1);
  // The name is read as a zero-terminated string at offset 8 of the record.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(guest_ptr(player(2).address + 8))), "Player 2");
  // Comparing the whole chunk also catches a stray write to fields that are not checked one by
  // one.
  EXPECT_EQ(std::vector<uint8_t>(guest_ptr(players_block), guest_ptr(players_block) + chunk.size()), chunk);
}

}  // namespace

}  // namespace VH_TEST_UNIT
