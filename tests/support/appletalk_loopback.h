// A loopback AppleTalk for tests of the game's network code. The program itself offers no
// transport; installed, the loopback answers the AppleTalk and stream drivers' calls in
// place of the program's fixed answers:
//  - OpenDriver of the AppleTalk (".MPP") and stream (".DSP") drivers' names;
//  - the socket calls POpenSkt, PCloseSkt, PWriteDDP and BuildDDPwds, and the DDP socket
//    listener the game's NetDDPOpenSocket asks the host for: datagrams for an open socket
//    are put into the socket's 598-byte receive buffer (type +2, source +4..+7, length +10,
//    datagram +12) and the game's packet handler is called with it through call_guest,
//    from the poll routine, on the main thread;
//  - the stream driver's control calls dspInit, dspOptions, dspRemove, dspOpen (request and
//    passive), dspClose, dspWrite and dspRead;
//  - the name-binding calls (GetNodeAddress, PSetSelfSend, NBPSetEntity, NBPSetNTE,
//    PRegisterName, PRemoveName, PLookupName, NBPExtract, PKillNBP);
//  - once a zone is given, the .XPP driver's zone calls (PBControlSync to -41, csCode 246:
//    request 6 the zone list, request 7 this machine's zone).
// The far side is the test itself (a scripted peer: it sees what the game sent and hands in
// what the peer sends), or another test process joined through a local link (`link`).
// Every other driver call goes to the program's own handlers.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "runtime/guest_memory.h"

struct LoopbackAddress {
  int16_t network = 0;
  uint8_t node = 0;
  uint8_t socket = 0;
  uint32_t word() const { return uint32_t(uint16_t(network)) << 16 | uint32_t(node) << 8 | socket; }
  static LoopbackAddress from_word(uint32_t w) {
    return {int16_t(uint16_t(w >> 16)), uint8_t(w >> 8), uint8_t(w)};
  }
  bool operator==(const LoopbackAddress&) const = default;
};

struct LoopbackDatagram {
  LoopbackAddress source;
  LoopbackAddress destination;
  uint8_t type = 0;
  std::vector<uint8_t> data;
};

// A name the peer has registered, for the game's lookups.
struct LoopbackEntity {
  std::string object, type, zone;
  LoopbackAddress address;
};

class AppleTalkLoopback {
 public:
  static constexpr int16_t kMppRefNum = -20;
  static constexpr int16_t kDspRefNum = -21;

  // This machine's network and node.
  int16_t network = 1;
  uint8_t node = 10;

  // Answers the calls until remove() (or destruction).
  void install();
  void remove();
  ~AppleTalkLoopback() { remove(); }

  // ---- datagrams
  // Datagrams the game has written, in order (a write completes at the next poll).
  std::vector<LoopbackDatagram> sent;
  // Queues a datagram from the peer for the socket of its destination; the next poll
  // delivers it to the game's packet handler.
  void deliver(const LoopbackDatagram& d);
  // Open DDP sockets of the game.
  std::vector<uint8_t> open_sockets() const;
  // Calls of the game's packet handler so far.
  uint32_t handler_calls = 0;

  // ---- streams
  // Bytes the game wrote on its connection, and the remote addresses it opened to.
  std::vector<uint8_t> stream_written;
  std::vector<LoopbackAddress> opened_to;
  // Bytes the peer sends on the connection (the game reads them).
  void stream_send(const std::vector<uint8_t>& bytes);
  // The peer connects to the game's listening end from `from`: the passive open completes
  // at the next poll, or after `polls` more polls.
  void connect_from(LoopbackAddress from, uint32_t polls = 0);
  // The passive open fails with `error` at the next poll.
  void fail_listen(int16_t error);
  // Answer of a requesting open (0 accepted).
  int16_t open_answer = 0;
  // An actual count dspRead reports beyond what it copied (to test a transport that
  // over-reports); 0 normally.
  uint16_t read_overreport = 0;
  bool stream_open() const { return connected_; }
  uint32_t connection_ends() const { return uint32_t(ccbs_.size()); }

  // ---- names
  std::vector<LoopbackEntity> peer_entities;  // what lookups find
  std::vector<LoopbackEntity> registered;     // what the game registered
  bool self_send = false;
  // A number of replies a finished lookup reports beyond those it holds (to test a game
  // that trusts the network's count); 0 normally.
  uint16_t lookup_overreport = 0;

  // ---- zones
  // The network's zones in the order the driver gives them (names may be longer than the
  // 32 characters of a real one, to test the game), and this machine's zone. With neither
  // given, zone calls go to the program's own handler.
  std::vector<std::string> zones;
  std::string local_zone;
  uint32_t zones_per_reply = 0;     // names in one reply; 0: as many as fit
  uint32_t zone_requests = 0;

  // ---- two processes
  // Joins this loopback to another process's over one end of a local link
  // (support/local_link.h): datagrams to other nodes, stream opens and stream bytes cross
  // it, and polls take what comes in.
  void link(int fd);

  // Driver-side work of one poll (also run before every import call).
  void poll(GuestContext& ctx);
  // A scripted peer's turn, run at every poll before datagrams are delivered: it may look
  // at what the game sent and deliver or send what the peer answers.
  std::function<void()> on_poll;

 private:
  struct Socket {
    uint8_t number;
    uint32_t listener;
  };
  struct Ccb {
    int16_t ref;
    uint8_t socket;
  };
  bool installed_ = false;
  bool busy_ = false;
  std::vector<std::pair<std::string, void (*)(GuestContext&)>> saved_;
  std::vector<Socket> sockets_;
  uint8_t next_socket_ = 0x80;
  std::deque<LoopbackDatagram> incoming_;
  std::vector<uint32_t> pending_writes_;  // parameter blocks with a write under way
  std::vector<Ccb> ccbs_;
  int16_t next_ccb_ = 1;
  uint32_t listen_block_ = 0;  // the passive open's parameter block, 0 when none
  bool connect_pending_ = false;
  uint32_t connect_polls_ = 0;
  LoopbackAddress connect_from_;
  int16_t listen_error_ = 0;
  bool connected_ = false;
  std::deque<uint8_t> stream_in_;
  uint32_t lookup_block_ = 0;
  std::vector<LoopbackEntity> lookup_replies_;
  int fd_ = -1;

  void complete_writes();
  void deliver_datagrams(GuestContext& ctx);
  void complete_listen();
  void read_link(bool wait_for_answer, int16_t* answer);
  void send_link(uint8_t kind, const std::vector<uint8_t>& payload);

 public:
  // Handlers (static, for the registry).
  static AppleTalkLoopback* active;
  void ddp_write(uint32_t pb);
  int16_t control(uint32_t pb, bool async);
  uint32_t listener_setup(uint32_t handler, uint32_t buffer);
  // The listener token's handler and buffer.
  std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> listeners_;
  uint32_t next_listener_ = 0x7E000000;
  int16_t open_socket(uint32_t pb);
  int16_t close_socket(uint32_t pb);
  int16_t lookup(uint32_t pb);
  int16_t extract(uint32_t index, uint32_t entity_out, uint32_t address_out);
  int16_t zone_call(uint32_t pb);
  static constexpr int16_t kXppRefNum = -41;
};
