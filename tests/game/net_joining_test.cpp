// Joining over the loopback from both sides, the ring order of the players, and blocks of
// game data sent and received as a length and 10,000-byte chunks.
#include "ring_fixture.h"

namespace VH_TEST_UNIT {

namespace {

using namespace game;

// The cast to uint16_t keeps the shift on an unsigned value. be16(-2) is 0xFFFE and gives FE's
// neighbour first: FF, then FE, high byte leading as in the guest's memory and on the stream.
std::vector<uint8_t> be16(int16_t v) { return {uint8_t(uint16_t(v) >> 8), uint8_t(v)}; }
// Big-endian like be16: be32(25000) is 0x000061A8 and gives 00 00 61 A8. Lengths and address words
// in the messages below are built with it.
std::vector<uint8_t> be32(int32_t v) {
  return {uint8_t(uint32_t(v) >> 24), uint8_t(uint32_t(v) >> 16), uint8_t(uint32_t(v) >> 8), uint8_t(v)};
}
// Takes `a` by value and appends to that copy, so the calls nest: cat(be16(3), be32(0)) is a whole
// six-byte length packet, a type word followed by its payload.
std::vector<uint8_t> cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Adds to the ring fixture what joining needs: recorded progress-dialog routines, a way to bring
// up an incoming connection, and a builder for raw topology messages. The tests queue bytes on the
// loopback, call one network routine and then compare the bytes written, the topology in guest
// memory and the alerts recorded.
class JoiningTest : public RingTest {
 protected:
  // The base set-up comes first, since the recordings are laid over the environment it prepares.
  // The dialog routines are recorded so that sending a block can be tested without a real dialog.
  void SetUp() override {
    RingTest::SetUp();
    for (HostRoutine r : {open_progress_dialog, set_progress_dialog_message, reset_progress_bar, close_progress_dialog})
      record(r);
    // Kept apart from the other four because the tests read its arguments: r3 is the amount done
    // and r4 the total.
    bar = &record(draw_progress_bar);
  }
  Recorded* bar = nullptr;

  // A connection from `from` on the listening end, made at the next poll.
  void connect(LoopbackAddress from) {
    // The order matters: the end must be listening before the peer connects, and the connection is
    // taken up by the poll, not by connect_from itself.
    call(NetStreamWaitForConnection);
    loopback.connect_from(from);
    run_poll();
  }
  // A topology as the gatherer sends it: `ids` are the players' identifiers, player i on
  // network 1, node 20 + i.
  std::vector<uint8_t> topology_bytes(int16_t tag, std::vector<int16_t> ids) {
    // Starts as zeros at the full topology size, so fields that are not set below read as 0 and
    // the message has its fixed length however few players it names.
    std::vector<uint8_t> t(topology_data::kSize, 0);
    auto put = [&](size_t at, std::vector<uint8_t> v) { std::copy(v.begin(), v.end(), t.begin() + long(at)); };
    put(0, be16(tag));
    // The count is written at offsets 2 and 4. A gathered player raises both, as the gathering
    // test checks, so they are kept equal here.
    put(2, be16(int16_t(ids.size())));
    put(4, be16(int16_t(ids.size())));
    for (size_t i = 0; i < ids.size(); ++i) {
      // Entries are 140 bytes each from offset 6: player 2 begins at 6 + 280 = 286. Within an
      // entry the first address is at 0, the stream address at 4 and the identifier at 8.
      size_t e = 6 + 140 * i;
      put(e, be32(int32_t(LoopbackAddress{1, uint8_t(20 + i), 0x40}.word())));
      put(e + 4, be32(int32_t(LoopbackAddress{1, uint8_t(20 + i), 0x80}.word())));
      put(e + 8, be16(ids[i]));
    }
    return t;
  }
};

// On the wire a block is a type 3 packet holding the length, then type 4 packets that each carry
// 10,000 bytes, even when less data is left. 25,000 bytes make 6 + 3 * 10,002 = 30,012 bytes.
TEST_F(JoiningTest, BlocksTravelAsALengthAndFullChunks) {
  connect({1, 30, 0x80});
  std::vector<uint8_t> data(25000);
  // Adding i / 256 keeps the pattern from repeating every 256 bytes. Bytes 10,000 apart differ by
  // 151 or 152 modulo 256, so a chunk sent twice or out of order cannot compare equal.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + i / 256);
  uint32_t block = new_global(25000);
  std::memcpy(guest_ptr(block), data.data(), data.size());
  EXPECT_EQ(call(send_stream_data, {block, 25000}), 0u);
  std::vector<uint8_t>& w = loopback.stream_written;
  ASSERT_EQ(w.size(), 6u + 3 * 10002u);
  EXPECT_EQ(std::vector<uint8_t>(w.begin(), w.begin() + 6), cat(be16(3), be32(25000)));
  for (size_t k = 0; k < 3; ++k) {
    size_t at = 6 + k * 10002;
    EXPECT_EQ(std::vector<uint8_t>(w.begin() + long(at), w.begin() + long(at) + 2), be16(4));
    // The last chunk has 25,000 - 20,000 = 5,000 bytes of the block; the rest of it is filler,
    // compared separately below.
    size_t n = k < 2 ? 10000 : 5000;
    EXPECT_TRUE(
        std::equal(data.begin() + long(k * 10000), data.begin() + long(k * 10000 + n), w.begin() + long(at) + 2))
        << k;
  }
  // The third chunk's tail is what the buffer held before: the second chunk's tail.
  EXPECT_TRUE(std::equal(data.begin() + 15000, data.begin() + 20000, w.begin() + 6 + 2 * 10002 + 2 + 5000));
  // One draw per chunk. The sender draws after counting the chunk, so the third call shows 25,000
  // of 25,000; the receiver's last draw further down stands at 20,000 instead.
  ASSERT_EQ(bar->calls.size(), 3u);
  EXPECT_EQ(bar->calls[2].r[3], 25000u);
  EXPECT_EQ(bar->calls[2].r[4], 25000u);

  // The same bytes received make the same block.
  loopback.stream_send(w);
  // Both are addresses the receiver writes through: the length is four bytes wide and the error
  // two. The block itself comes back as the return value.
  uint32_t length = new_global(4), error = new_global(2);
  uint32_t got = call(receive_stream_data, {length, error});
  ASSERT_NE(got, 0u);
  EXPECT_EQ(guest_read32(length), 25000u);
  EXPECT_EQ(guest_read16(error), 0u);
  EXPECT_EQ(std::vector<uint8_t>(guest_ptr(got), guest_ptr(got) + 25000), data);
  EXPECT_EQ(bar->calls.back().r[3], 20000u) << "the offset before the chunk";
}

// Covers how receive_stream_data answers when no full block comes. The pointer alone does not tell
// the cases apart, so a caller has to look at the error as well.
TEST_F(JoiningTest, EmptyAndBrokenBlocks) {
  connect({1, 30, 0x80});
  uint32_t block = new_global(4);
  // A length of 0 is sent as the length packet alone, with no chunk after it, so the receiver must
  // not wait for one.
  EXPECT_EQ(call(send_stream_data, {block, 0}), 0u);
  EXPECT_EQ(loopback.stream_written, cat(be16(3), be32(0)));

  uint32_t length = new_global(4), error = new_global(2);
  loopback.stream_send(loopback.stream_written);
  // Set to a value other than 0 beforehand, so that the 0 expected below proves the receiver
  // cleared it.
  guest_write16(error, 99);
  EXPECT_EQ(call(receive_stream_data, {length, error}), 0u);
  EXPECT_EQ(guest_read32(length), 0u);
  EXPECT_EQ(guest_read16(error), 0u);

  // A chunk of another type breaks the block off with error 42.
  loopback.stream_send(cat(cat(be16(3), be32(12)), cat(be16(0), be16(5))));
  uint32_t got = call(receive_stream_data, {length, error});
  // The pointer is not zero although the block is incomplete: it was obtained once the length of
  // 12 was known. Testing just the pointer would take a broken block for a good one.
  EXPECT_NE(got, 0u);
  EXPECT_EQ(guest_read16(error), 42u);
  // A first packet of another type gives nothing, with no error.
  loopback.stream_send(cat(be16(0), be16(5)));
  // Same answer as for an empty block, zero with error 0. Here the stream began with a type 0
  // packet, so no length was read.
  EXPECT_EQ(call(receive_stream_data, {length, error}), 0u);
  EXPECT_EQ(guest_read16(error), 0u);
}

// Two ways for the receiver to come away without a level: nobody connects before the time limit,
// or the stream stops being a block half-way. Each answers 0 and shows its own alert.
TEST_F(JoiningTest, ReceiverGivesUpWaitingAndRefusesABrokenLevel) {
  call(NetStreamWaitForConnection);  // listening, as after joining
  // Lets time pass while the receiver waits; with a standing clock the limit would not be reached.
  // More than 4200 ticks have to go by, which at 60 a second is 70 seconds.
  ring_test::step_us = 20000;
  uint32_t start = ticks();
  EXPECT_EQ(call(NetReceiveGameData), 0u);
  EXPECT_GT(ticks() - start, 4200u);
  ASSERT_EQ(alert->calls.size(), 1u);
  // Of the recorded alert's arguments r4 is the string list, r5 the string's index and r6 the
  // error. Running out of time is not a stream error, so r6 is 0.
  EXPECT_EQ(alert->calls[0].r[4], 132u);
  EXPECT_EQ(alert->calls[0].r[5], 5u);
  EXPECT_EQ(alert->calls[0].r[6], 0u);

  // Physics arrives whole, the level breaks off: nothing is loaded.
  ring_test::step_us = 0;
  Recorded& physics = record(process_network_physics_model);
  call(NetStreamWaitForConnection);
  loopback.connect_from({1, 30, 0x80});
  // Both messages are queued before the call, which reads them in turn. This one is the physics
  // block: length 2, then one full-size chunk.
  loopback.stream_send(cat(cat(be16(3), be32(2)), cat(be16(4), std::vector<uint8_t>(10000, 1))));
  // The level's length of 4 is followed by a type 1 packet where a type 4 chunk is due, which
  // breaks this block off.
  loopback.stream_send(cat(cat(be16(3), be32(4)), cat(be16(1), std::vector<uint8_t>(142, 0))));
  EXPECT_EQ(call(NetReceiveGameData), 0u);
  // The physics routine is called once although the level fails, so its call does not depend on
  // the level arriving.
  EXPECT_EQ(physics.calls.size(), 1u);
  ASSERT_EQ(alert->calls.size(), 2u);
  EXPECT_EQ(alert->calls[1].r[4], 128u);
  EXPECT_EQ(alert->calls[1].r[5], 14u);
}

// A block whose own total length runs past the bytes that arrived is not taken: the wad
// would be built over the heap beyond it. One that fits is.
TEST_F(JoiningTest, ReceivedBlocksAreHeldToTheBytesReceived) {
  // Recording the routine lets the test see which pointer it is handed: zero stands for a physics
  // block that was refused.
  Recorded& physics = record(process_network_physics_model);
  // Builds a block whose length packet says 200 bytes while its own header claims `declared`. The
  // header is the magic word at offset 0 and the total at offset 4, so the two lengths can
  // disagree.
  auto block = [&](int32_t declared) {
    std::vector<uint8_t> b(200, 0);
    std::vector<uint8_t> head = cat(be32(int32_t(kFlatWadMagic)), be32(declared));
    std::copy(head.begin(), head.end(), b.begin());
    // A chunk has 10,000 bytes on the stream whatever the block's length, so the 200 bytes are
    // padded out; a shorter chunk would leave the receiver short of data.
    b.resize(10000, 0);
    return cat(cat(be16(3), be32(200)), cat(be16(4), b));
  };
  // Physics and level are judged separately. With 200 bytes received, a total of 200 is taken and
  // 201 is refused, which fixes the limit exactly; a total of 8 would cover no more than the magic
  // word and the total itself.
  struct Case {
    const char* what;
    int32_t physics_total, level_total;
    bool physics_taken, level_taken;
  } cases[] = {
      {"both past the block", 0x7FFFFF00, 0x7FFFFF00, false, false},
      {"a level of one byte more", 200, 201, true, false},
      {"a total below the fixed part", 200, 8, true, false},
      {"both whole", 200, 200, true, true},
  };
  for (const Case& c : cases) {
    physics.calls.clear();
    alert->calls.clear();
    call(NetStreamWaitForConnection);
    loopback.connect_from({1, 30, 0x80});
    loopback.stream_send(block(c.physics_total));
    loopback.stream_send(block(c.level_total));
    uint32_t level = call(NetReceiveGameData);
    // The routine is called in each case, also when the physics block is refused; the refusal
    // shows in its argument being zero.
    ASSERT_EQ(physics.calls.size(), 1u) << c.what;
    EXPECT_EQ(physics.calls[0].r[3] != 0, c.physics_taken) << c.what;
    EXPECT_EQ(level != 0, c.level_taken) << c.what;
    if (level != 0) {
      EXPECT_EQ(guest_read32(level + 4), 200u) << c.what;
    } else {
      ASSERT_EQ(alert->calls.size(), 1u) << c.what;
      EXPECT_EQ(alert->calls[0].r[4], 128u) << "the level did not arrive";
    }
  }
}

// Three players with this machine as player 0. Player 1 is marked as gone, so a single connection
// is opened, to node 22, and carries the physics block and then the level.
TEST_F(JoiningTest, TheLevelGoesToEveryPlayerStillIn) {
  make_ring(3, 0);
  record(process_network_physics_model);
  uint32_t physics = new_global(8);
  // Answers as the real routine is used here: the length, 3, goes out through the pointer in r3
  // and the buffer's address comes back in r3.
  stand_in(get_network_physics_buffer, [physics](GuestContext& c) {
    guest_write32(c.r[3], 3);
    c.r[3] = physics;
  });
  guest_write8(topology_player(topology.get(), 1).address + 138, 1);  // player 1 is gone
  uint32_t level = put_words({0x01020304});
  EXPECT_EQ(call(NetDistributeGameDataToAllPlayers, {level, 4}), 0u);
  ASSERT_EQ(loopback.opened_to.size(), 1u);
  EXPECT_EQ(loopback.opened_to[0], (LoopbackAddress{1, 22, 0x80}));
  // Two blocks of 3 and 4 bytes each cost a 6-byte length packet and one 10,002-byte chunk packet,
  // 20,016 bytes together.
  EXPECT_EQ(loopback.stream_written.size(), 2 * (6u + 10002u));
  // The last amount drawn is 8, twice the 4 bytes of the level, although just one connection was
  // opened.
  EXPECT_EQ(bar->calls.back().r[3], 8u) << "two players' worth";

  // The server that is not player 0 cannot send the level.
  Recorded& error = record(set_game_error);
  // Server and local index are both 1: this machine is the server without being player 0, the
  // combination that NetChangeMap turns down with error 1, 6.
  g().set(net_globals_data::server, 1);
  net_local_index.set(1);
  uint32_t entry = new_global(70);
  // Just the low byte is compared, because the answer is a one-byte truth value; the other such
  // answers in these tests are masked the same way.
  EXPECT_EQ(call(NetChangeMap, {entry}) & 0xFF, 0u);
  ASSERT_EQ(error.calls.size(), 1u);
  EXPECT_EQ(error.calls[0].r[3], 1u);
  EXPECT_EQ(error.calls[0].r[4], 6u);
}

// NetStart sorts the players behind the gatherer: networks from the gatherer's upward, ascending,
// then the lower ones, also ascending. From network 5, the list 5 4 6 2 9 becomes 5 6 9 2 4.
TEST_F(JoiningTest, PlayersFollowTheGathererByNetwork) {
  // With the distribution answering 0, NetStart runs through and the sorted topology can be read
  // back without any connection.
  Recorded& distribute = record(NetDistributeTopology, 0);
  struct Case {
    std::vector<int16_t> networks, want;
  };
  for (const Case& c : {Case{{10, 12, 3, 10}, {10, 10, 12, 3}}, Case{{10, 3, 12}, {10, 12, 3}},
                        Case{{10, 3}, {10, 3}}, Case{{5, 4, 6, 2, 9}, {5, 6, 9, 2, 4}}}) {
    uint32_t t = topology.get();
    guest_write16(t + 2, uint16_t(c.networks.size()));
    for (size_t i = 0; i < c.networks.size(); ++i) {
      guest_write16(t + 6 + 140 * uint32_t(i), uint16_t(c.networks[i]));
      // The identifier is the entry's place before sorting. It moves with its entry, so identifier
      // 0 in the first place afterwards proves that the gatherer was not displaced by a player on
      // the same network.
      guest_write16(t + 6 + 140 * uint32_t(i) + 8, uint16_t(i));
    }
    net_local_identifier.set(0);
    EXPECT_EQ(call(NetStart) & 0xFF, 1u);
    std::vector<int16_t> got;
    for (size_t i = 0; i < c.networks.size(); ++i) got.push_back(int16_t(guest_read16(t + 6 + 140 * uint32_t(i))));
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(guest_read16(t + 6 + 8), 0u) << "the gatherer stays first";
  }
  ASSERT_EQ(distribute.calls.size(), 4u);
  // 5 is the start tag, the same one that makes a joiner leave the waiting state in
  // JoinerFollowsTheGatherer.
  EXPECT_EQ(distribute.calls[0].r[3], 5u);

  uint32_t a = new_global(140), b = new_global(140);
  // Puts the gatherer on network 10, the point the comparison turns around; the last case above
  // left it at 5.
  guest_write16(topology.get() + 6, 10);
  // Two networks on the same side of 10 compare by difference: 12 and 15 give -3. On different
  // sides the higher one goes first, so 12 against 3 is -1, not 9. 0xFFFF against 10 gives 65525,
  // which needs unsigned networks and a result wider than 16 bits.
  for (auto [x, y, want] : {std::tuple{12, 3, -1}, std::tuple{3, 12, 1}, std::tuple{12, 15, -3}, std::tuple{3, 3, 0},
                            std::tuple{0xFFFF, 10, 0xFFFF - 10}}) {
    guest_write16(a, uint16_t(x));
    guest_write16(b, uint16_t(y));
    EXPECT_EQ(int32_t(call(net_compare, {a, b})), want) << x << " " << y;
  }

  // A failed distribution shows string 1.
  record(NetDistributeTopology, uint32_t(-1273));
  EXPECT_EQ(call(NetStart) & 0xFF, 0u);
  ASSERT_EQ(alert->calls.size(), 1u);
  EXPECT_EQ(alert->calls[0].r[5], 1u);
  EXPECT_EQ(int32_t(alert->calls[0].r[6]), -1273);
}

// The gatherer's side of the handshake: it hands out an identifier, reads the joiner's entry,
// corrects what the joiner claims about itself and then sends the enlarged topology over a second
// connection.
TEST_F(JoiningTest, GathererAddsAPlayerWithTheIdentifierItGave) {
  uint32_t player_info = put_words({0x50515253});
  uint32_t game_data = put_words({0x60616263});
  EXPECT_EQ(call(NetGather, {game_data, 4, player_info, 4}) & 0xFF, 1u);
  EXPECT_EQ(net_state.get(), net_state_gathering);
  EXPECT_EQ(call(NetCancelGather), 0u) << "alone: nothing sent";
  EXPECT_TRUE(loopback.opened_to.empty());

  LoopbackAddress found{3, 33, 0x81};
  // The lookup's address goes out through the pointer in r4. It differs from both addresses the
  // joiner claims, so the test can tell which source each stored field came from.
  stand_in(NetLookupInformation, [found](GuestContext& c) { guest_write32(c.r[4], found.word()); });
  Recorded& removed = record(NetLookupRemove);
  // The callback has no captures, so it reports through this static list, which is cleared first
  // because it outlives the test body.
  static std::vector<std::pair<uint32_t, uint32_t>> added;
  added.clear();
  add_routine(kTestCode, [](GuestContext& c) { added.push_back({c.r[3], c.r[4]}); }, "added_routine");
  uint32_t added_vector = new_vector(kTestCode);

  // The joiner claims identifier 77 and its own view of its address.
  std::vector<uint8_t> entry(142, 0);
  std::vector<uint8_t> claimed =
      cat(be32(int32_t(LoopbackAddress{9, 9, 0x42}.word())), be32(int32_t(LoopbackAddress{9, 9, 0x99}.word())));
  std::copy(claimed.begin(), claimed.end(), entry.begin());
  entry[8] = 0;
  entry[9] = 77;
  entry[10] = 0xAB;
  entry[140] = 1;
  // Queued before the call, since NetGatherPlayer sends the identifier and reads this answer
  // within the same call.
  loopback.stream_send(cat(be16(1), entry));
  EXPECT_EQ(call(NetGatherPlayer, {4, added_vector}) & 0xFF, 1u);
  uint32_t t = topology.get();
  EXPECT_EQ(guest_read16(t + 2), 2u);
  EXPECT_EQ(guest_read16(t + 4), 2u);
  uint32_t e = t + 6 + 140;
  EXPECT_EQ(guest_read16(e + 8), 1u) << "the identifier handed out";
  // The stream address is the lookup's entirely; the claimed socket 0x99 is dropped. The first
  // address, by contrast, keeps the claimed socket 0x42.
  EXPECT_EQ(guest_read32(e + 4), found.word());
  EXPECT_EQ(guest_read32(e), (LoopbackAddress{3, 33, 0x42}.word())) << "the lookup's network and node, its socket";
  EXPECT_EQ(guest_read8(e + 10), 0xAB);
  ASSERT_EQ(removed.calls.size(), 1u);
  // The gathered entry, number 4 of the lookup list, is taken out so that the same player is not
  // offered again.
  EXPECT_EQ(removed.calls[0].r[3], 4u);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0], (std::pair<uint32_t, uint32_t>{1, 2})) << "the new index and count";
  // Type 0 with identifier 1, then the topology with tag 3 to the new player.
  std::vector<uint8_t>& w = loopback.stream_written;
  // The identifier packet has 4 bytes; the topology packet has a type word and 1382 bytes.
  ASSERT_EQ(w.size(), 4u + 2 + 1382);
  EXPECT_EQ(std::vector<uint8_t>(w.begin(), w.begin() + 4), cat(be16(0), be16(1)));
  EXPECT_EQ(std::vector<uint8_t>(w.begin() + 4, w.begin() + 8), cat(be16(2), be16(3)));
  ASSERT_EQ(loopback.opened_to.size(), 2u);
  EXPECT_EQ(loopback.opened_to[1], found);

  // A joiner that does not accept is not added and uses up no identifier.
  entry[140] = 0;
  loopback.stream_send(cat(be16(1), entry));
  // A refusal still answers 1, so the caller cannot read it from the result; the unchanged counts
  // below show it.
  EXPECT_EQ(call(NetGatherPlayer, {5, added_vector}) & 0xFF, 1u);
  EXPECT_EQ(guest_read16(t + 2), 2u);
  EXPECT_EQ(guest_read16(t + 4), 2u);

  // A stream error is shown and the entity removed from the list.
  loopback.open_answer = -1273;
  EXPECT_EQ(call(NetGatherPlayer, {6, added_vector}) & 0xFF, 0u);
  ASSERT_EQ(alert->calls.size(), 1u);
  EXPECT_EQ(alert->calls[0].r[5], 0u);
  EXPECT_EQ(int32_t(alert->calls[0].r[6]), -1273);
  EXPECT_EQ(removed.calls.back().r[3], 6u);
}

// Walks one joiner through its states: joining while its name is registered, waiting once the
// gatherer has given it an identifier, then the topology messages that keep it waiting, start the
// game or end the joining.
TEST_F(JoiningTest, JoinerFollowsTheGatherer) {
  uint32_t name = new_global(34), type = new_global(34);
  // Name and type are Pascal strings: a length byte of 1, then the character.
  guest_write8(name, 1);
  guest_write8(name + 1, 'J');
  guest_write8(type, 1);
  guest_write8(type + 1, 'T');
  uint32_t info = put_words({0x70717273});
  Recorded& registered = record(NetRegisterName, 0);
  Recorded& unregistered = record(NetUnRegisterName, 0);
  ASSERT_EQ(call(NetGameJoin, {name, type, info, 4, 9}) & 0xFF, 1u);
  EXPECT_EQ(net_state.get(), net_state_joining);
  ASSERT_EQ(registered.calls.size(), 1u);
  EXPECT_EQ(registered.calls[0].r[3], name);
  EXPECT_EQ(registered.calls[0].r[5], 9u);
  // The name is registered under this machine's own stream socket, so a gatherer that finds it
  // connects to the stream end.
  EXPECT_EQ(registered.calls[0].r[6], call(NetGetStreamSocketNumber));
  EXPECT_EQ(call(NetUpdateJoinState), 2u) << "nobody yet";

  // The identifier arrives and is answered with the entry, accepted.
  LoopbackAddress gatherer{1, 20, 0x80};
  loopback.connect_from(gatherer);
  loopback.stream_send(cat(be16(0), be16(5)));
  run_poll();
  EXPECT_EQ(call(NetUpdateJoinState), 3u);
  EXPECT_EQ(net_state.get(), net_state_waiting);
  EXPECT_EQ(net_local_identifier.get(), 5);
  // The name is withdrawn as soon as a gatherer has taken this player, which keeps others from
  // finding it.
  EXPECT_EQ(unregistered.calls.size(), 1u);
  std::vector<uint8_t>& w = loopback.stream_written;
  // A type word and the 142-byte answer, the same layout the gatherer's test feeds in. The indexes
  // below add 2 to skip the type.
  ASSERT_EQ(w.size(), 144u);
  EXPECT_EQ(w[1], 1u);
  EXPECT_EQ(w[2 + 9], 5u) << "the identifier in the entry";
  EXPECT_EQ(w[2 + 10], 0x70u);
  EXPECT_EQ(w[2 + 140], 1u) << "accepted";

  struct Step {
    const char* what;
    LoopbackAddress from;
    std::vector<uint8_t> message;
    int16_t result, state;
    int16_t alert_string;  // -1: none
  };
  // The tag inside a type 2 message decides: 3 reports an added player while the state stays 3, 5
  // starts the game. The stranger sends tag 5 too and is ignored because its address is not the
  // gatherer's.
  for (const Step& s : {
           Step{"a player was added", gatherer, cat(be16(2), topology_bytes(3, {0, 5})), 9, 3, -1},
           Step{"another message is consumed", gatherer, cat(be16(3), be32(7)), 3, 3, -1},
           Step{"a topology from a stranger", {1, 66, 0x80}, cat(be16(2), topology_bytes(5, {0, 5})), 3, 3, -1},
           Step{"the start", gatherer, cat(be16(2), topology_bytes(5, {0, 8, 5})), 4, 4, -1},
       }) {
    SCOPED_TRACE(s.what);
    // State and connection are set afresh so that no step depends on how the one before left them.
    // The argument 0 asks for a normal close, not an abort.
    net_state.set(net_state_waiting);
    call(NetCloseStreamConnection, {0});
    call(NetStreamWaitForConnection);
    loopback.connect_from(s.from);
    loopback.stream_send(s.message);
    run_poll();
    size_t alerts = alert->calls.size();
    EXPECT_EQ(int16_t(call(NetUpdateJoinState)), s.result);
    EXPECT_EQ(net_state.get(), s.state);
    EXPECT_EQ(alert->calls.size(), alerts + (s.alert_string >= 0 ? 1 : 0));
  }
  // The start listed identifiers 0, 8, 5 and this machine holds 5, so its index is 2: the index is
  // found by identifier.
  EXPECT_EQ(net_local_index.get(), 2);
  EXPECT_EQ(guest_read32(topology_player(topology.get(), 0).at(net_player::stream_address).address), gatherer.word());

  // Topologies that leave this machine out or hold too many players end the joining and
  // are not copied in; the gatherer's cancel is shown.
  struct Bad {
    std::vector<int16_t> ids;
    int16_t count, tag, result, string;
  };
  // This machine's identifier is 5. The first list lacks it; the next two have it but claim 9 and
  // 0 players; the last is well formed and carries the cancel tag 4, which gives 8 and string 3
  // instead of 10 and 7.
  for (const Bad& b : {Bad{{0, 6}, 2, 3, 10, 7}, Bad{{0, 5}, 9, 3, 10, 7}, Bad{{0, 5}, 0, 3, 10, 7},
                       Bad{{0, 5}, 2, 4, 8, 3}}) {
    SCOPED_TRACE(b.count * 100 + b.tag);
    net_state.set(net_state_waiting);
    std::vector<uint8_t> t = topology_bytes(b.tag, b.ids);
    // Overwrites the count at offset 2 in the finished message, so it no longer matches the two
    // entries actually present.
    t[2] = uint8_t(uint16_t(b.count) >> 8);
    t[3] = uint8_t(b.count);
    call(NetCloseStreamConnection, {0});
    call(NetStreamWaitForConnection);
    loopback.connect_from(gatherer);
    loopback.stream_send(cat(be16(2), t));
    run_poll();
    EXPECT_EQ(int16_t(call(NetUpdateJoinState)), b.result);
    EXPECT_EQ(net_state.get(), b.result);
    EXPECT_EQ(alert->calls.back().r[5], uint32_t(b.string));
    if (b.result == 10) {
      // 8 is what the accepted start left as the second player's identifier. A copied message
      // would have put 6 or 5 there.
      EXPECT_EQ(guest_read16(topology.get() + 6 + 140 + 8), 8u) << "not copied in";
    }
  }

  // Once the game is active there is no joining to update: the answer is -1 and the state is left
  // alone.
  net_state.set(net_state_active);
  EXPECT_EQ(int16_t(call(NetUpdateJoinState)), -1);
  EXPECT_EQ(net_state.get(), net_state_active);
}

// Cancelling a gather sends the topology with the cancel tag to every other player; a
// player that cannot be reached gives the answer.
TEST_F(JoiningTest, ACancelledGatherTellsEveryPlayer) {
  make_ring(3, 0);
  EXPECT_EQ(call(NetCancelGather), 0u);
  uint32_t t = topology.get();
  EXPECT_EQ(guest_read16(t), 4u) << "the cancel tag";
  ASSERT_EQ(loopback.opened_to.size(), 2u);
  EXPECT_EQ(loopback.opened_to[0], (LoopbackAddress{1, 21, 0x80}));
  EXPECT_EQ(loopback.opened_to[1], (LoopbackAddress{1, 22, 0x80}));
  std::vector<uint8_t>& w = loopback.stream_written;
  ASSERT_EQ(w.size(), 2u * (2 + topology_data::kSize));
  // The two messages lie back to back in the written bytes, the second one starting after one type
  // word and one whole topology.
  for (size_t at : {size_t(0), size_t(2 + topology_data::kSize)}) {
    EXPECT_EQ(std::vector<uint8_t>(w.begin() + long(at), w.begin() + long(at) + 6), cat(be16(2), cat(be16(4), be16(3))))
        << "type 2, the topology with tag 4 and three players";
  }
  EXPECT_FALSE(loopback.stream_open()) << "each connection closed";

  loopback.open_answer = -1273;
  // `w` refers to the loopback's own record, so clearing it makes sure that anything found
  // afterwards was written by the second cancel.
  w.clear();
  EXPECT_EQ(int16_t(call(NetCancelGather)), -1273);
  EXPECT_TRUE(w.empty());
  EXPECT_TRUE(alert->calls.empty()) << "the caller does not show it";
}

// A topology that could not be sent is a failure even when the connection is then aborted
// cleanly: the game does not start while the last player never heard of it.
TEST_F(JoiningTest, AStartThatCouldNotBeSentFails) {
  make_ring(2, 0);
  stand_in(NetSendStreamPacket, [](GuestContext& c) { c.r[3] = uint32_t(int32_t(-1273)); });
  // Closing succeeds, so the answer of this later step must not replace the error of the send
  // before it.
  Recorded& close = record(NetCloseStreamConnection, 0);
  EXPECT_EQ(call(NetStart) & 0xFF, 0u);
  ASSERT_EQ(close.calls.size(), 1u);
  // The argument's low byte is the abort flag: after a failed send the connection is broken off,
  // not closed in the normal way.
  EXPECT_EQ(close.calls[0].r[3] & 0xFF, 1u) << "aborted";
  ASSERT_EQ(alert->calls.size(), 1u);
  EXPECT_EQ(alert->calls[0].r[4], 132u);
  EXPECT_EQ(alert->calls[0].r[5], 1u);
  EXPECT_EQ(int16_t(alert->calls[0].r[6]), -1273);
}

// Every player is still sent the start when an earlier one could not be; the start fails
// when any send failed, and the error shown is the first one.
TEST_F(JoiningTest, AStartFailsWhenAnyPlayerMissedIt) {
  static std::vector<int16_t> answers;
  static size_t sends = 0;
  stand_in(NetSendStreamPacket, [](GuestContext& c) {
    c.r[3] = uint32_t(int32_t(sends < answers.size() ? answers[sends] : 0));
    ++sends;
  });
  Recorded& close = record(NetCloseStreamConnection, 0);
  struct Case {
    std::vector<int16_t> sends;
    int16_t shown;  // 0: the start succeeds
  } cases[] = {
      {{-1273, 0}, -1273},
      {{0, -1273}, -1273},
      {{-1273, -1274}, -1273},
      {{0, 0}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.sends[0] << ", " << k.sends[1]);
    // A fresh ring for each case, because NetStart sorts and distributes the topology it finds and
    // would otherwise start from the previous case's result.
    make_ring(3, 0);
    answers = k.sends;
    sends = 0;
    close.calls.clear();
    alert->calls.clear();
    EXPECT_EQ(call(NetStart) & 0xFF, k.shown == 0 ? 1u : 0u);
    EXPECT_EQ(sends, 2u) << "both players are sent the start";
    ASSERT_EQ(close.calls.size(), 2u);
    // Each connection is ended according to its own send: with -1273 and 0 the first is aborted
    // and the second closed normally, though the start as a whole fails.
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(close.calls[i].r[3] & 0xFF, k.sends[i] != 0 ? 1u : 0u) << "aborted " << i;
    if (k.shown == 0) {
      EXPECT_TRUE(alert->calls.empty());
      continue;
    }
    ASSERT_EQ(alert->calls.size(), 1u);
    EXPECT_EQ(alert->calls[0].r[5], 1u);
    EXPECT_EQ(int16_t(alert->calls[0].r[6]), k.shown);
  }
}

// Cancelling a join withdraws the name first; the connection is aborted only when that
// worked, and the answer is the last step's.
TEST_F(JoiningTest, ACancelledJoinWithdrawsTheNameThenAbortsTheConnection) {
  static std::vector<std::string> steps;
  static int16_t unregister_answer = 0, close_answer = 0;
  stand_in(NetUnRegisterName, [](GuestContext& c) {
    steps.push_back("unregister");
    c.r[3] = uint32_t(int32_t(unregister_answer));
  });
  // Notes whether the connection was aborted or closed, so the expected lists check the flag as
  // well as the order.
  stand_in(NetCloseStreamConnection, [](GuestContext& c) {
    steps.push_back(c.r[3] & 0xFF ? "abort" : "close");
    c.r[3] = uint32_t(int32_t(close_answer));
  });
  struct Case {
    int16_t unregister, close, answer;
    std::vector<std::string> steps;
  } cases[] = {
      {0, 0, 0, {"unregister", "abort"}},
      {0, -1274, -1274, {"unregister", "abort"}},
      {-1028, 0, -1028, {"unregister"}},
  };
  // With -1028 from the unregistering the list stops at one step and that error is the answer;
  // with 0 there, the answer is whatever the abort gave, -1274 in the second case.
  for (const Case& k : cases) {
    steps.clear();
    unregister_answer = k.unregister;
    close_answer = k.close;
    EXPECT_EQ(int16_t(call(NetCancelJoin)), k.answer) << k.unregister << " " << k.close;
    EXPECT_EQ(steps, k.steps) << k.unregister << " " << k.close;
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
