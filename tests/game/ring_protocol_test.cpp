// The ring protocol against scripted peers over the loopback: sequences and
// acknowledgements, the packet's size and regions, the local queue, the start-up laps, a
// silent neighbour dropped, game over, the time-outs, and malformed packets ignored.
#include "ring_fixture.h"

namespace VH_TEST_UNIT {

namespace {

using namespace game;
using ring_test::datagram;
using ring_test::Packet;

// NetProcessIncomingBuffer is recorded here, so nothing moves the held sequence on and it stays 7
// for the whole test. That makes 8 the one number that counts both as the next packet and as the
// awaited acknowledgement, and each refusal below can be tried with it before the accepted case.
TEST_F(RingTest, SequencesAndAcknowledgements) {
  make_ring(3, 1);  // downring 0, upring 2
  g().set(net_globals_data::ring_open, 1);
  g().set(net_globals_data::in_game, 1);
  g().set(net_globals_data::sequence, 7);
  net_state.set(net_state_active);
  Recorded& processed = record(NetProcessIncomingBuffer);
  Packet p{0, 1, {1, 0, 0}, 2, 0, {0xAA}};

  // Older or equal sequences are acknowledged again and not processed.
  for (int32_t s : {7, 6, -5}) deliver_now(0, datagram(s, 0, p.bytes()));
  // Each acknowledgement echoes the sequence that arrived, not the held 7, so a peer resending an
  // old packet gets the number it waits for. The sequence is signed: -5 is older than 7 and comes
  // back as -5.
  EXPECT_TRUE(processed.calls.empty());
  std::vector<LoopbackDatagram> acks = sent_to(0);
  ASSERT_EQ(acks.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(ring_test::tag_of(acks[i]), 1);
    // Six bytes are the 4-byte sequence and the 2-byte tag, with no payload.
    EXPECT_EQ(acks[i].data.size(), 6u);
  }
  EXPECT_EQ(ring_test::sequence_of(acks[0]), 7);
  EXPECT_EQ(ring_test::sequence_of(acks[2]), -5);

  // A newer one from another node or socket, or outside the game, is ignored.
  loopback.deliver({{1, 99, 0x40}, local(), 69, datagram(8, 0, p.bytes())});
  // The poll has to follow each delivery before the next field is changed, because the handler
  // judges a datagram by the state at the poll.
  run_poll();
  loopback.deliver({{1, 20, 0x41}, local(), 69, datagram(8, 0, p.bytes())});
  run_poll();
  g().set(net_globals_data::in_game, 0);
  deliver_now(0, datagram(8, 0, p.bytes()));
  EXPECT_TRUE(processed.calls.empty());
  g().set(net_globals_data::in_game, 1);
  loopback.deliver({{9, 20, 0x40}, local(), 69, datagram(8, 0, p.bytes())});  // the network is not compared
  run_poll();
  ASSERT_EQ(processed.calls.size(), 1u);
  // The pointer is past the sequence and tag, and the length covers the payload alone: a 24-byte
  // header, one 4-byte flag word and 4 closing zero bytes make 32. The sequence, 8, is passed
  // separately.
  EXPECT_EQ(processed.calls[0].r[3], ddp_packet_buffer.get() + 18);
  EXPECT_EQ(processed.calls[0].r[4], 32u);
  EXPECT_EQ(processed.calls[0].r[5], 8u);

  // Acknowledgements count only from the upring and for the last packet sent.
  for (auto [from, s] : {std::pair{2, 7}, std::pair{2, 9}, std::pair{0, 8}}) {
    // Each pair is wrong in one way: 7 is one too old, 9 is one too new, and 8 is the right number
    // but comes from the downring, player 0.
    deliver_now(from, datagram(s, 1));
    EXPECT_EQ(g().get(net_globals_data::acknowledged), 0) << from << " " << s;
  }
  deliver_now(2, datagram(8, 1));
  EXPECT_EQ(g().get(net_globals_data::acknowledged), 1);

  // Nothing is taken while the ring is closed, or of another DDP type.
  g().set(net_globals_data::acknowledged, 0);
  // This is the datagram accepted just above, sent with type 70 instead of 69. The flag was
  // cleared first, so a wrongly accepted one would show as 1.
  deliver_now(2, datagram(8, 1), 70);
  g().set(net_globals_data::ring_open, 0);
  deliver_now(2, datagram(8, 1));
  EXPECT_EQ(g().get(net_globals_data::acknowledged), 0);
}

// The size is worked out from the counts in the header, with a negative count adding no words. An
// empty packet is 24 + 4 = 28 bytes; counts of 2, -1 and 3 give five words, so 24 + 5 * 4 + 4 =
// 48.
TEST_F(RingTest, PacketSizeAndNetworkTime) {
  make_ring(3, 0);
  uint32_t packet = new_global(586);
  std::memcpy(guest_ptr(packet), Packet{0, 0, {0, 0, 0}, 2, 0, {}}.bytes().data(), 28);
  EXPECT_EQ(call(NetPacketSize, {packet}), 28u);
  std::vector<uint8_t> b = Packet{0, 0, {2, -1, 3}, 2, 0, {1, 2, 3, 4, 5}}.bytes();
  std::memcpy(guest_ptr(packet), b.data(), b.size());
  EXPECT_EQ(call(NetPacketSize, {packet}), 48u);

  g().set(net_globals_data::network_time, 100);
  g().set(net_globals_data::hold_threshold, 2);
  g().set(net_globals_data::time_lag, 3);
  // The reported time trails network_time, here by 7 with a threshold of 2 and a lag of 3.
  EXPECT_EQ(int32_t(call(NetGetNetTime)), 93);
  // The lag goes in as a 32-bit register value, and reading it back as -2 shows that its sign
  // survives the call.
  call(NetSetInitialParameters, {4, uint32_t(-2)});
  EXPECT_EQ(initial_hold_threshold.get(), 4);
  EXPECT_EQ(initial_time_lag.get(), -2);
}

// The queue uses slots 0 to 16, with read_index at the oldest word and write_index at the next
// free slot. The size is their distance modulo 17, so equal indices mean empty and one slot has to
// stay free: 16 words are the most it can hold.
TEST_F(RingTest, LocalQueueWrapsAndHoldsAtMostSixteen) {
  make_ring(2, 1);
  net_state.set(net_state_active);
  q().set(local_queue_data::write_index, 2);
  q().set(local_queue_data::read_index, 15);
  // The words lie in slots 15, 16, 0 and 1, so the size is 2 - 15 + 17 = 4.
  EXPECT_EQ(call(NetSizeofLocalQueue), 4u);

  // Slots 1 to 15 are taken, which leaves room for exactly one more word.
  q().set(local_queue_data::write_index, 16);
  q().set(local_queue_data::read_index, 1);
  g().set(net_globals_data::network_time, 50);
  // The task's answer is a byte, so the upper bits of the returned register are masked off. It is
  // 1 even when the queue is full, and 0 once the net state is down.
  EXPECT_EQ(call(NetQueueingTask) & 0xFF, 1u);
  EXPECT_EQ(q().get(local_queue_data::write_index), 0) << "17 wraps to 0";
  EXPECT_EQ(q().get(local_queue_data::words, 16), 0x1000u);
  EXPECT_EQ(g().get(net_globals_data::network_time), 51);
  EXPECT_EQ(call(NetSizeofLocalQueue), 16u);
  EXPECT_EQ(call(NetQueueingTask) & 0xFF, 1u);
  EXPECT_EQ(q().get(local_queue_data::write_index), 0) << "full: nothing sampled";
  EXPECT_EQ(g().get(net_globals_data::network_time), 51) << "and the time stands";
  EXPECT_EQ(next_key, 0x1001u);

  net_state.set(net_state_down);
  EXPECT_EQ(call(NetQueueingTask) & 0xFF, 0u);
  EXPECT_EQ(call(NetServerTask) & 0xFF, 0u);
}

// The words of all players lie end to end in player order, so giving the local player exactly
// `required` words shifts every later player's words by the difference. The cases cover growing,
// shrinking, a region preceded by a gone player, and a region with nothing after it.
TEST_F(RingTest, AddingFlagsResizesOnlyTheLocalRegion) {
  struct Case {
    const char* what;
    int16_t players, local, required;
    std::vector<int16_t> counts;
    std::vector<uint32_t> flags, want;
    std::vector<int16_t> want_counts;
  };
  // The local queue holds 0xQ0, 0xQ1; further words come from the keys (0x1000 on).
  for (const Case& c : {
           // In the first case the local count goes from 1 to 3, so 0xC0 and 0xC1 move up two
           // words; the queue supplies 0x90 and 0x91, and the third word has to come from the
           // keys. In the second it goes from 3 to 1 and they move down two. In the third the
           // count of -1 takes no space, so the local words start at the very front.
           Case{"later words move up", 3, 1, 3, {2, 1, 2}, {0xA0, 0xA1, 0xB0, 0xC0, 0xC1},
                {0xA0, 0xA1, 0x90, 0x91, 0x1000, 0xC0, 0xC1}, {2, 3, 2}},
           Case{"later words move down", 3, 1, 1, {2, 3, 2}, {0xA0, 0xA1, 0xB0, 0xB1, 0xB2, 0xC0, 0xC1},
                {0xA0, 0xA1, 0x90, 0xC0, 0xC1}, {2, 1, 2}},
           Case{"gone players hold nothing", 3, 1, 2, {-1, 0, 1}, {0xC0}, {0x90, 0x91, 0xC0}, {-1, 2, 1}},
           Case{"the last player moves nothing", 3, 2, 2, {1, 1, 5}, {0xA0, 0xB0, 1, 2, 3, 4, 5},
                {0xA0, 0xB0, 0x90, 0x91}, {1, 1, 2}},
       }) {
    SCOPED_TRACE(c.what);
    make_ring(c.players, c.local);
    next_key = 0x1000;
    // The two queued words sit in slots 16 and 0, so taking both also crosses the wrap from the
    // last slot to the first.
    q().set(local_queue_data::read_index, 16);
    q().set(local_queue_data::write_index, 1);
    q().set(local_queue_data::words, 16, 0x90);
    q().set(local_queue_data::words, 0, 0x91);
    // With leftover at 0, no words beyond the required ones are dropped from the queue, which
    // would upset the expected flags.
    g().set(net_globals_data::leftover, 0);
    uint32_t packet = new_global(586);
    std::vector<uint8_t> b = Packet{77, c.required, c.counts, 2, 0, c.flags}.bytes();
    std::memcpy(guest_ptr(packet), b.data(), b.size());
    call(NetAddFlagsToPacket, {packet});
    Packet out = Packet::read(guest_ptr(packet), 586, c.players);
    EXPECT_EQ(out.counts, c.want_counts);
    EXPECT_EQ(out.flags, c.want);
    EXPECT_EQ(g().get(net_globals_data::network_time), 77) << "not the server: the server's time";
  }
}

// After the required words are taken, as many further words are dropped as were left over last
// time, limited to what is there; what then remains becomes the new leftover. With leftover 3 and
// five words remaining, three go and 2 is stored. With only two remaining, both go and 0 is
// stored. With leftover 0 nothing is dropped and all four are counted.
TEST_F(RingTest, LeftoverWordsAreTrimmed) {
  make_ring(2, 0);
  g().set(net_globals_data::is_server, 1);
  g().set(net_globals_data::network_time, 5);
  struct Case {
    int16_t leftover, queued_after, want_read, want_leftover;
  };
  for (Case c : {Case{3, 5, 3 + 1, 2}, Case{3, 2, 2 + 1, 0}, Case{0, 4, 1, 4}}) {
    SCOPED_TRACE(c.leftover * 10 + c.queued_after);
    q().set(local_queue_data::read_index, 0);
    // The extra 1 is the word the packet itself requires, so queued_after is what remains once
    // that has been taken.
    q().set(local_queue_data::write_index, int16_t(1 + c.queued_after));
    g().set(net_globals_data::leftover, c.leftover);
    uint32_t packet = new_global(586);
    std::vector<uint8_t> b = Packet{9, 1, {0, 0}, 2, 0, {}}.bytes();
    std::memcpy(guest_ptr(packet), b.data(), b.size());
    call(NetAddFlagsToPacket, {packet});
    EXPECT_EQ(q().get(local_queue_data::read_index), c.want_read);
    EXPECT_EQ(g().get(net_globals_data::leftover), c.want_leftover);
    EXPECT_EQ(g().get(net_globals_data::network_time), 5) << "the server keeps its own time";
  }
}

// A scripted two-player ring: the peer acknowledges every ring packet and sends it back
// newer by one, adding its own word to normal packets.
struct EchoPeer {
  RingTest* t;
  // Position in the list of sent datagrams, kept between polls so that each one is answered once.
  size_t seen = 0;
  int peer_index;
  uint32_t word = 0xE000;
  // `me` is the address the peer plays and `host` is the machine under test. For each ring packet
  // the acknowledgement is delivered before the returned packet, in the order a real neighbour
  // would answer.
  void operator()(const std::vector<LoopbackDatagram>& sent, AppleTalkLoopback& lb, LoopbackAddress me,
                  LoopbackAddress host) {
    for (; seen < sent.size(); ++seen) {
      const LoopbackDatagram& d = sent[seen];
      // Acknowledgements from the host carry tag 1 and are passed over; the loop still steps
      // beyond them.
      if (!(d.destination == me) || ring_test::tag_of(d) != 0) continue;
      int32_t s = ring_test::sequence_of(d);
      lb.deliver({me, host, 69, datagram(s, 1)});
      Packet p = Packet::read(d.data.data() + 6, d.data.size() - 6, 2);
      // Start-up and game-over packets go back with their contents unchanged; flag words belong to
      // type 2 alone.
      if (p.type == 2) {
        p.counts[size_t(peer_index)] = p.required;
        std::vector<uint32_t> flags;
        // Player 0's words have to precede player 1's. As player 1 the peer keeps the host's words
        // from the front and appends its own; as player 0 it writes its own first and then appends
        // the host's from the end. Its own words from the last lap are left out in both cases.
        if (peer_index == 1) flags.assign(p.flags.begin(), p.flags.begin() + p.counts[0]);
        for (int k = 0; k < p.required; ++k) flags.push_back(word++);
        if (peer_index == 0) flags.insert(flags.end(), p.flags.end() - p.counts[1], p.flags.end());
        p.flags = flags;
      }
      lb.deliver({me, host, 69, datagram(s + 1, 0, p.bytes())});
    }
  }
};

// The peer answers from inside on_poll, so both start-up laps finish while NetSync is still
// waiting. The host sends 1, gets 2 back, sends 3 and gets 4 back, which is why the held sequence
// ends at 4.
TEST_F(RingTest, StartUpLapsAsTheServer) {
  make_ring(2, 0);
  initial_hold_threshold.set(2);
  initial_time_lag.set(1);
  EchoPeer echo{this, 0, 1};
  loopback.on_poll = [&] { echo(loopback.sent, loopback, peer(1), local()); };
  // Every reading of the millisecond clock now moves time on by 1 ms, so waiting loops inside the
  // call see time pass without anyone advancing the clock.
  ring_test::step_us = 1000;
  ASSERT_EQ(call(NetSync) & 0xFF, 1u);
  EXPECT_EQ(net_state.get(), net_state_active);
  EXPECT_EQ(g().get(net_globals_data::is_server), 1);
  // The two periodic tasks exclude each other: the server runs server_task, the other machines
  // queueing_task.
  EXPECT_NE(server_task.get(), 0u);
  EXPECT_EQ(queueing_task.get(), 0u);
  std::vector<LoopbackDatagram> out = sent_to(1);
  ASSERT_GE(out.size(), 3u);
  // The first lap: sequence 1, type 0, all counts 0, a 28-byte payload.
  EXPECT_EQ(ring_test::sequence_of(out[0]), 1);
  EXPECT_EQ(out[0].data.size(), 6u + 28u);
  Packet first = Packet::read(out[0].data.data() + 6, 28, 2);
  EXPECT_EQ(first.type, 0);
  EXPECT_EQ(first.required, 1);
  EXPECT_EQ(first.counts, (std::vector<int16_t>{0, 0}));
  // Back (sequence 2): acknowledged and sent round again as type 1 with sequence 3.
  EXPECT_EQ(ring_test::tag_of(out[1]), 1);
  EXPECT_EQ(ring_test::sequence_of(out[1]), 2);
  EXPECT_EQ(ring_test::sequence_of(out[2]), 3);
  EXPECT_EQ(Packet::read(out[2].data.data() + 6, 28, 2).type, 1);
  EXPECT_EQ(g().get(net_globals_data::sequence), 4);
  EXPECT_EQ(g().get(net_globals_data::packets_accepted), 3);

  // From now on the server holds the packet until its queue reaches the threshold, then
  // every lap carries the flags and both players' queues get them in the same order.
  ring_test::step_us = 0;
  // The clock's own stepping is off, so time now moves only here, 1 ms for each poll.
  advance(2000);
  ASSERT_GT(queued[0].size(), 10u);
  // Each normal packet carries the same required count for both players, so the two queues grow in
  // step. The peer's first word is still 0xE000 because the start-up laps used none up.
  ASSERT_EQ(queued[0].size(), queued[1].size());
  EXPECT_EQ(queued[1].front(), 0xE000u);
  EXPECT_EQ(queued[0].front(), 0x1000u);
  EXPECT_EQ(call(NetSizeofLocalQueue) <= 2u, true);
}

TEST_F(RingTest, StartUpLapsAsAnotherMachine) {
  make_ring(2, 1);
  // Just the `seen` cursor of this object is used; the lambda below plays the server itself,
  // because it must turn a type 0 lap into type 1 rather than echo it.
  EchoPeer echo{this, 0, 0};
  bool started = false;
  loopback.on_poll = [&] {
    // The first lap is delivered once, and not before NetSync has reached the starting state,
    // since a closed ring takes nothing.
    if (!started && net_state.get() == net_state_starting) {
      started = true;
      loopback.deliver({peer(0), local(), 69, datagram(1, 0, Packet{0, 1, {0, 0}, 0, 0, {}}.bytes())});
      echo.seen = loopback.sent.size();
    }
    // The server turns the first lap into the second.
    for (; echo.seen < loopback.sent.size(); ++echo.seen) {
      const LoopbackDatagram& d = loopback.sent[echo.seen];
      if (!(d.destination == peer(0)) || ring_test::tag_of(d) != 0) continue;
      int32_t s = ring_test::sequence_of(d);
      loopback.deliver({peer(0), local(), 69, datagram(s, 1)});
      Packet p = Packet::read(d.data.data() + 6, d.data.size() - 6, 2);
      // Type 1 gets an acknowledgement but no further packet, so the exchange ends there. The
      // machine sends four datagrams in all: acknowledgement 1, packet 2, acknowledgement 3 and
      // packet 4.
      if (p.type == 0) loopback.deliver({peer(0), local(), 69, datagram(s + 1, 0, Packet{0, 1, {0, 0}, 1, 0, {}}.bytes())});
    }
  };
  ring_test::step_us = 1000;
  ASSERT_EQ(call(NetSync) & 0xFF, 1u);
  EXPECT_EQ(net_state.get(), net_state_active);
  EXPECT_EQ(g().get(net_globals_data::is_server), 0);
  EXPECT_NE(queueing_task.get(), 0u);
  EXPECT_EQ(server_task.get(), 0u);
  std::vector<LoopbackDatagram> out = sent_to(0);
  ASSERT_EQ(out.size(), 4u);
  // Each lap acknowledged and passed on unchanged, newer by one.
  EXPECT_EQ(ring_test::tag_of(out[0]), 1);
  EXPECT_EQ(ring_test::sequence_of(out[0]), 1);
  EXPECT_EQ(ring_test::sequence_of(out[1]), 2);
  EXPECT_EQ(Packet::read(out[1].data.data() + 6, 28, 2).type, 0);
  EXPECT_EQ(ring_test::sequence_of(out[3]), 4);
  EXPECT_EQ(Packet::read(out[3].data.data() + 6, 28, 2).type, 1);
  EXPECT_TRUE(alert->calls.empty());
}

// An unacknowledged packet is resent every 40 ms, and the fiftieth try gives the upring up. Its
// player is cut out of the packet, the next player becomes the upring and, as the lost one was the
// server, this machine takes over that role.
TEST_F(RingTest, SilentServerIsDroppedAndTheRoleTakenOver) {
  make_ring(3, 2);  // upring 0, the server
  net_state.set(net_state_active);
  g().set(net_globals_data::ring_open, 1);
  g().set(net_globals_data::in_game, 1);
  g().set(net_globals_data::sequence, 40);
  g().set(net_globals_data::network_time, 321);
  queueing_task.set(call(myTimeManagerSetup, {1000000, queueing_task_vector.vector(), 1}));  // never due here
  uint32_t packet = new_global(586);
  std::vector<uint8_t> b = Packet{300, 1, {1, 2, 1}, 2, 0, {0xA0, 0xB0, 0xB1, 0xC0}}.bytes();
  std::memcpy(guest_ptr(packet), b.data(), b.size());
  // The payload is the 28 bytes of an empty packet plus four words of 4 bytes, and 41 is one past
  // the held sequence.
  call(NetBuildRingPacket, {ring_frame.get(), packet, 28 + 16, 41});
  call(NetSendRingPacket, {ring_frame.get()});
  run_poll();

  advance(40 * 49, 40);
  EXPECT_TRUE(sent_to(1).empty()) << "49 tries";
  EXPECT_EQ(g().get(net_globals_data::is_server), 0);
  // One more period completes the fifty; stopping at 49 first pins down the exact limit.
  advance(40, 40);
  std::vector<LoopbackDatagram> to_server = sent_to(0);
  EXPECT_GE(to_server.size(), 49u);
  for (const LoopbackDatagram& d : to_server) EXPECT_EQ(ring_test::tag_of(d), 0);
  std::vector<LoopbackDatagram> to_next = sent_to(1);
  ASSERT_EQ(to_next.size(), 1u);
  // Tag 2 tells the new upring that its downring has changed. The sequence stays 41, because this
  // is the same lap sent to someone else.
  EXPECT_EQ(ring_test::tag_of(to_next[0]), 2);
  EXPECT_EQ(ring_test::sequence_of(to_next[0]), 41);
  Packet p = Packet::read(to_next[0].data.data() + 6, to_next[0].data.size() - 6, 3);
  // The dropped player's count becomes -1 and its word 0xA0 is removed, so the remaining words
  // close up and still match the counts.
  EXPECT_EQ(p.counts, (std::vector<int16_t>{-1, 2, 1}));
  EXPECT_EQ(p.flags, (std::vector<uint32_t>{0xB0, 0xB1, 0xC0}));
  EXPECT_EQ(p.time, 321) << "stamped by the new server";
  EXPECT_EQ(g().get(net_globals_data::is_server), 1);
  EXPECT_EQ(g().get(net_globals_data::server), 2);
  EXPECT_EQ(g().get(net_globals_data::upring_index), 1);
  // Offset 20 of the globals holds the upring's address; the downring's is at offset 16.
  EXPECT_EQ(guest_read32(g().address + 20), peer(1).word());
  EXPECT_EQ(queueing_task.get(), 0u);
  EXPECT_NE(server_task.get(), 0u);
  EXPECT_EQ(g().get(net_globals_data::alone), 0);

  // Player 1 answers; the machine goes on as the server with player 0 gone.
  deliver_now(1, datagram(41, 1));
  EXPECT_EQ(g().get(net_globals_data::acknowledged), 1);

  // When player 1 goes silent too, this machine is alone and sends to itself.
  g().set(net_globals_data::acknowledged, 0);
  size_t before = loopback.sent.size();
  advance(40 * 50, 40);
  EXPECT_EQ(g().get(net_globals_data::alone), 1);
  EXPECT_EQ(guest_read32(g().address + 20), local().word());
  EXPECT_FALSE(sent_to(1, before).empty());
  bool to_self = false;
  for (size_t i = before; i < loopback.sent.size(); ++i) to_self |= loopback.sent[i].destination == local();
  EXPECT_TRUE(to_self);
}

TEST_F(RingTest, StartingNeverDropsAndComingDownGivesUp) {
  make_ring(2, 0);
  g().set(net_globals_data::ring_open, 1);
  g().set(net_globals_data::in_game, 1);
  net_state.set(net_state_starting);
  call(NetBuildFirstRingPacket, {ring_frame.get(), 1});
  call(NetSendRingPacket, {ring_frame.get()});
  // Sixty periods go past the fifty tries that would drop a neighbour in the active state.
  advance(40 * 60, 40);
  EXPECT_GE(g().get(net_globals_data::resends), 50);
  EXPECT_EQ(g().get(net_globals_data::upring_index), 1) << "nobody dropped while starting";

  net_state.set(net_state_coming_down);
  size_t before = loopback.sent.size();
  // Three periods pass but one datagram is expected: with the tries already used up, the first run
  // sends once more and clears in_game, which ends the resending.
  advance(40 * 3, 40);
  EXPECT_EQ(g().get(net_globals_data::in_game), 0);
  EXPECT_EQ(sent_to(1, before).size(), 1u) << "one last send, then the task stops";
}

// A game-over packet that arrives while the game is still active gets no answer, so its sender
// keeps resending it. Once NetUnSync is under way the same packet, still sequence 11 against a
// held 10, is accepted and passed on as 12.
TEST_F(RingTest, EarlyGameOverIsHeldBackUntilUnSync) {
  make_ring(3, 1);
  net_state.set(net_state_active);
  g().set(net_globals_data::ring_open, 1);
  g().set(net_globals_data::in_game, 1);
  g().set(net_globals_data::sequence, 10);
  std::vector<uint8_t> over = Packet{0, 0, {0, 0, 0}, 3, 0, {}}.bytes();
  deliver_now(0, datagram(11, 0, over));
  deliver_now(0, datagram(11, 0, over));
  EXPECT_TRUE(loopback.sent.empty()) << "neither acknowledged nor passed on";
  EXPECT_EQ(g().get(net_globals_data::sequence), 10);
  EXPECT_EQ(g().get(net_globals_data::in_game), 1);

  // NetUnSync: the next resend passes, and the upring acknowledges it.
  size_t acked = 0;
  // This plays both neighbours: the downring repeats the game-over packet at each poll until
  // in_game drops, and the upring acknowledges whatever ring packet it is sent. Without that
  // acknowledgement NetUnSync would run into its time-out.
  loopback.on_poll = [&] {
    if (g().get(net_globals_data::in_game) != 0) loopback.deliver({peer(0), local(), 69, datagram(11, 0, over)});
    for (; acked < loopback.sent.size(); ++acked)
      if (loopback.sent[acked].destination == peer(2) && ring_test::tag_of(loopback.sent[acked]) == 0)
        loopback.deliver({peer(2), local(), 69, datagram(ring_test::sequence_of(loopback.sent[acked]), 1)});
  };
  ring_test::step_us = 1000;
  EXPECT_EQ(call(NetUnSync) & 0xFF, 1u);
  EXPECT_EQ(net_state.get(), net_state_down);
  EXPECT_EQ(g().get(net_globals_data::ring_open), 0);
  std::vector<LoopbackDatagram> up = sent_to(2);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(ring_test::sequence_of(up[0]), 12);
  EXPECT_EQ(Packet::read(up[0].data.data() + 6, 28, 3).type, 3);
  ASSERT_FALSE(sent_to(0).empty());
  EXPECT_EQ(ring_test::sequence_of(sent_to(0)[0]), 11);
}

// The server winds the ring down in steps. It first asks for zero words while the packet is still
// of type 2, so that words already on their way make one last lap; when a lap with required 0 is
// back, it sends type 3.
TEST_F(RingTest, ServerEndsTheRingThroughZeroThenGameOver) {
  make_ring(2, 0);
  g().set(net_globals_data::is_server, 1);
  g().set(net_globals_data::send_wanted, 1);
  g().set(net_globals_data::ring_open, 1);
  g().set(net_globals_data::in_game, 1);
  g().set(net_globals_data::sequence, 20);
  net_state.set(net_state_coming_down);
  uint32_t packet = new_global(586);
  // Hands the server a lap in which both players supplied `required` words, then reads what it
  // built to send. send_wanted is set again for each lap so that the packet goes out at once, and
  // the payload begins 8 bytes into the frame.
  auto lap = [&](int16_t required) {
    std::vector<uint8_t> b = Packet{0, required, {required, required}, 2, 0, std::vector<uint32_t>(size_t(2 * required), 7)}.bytes();
    std::memcpy(guest_ptr(packet), b.data(), b.size());
    g().set(net_globals_data::send_wanted, 1);
    call(process_packet_buffer_flags, {packet, uint32_t(b.size()), uint32_t(-1)});
    run_poll();
    return Packet::read(guest_ptr(ring_frame.get() + 8), 540, 2);
  };
  Packet first = lap(2);
  EXPECT_EQ(first.required, 0);
  EXPECT_EQ(first.type, 2);
  Packet second = lap(0);
  EXPECT_EQ(second.type, 3);

  // Back at the server it becomes type 4 and is only acknowledged.
  size_t before = loopback.sent.size();
  // In a ring of two, player 1 is upring and downring at once, so the returning packet comes from
  // it. The laps above went straight to the processing routine and left the held sequence at 20,
  // which makes 21 the next one.
  deliver_now(1, datagram(21, 0, Packet{0, 0, {0, 0}, 3, 0, {}}.bytes()));
  EXPECT_EQ(g().get(net_globals_data::in_game), 0);
  std::vector<LoopbackDatagram> out = sent_to(1, before);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(ring_test::tag_of(out[0]), 1);
}

// No peer answers, so both calls can end only by their time-outs: more than 3000 ticks, or 50
// seconds, for NetSync, and 180 ticks, or 3 seconds, for NetUnSync.
TEST_F(RingTest, SyncAndUnSyncGiveUp) {
  make_ring(2, 1);
  // Each clock reading adds 10 ms, which is 0.6 of a tick, so the long wait needs only some
  // thousands of readings.
  ring_test::step_us = 10000;
  uint32_t start = ticks();
  EXPECT_EQ(call(NetSync) & 0xFF, 0u);
  EXPECT_GT(ticks() - start, 3000u);
  ASSERT_EQ(alert->calls.size(), 1u);
  EXPECT_EQ(alert->calls[0].r[3], 1u);
  EXPECT_EQ(alert->calls[0].r[4], 132u);
  EXPECT_EQ(alert->calls[0].r[5], 6u);
  EXPECT_EQ(alert->calls[0].r[6], 0u);
  EXPECT_EQ(net_state.get(), net_state_down);
  EXPECT_EQ(g().get(net_globals_data::ring_open), 0);
  EXPECT_EQ(g().get(net_globals_data::in_game), 0);

  // The failed NetSync took everything down, so the state of a running game is put back by hand
  // for NetUnSync to end.
  net_state.set(net_state_active);
  g().set(net_globals_data::ring_open, 1);
  g().set(net_globals_data::in_game, 1);
  start = ticks();
  EXPECT_EQ(call(NetUnSync) & 0xFF, 0u);
  EXPECT_GE(ticks() - start, 180u);
  EXPECT_LT(ticks() - start, 200u);
  EXPECT_EQ(g().get(net_globals_data::in_game), 0);
  EXPECT_EQ(net_state.get(), net_state_down);
  // Called again with the ring down, it has nothing to wait for.
  EXPECT_EQ(call(NetUnSync) & 0xFF, 1u);
}

// Each case is delivered with everything right except the part it names, and must leave no trace:
// no datagram sent, no words queued, no lossy call, and the globals and the ring frame the same
// byte for byte. As nothing changes, every case starts from the same state.
TEST_F(RingTest, MalformedPacketsAreIgnored) {
  make_ring(3, 1);
  net_state.set(net_state_active);
  g().set(net_globals_data::ring_open, 1);
  g().set(net_globals_data::in_game, 1);
  g().set(net_globals_data::sequence, 5);
  g().set(net_globals_data::is_server, 0);
  // The handler is active, so a lossy case cannot pass merely because nobody is listening.
  lossy_handler_of(0).set(lossy_handler::active, 1);
  Recorded& lossy = record(NetProcessLossyDistribution);
  std::vector<uint8_t> globals_before(guest_ptr(g().address), guest_ptr(g().address) + 46);
  std::vector<uint8_t> ring_before(guest_ptr(ring_frame.get()), guest_ptr(ring_frame.get()) + 588);

  auto with = [](Packet p) { return p.bytes(); };
  Packet good{0, 1, {1, 1, 1}, 2, 0, {1, 2, 3}};
  std::vector<uint8_t> truncated = good.bytes();
  // 32 bytes clear the 28-byte minimum, but three words need 24 + 12 + 4 = 40, so this one can be
  // caught only by comparing the length with the counts.
  truncated.resize(24 + 8);
  struct Case {
    const char* what;
    int from;
    int16_t tag;
    std::vector<uint8_t> payload;
  };
  for (const Case& c : {
           Case{"payload below 28", 0, 0, std::vector<uint8_t>(20, 0)},
           Case{"shorter than its counts say", 0, 0, truncated},
           Case{"required count 17", 0, 0, with({0, 17, {1, 1, 1}, 2, 0, {1, 2, 3}})},
           Case{"required count -1", 0, 0, with({0, -1, {0, 0, 0}, 2, 0, {}})},
           Case{"a count of 17", 0, 0, with({0, 1, {17, 0, 0}, 2, 0, std::vector<uint32_t>(17, 1)})},
           Case{"a count of -2", 0, 0, with({0, 1, {-2, 0, 0}, 2, 0, {}})},
           Case{"server index past the players", 0, 0, with({0, 1, {0, 0, 0}, 2, 3, {}})},
           Case{"type 5", 0, 0, with({0, 1, {0, 0, 0}, 5, 0, {}})},
           Case{"changed address from a stranger", 7, 2, good.bytes()},
           Case{"malformed changed address", 0, 2, std::vector<uint8_t>(20, 0)},
           Case{"lossy data longer than the datagram", 0, 6, {0, 0, 0, 0, 0x01, 0x00, 1, 2}},
           Case{"lossy body cut short", 0, 6, {0, 0, 0, 0, 0, 0}},
       }) {
    SCOPED_TRACE(c.what);
    LoopbackAddress from = c.from == 7 ? LoopbackAddress{1, 77, 0x40} : peer(c.from);
    // Sequence 6 is the one expected after the held 5, so a ring packet is not turned away for its
    // number.
    loopback.deliver({from, local(), 69, datagram(6, c.tag, c.payload)});
    run_poll();
    EXPECT_TRUE(loopback.sent.empty()) << "no answer";
    EXPECT_TRUE(queued[0].empty() && queued[1].empty() && queued[2].empty());
    EXPECT_TRUE(lossy.calls.empty());
    EXPECT_EQ(std::vector<uint8_t>(guest_ptr(g().address), guest_ptr(g().address) + 46), globals_before);
    EXPECT_EQ(std::vector<uint8_t>(guest_ptr(ring_frame.get()), guest_ptr(ring_frame.get()) + 588), ring_before);
  }

  // The same packets made right are taken.
  deliver_now(0, datagram(6, 0, good.bytes()));
  EXPECT_EQ(queued[0], (std::vector<uint32_t>{1}));
  EXPECT_EQ(g().get(net_globals_data::sequence), 6);
  // The sender is player 2, which is not the current downring; being in the topology is enough for
  // tag 2.
  deliver_now(2, datagram(7, 2, Packet{0, 1, {1, 1, 1}, 2, 0, {1, 2, 3}}.bytes()));
  EXPECT_EQ(guest_read32(g().address + 16), peer(2).word()) << "a player of the ring may re-point the downring";
  deliver_now(0, datagram(0, 6, {0, 0, 0, 0, 0, 2, 1, 2, 0, 0}));
  EXPECT_EQ(lossy.calls.size(), 1u);
}

TEST_F(RingTest, LossyDataGoesToItsHandlerAndOnUntilBackAround) {
  make_ring(3, 1);  // upring 2
  g().set(net_globals_data::ring_open, 1);
  // The list is static so that the routine can reach it without capturing anything, and it is
  // cleared because it outlives the test.
  static std::vector<std::vector<uint32_t>> calls;
  calls.clear();
  add_routine(kTestCode, [](GuestContext& c) {
    calls.push_back({guest_read32(c.r[3]), c.r[4], c.r[5]});
  }, "lossy_handler");
  lossy_handler_of(1).set(lossy_handler::procedure, new_vector(kTestCode));
  // The body is three 16-bit values, type 1, originating player 0 and length 4, followed by the
  // data. The last two bytes lie beyond that length, yet they travel on too, since the length plus
  // 8 bytes is forwarded: 12 here.
  std::vector<uint8_t> body{0, 1, 0, 0, 0, 4, 0xDE, 0xAD, 0xBE, 0xEF, 0x55, 0x66};
  deliver_now(0, datagram(0, 6, body));
  EXPECT_TRUE(calls.empty()) << "inactive";
  EXPECT_TRUE(loopback.sent.empty());

  lossy_handler_of(1).set(lossy_handler::active, 1);
  deliver_now(0, datagram(0, 6, body));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<uint32_t>{0xDEADBEEF, 4, 0}));
  std::vector<LoopbackDatagram> on = sent_to(2);
  ASSERT_EQ(on.size(), 1u);
  EXPECT_EQ(on[0].data, datagram(0, 6, body)) << "the body and the data, 8 bytes beyond it";

  // Back at the originator's downring it stops.
  body[3] = 2;
  // The data now comes from player 2, whose downring is this machine. The handler still gets it,
  // but the next hop would be the originator, so nothing more is sent.
  deliver_now(0, datagram(0, 6, body));
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(sent_to(2).size(), 1u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
