// Entering and leaving network play and the topology: with the program's own answers (no
// AppleTalk) and over the test-only loopback.
#include <cstring>
#include <vector>

#include "game/network/network_entry.h"
#include "game/shell/shell.h"
#include "runtime/registry.h"
#include "support/loopback_fixture.h"

namespace VH_TEST_UNIT {

namespace {

using namespace game;

// Scans the import table for an exact name match. An unknown name records a test failure but still
// returns 0, so the caller carries on with the count of the first import.
uint32_t import_index(const char* name) {
  for (uint32_t i = 0; i < kImportCount; ++i)
    if (std::strcmp(import_names[i], name) == 0) return i;
  ADD_FAILURE() << name;
  return 0;
}
// The tests take one reading before the step under test and compare it with a later one, so calls
// made during set-up don't matter.
uint32_t calls_of(const char* name) { return import_call_count(import_index(name)); }


// SetUp replaces the outside routines with recorders, and the pointers below stay null until it
// has run. Derived fixtures must therefore call it before touching them.
class EntryTest : public LoopbackTest {
 protected:
  // The routines of later work that entering and leaving call: myTMRemove answers 0 and
  // NetSetSelfSend answers the previous setting.
  Recorded* tm_remove = nullptr;
  Recorded self_send_calls;
  Recorded* self_send = &self_send_calls;
  Recorded* alert = nullptr;
  Recorded* at_exit = nullptr;
  // The simulated setting, which a test may change before entering to choose what NetSetSelfSend
  // finds and reports as the previous value.
  bool self_send_setting = true;

  void SetUp() override {
    LoopbackTest::SetUp();
    tm_remove = &record(myTMRemove, 0);
    alert = &record(alert_user, 0);
    at_exit = &record(atexit, 0);
    stand_in(NetSetSelfSend, [this](GuestContext& c) {
      // The context is stored before r[3] is overwritten with the answer, so a recorded r[3] is
      // the argument that was passed.
      self_send->calls.push_back(c);
      bool previous = self_send_setting;
      self_send_setting = (c.r[3] & 0xFF) != 0;
      c.r[3] = previous ? 1 : 0;
    });
    set_toc_slot(29952, 18);  // the lossy handlers
  }

  // A topology of `count` players in a new block, player i with identifier 10 + i, DDP
  // address {1, 20 + i, 0x40} and stream address {2, 20 + i, 0x80 + i}.
  uint32_t make_topology(int16_t count) {
    // The count is at offset 2 and entries of 140 bytes start at offset 6. Each entry holds the
    // DDP address at 0, the stream address at 4 and the identifier at 8. Player 2 thus starts at t
    // + 286 with identifier 12. The words at offsets 0 and 4 are not written here.
    uint32_t t = new_global(topology_data::kSize);
    topology.set(t);
    net_globals.set(new_global(net_globals_data::kSize));
    guest_write16(t + 2, uint16_t(count));
    for (int16_t i = 0; i < count; ++i) {
      uint32_t p = t + 6 + 140u * uint32_t(i);
      guest_write32(p, LoopbackAddress{1, uint8_t(20 + i), 0x40}.word());
      guest_write32(p + 4, LoopbackAddress{2, uint8_t(20 + i), uint8_t(0x80 + i)}.word());
      guest_write16(p + 8, uint16_t(10 + i));
    }
    return t;
  }
};

// ---- the program's own answers

class EntryWithoutAppleTalkTest : public EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    // The loopback goes only after the base set-up has finished; the recorders installed there
    // stay in use.
    loopback.remove();
  }
};

TEST_F(EntryWithoutAppleTalkTest, EnterShowsOneAlertAllocatesNothingAndAnswersFalse) {
  uint32_t allocations = calls_of("NewPtrClear") + calls_of("NewPtr") + calls_of("NewPtrSysClear");
  // Set beforehand so that the zero expected after the call shows that entering cleared it.
  guest_write8(lossy_handler_of(1).address + 4, 1);
  EXPECT_EQ(call(NetEnter), 0u);
  ASSERT_EQ(alert->calls.size(), 1u);
  const GuestContext& shown = alert->calls[0];
  EXPECT_EQ(shown.r[3], 1u);
  EXPECT_EQ(shown.r[4], 132u);
  EXPECT_EQ(shown.r[5], 8u);
  // The fourth argument carries the error code. Registers are unsigned, hence the cast before
  // comparing with a negative number.
  EXPECT_EQ(int32_t(shown.r[6]), -35);
  EXPECT_EQ(calls_of("NewPtrClear") + calls_of("NewPtr") + calls_of("NewPtrSysClear"), allocations);
  EXPECT_EQ(net_state.get(), 0);
  EXPECT_EQ(topology.get(), 0u);
  EXPECT_EQ(guest_read8(lossy_handler_of(1).address + 4), 0) << "the lossy handlers are off";
  EXPECT_EQ(tm_remove->calls.size(), 3u) << "NetExit ran";

  // A second attempt does not register NetExit again.
  EXPECT_EQ(call(NetEnter), 0u);
  // Still one registration after two attempts, and the flag checked below stays set between them.
  ASSERT_EQ(at_exit->calls.size(), 1u);
  EXPECT_EQ(at_exit->calls[0].r[3], net_exit_vector.vector());
  EXPECT_EQ(exit_routine_registered.get(), 1);
}

TEST_F(EntryWithoutAppleTalkTest, ExitInTheClosedStateRunsOnlyTheClosingSteps) {
  // Three different markers let the recorded arguments show which task was removed and in what
  // order. The first exit clears the variables, yet the second still makes its three removal
  // calls, which gives six in all.
  resend_task.set(0x1000);
  server_task.set(0x2000);
  queueing_task.set(0x3000);
  uint32_t released = calls_of("DisposePtr");
  call(NetExit);
  call(NetExit);
  ASSERT_EQ(tm_remove->calls.size(), 6u);
  EXPECT_EQ(tm_remove->calls[0].r[3], 0x1000u);
  EXPECT_EQ(tm_remove->calls[1].r[3], 0x2000u);
  EXPECT_EQ(tm_remove->calls[2].r[3], 0x3000u);
  EXPECT_EQ(resend_task.get() | server_task.get() | queueing_task.get(), 0u);
  // With the state at 0 there is no earlier setting to put back, so self-send must not be touched.
  EXPECT_TRUE(self_send->calls.empty());
  // Only the stream driver's parameter block (none here) is given back, once per exit.
  EXPECT_EQ(calls_of("DisposePtr"), released + 2);
}

// ---- the topology

TEST_F(EntryTest, RingNeighboursFollowTheIndexOrder) {
  // Both neighbours wrap round the ring: down is index - 1 and up is index + 1, modulo the count.
  // With 3 players, index 0 has down 2 and up 1; a lone player is its own neighbour on both sides.
  struct Case {
    int16_t count, local_identifier, index, down, up;
  };
  for (Case c : {Case{1, 10, 0, 0, 0}, Case{3, 10, 0, 2, 1}, Case{3, 11, 1, 0, 2}, Case{3, 12, 2, 1, 0},
                 Case{8, 17, 7, 6, 0}}) {
    SCOPED_TRACE(testing::Message() << c.count << " players, identifier " << c.local_identifier);
    uint32_t t = make_topology(c.count);
    net_local_identifier.set(c.local_identifier);
    call(NetUpdateTopology);
    EXPECT_EQ(net_local_index.get(), c.index);
    uint32_t g = net_globals.get();
    // The globals keep the neighbours' DDP addresses, the first word of each entry, at 16 for down
    // and 20 for up. The up neighbour's index is at 36.
    EXPECT_EQ(guest_read32(g + 16), guest_read32(t + 6 + 140u * uint32_t(c.down)));
    EXPECT_EQ(guest_read32(g + 20), guest_read32(t + 6 + 140u * uint32_t(c.up)));
    EXPECT_EQ(int16_t(guest_read16(g + 36)), c.up);
    EXPECT_EQ(call(NetGetLocalPlayerIndex), uint32_t(c.index));
  }
}

TEST_F(EntryTest, QuestionsAboutThePlayers) {
  uint32_t t = make_topology(3);
  EXPECT_EQ(call(NetGetNumberOfPlayers), 3u);
  EXPECT_EQ(call(NetGetPlayerIdentifier, {2}), 12u);
  // Player data follows the two 4-byte addresses and the 2-byte identifier, so it starts 10 bytes
  // into the entry.
  EXPECT_EQ(call(NetGetPlayerData, {1}), t + 6 + 140 + 10);
  EXPECT_EQ(call(NetGetPlayerADSPAddress, {2}), t + 6 + 280 + 4);
  // 1126 is 6 + 8 * 140: the game data comes after room for eight entries, however many players
  // are present.
  EXPECT_EQ(call(NetGetGameData), t + 1126);
  call(NetSetServerIdentifier, {2});
  EXPECT_EQ(guest_read16(net_globals.get() + 32), 2u);

  // Only 0 and 2 answer false. Negative and extreme values are included to show that the test is
  // for those exact states, not for a range.
  for (int16_t state : {-32768, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 32767}) {
    net_state.set(state);
    EXPECT_EQ(call(NetNumberOfPlayerIsValid) & 0xFF, (state == 0 || state == 2) ? 0u : 1u) << state;
  }

  // The lookup filter: every field of the stream address counts, and only players 0..count-1.
  uint32_t address = new_global(4);
  struct Case {
    LoopbackAddress a;
    bool not_in_game;
  };
  // The refused cases each differ in one way: {2, 21, 0x80} joins player 1's node to player 0's
  // socket, and {1, 20, 0x40} is player 0's DDP address instead of its stream address.
  for (Case c : {Case{{2, 20, 0x80}, false}, Case{{2, 22, 0x82}, false}, Case{{3, 20, 0x80}, true},
                 Case{{2, 21, 0x80}, true}, Case{{2, 20, 0x81}, true}, Case{{1, 20, 0x40}, true},
                 Case{{2, 23, 0x83}, true}}) {
    guest_write32(address, c.a.word());
    EXPECT_EQ(call(NetEntityNotInGame, {0x1234, address}) & 0xFF, c.not_in_game ? 1u : 0u)
        << int(c.a.network) << "/" << int(c.a.node) << "/" << int(c.a.socket);
  }
  // The guest address still holds {2, 23, 0x83} from the last case, so entry 3 now matches it
  // exactly and only the count of 3 can keep it out.
  guest_write32(t + 6 + 3 * 140 + 4, LoopbackAddress{2, 23, 0x83}.word());
  EXPECT_EQ(call(NetEntityNotInGame, {0, address}) & 0xFF, 1u) << "entry 3 is past the count";
}

// ---- over the loopback

TEST_F(EntryTest, EnterOverTheLoopbackMakesEverythingAndExitReleasesIt) {
  // Starting from off makes both changes visible: entering must turn the setting on and leaving
  // must turn it off again.
  self_send_setting = false;
  uint32_t allocations = calls_of("NewPtrClear");
  ASSERT_EQ(call(NetEnter), 1u);
  EXPECT_TRUE(alert->calls.empty());
  EXPECT_EQ(net_state.get(), 7);
  uint32_t t = topology.get(), g = net_globals.get();
  ASSERT_NE(t, 0u);
  ASSERT_NE(g, 0u);
  EXPECT_NE(stream_packet_buffer.get(), 0u);
  EXPECT_NE(guest_read32(g), 0u) << "the held ring packet";
  for (uint32_t frame : {ring_frame.get(), ack_frame.get(), lossy_frame.get()}) EXPECT_NE(frame, 0u);
  EXPECT_NE(ring_frame.get(), ack_frame.get());
  // The driver's block, topology, globals, buffer, held packet, three frames, the socket's
  // block and receive buffer, the connection end.
  EXPECT_GE(calls_of("NewPtrClear") - allocations, 9u);
  EXPECT_EQ(loopback.open_sockets(), std::vector<uint8_t>{uint8_t(ddp_socket.get())});
  EXPECT_EQ(loopback.connection_ends(), 1u);
  ASSERT_EQ(self_send->calls.size(), 1u);
  EXPECT_EQ(self_send->calls[0].r[3] & 0xFF, 1u) << "self-send turned on";
  EXPECT_EQ(guest_read8(g + 43), 0) << "the setting found is kept";
  EXPECT_EQ(guest_read16(g + 32), 0u);

  // The topology of this machine, and a stream to a player's stream address.
  uint32_t game_data = put_words({0x11223344, 0x55667788});
  uint32_t player_data = put_words({0xAABBCCDD});
  guest_write16(t, 5);  // the tag is kept
  call(NetInitializeTopology, {game_data, 8, player_data, 4});
  EXPECT_EQ(guest_read16(t), 5u);
  EXPECT_EQ(guest_read16(t + 2), 1u);
  EXPECT_EQ(guest_read16(t + 4), 1u);
  EXPECT_EQ(guest_read32(t + 6), (LoopbackAddress{1, 10, uint8_t(ddp_socket.get())}.word()));
  EXPECT_EQ(LoopbackAddress::from_word(guest_read32(t + 10)).node, 10);
  EXPECT_EQ(LoopbackAddress::from_word(guest_read32(t + 10)).socket,
            uint8_t(call(NetGetStreamSocketNumber)));
  EXPECT_EQ(guest_read32(t + 16), 0xAABBCCDDu);
  EXPECT_EQ(guest_read32(t + 1126 + 4), 0x55667788u);
  // A second player is written by hand, with only the count and the stream address filled in.
  // Opening a stream to index 1 must then use exactly that address.
  guest_write16(t + 2, 2);
  guest_write32(t + 6 + 140 + 4, LoopbackAddress{7, 77, 0x99}.word());
  EXPECT_EQ(call(NetOpenStreamToPlayer, {1}), 0u);
  ASSERT_EQ(loopback.opened_to.size(), 1u);
  EXPECT_EQ(loopback.opened_to[0], (LoopbackAddress{7, 77, 0x99}));

  uint32_t released = calls_of("DisposePtr");
  call(NetExit);
  EXPECT_EQ(net_state.get(), 0);
  EXPECT_EQ(topology.get(), 0u);
  EXPECT_EQ(net_globals.get(), 0u);
  EXPECT_TRUE(loopback.open_sockets().empty());
  EXPECT_EQ(loopback.connection_ends(), 0u);
  EXPECT_FALSE(self_send_setting) << "self-send put back";
  ASSERT_EQ(self_send->calls.size(), 2u);
  // Leaving passes back the off value that entering found and kept at offset 43 of the globals.
  EXPECT_EQ(self_send->calls[1].r[3] & 0xFF, 0u);
  // Topology, held packet, globals, buffer, three frames, and the blocks of the
  // connection end, the socket and the stream driver.
  EXPECT_GE(calls_of("DisposePtr") - released, 8u);
  EXPECT_EQ(adsp_param_block.get(), 0u) << "a second exit frees nothing twice";

  // Entered again, the records are made anew; NetExit is registered only once.
  ASSERT_EQ(call(NetEnter), 1u);
  EXPECT_NE(topology.get(), 0u);
  EXPECT_EQ(at_exit->calls.size(), 1u);
  call(NetExit);
  call(NetExit);
  EXPECT_EQ(net_state.get(), 0);
}

TEST_F(EntryTest, AFailedCloseKeepsTheRecordsButClosesTheRest) {
  ASSERT_EQ(call(NetEnter), 1u);
  uint32_t t = topology.get();
  // These recorders are installed after the successful entry, so their counts cover the exit
  // alone. The failing socket close leaves the state at 7 and the topology in place, while the
  // name, lookup and stream driver steps still run.
  Recorded& close_socket = record(NetDDPCloseSocket, uint32_t(-91));
  Recorded& unregister = record(NetUnRegisterName, 0);
  Recorded& lookup_close = record(NetLookupClose, 0);
  call(NetExit);
  EXPECT_EQ(close_socket.calls.size(), 1u);
  EXPECT_EQ(net_state.get(), 7);
  EXPECT_EQ(topology.get(), t);
  EXPECT_EQ(self_send->calls.size(), 1u) << "self-send not put back";
  EXPECT_EQ(unregister.calls.size(), 1u);
  EXPECT_EQ(lookup_close.calls.size(), 1u);
  EXPECT_EQ(adsp_param_block.get(), 0u);
}

TEST_F(EntryTest, AFailureAfterTheDriversLeavesTheStateClosed) {
  // The error from the connection end must reach the alert unchanged, and the state must end at 0
  // although entering had already got past the drivers.
  record(NetStreamEstablishConnectionEnd, uint32_t(-1273));
  EXPECT_EQ(call(NetEnter), 0u);
  ASSERT_EQ(alert->calls.size(), 1u);
  EXPECT_EQ(int32_t(alert->calls[0].r[6]), -1273);
  EXPECT_EQ(net_state.get(), 0);
  EXPECT_TRUE(loopback.open_sockets().empty()) << "no socket opened after the failure";
}

}  // namespace

}  // namespace VH_TEST_UNIT
