// The datagram and stream transports and the stream packet layer: with the program's own
// answers (no AppleTalk) and over the test-only loopback.
#include <cstring>
#include <thread>
#include <vector>

#include "game/network/network.h"
#include "game/shell/shell.h"
#include "runtime/registry.h"
#include "support/local_link.h"
#include "support/log_capture.h"
#include "support/loopback_fixture.h"

namespace VH_TEST_UNIT {

namespace {

using namespace game;

// Fails the test for an unknown name but carries on with index 0, so a count read after such a
// failure means nothing.
uint32_t import_index(const char* name) {
  for (uint32_t i = 0; i < kImportCount; ++i)
    if (std::strcmp(import_names[i], name) == 0) return i;
  ADD_FAILURE() << name;
  return 0;
}
uint32_t calls_of(const char* name) { return import_call_count(import_index(name)); }

// Copies the characters without the terminating zero. The target must have room for the length
// byte and the text.
void put_pstring(uint32_t a, const char* s) {
  size_t n = std::strlen(s);
  guest_write8(a, uint8_t(n));
  std::memcpy(guest_ptr(a + 1), s, n);
}

// ---- the program's own answers: no AppleTalk

class NoAppleTalkTest : public GameTest {
 protected:
  // The driver names are read from guest memory when a driver is opened, so they must be in place
  // before the first call. The log message quotes the name from here.
  void SetUp() override {
    GameTest::SetUp();
    put_pstring(appletalk_driver_name.address, ".MPP");
    put_pstring(adsp_driver_name.address, ".DSP");
  }
};

TEST_F(NoAppleTalkTest, DriversDoNotOpenAndNothingIsOffered) {
  uint32_t result = 0;
  std::string log = capture_log([&] { result = call(NetDDPOpen); });
  EXPECT_EQ(int32_t(result), -35);
  EXPECT_NE(log.find("OpenDriver(.MPP): no such driver"), std::string::npos) << log;
  EXPECT_EQ(int32_t(call(NetADSPOpen)), -35);
  EXPECT_EQ(adsp_param_block.get(), 0u) << "no parameter block without the driver";

  uint32_t facts = new_global(system_information_data::kSize);
  set_toc_word(16208, facts);
  EXPECT_EQ(call(NetTransportAvailable, {0}) & 0xFF, 0u);
  EXPECT_EQ(call(NetTransportAvailable, {1}) & 0xFF, 0u);
  // This one byte makes transport 0 available. Transports 1 and 2 go on answering no.
  guest_write8(facts + 2, 1);
  EXPECT_EQ(call(NetTransportAvailable, {0}) & 0xFF, 1u);
  EXPECT_EQ(call(NetTransportAvailable, {1}) & 0xFF, 0u);
  EXPECT_EQ(call(NetTransportAvailable, {2}) & 0xFF, 0u);
}

TEST_F(NoAppleTalkTest, ClosingTouchesOnlyWhatThePartsSay) {
  // The sum of three counters that only grow: if it is the same afterwards, none of the three was
  // called.
  uint32_t before = calls_of("NewPtrClear") + calls_of("DisposePtr") + calls_of("PCloseSkt");
  EXPECT_EQ(call(NetDDPClose), 0u);
  EXPECT_EQ(call(NetDDPCloseSocket, {5}), 0u) << "no socket open";
  EXPECT_EQ(calls_of("NewPtrClear") + calls_of("DisposePtr") + calls_of("PCloseSkt"), before);

  // The stream driver's close frees its parameter block and closes nothing.
  uint32_t block = put_words({0, 0});
  adsp_param_block.set(block);
  uint32_t disposed = calls_of("DisposePtr");
  EXPECT_EQ(call(NetADSPClose), 0u);
  EXPECT_EQ(calls_of("DisposePtr"), disposed + 1);
  EXPECT_EQ(calls_of("PBControlSync") + calls_of("PBControlAsync"), 0u);
}

TEST_F(NoAppleTalkTest, NoListenerMeansNoSocketAndNoCalls) {
  uint32_t out = new_global(2);
  uint32_t imports_before = 0;
  for (uint32_t i = 0; i < kImportCount; ++i) imports_before += import_call_count(i);
  // The address is not that of a known listener. The open has to refuse it before it allocates the
  // packet buffer or makes any import call, which the sums over all imports prove.
  EXPECT_EQ(int32_t(call(NetDDPOpenSocket, {out, 0x01234568})), -91);
  uint32_t imports_after = 0;
  for (uint32_t i = 0; i < kImportCount; ++i) imports_after += import_call_count(i);
  EXPECT_EQ(imports_after, imports_before);
  EXPECT_EQ(ddp_packet_buffer.get(), 0u);
}

// ---- datagrams over the loopback

class DatagramTest : public LoopbackTest {
 protected:
  uint32_t open_socket() {
    uint32_t out = new_global(2);
    EXPECT_EQ(call(NetDDPOpen), 0u);
    // The listener has to be the program's own packet handler, since an unknown address is refused
    // with -91. The socket number is written as a 16-bit value to the given cell.
    EXPECT_EQ(call(NetDDPOpenSocket, {out, ddp_packet_handler_vector.vector()}), 0u);
    return uint32_t(guest_read16(out));
  }
  // A frame starts with its 16-bit data length, and the data follows at kDdpFrameData. Nothing
  // here checks that the bytes fit the frame.
  uint32_t new_frame(std::vector<uint8_t> data) {
    uint32_t frame = call(NetDDPNewFrame);
    guest_write16(frame, uint16_t(data.size()));
    std::memcpy(guest_ptr(frame + kDdpFrameData), data.data(), data.size());
    return frame;
  }
  uint32_t send(uint32_t frame, uint32_t destination, uint32_t socket) {
    return call(NetDDPSendFrame, {frame, destination, uint32_t(kDdpTypeRing), socket});
  }
};

// The result word at frame + 604 decides. While it is 1 the write still runs, so a second send
// answers 1, raises the busy count and sends nothing. The count goes 5, 0, 1, 2 and is back at 0
// with the first send after the poll has ended the write.
TEST_F(DatagramTest, BusyFrameIsNotSentAndTheCountResetsAfterTheNextWrite) {
  uint32_t socket = open_socket();
  EXPECT_EQ(loopback.open_sockets(), std::vector<uint8_t>{uint8_t(socket)});
  uint32_t destination = new_global(4);
  guest_write32(destination, LoopbackAddress{3, 44, 0x81}.word());
  uint32_t frame = new_frame({1, 2, 3, 4, 5, 6, 7});
  ddp_write_busy_count.set(5);

  EXPECT_EQ(send(frame, destination, socket), 0u);
  EXPECT_EQ(ddp_write_busy_count.get(), 0);
  EXPECT_EQ(int16_t(guest_read16(frame + 604)), 1) << "the write is under way";
  EXPECT_EQ(send(frame, destination, socket), 1u);
  EXPECT_EQ(send(frame, destination, socket), 1u);
  EXPECT_EQ(ddp_write_busy_count.get(), 2);
  ASSERT_EQ(loopback.sent.size(), 1u) << "a busy frame is not sent";

  run_poll();  // the write ends
  EXPECT_EQ(send(frame, destination, socket), 0u);
  EXPECT_EQ(ddp_write_busy_count.get(), 0);
  ASSERT_EQ(loopback.sent.size(), 2u);
  const LoopbackDatagram& d = loopback.sent[1];
  EXPECT_EQ(d.destination, (LoopbackAddress{3, 44, 0x81}));
  EXPECT_EQ(d.source.socket, socket);
  EXPECT_EQ(d.type, kDdpTypeRing);
  EXPECT_EQ(d.data, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7}));
  // The pointer at 618 must lead to the write data structure inside the same frame.
  EXPECT_EQ(guest_read32(frame + 618), frame + kDdpFrameWds);
}

TEST_F(DatagramTest, FailedWriteGetsAMessageAndTheFrameIsSentNextTime) {
  uint32_t socket = open_socket();
  uint32_t destination = put_words({LoopbackAddress{3, 44, 0x81}.word()});
  uint32_t frame = new_frame({9});
  Recorded& message = record(dprintf);
  // With either of these two results left from the last write, the frame counts as free and is
  // sent without a message.
  for (int16_t free_result : {int16_t(-95), int16_t(-27)}) {
    guest_write16(frame + 604, uint16_t(free_result));
    EXPECT_EQ(send(frame, destination, socket), 0u) << free_result;
    // Ends the write just started, so that its completion cannot later overwrite the result that
    // the next step stores.
    run_poll();
  }
  EXPECT_EQ(loopback.sent.size(), 2u);
  guest_write16(frame + 604, uint16_t(-5));
  // Any other failure is handed back once and nothing is sent. The message carries the frame and
  // the result, the result word is cleared to 0, and the same frame goes out at the next call.
  EXPECT_EQ(int32_t(send(frame, destination, socket)), -5);
  EXPECT_EQ(loopback.sent.size(), 2u);
  ASSERT_EQ(message.calls.size(), 1u);
  EXPECT_EQ(message.calls[0].r[3], ddp_write_error_format.address);
  EXPECT_EQ(message.calls[0].r[4], frame);
  EXPECT_EQ(int32_t(message.calls[0].r[5]), -5);
  EXPECT_EQ(guest_read16(frame + 604), 0u);
  EXPECT_EQ(send(frame, destination, socket), 0u);
  EXPECT_EQ(loopback.sent.size(), 3u);
}

TEST_F(DatagramTest, DatagramsReachThePacketHandlerThroughTheBuffer) {
  std::vector<std::vector<uint8_t>> seen;
  std::vector<uint32_t> heads;
  // Checks the layout handed to the handler: the type byte at 2, the source address at 4, the data
  // length at 10 and the data from 12 on. The bytes are copied out because the buffer is freed
  // when the socket closes.
  stand_in(NetDDPPacketHandler, [&](GuestContext& c) {
    uint32_t b = c.r[3];
    EXPECT_EQ(b, ddp_packet_buffer.get());
    heads.push_back(guest_read8(b + 2));
    heads.push_back(guest_read32(b + 4));
    uint16_t n = guest_read16(b + 10);
    seen.emplace_back(guest_ptr(b + 12), guest_ptr(b + 12) + n);
  });
  uint32_t socket = open_socket();
  loopback.deliver({{7, 8, 9}, {1, 10, uint8_t(socket)}, 69, {0xAA, 0xBB, 0xCC}});
  // Addressed to a socket that is not open, so it must be dropped. Only the first datagram may
  // show up after the poll.
  loopback.deliver({{7, 8, 9}, {1, 10, uint8_t(socket + 1)}, 69, {0x11}});  // no such socket
  EXPECT_TRUE(seen.empty()) << "delivered only from the poll routine";
  run_poll();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (std::vector<uint8_t>{0xAA, 0xBB, 0xCC}));
  EXPECT_EQ(heads[0], 69u);
  EXPECT_EQ(heads[1], (LoopbackAddress{7, 8, 9}.word()));

  // Closing frees the buffer; a second socket reuses the handler's descriptor.
  uint32_t descriptors = calls_of("NewRoutineDescriptor");
  EXPECT_EQ(call(NetDDPCloseSocket, {socket}), 0u);
  EXPECT_EQ(ddp_packet_buffer.get(), 0u);
  EXPECT_TRUE(loopback.open_sockets().empty());
  uint32_t out = new_global(2);
  EXPECT_EQ(call(NetDDPOpenSocket, {out, ddp_packet_handler_vector.vector()}), 0u);
  EXPECT_EQ(calls_of("NewRoutineDescriptor"), descriptors + 1) << "only the listener's is made anew";
}

// ---- streams over the loopback

class StreamTest : public LoopbackTest {
 protected:
  // Opens the driver before each test, since the connection calls need its parameter block.
  // Messages are recorded only from here on, so the counts in the tests leave out the opening.
  void SetUp() override {
    LoopbackTest::SetUp();
    ASSERT_EQ(call(NetADSPOpen), 0u);
    ASSERT_NE(adsp_param_block.get(), 0u);
    ASSERT_EQ(adsp_refnum.get(), AppleTalkLoopback::kDspRefNum);
    message = &record(dprintf);
  }
  uint32_t make_end() {
    uint32_t out = new_global(4);
    EXPECT_EQ(call(NetADSPEstablishConnectionEnd, {out}), 0u);
    return guest_read32(out);
  }
  // The result word of the end's own parameter block: 1 while a call is pending, 0 when it
  // succeeded, negative when it failed.
  int16_t io_result(uint32_t end) { return int16_t(guest_read16(end + 36)); }
  Recorded* message = nullptr;
};

// Follows one connection end through its whole life in the order the driver needs: establish,
// listen, connect, write, read, close, remove. Until the connection is made the status is 0 and
// writes are refused.
TEST_F(StreamTest, ConnectionEndListensConnectsWritesReadsAndIsRemoved) {
  uint32_t end = make_end();
  ASSERT_NE(end, 0u);
  EXPECT_EQ(loopback.connection_ends(), 1u);
  EXPECT_NE(guest_read16(end + 2), 0u) << "the local socket";
  for (uint32_t field : {4u, 8u, 12u, 16u}) EXPECT_NE(guest_read32(end + field), 0u);

  EXPECT_EQ(call(NetADSPWaitForConnection, {end}), 0u);
  EXPECT_EQ(io_result(end), 1);
  uint32_t remote = new_global(4);
  EXPECT_EQ(call(NetADSPCheckConnectionStatus, {end, remote}), 0u);
  uint32_t data = put_words({0x01020304, 0x05060708});
  uint32_t count = new_global(2);
  guest_write16(count, 8);
  // The refusal hands back the pending result 1 and prints the busy message, and not a byte
  // reaches the stream.
  EXPECT_EQ(call(NetADSPWrite, {end, data, count}), 1u) << "refused while listening";
  EXPECT_TRUE(loopback.stream_written.empty());
  ASSERT_EQ(message->calls.size(), 1u);
  EXPECT_EQ(message->calls[0].r[3], adsp_write_busy_format.address);

  loopback.connect_from({5, 6, 7});
  run_poll();
  EXPECT_EQ(call(NetADSPCheckConnectionStatus, {end, 0}), 1u) << "also without an address out";
  EXPECT_EQ(call(NetADSPCheckConnectionStatus, {end, remote}), 1u);
  EXPECT_EQ(guest_read32(remote), (LoopbackAddress{5, 6, 7}.word()));

  EXPECT_EQ(call(NetADSPWrite, {end, data, count}), 0u);
  EXPECT_EQ(loopback.stream_written, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  loopback.stream_send({9, 8, 7, 6, 5});
  uint32_t in = new_global(8);
  guest_write16(count, 3);
  EXPECT_EQ(call(NetADSPRead, {end, in, count}), 0u);
  EXPECT_EQ(guest_read16(count), 3u);
  // Five bytes were sent and three asked for. They fill the top of the word, and the last byte is
  // still the 0 the buffer started with.
  EXPECT_EQ(guest_read32(in), 0x09080700u);

  EXPECT_EQ(call(NetADSPCloseConnection, {end, 1}), 0u);
  EXPECT_FALSE(loopback.stream_open());
  uint32_t disposed = calls_of("DisposePtr");
  EXPECT_EQ(call(NetADSPDisposeConnectionEnd, {end}), 0u);
  EXPECT_EQ(loopback.connection_ends(), 0u);
  EXPECT_EQ(calls_of("DisposePtr"), disposed + 5);
  // A second removal fails at the driver and frees nothing.
  EXPECT_NE(call(NetADSPDisposeConnectionEnd, {end}), 0u);
  EXPECT_EQ(calls_of("DisposePtr"), disposed + 5);
}

// Once the driver's parameter block is freed (a network exit whose socket close failed
// keeps the state open, so the next exit closes and removes the end again), the calls that
// use that block answer an error and leave low memory alone.
TEST_F(StreamTest, CallsAfterTheBlockIsFreedTouchNothing) {
  uint32_t end = make_end();
  ASSERT_EQ(call(NetADSPClose), 0u);
  ASSERT_EQ(adsp_param_block.get(), 0u);
  // The block's address is now 0, so a write through it would land in the first bytes of guest
  // memory. This copy is compared after the calls to show that none did.
  std::vector<uint8_t> low(guest_ptr(0), guest_ptr(0) + 256);
  uint32_t controls = calls_of("PBControlSync");
  uint32_t remote = put_words({LoopbackAddress{2, 3, 4}.word()});
  uint32_t out = new_global(4);
  EXPECT_NE(call(NetADSPCloseConnection, {end, 0}), 0u);
  EXPECT_NE(call(NetADSPDisposeConnectionEnd, {end}), 0u);
  EXPECT_NE(call(NetADSPOpenConnection, {end, remote}), 0u);
  EXPECT_NE(call(NetADSPEstablishConnectionEnd, {out}), 0u);
  // The four calls have to give up before they reach the driver, not merely pass on an error from
  // it.
  EXPECT_EQ(calls_of("PBControlSync"), controls);
  EXPECT_EQ(std::vector<uint8_t>(guest_ptr(0), guest_ptr(0) + 256), low);
}

TEST_F(StreamTest, RequestingOpenGoesToTheRemoteAddress) {
  uint32_t end = make_end();
  uint32_t remote = put_words({LoopbackAddress{2, 3, 4}.word()});
  EXPECT_EQ(call(NetADSPOpenConnection, {end, remote}), 0u);
  ASSERT_EQ(loopback.opened_to.size(), 1u);
  EXPECT_EQ(loopback.opened_to[0], (LoopbackAddress{2, 3, 4}));
  // The answer of a refused open is handed back to the caller as it stands.
  loopback.open_answer = -1273;
  EXPECT_EQ(int32_t(call(NetADSPOpenConnection, {end, remote})), -1273);
}

// The read starts while the listening call is still pending. It prints the wait message, holds on
// until the open has finished, and only then reads. Four bytes are waiting and two are asked for,
// so two arrive even though the transport claims 100 more.
TEST_F(StreamTest, ReadWaitsForTheListeningOpenAndNeverTakesMoreThanAsked) {
  uint32_t end = make_end();
  call(NetADSPWaitForConnection, {end});
  loopback.connect_from({5, 6, 7}, 3);
  loopback.stream_send({1, 2, 3, 4});
  loopback.read_overreport = 100;
  uint32_t in = new_global(8), count = new_global(2);
  guest_write16(count, 2);
  EXPECT_EQ(call(NetADSPRead, {end, in, count}), 0u);
  EXPECT_EQ(io_result(end), 0);
  ASSERT_EQ(message->calls.size(), 1u);
  EXPECT_EQ(message->calls[0].r[3], adsp_read_wait_format.address);
  EXPECT_EQ(guest_read16(count), 2u) << "the count asked for, whatever the transport says";
  EXPECT_EQ(guest_read16(in), 0x0102u);
  // The next two bytes of the stream, 3 and 4, must not have been written behind the two asked
  // for.
  EXPECT_EQ(guest_read16(in + 2), 0u);
}

// Asking for the status is also what repairs a failed listen: it answers 0, prints the error and
// starts listening again, so the end goes from -1273 back to 1.
TEST_F(StreamTest, BrokenPassiveOpenIsArmedAgain) {
  uint32_t end = make_end();
  call(NetADSPWaitForConnection, {end});
  loopback.fail_listen(-1273);
  run_poll();
  EXPECT_EQ(io_result(end), -1273);
  EXPECT_EQ(call(NetADSPCheckConnectionStatus, {end, 0}), 0u);
  ASSERT_EQ(message->calls.size(), 1u);
  EXPECT_EQ(message->calls[0].r[3], adsp_listen_error_format.address);
  EXPECT_EQ(int32_t(message->calls[0].r[4]), -1273);
  EXPECT_EQ(io_result(end), 1) << "listening again";
  // A write on a failed end is refused with the pending result.
  guest_write16(end + 36, uint16_t(-1278));
  uint32_t count = new_global(2);
  EXPECT_EQ(int32_t(call(NetADSPWrite, {end, new_global(4), count})), -1278);
  EXPECT_EQ(message->calls.back().r[3], adsp_write_error_format.address);
}

// ---- the stream packet layer

class StreamPacketTest : public StreamTest {
 protected:
  // Brings a connection up before each test. The end must exist before it can listen, and the poll
  // completes the open that connect_from offers, after which the status has to be 1.
  void SetUp() override {
    StreamTest::SetUp();
    ASSERT_EQ(call(NetStreamEstablishConnectionEnd), 0u);
    ASSERT_NE(stream_connection.get(), 0u);
    call(NetStreamWaitForConnection);
    loopback.connect_from({1, 2, 3});
    run_poll();
    ASSERT_EQ(call(NetStreamCheckConnectionStatus) & 0xFF, 1u);
  }
};

TEST_F(StreamPacketTest, FramingIsTheTypeAndExactlyItsBody) {
  uint32_t address = new_global(4);
  call(NetGetStreamAddress, {address});
  EXPECT_EQ(guest_read32(address), (LoopbackAddress{1, 2, 3}.word()));
  EXPECT_EQ(call(NetGetStreamSocketNumber), uint32_t(guest_read16(stream_connection.get() + 2)));

  uint32_t body = new_global(kMaximumStreamPacketLength);
  for (uint32_t i = 0; i < 10000; ++i) guest_write8(body + i, uint8_t(i));
  EXPECT_EQ(call(NetSendStreamPacket, {4, body}), 0u);
  // Type 4 has the largest body: 2 bytes of type and 10000 of body make 10002. The last byte is
  // 9999 modulo 256, which is 15.
  ASSERT_EQ(loopback.stream_written.size(), 10002u);
  EXPECT_EQ(loopback.stream_written[0], 0u);
  EXPECT_EQ(loopback.stream_written[1], 4u);
  EXPECT_EQ(loopback.stream_written[10001], uint8_t(9999));

  loopback.stream_send({0x00, 0x07, 0xEE, 0xFF});
  uint32_t type = new_global(2);
  // Type 7 has no body, so only two bytes may be taken. EE and FF stay in the stream, and the
  // plain read below finds them.
  EXPECT_EQ(call(NetReceiveStreamPacket, {type, body}), 0u);
  EXPECT_EQ(guest_read16(type), 7u);
  uint32_t count = new_global(2);
  guest_write16(count, 2);
  call(stream_read, {body, count});
  EXPECT_EQ(guest_read16(body), 0xEEFFu) << "only the type was consumed";

  for (int16_t t : {int16_t(-1), int16_t(5)}) EXPECT_EQ(call(NetStreamPacketLength, {uint32_t(t)}), 0u) << t;
  EXPECT_EQ(call(MaxStreamPacketLength), 10000u);
}

TEST_F(StreamPacketTest, PlayersStreamAddressComesFromTheTopology) {
  uint32_t remote = put_words({LoopbackAddress{8, 9, 10}.word()});
  // Stands in for the topology lookup and returns a fixed address. What is tested is that the
  // player index goes in unchanged and that the open goes to the address that comes out.
  Recorded& asked = record(NetGetPlayerADSPAddress, remote);
  EXPECT_EQ(call(NetOpenStreamToPlayer, {2}), 0u);
  ASSERT_EQ(asked.calls.size(), 1u);
  EXPECT_EQ(asked.calls[0].r[3], 2u);
  EXPECT_EQ(loopback.opened_to.back(), (LoopbackAddress{8, 9, 10}));
}

TEST_F(StreamPacketTest, AnotherTransportTypeSendsAndReadsNothing) {
  transport_type.set(1);
  uint32_t body = new_global(16), type = new_global(2);
  // Sent before the refused calls, to prove that they consume nothing: type 3 and its four-byte
  // body can still be read once the transport type is back at 0.
  loopback.stream_send({0, 3, 1, 2, 3, 4});
  EXPECT_EQ(int32_t(call(NetSendStreamPacket, {3, body})), kNoStreamTransport);
  EXPECT_EQ(int32_t(call(NetReceiveStreamPacket, {type, body})), kNoStreamTransport);
  EXPECT_EQ(call(NetStreamCheckConnectionStatus) & 0xFF, 0u);
  EXPECT_TRUE(loopback.stream_written.empty());
  EXPECT_EQ(call(NetGetTransportType), 1u);
  transport_type.set(0);
  EXPECT_EQ(call(NetReceiveStreamPacket, {type, body}), 0u) << "the bytes are still there";
  EXPECT_EQ(guest_read16(type), 3u);
  EXPECT_EQ(guest_read32(body), 0x01020304u);
}

// A peer that stops short of what the type fixes: the packet is refused, never completed
// with what the buffer held before (a joiner would join under the previous one's name).
TEST_F(StreamPacketTest, APacketCutShortIsRefused) {
  uint32_t body = new_global(kMaximumStreamPacketLength), type = new_global(2);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"one byte of the type", {0}},
      {"a player entry of 3 bytes of 142", {0, 1, 'a', 'b', 'c'}},
      {"a length of 2 bytes of 4", {0, 3, 0, 0}},
  };
  for (const Case& c : cases) {
    // Plays the part of an earlier packet's contents, long enough to cover the whole 142-byte
    // player entry.
    std::memset(guest_ptr(body), 0x5A, 142);
    loopback.stream_send(c.bytes);
    EXPECT_EQ(int32_t(call(NetReceiveStreamPacket, {type, body})), kShortStreamPacket) << c.what;
  }
  // Whole packets still pass, a type without a body included.
  loopback.stream_send({0, 7, 0, 0, 0x12, 0x34});
  EXPECT_EQ(call(NetReceiveStreamPacket, {type, body}), 0u);
  EXPECT_EQ(guest_read16(type), 7u);
  EXPECT_EQ(call(NetReceiveStreamPacket, {type, body}), 0u);
  EXPECT_EQ(guest_read16(type), 0u);
  EXPECT_EQ(guest_read16(body), 0x1234u);
}

// ---- two processes: the loopback's link carries datagrams, opens and stream bytes

namespace {
// On the link a message is one byte of kind, four bytes of body length with the highest first, and
// then the body.
struct LinkMessage {
  uint8_t kind = 0;
  std::vector<uint8_t> body;
};
// How long a side of the link waits for the other's bytes: a bound only a hang reaches.
constexpr int kLinkPatienceMs = 300000;
// Reads exactly `n` bytes as they come (over loopback TCP, as on Windows, a message may
// arrive in pieces); false when the link fails or stays silent past the patience.
bool read_exactly(int fd, uint8_t* data, size_t n) {
  size_t done = 0;
  while (done < n) {
    // The patience starts afresh for each piece, so a slow message is not cut off as long as bytes
    // keep coming.
    if (!local_link_wait(fd, kLinkPatienceMs)) return false;
    long r = local_link_read(fd, data + done, n - done);
    if (r <= 0) return false;
    done += size_t(r);
  }
  return true;
}
bool read_message(int fd, LinkMessage& m) {
  uint8_t head[5];
  if (!read_exactly(fd, head, 5)) return false;
  // A head of 'S', 0, 0, 0, 1 announces one byte. With a length of 0 the read below succeeds at
  // once without waiting.
  size_t n = size_t(head[1]) << 24 | size_t(head[2]) << 16 | size_t(head[3]) << 8 | head[4];
  m.kind = head[0];
  m.body.resize(n);
  return read_exactly(fd, m.body.data(), n);
}
// Returns void because a googletest ASSERT needs that. A short write counts as a failure, since
// the reader would lose its place in the stream of messages.
void write_message(int fd, uint8_t kind, std::vector<uint8_t> body) {
  std::vector<uint8_t> m{kind, uint8_t(body.size() >> 24), uint8_t(body.size() >> 16), uint8_t(body.size() >> 8),
                         uint8_t(body.size())};
  m.insert(m.end(), body.begin(), body.end());
  ASSERT_EQ(local_link_write(fd, m.data(), m.size()), long(m.size()));
}
}  // namespace

class LinkTest : public StreamTest {
 protected:
  // The loopback gets one end of the link and the test keeps the other, fds[1], on which it plays
  // the far machine by hand.
  void SetUp() override {
    StreamTest::SetUp();
    ASSERT_TRUE(open_local_link(fds));
    loopback.link(fds[0]);
  }
  // The base tear-down runs while both descriptors are still open, and only then are they closed,
  // as the loopback was given fds[0] to work with.
  void TearDown() override {
    StreamTest::TearDown();
    close_local_link(fds[0]);
    close_local_link(fds[1]);
  }
  // Start at -1 so that the tear-down has defined values to close even when the link was never
  // opened.
  int fds[2] = {-1, -1};
};

TEST_F(LinkTest, DatagramsOpensAndStreamBytesCrossTheLink) {
  // A datagram to another node goes over the link; one from it reaches the handler.
  std::vector<uint8_t> handled;
  stand_in(NetDDPPacketHandler, [&](GuestContext& c) {
    handled.assign(guest_ptr(c.r[3] + 12), guest_ptr(c.r[3] + 12) + guest_read16(c.r[3] + 10));
  });
  uint32_t out = new_global(2);
  ASSERT_EQ(call(NetDDPOpen), 0u);
  ASSERT_EQ(call(NetDDPOpenSocket, {out, ddp_packet_handler_vector.vector()}), 0u);
  uint8_t socket = uint8_t(guest_read16(out));
  uint32_t frame = call(NetDDPNewFrame);
  guest_write16(frame, 2);
  guest_write16(frame + 2, 0xBEEF);
  uint32_t destination = put_words({LoopbackAddress{1, 20, 0x80}.word()});
  ASSERT_EQ(call(NetDDPSendFrame, {frame, destination, 69, socket}), 0u);
  LinkMessage m;
  ASSERT_TRUE(read_message(fds[1], m));
  EXPECT_EQ(m.kind, 'D');
  // The source comes first, as two bytes of network, then node and socket. The destination follows
  // in the same form, then the type 69 and the data. The reply below swaps the two addresses.
  EXPECT_EQ(m.body, (std::vector<uint8_t>{0, 1, 10, socket, 0, 1, 20, 0x80, 69, 0xBE, 0xEF}));
  write_message(fds[1], 'D', {0, 1, 20, 0x80, 0, 1, 10, socket, 69, 0x12, 0x34, 0x56});
  // A poll takes only what has arrived: the datagram must be readable first (over loopback
  // TCP it may not be yet when the write returns).
  ASSERT_TRUE(local_link_wait(fds[0], kLinkPatienceMs)) << "the datagram did not cross the link";
  run_poll();
  EXPECT_EQ(handled, (std::vector<uint8_t>{0x12, 0x34, 0x56}));

  // The far side accepts a requesting open, then bytes flow both ways.
  uint32_t end = make_end();
  // The open sends 'C' and needs an 'A' in return, so the far side has to answer from another
  // thread while this one is inside the call. The two zero bytes accept the open, and three stream
  // bytes follow.
  std::thread far([&] {
    LinkMessage open;
    if (read_message(fds[1], open) && open.kind == 'C') write_message(fds[1], 'A', {0, 0});
    write_message(fds[1], 'S', {7, 7, 7});
  });
  uint32_t remote = put_words({LoopbackAddress{1, 20, 0x90}.word()});
  EXPECT_EQ(call(NetADSPOpenConnection, {end, remote}), 0u);
  // Joined before this thread reads from fds[1] again, so the two never compete for a message.
  far.join();
  uint32_t in = new_global(4), count = new_global(2);
  guest_write16(count, 3);
  EXPECT_EQ(call(NetADSPRead, {end, in, count}), 0u);
  EXPECT_EQ(guest_read16(count), 3u);
  // Three bytes were read into a four-byte word, so they are its upper three. The shift removes
  // the byte that was not read.
  EXPECT_EQ(guest_read32(in) >> 8, 0x070707u);
  guest_write16(count, 1);
  EXPECT_EQ(call(NetADSPWrite, {end, in, count}), 0u);
  ASSERT_TRUE(read_message(fds[1], m));
  EXPECT_EQ(m.kind, 'S');
  EXPECT_EQ(m.body, (std::vector<uint8_t>{7}));
}

}  // namespace

}  // namespace VH_TEST_UNIT
