/*
 * Answers the guest's AppleTalk calls inside the process, so that tests can play the network for
 * datagrams, one stream connection, name lookups and zone lists. install() puts handlers into the
 * registry, and they turn guest registers and parameter blocks into calls on the one active
 * object. Datagram writes, passive opens and lookups first mark their block as under way (result
 * 1); poll() finishes them later and then runs the guest's datagram listeners. Given a descriptor
 * by link(), the object also exchanges framed messages with another machine, and read_link() sorts
 * what arrives into the same queues that the test hooks fill.
 */
#include "support/appletalk_loopback.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "game/network/network.h"
#include "runtime/registry.h"
#include "runtime/timer.h"
#include "runtime/translated.h"
#include "support/local_link.h"

// The handlers are plain functions with no context argument, so they reach the object through this
// pointer. It is set by install() and null again after remove().
AppleTalkLoopback* AppleTalkLoopback::active = nullptr;

namespace {

// Fields of the parameter blocks (Apple's layouts).
constexpr uint32_t kIoResult = 16, kIoCRefNum = 24, kCsCode = 26;
// Offsets repeat because each call lays out its block in its own way: +38 is the data pointer of a
// read or write but the remote address of an open.
constexpr uint32_t kCcbRefNum = 32, kLocalSocket = 58, kReqCount = 34, kActCount = 36, kDataPtr = 38;
constexpr uint32_t kRemoteAddress = 38, kOpenMode = 64;
constexpr uint32_t kSocket = 28, kListener = 30, kWdsPointer = 30;
constexpr uint32_t kEntityPointer = 30, kMaxToGet = 40, kNumGotten = 42;
constexpr uint32_t kNewSelfFlag = 28, kOldSelfFlag = 29, kKillBlock = 28;
constexpr uint32_t kNteAddress = 4, kNteEntity = 9;
constexpr uint32_t kEntityField = 34;

// Stored in guest memory as 16-bit two's complement, so -91 is written as 0xFFA5.
constexpr int16_t kDdpSocketError = -91, kErrState = -1278, kErrRefNum = -1280, kErrOpenDenied = -1273,
                  kReqAborted = -1105, kExtractError = -3104, kParamError = -50;
// How long the link waits for the other machine's answer or bytes: a bound only a hang
// reaches, since the other machine may be a process slowed by a busy machine.
constexpr uint32_t kLinkTimeoutMs = 300000;

// The first byte of a link message; a four-byte length, high byte first, and the payload follow.
// Only a connect request is answered.
enum LinkKind : uint8_t { kLinkDatagram = 'D', kLinkConnect = 'C', kLinkAnswer = 'A', kLinkStream = 'S', kLinkClose = 'X' };

// Valid only between install() and remove(), since the pointer is not tested here. The two thunks
// below test it themselves because they are called through hooks.
AppleTalkLoopback& lb() { return *AppleTalkLoopback::active; }

// Declared early: the first handlers fall back on it, but the saved list it searches comes later.
ToolboxHandler saved_handler(const char* name);

// Sign-extends into the whole register: -91 becomes 0xFFFFFFA5, so a 32-bit comparison in the
// guest still sees a negative number.
void result(GuestContext& ctx, int16_t r) { ctx.r[3] = uint32_t(int32_t(r)); }

std::string pstring(uint32_t a) {
  uint8_t n = guest_read8(a);
  return std::string(reinterpret_cast<const char*>(guest_ptr(a + 1)), n);
}
// Writes a length-prefixed string of at most 32 characters; returns the bytes written.
uint32_t put_pstring(uint32_t a, const std::string& s) {
  // With its length byte a string takes at most 33 bytes and so stays inside a 34-byte entity
  // field.
  uint8_t n = uint8_t(std::min<size_t>(s.size(), 32));
  guest_write8(a, n);
  std::memcpy(guest_ptr(a + 1), s.data(), n);
  return 1u + n;
}

// Claims two driver names and gives each a fixed reference number, by which later control calls
// are told apart.
void h_OpenDriver(GuestContext& ctx) {
  std::string name = read_str255(ctx.r[3]);
  if (name == ".MPP" || name == ".DSP") {
    guest_write16(ctx.r[4], uint16_t(name == ".MPP" ? AppleTalkLoopback::kMppRefNum : AppleTalkLoopback::kDspRefNum));
    return result(ctx, 0);
  }
  saved_handler("OpenDriver")(ctx);
}

// Routes a control call by the driver number in its block. Zone calls are taken only when a test
// has set a zone list or a local zone; otherwise they go, registers untouched, to the handler that
// was there before. `name` tells which one that is.
void control(GuestContext& ctx, bool async, const char* name) {
  int16_t ref = int16_t(guest_read16(ctx.r[3] + kIoCRefNum));
  if (ref == AppleTalkLoopback::kDspRefNum) return result(ctx, lb().control(ctx.r[3], async));
  if (ref == AppleTalkLoopback::kXppRefNum && (!lb().zones.empty() || !lb().local_zone.empty()))
    return result(ctx, lb().zone_call(ctx.r[3]));
  saved_handler(name)(ctx);
}
void h_PBControlSync(GuestContext& ctx) { control(ctx, false, "PBControlSync"); }
void h_PBControlAsync(GuestContext& ctx) { control(ctx, true, "PBControlAsync"); }

void h_POpenSkt(GuestContext& ctx) { result(ctx, lb().open_socket(ctx.r[3])); }
void h_PCloseSkt(GuestContext& ctx) { result(ctx, lb().close_socket(ctx.r[3])); }
void h_PWriteDDP(GuestContext& ctx) {
  lb().ddp_write(ctx.r[3]);
  result(ctx, 0);
}

// BuildDDPwds(wds, header, data, destination, type, length): the header buffer holds the
// destination and the type; the write-data structure names the header and the data.
void h_BuildDDPwds(GuestContext& ctx) {
  uint32_t wds = ctx.r[3], header = ctx.r[4];
  guest_write32(header, ctx.r[6]);
  guest_write8(header + 4, uint8_t(ctx.r[7]));
  // Each entry is a 16-bit length and a 32-bit pointer. The first covers the five header bytes
  // (address and type), the second starts at +6, and the zero length at +12 ends the list.
  // ddp_write() relies on these fixed places.
  guest_write16(wds, 5);
  guest_write32(wds + 2, header);
  guest_write16(wds + 6, uint16_t(ctx.r[8]));
  guest_write32(wds + 8, ctx.r[5]);
  guest_write16(wds + 12, 0);
}

void h_GetNodeAddress(GuestContext& ctx) {
  guest_write16(ctx.r[3], lb().node);
  guest_write16(ctx.r[4], uint16_t(lb().network));
  result(ctx, 0);
}

void h_PSetSelfSend(GuestContext& ctx) {
  uint32_t pb = ctx.r[3];
  // Read before the new flag is stored, because the guest gets the previous setting back in the
  // same block.
  bool old = lb().self_send;
  lb().self_send = guest_read8(pb + kNewSelfFlag) != 0;
  guest_write8(pb + kOldSelfFlag, old ? 1 : 0);
  guest_write16(pb + kIoResult, 0);
  result(ctx, 0);
}

void h_NBPSetEntity(GuestContext& ctx) {
  uint32_t entity = ctx.r[3];
  // Clears all three 34-byte fields (102 bytes) first, so that no old bytes remain behind a
  // shorter string.
  std::memset(guest_ptr(entity), 0, 3 * kEntityField);
  put_pstring(entity, pstring(ctx.r[4]));
  put_pstring(entity + kEntityField, pstring(ctx.r[5]));
  put_pstring(entity + 2 * kEntityField, pstring(ctx.r[6]));
}

// A names-table entry: its address at +4 and the packed entity name at +9.
void h_NBPSetNTE(GuestContext& ctx) {
  uint32_t nte = ctx.r[3];
  LoopbackAddress a{lb().network, lb().node, uint8_t(ctx.r[7])};
  guest_write32(nte + kNteAddress, a.word());
  guest_write8(nte + kNteAddress + 4, 0);
  // Unlike an entity record, the three strings are packed without gaps: a two-letter object takes
  // three bytes, so the type starts at +12.
  uint32_t p = nte + kNteEntity;
  p += put_pstring(p, pstring(ctx.r[4]));
  p += put_pstring(p, pstring(ctx.r[5]));
  put_pstring(p, pstring(ctx.r[6]));
}

// Steps over each string by its length byte plus one. The address is not part of the packed name
// and is left for the caller to fill in.
LoopbackEntity packed_entity(uint32_t p) {
  LoopbackEntity e;
  e.object = pstring(p);
  p += 1 + guest_read8(p);
  e.type = pstring(p);
  p += 1 + guest_read8(p);
  e.zone = pstring(p);
  return e;
}

// Registered names go into a list of their own, which lookup() does not search: it answers from
// `peer_entities`. A name registered twice is held twice and needs two removals.
void h_PRegisterName(GuestContext& ctx) {
  uint32_t pb = ctx.r[3], nte = guest_read32(ctx.r[3] + kEntityPointer);
  LoopbackEntity e = packed_entity(nte + kNteEntity);
  e.address = LoopbackAddress::from_word(guest_read32(nte + kNteAddress));
  lb().registered.push_back(e);
  guest_write16(pb + kIoResult, 0);
  result(ctx, 0);
}

// Here the block points straight at the packed name, not at a names-table entry as in
// registration. Object and type must match exactly, letter case included; the zone is ignored. The
// first match goes, and -1028 reports that there was none.
void h_PRemoveName(GuestContext& ctx) {
  uint32_t pb = ctx.r[3];
  LoopbackEntity e = packed_entity(guest_read32(pb + kEntityPointer));
  std::vector<LoopbackEntity>& r = lb().registered;
  auto it = std::find_if(r.begin(), r.end(),
                         [&](const LoopbackEntity& x) { return x.object == e.object && x.type == e.type; });
  int16_t answer = it == r.end() ? int16_t(-1028) : int16_t(0);
  if (it != r.end()) r.erase(it);
  guest_write16(pb + kIoResult, uint16_t(answer));
  result(ctx, answer);
}

void h_PLookupName(GuestContext& ctx) { result(ctx, lb().lookup(ctx.r[3])); }
void h_NBPExtract(GuestContext& ctx) { result(ctx, lb().extract(ctx.r[5], ctx.r[6], ctx.r[7])); }
void h_PKillNBP(GuestContext& ctx) {
  // Only a block still under way is marked as aborted, so a finished result is kept. The next
  // poll() then finds a result other than 1 and leaves the lookup unanswered.
  uint32_t target = guest_read32(ctx.r[3] + kKillBlock);
  if (target != 0 && guest_read16(target + kIoResult) == 1) guest_write16(target + kIoResult, uint16_t(kReqAborted));
  result(ctx, 0);
}

const std::pair<const char*, ToolboxHandler> kHandlers[] = {
    {"OpenDriver", h_OpenDriver},         {"PBControlSync", h_PBControlSync},
    {"PBControlAsync", h_PBControlAsync}, {"POpenSkt", h_POpenSkt},
    {"PCloseSkt", h_PCloseSkt},           {"PWriteDDP", h_PWriteDDP},
    {"BuildDDPwds", h_BuildDDPwds},       {"GetNodeAddress", h_GetNodeAddress},
    {"PSetSelfSend", h_PSetSelfSend},     {"NBPSetEntity", h_NBPSetEntity},
    {"NBPSetNTE", h_NBPSetNTE},           {"PRegisterName", h_PRegisterName},
    {"PRemoveName", h_PRemoveName},       {"PLookupName", h_PLookupName},
    {"NBPExtract", h_NBPExtract},         {"PKillNBP", h_PKillNBP},
};

// What the registry held before install(). A null handler records that the name had no entry,
// which tells remove() to erase it instead of restoring it.
std::vector<std::pair<std::string, ToolboxHandler>> g_saved;

// A name that had no handler before falls back to the zero handler, so callers can always call
// what they get.
ToolboxHandler saved_handler(const char* name) {
  for (auto& [n, h] : g_saved)
    if (n == name && h) return h;
  return hle_zero_handler;
}

uint32_t setup_thunk(GuestContext&, uint32_t handler, uint32_t buffer) {
  return AppleTalkLoopback::active ? AppleTalkLoopback::active->listener_setup(handler, buffer) : 0;
}

void poll_thunk(GuestContext& ctx) {
  if (AppleTalkLoopback::active) AppleTalkLoopback::active->poll(ctx);
}

}  // namespace

void AppleTalkLoopback::install() {
  if (installed_) return;
  active = this;
  HandlerRegistry& reg = handler_registry();
  // Every old handler is noted before its entry is overwritten; a second install() returns early
  // above, or it would save the loopback's own handlers as the old ones.
  g_saved.clear();
  for (auto& [name, handler] : kHandlers) {
    auto it = reg.find(name);
    g_saved.emplace_back(name, it == reg.end() ? nullptr : it->second);
    reg[name] = handler;
  }
  // Comes after the whole table is in the registry; remove() likewise binds again once the old
  // entries are back.
  bind_imports();
  game::set_ddp_listener_setup(setup_thunk);
  set_poll_work(poll_thunk);
  poll_flag.store(1, std::memory_order_relaxed);
  installed_ = true;
}

// Undoes the hooks only: sockets, queues and connection state stay in the object. The handlers
// leave the registry before `active` becomes null, since they use it unchecked.
void AppleTalkLoopback::remove() {
  if (!installed_) return;
  HandlerRegistry& reg = handler_registry();
  for (auto& [name, handler] : g_saved) {
    if (handler)
      reg[name] = handler;
    else
      reg.erase(name);
  }
  g_saved.clear();
  bind_imports();
  game::set_ddp_listener_setup(nullptr);
  set_poll_work(nullptr);
  poll_flag.store(0, std::memory_order_relaxed);
  active = nullptr;
  installed_ = false;
}

// ---- datagrams

uint32_t AppleTalkLoopback::listener_setup(uint32_t handler, uint32_t buffer) {
  // The token is what the guest later passes as its listener when it opens a socket.
  // deliver_datagrams() finds the real handler and packet buffer by it.
  uint32_t token = next_listener_;
  next_listener_ += 4;
  listeners_.push_back({token, {handler, buffer}});
  return token;
}

int16_t AppleTalkLoopback::open_socket(uint32_t pb) {
  uint8_t number = guest_read8(pb + kSocket);
  // Zero asks for any free number. Stream ends draw from the same counter, and the number chosen
  // is written back into the block for the guest.
  if (number == 0) number = next_socket_++;
  for (const Socket& s : sockets_)
    if (s.number == number) return kDdpSocketError;
  sockets_.push_back({number, guest_read32(pb + kListener)});
  guest_write8(pb + kSocket, number);
  guest_write16(pb + kIoResult, 0);
  return 0;
}

int16_t AppleTalkLoopback::close_socket(uint32_t pb) {
  uint8_t number = guest_read8(pb + kSocket);
  auto it = std::find_if(sockets_.begin(), sockets_.end(), [&](const Socket& s) { return s.number == number; });
  if (it == sockets_.end()) return kDdpSocketError;
  sockets_.erase(it);
  guest_write16(pb + kIoResult, 0);
  return 0;
}

std::vector<uint8_t> AppleTalkLoopback::open_sockets() const {
  std::vector<uint8_t> out;
  for (const Socket& s : sockets_) out.push_back(s.number);
  return out;
}

void AppleTalkLoopback::ddp_write(uint32_t pb) {
  uint32_t wds = guest_read32(pb + kWdsPointer);
  uint32_t header = guest_read32(wds + 2);
  LoopbackDatagram d;
  d.destination = LoopbackAddress::from_word(guest_read32(header));
  d.type = guest_read8(header + 4);
  d.source = {network, node, guest_read8(pb + kSocket)};
  uint16_t length = guest_read16(wds + 6);
  uint32_t data = guest_read32(wds + 8);
  // Copied at once, so the datagram no longer depends on the guest's buffer while it waits for a
  // poll.
  d.data.assign(guest_ptr(data), guest_ptr(data) + length);
  sent.push_back(d);
  // Every datagram is recorded in `sent`. One addressed to this node comes back only with
  // self-send on; one for another node leaves only if there is a link.
  if (d.destination.network == network && d.destination.node == node) {
    if (self_send) incoming_.push_back(d);
  } else if (fd_ >= 0) {
    // Nine bytes lead the data: source and destination as big-endian words, then the type.
    // read_link() takes them apart in the same order.
    std::vector<uint8_t> p(9);
    uint32_t s = d.source.word(), t = d.destination.word();
    for (int i = 0; i < 4; ++i) {
      p[i] = uint8_t(s >> (24 - 8 * i));
      p[4 + i] = uint8_t(t >> (24 - 8 * i));
    }
    p[8] = d.type;
    p.insert(p.end(), d.data.begin(), d.data.end());
    send_link(kLinkDatagram, p);
  }
  guest_write16(pb + kIoResult, 1);  // under way until the next poll
  pending_writes_.push_back(pb);
}

void AppleTalkLoopback::deliver(const LoopbackDatagram& d) { incoming_.push_back(d); }

void AppleTalkLoopback::complete_writes() {
  // Each block is finished once; clearing the list keeps a later poll from writing into a block
  // the guest has put to another use.
  for (uint32_t pb : pending_writes_) guest_write16(pb + kIoResult, 0);
  pending_writes_.clear();
}

void AppleTalkLoopback::deliver_datagrams(GuestContext& ctx) {
  while (!incoming_.empty()) {
    // Copied and removed before the guest runs, because its listener may send again and add to
    // this queue. Such a datagram is delivered within the same loop.
    LoopbackDatagram d = incoming_.front();
    incoming_.pop_front();
    auto s = std::find_if(sockets_.begin(), sockets_.end(),
                          [&](const Socket& x) { return x.number == d.destination.socket; });
    // A datagram for a closed socket, or for one whose listener is unknown, is dropped without a
    // report, and the next one is taken.
    if (s == sockets_.end()) continue;
    auto l = std::find_if(listeners_.begin(), listeners_.end(), [&](const auto& x) { return x.first == s->listener; });
    if (l == listeners_.end()) continue;
    uint32_t handler = l->second.first, buffer = l->second.second;
    // Bounds the copy into the guest's packet buffer; the length stored there is the shortened
    // one.
    uint16_t length = uint16_t(std::min<size_t>(d.data.size(), game::kDdpMaximumData));
    guest_write8(buffer + 2, d.type);
    guest_write32(buffer + 4, d.source.word());
    guest_write16(buffer + 10, length);
    std::memcpy(guest_ptr(buffer + game::kDdpPacketBufferDatagram), d.data.data(), length);
    ++handler_calls;
    call_guest(ctx, handler, &buffer, 1);
  }
}

// ---- streams

void AppleTalkLoopback::stream_send(const std::vector<uint8_t>& bytes) {
  stream_in_.insert(stream_in_.end(), bytes.begin(), bytes.end());
}

void AppleTalkLoopback::connect_from(LoopbackAddress from, uint32_t polls) {
  // Only notes the caller; complete_listen() makes the connection. With `polls` at 2, two polls
  // with a listen open count down and the third connects.
  connect_pending_ = true;
  connect_polls_ = polls;
  connect_from_ = from;
}

// Kept until a listen is open, then used once. It goes before a waiting connection, which stays
// for the next listen.
void AppleTalkLoopback::fail_listen(int16_t error) { listen_error_ = error; }

void AppleTalkLoopback::complete_listen() {
  if (listen_block_ == 0) return;
  if (listen_error_ != 0) {
    guest_write16(listen_block_ + kIoResult, uint16_t(listen_error_));
    listen_error_ = 0;
    listen_block_ = 0;
    return;
  }
  if (!connect_pending_) return;
  if (connect_polls_ > 0) {
    --connect_polls_;
    return;
  }
  // The caller's address goes in before the result leaves 1, as the result is what tells the guest
  // that the block is ready.
  guest_write32(listen_block_ + kRemoteAddress, connect_from_.word());
  guest_write16(listen_block_ + kIoResult, 0);
  connect_pending_ = false;
  connected_ = true;
  listen_block_ = 0;
}

// Serves the stream driver's calls, synchronous and asynchronous alike: all but a passive open are
// finished on return. The reference number is looked up first, though a init call ignores it and
// writes a new one.
int16_t AppleTalkLoopback::control(uint32_t pb, bool async) {
  int16_t cs = int16_t(guest_read16(pb + kCsCode));
  int16_t ref = int16_t(guest_read16(pb + kCcbRefNum));
  auto ccb = std::find_if(ccbs_.begin(), ccbs_.end(), [&](const Ccb& c) { return c.ref == ref; });
  int16_t r = 0;
  switch (cs) {
    case game::kDspInit: {
      Ccb c{next_ccb_++, next_socket_++};
      ccbs_.push_back(c);
      guest_write16(pb + kCcbRefNum, uint16_t(c.ref));
      guest_write8(pb + kLocalSocket, c.socket);
      break;
    }
    case game::kDspOptions:
      if (ccb == ccbs_.end()) r = kErrRefNum;
      break;
    case game::kDspRemove:
      if (ccb == ccbs_.end()) {
        r = kErrRefNum;
      } else {
        // There is one connection for the whole object, so removing an end also drops the
        // connection and any open listen.
        ccbs_.erase(ccb);
        connected_ = false;
        listen_block_ = 0;
      }
      break;
    case game::kDspOpen:
      if (ccb == ccbs_.end()) {
        r = kErrRefNum;
      } else if (guest_read8(pb + kOpenMode) == game::kOpenPassive) {
        // Returns directly, since the common ending would overwrite the 1 with a final result.
        // complete_listen() finishes this block.
        listen_block_ = pb;
        guest_write16(pb + kIoResult, 1);
        return 0;
      } else {
        LoopbackAddress to = LoopbackAddress::from_word(guest_read32(pb + kRemoteAddress));
        opened_to.push_back(to);
        r = open_answer;
        if (fd_ >= 0) {
          LoopbackAddress from{network, node, ccb->socket};
          std::vector<uint8_t> p(8);
          for (int i = 0; i < 4; ++i) {
            p[i] = uint8_t(from.word() >> (24 - 8 * i));
            p[4 + i] = uint8_t(to.word() >> (24 - 8 * i));
          }
          send_link(kLinkConnect, p);
          // Refused unless an answer says otherwise, so a time-out or a broken link also counts as
          // a refusal. Without a link, `open_answer` decides.
          r = kErrOpenDenied;
          read_link(true, &r);
        }
        if (r == 0) connected_ = true;
      }
      break;
    case game::kDspClose:
      // Sent only while connected. An end that has received a close is no longer connected, so
      // closes are not sent back and forth.
      if (connected_ && fd_ >= 0) send_link(kLinkClose, {});
      connected_ = false;
      break;
    case game::kDspWrite: {
      if (!connected_) {
        r = kErrState;
        break;
      }
      uint16_t n = guest_read16(pb + kReqCount);
      uint32_t data = guest_read32(pb + kDataPtr);
      std::vector<uint8_t> bytes(guest_ptr(data), guest_ptr(data) + n);
      stream_written.insert(stream_written.end(), bytes.begin(), bytes.end());
      if (fd_ >= 0) send_link(kLinkStream, bytes);
      guest_write16(pb + kActCount, n);
      break;
    }
    case game::kDspRead: {
      uint16_t wanted = guest_read16(pb + kReqCount);
      if (fd_ >= 0) {
        uint64_t waited = 0;
        // Waits for the full count, a close, or the time limit, which counts one-millisecond
        // sleeps rather than clock time. Without a link nothing is waited for, and the read takes
        // what is queued.
        while (stream_in_.size() < wanted && connected_ && waited < kLinkTimeoutMs) {
          read_link(false, nullptr);
          if (stream_in_.size() < wanted) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++waited;
          }
        }
      }
      // Bytes that came before a close can still be read; the error appears only once they are
      // used up. A read of zero bytes succeeds even then.
      if (!connected_ && stream_in_.empty() && wanted != 0) {
        r = kErrState;
        break;
      }
      uint16_t n = uint16_t(std::min<size_t>(wanted, stream_in_.size()));
      uint32_t data = guest_read32(pb + kDataPtr);
      for (uint16_t i = 0; i < n; ++i) {
        guest_write8(data + i, stream_in_.front());
        stream_in_.pop_front();
      }
      // `read_overreport` lets a test claim more bytes than were copied: with 4 copied and an
      // excess of 3, the guest is told 7.
      guest_write16(pb + kActCount, uint16_t(n + read_overreport));
      break;
    }
    default:
      r = kParamError;
      break;
  }
  (void)async;
  guest_write16(pb + kIoResult, uint16_t(r));
  return r;
}

// ---- names

int16_t AppleTalkLoopback::lookup(uint32_t pb) {
  // Matches on the type alone, where "=" stands for any type; object and zone are not compared.
  // The replies are chosen now but announced by poll(), and they replace those of the lookup
  // before, so extract() serves the latest one.
  uint32_t entity = guest_read32(pb + kEntityPointer);
  std::string type = pstring(entity + kEntityField);
  lookup_replies_.clear();
  uint16_t most = guest_read16(pb + kMaxToGet);
  for (const LoopbackEntity& e : peer_entities)
    if ((type == "=" || e.type == type) && lookup_replies_.size() < most) lookup_replies_.push_back(e);
  lookup_block_ = pb;
  guest_write16(pb + kIoResult, 1);  // answered at the next poll
  return 0;
}

int16_t AppleTalkLoopback::extract(uint32_t index, uint32_t entity_out, uint32_t address_out) {
  // Counted from 1, so the last valid index equals the number of replies. Outside that range the
  // outputs are left untouched.
  if (index < 1 || index > lookup_replies_.size()) return kExtractError;
  const LoopbackEntity& e = lookup_replies_[index - 1];
  std::memset(guest_ptr(entity_out), 0, 3 * kEntityField);
  put_pstring(entity_out, e.object);
  put_pstring(entity_out + kEntityField, e.type);
  put_pstring(entity_out + 2 * kEntityField, e.zone);
  guest_write32(address_out, e.address.word());
  return 0;
}

// ---- zones

// A zone request: +28 the request, +34 the reply buffer; a zone-list reply holds names one
// after another, their number at +38, the last-reply flag at +40, and the continuation
// (+42, the index of the next name) advances.
int16_t AppleTalkLoopback::zone_call(uint32_t pb) {
  constexpr uint32_t kRequest = 28, kReply = 34, kZoneCount = 38, kLastFlag = 40, kContinuation = 42;
  constexpr uint32_t kReplySize = 578;
  ++zone_requests;
  int16_t r = 0;
  uint32_t reply = guest_read32(pb + kReply);
  if (int16_t(guest_read16(pb + kCsCode)) != 246) {
    r = kParamError;
  } else if (guest_read8(pb + kRequest) == 7) {
    put_pstring(reply, local_zone);
  } else if (guest_read8(pb + kRequest) == 6) {
    // Continues where the last reply stopped. Five zones at two per reply move the index 0, 2, 4,
    // 5, and the third reply carries the last flag. A limit of zero means as many as fit.
    uint32_t next = guest_read16(pb + kContinuation), used = 0;
    int16_t n = 0;
    while (next < zones.size() && (zones_per_reply == 0 || uint32_t(n) < zones_per_reply)) {
      const std::string& z = zones[next];
      uint32_t length = uint32_t(std::min<size_t>(z.size(), 255));
      // A name that does not fit waits for the next reply. Names of 32 letters take 33 bytes each,
      // so 17 fill 561 of the 578 bytes and an 18th is held back.
      if (used + 1 + length > kReplySize) break;
      guest_write8(reply + used, uint8_t(length));
      std::memcpy(guest_ptr(reply + used + 1), z.data(), length);
      used += 1 + length;
      ++n;
      ++next;
    }
    guest_write16(pb + kZoneCount, uint16_t(n));
    guest_write8(pb + kLastFlag, next >= zones.size() ? 1 : 0);
    guest_write16(pb + kContinuation, uint16_t(next));
  } else {
    r = kParamError;
  }
  guest_write16(pb + kIoResult, uint16_t(r));
  return r;
}

// ---- polling and the link

void AppleTalkLoopback::poll(GuestContext& ctx) {
  // A guest listener run below may itself poll; the inner call returns at once instead of starting
  // a second round.
  if (busy_) return;
  busy_ = true;
  // The link is read first, so that a connect request or datagram that has arrived is acted on in
  // this same round.
  if (fd_ >= 0) read_link(false, nullptr);
  complete_writes();
  complete_listen();
  // An aborted lookup no longer holds 1 and keeps its result. Otherwise the count is written
  // before the result, with `lookup_overreport` letting a test announce more replies than exist.
  if (lookup_block_ != 0 && int16_t(guest_read16(lookup_block_ + kIoResult)) == 1) {
    guest_write16(lookup_block_ + kNumGotten, uint16_t(lookup_replies_.size() + lookup_overreport));
    guest_write16(lookup_block_ + kIoResult, 0);
  }
  lookup_block_ = 0;
  // Runs before delivery, so a datagram the hook queues with deliver() reaches the guest in this
  // round.
  if (on_poll) on_poll();
  deliver_datagrams(ctx);
  busy_ = false;
  // Keep the translated loops polling while the loopback is in place.
  poll_flag.store(1, std::memory_order_relaxed);
}

// A negative descriptor means no link, and the object then works on the test's hooks alone.
void AppleTalkLoopback::link(int fd) { fd_ = fd; }

void AppleTalkLoopback::send_link(uint8_t kind, const std::vector<uint8_t>& payload) {
  // The length covers the payload only: 300 bytes give the length bytes 0, 0, 1, 44 and a message
  // of 305 bytes.
  std::vector<uint8_t> m{kind, uint8_t(payload.size() >> 24), uint8_t(payload.size() >> 16),
                         uint8_t(payload.size() >> 8), uint8_t(payload.size())};
  m.insert(m.end(), payload.begin(), payload.end());
  size_t done = 0;
  while (done < m.size()) {
    // A write may take only part of the message, so the rest is offered again. An error drops what
    // remains without telling the caller.
    long n = local_link_write(fd_, m.data() + done, m.size() - done);
    if (n <= 0) return;
    done += size_t(n);
  }
}

namespace {
// Succeeds only with all n bytes; an end or error partway gives false, and the bytes read so far
// are not handed on as a message.
bool read_exactly(int fd, uint8_t* p, size_t n) {
  size_t done = 0;
  while (done < n) {
    long r = local_link_read(fd, p + done, n - done);
    if (r <= 0) return false;
    done += size_t(r);
  }
  return true;
}
// Reads four bytes without a bounds check, so callers test the length of the body first.
uint32_t word_at(const std::vector<uint8_t>& p, size_t i) {
  return uint32_t(p[i]) << 24 | uint32_t(p[i + 1]) << 16 | uint32_t(p[i + 2]) << 8 | p[i + 3];
}
}  // namespace

// Takes every message that has arrived; with `wait_for_answer`, waits (up to the link's
// time-out) for the answer to an open request and stores it.
void AppleTalkLoopback::read_link(bool wait_for_answer, int16_t* answer) {
  for (;;) {
    // With no wait the loop ends as soon as nothing more has arrived. When waiting, the limit
    // starts afresh for each message, and other kinds are handled on the way to the answer.
    if (!local_link_wait(fd_, wait_for_answer ? int(kLinkTimeoutMs) : 0)) return;
    uint8_t head[5];
    if (!read_exactly(fd_, head, 5)) return;
    size_t length = size_t(head[1]) << 24 | size_t(head[2]) << 16 | size_t(head[3]) << 8 | head[4];
    std::vector<uint8_t> body(length);
    if (length && !read_exactly(fd_, body.data(), length)) return;
    switch (head[0]) {
      case kLinkDatagram:
        // A body too short for its header is ignored, but it has been read in full, so the next
        // message still starts at the right byte.
        if (length >= 9) {
          LoopbackDatagram d;
          d.source = LoopbackAddress::from_word(word_at(body, 0));
          d.destination = LoopbackAddress::from_word(word_at(body, 4));
          d.type = body[8];
          d.data.assign(body.begin() + 9, body.end());
          incoming_.push_back(d);
        }
        break;
      case kLinkConnect: {
        // Accepted only while the guest listens and has no connection. Either way an answer goes
        // back, because the other side waits for it; a refusal, -1273, travels as the bytes 0xFB
        // and 0x07.
        int16_t r = kErrOpenDenied;
        if (length >= 8 && listen_block_ != 0 && !connected_) {
          connect_from(LoopbackAddress::from_word(word_at(body, 0)));
          r = 0;
        }
        send_link(kLinkAnswer, {uint8_t(uint16_t(r) >> 8), uint8_t(r)});
        break;
      }
      case kLinkAnswer:
        // An answer arriving when nobody waits has no place to go and is dropped.
        if (length >= 2 && answer) *answer = int16_t(uint16_t(body[0] << 8 | body[1]));
        if (wait_for_answer) return;
        break;
      case kLinkStream:
        stream_in_.insert(stream_in_.end(), body.begin(), body.end());
        break;
      case kLinkClose:
        // Bytes already queued stay, so the guest can still read them after the close.
        connected_ = false;
        break;
      default:
        break;
    }
  }
}
