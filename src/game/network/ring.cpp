// The ring protocol: one packet circles the players over datagrams, every machine handing
// each player's action flags in it to the game and putting in its own; the server holds it
// at the end of each lap until enough local input is queued. Every ring packet is
// acknowledged; an unacknowledged one is sent again every 40 ms, and a neighbour silent
// for 50 tries is dropped from the ring.
#include "game/network/ring.h"

#include "game/shell/shell.h"

namespace {
using namespace game;

Ref<net_globals_data> globals() { return Ref<net_globals_data>{net_globals.get()}; }
Ref<topology_data> ring_topo() { return Ref<topology_data>{topology.get()}; }
Ref<local_queue_data> queue() { return Ref<local_queue_data>{local_queue.address()}; }
uint32_t held_packet() { return globals().get(net_globals_data::held_packet); }

int16_t player_count() { return ring_topo().get(topology_data::player_count); }

// The words held by the local queue.
int16_t queue_size() {
  int16_t n = int16_t(queue().get(local_queue_data::write_index) - queue().get(local_queue_data::read_index));
  if (n < 0) n = int16_t(n + kLocalQueueSlots);
  return n;
}

int16_t packet_count(uint32_t packet, int32_t i) { return Ref<ring_packet>{packet}.get(ring_packet::counts, uint32_t(i)); }

// The bytes of player `player`'s words and of every player after it up to `end`; counts of
// -1 count as none.
int32_t words_of_players(Routine& self, uint32_t packet, int32_t first, int32_t end) {
  int32_t words = 0;
  for (int32_t i = first; i < end; ++i) {
    int16_t c = packet_count(packet, i);
    if (c != kPlayerGoneFromRing) words = wrap_add(words, c);
    self.poll();
  }
  return words;
}

bool same_node_and_socket(uint32_t a, Ref<addr_block> b) {
  return load<uint8_t>(a + 2) == b.get(addr_block::node) && load<uint8_t>(a + 3) == b.get(addr_block::socket);
}

// A task word restarted for a full period when it holds a task, else a new task.
void restart_or_make(Routine& self, TocVar<uint32_t> word, uint32_t routine, int32_t period, bool extended) {
  if (word.get() != 0) self.call(myTMReset, word.get());
  else word.set(self.call(myTimeManagerSetup, period, routine, extended));
}

// Whether a received ring packet is one a correct peer could have sent; anything else is
// ignored like a stray datagram, so nothing past the packet is ever read or written.
bool acceptable_ring_packet(uint32_t packet, int32_t length) {
  if (length < kRingPacketOverhead || length > int32_t(kMaximumPayload)) return false;
  Ref<ring_packet> p{packet};
  int16_t required = p.get(ring_packet::required_count);
  if (required < 0 || required > kMostFlagsPerPlayer) return false;
  if (p.get(ring_packet::type) > ring_type_game_over_done) return false;
  int16_t count = player_count();
  if (count < 1 || count > kMaximumNetPlayers) return false;
  if (p.get(ring_packet::server_index) >= count) return false;
  int32_t size = kRingPacketOverhead;
  for (int16_t i = 0; i < count; ++i) {
    int16_t c = p.get(ring_packet::counts, uint32_t(i));
    if (c < kPlayerGoneFromRing || c > kMostFlagsPerPlayer) return false;
    if (c != kPlayerGoneFromRing) size += 4 * c;
  }
  return size <= length;
}

// Whether an address is the DDP address of a player of the topology.
bool topology_player_address(uint32_t address) {
  int16_t count = player_count();
  if (count > kMaximumNetPlayers) count = kMaximumNetPlayers;
  for (int16_t i = 0; i < count; ++i)
    if (load<uint32_t>(topology_player(topology.get(), i).at(net_player::ddp_address).address) == load<uint32_t>(address))
      return true;
  return false;
}

// The server's stamp on a packet it sends on: during game over the required count drops to
// 0 and then the packet turns into the game-over packet; otherwise the required count is
// the local queue's size.
void stamp_required_count(Routine& self, uint32_t packet) {
  Ref<ring_packet> p{packet};
  if (net_state.get() == net_state_coming_down) {
    if (p.get(ring_packet::required_count) != 0) p.set(ring_packet::required_count, 0);
    else p.set(ring_packet::type, ring_type_game_over);
  } else {
    p.set(ring_packet::required_count, int16_t(s16(self.call(NetSizeofLocalQueue))));
  }
}

// Fills a packet with the local flags and sends it on, acknowledging the one received.
void send_on(Routine& self, uint32_t packet, int16_t tag) {
  self.call(NetAddFlagsToPacket, packet);
  int32_t size = int32_t(self.call(NetPacketSize, packet));
  self.call(NetBuildRingPacket, ring_frame.get(), packet, size, wrap_add(globals().get(net_globals_data::sequence), 1));
  if (tag != -1) self.call(NetRebuildRingPacket, ring_frame.get(), tag, wrap_add(globals().get(net_globals_data::sequence), 1));
  self.call(NetSendAcknowledgement, ack_frame.get(), globals().get(net_globals_data::sequence));
  self.call(NetSendRingPacket, ring_frame.get());
}

// Passes a packet on unchanged.
void pass_on(Routine& self, uint32_t packet) {
  int32_t size = int32_t(self.call(NetPacketSize, packet));
  self.call(NetBuildRingPacket, ring_frame.get(), packet, size, wrap_add(globals().get(net_globals_data::sequence), 1));
  self.call(NetSendAcknowledgement, ack_frame.get(), globals().get(net_globals_data::sequence));
  self.call(NetSendRingPacket, ring_frame.get());
}

// One local word from the keys into the queue's write slot (the tasks' sampling).
void queue_one_word(Routine& self) {
  int16_t w = queue().get(local_queue_data::write_index);
  queue().set(local_queue_data::write_index, int16_t(w + 1));
  self.call(parse_keymap, queue().address + local_queue_data::words.offset + 4 * uint32_t(w));
  if (queue().get(local_queue_data::write_index) == kLocalQueueSlots) queue().set(local_queue_data::write_index, 0);
}

void send_frame(Routine& self, uint32_t frame, uint32_t address) {
  self.call(NetDDPSendFrame, frame, address, kDdpTypeRing, ddp_socket.get());
}
}  // namespace

// NetSetInitialParameters(hold_threshold, time_lag).
VH_ROUTINE(NetSetInitialParameters) {
  initial_hold_threshold.set(int16_t(s16(ctx.r[3])));
  initial_time_lag.set(int16_t(s16(ctx.r[4])));
}

// NetGetNetTime() -> how far the world may advance: the network time less twice the hold
// threshold and the time lag.
VH_ROUTINE(NetGetNetTime) {
  Ref<net_globals_data> g = globals();
  int32_t t = g.get(net_globals_data::network_time);
  t = wrap_sub(t, 2 * int32_t(g.get(net_globals_data::hold_threshold)));
  t = wrap_sub(t, g.get(net_globals_data::time_lag));
  ctx.r[3] = uint32_t(t);
}

VH_ROUTINE(NetSizeofLocalQueue) { ctx.r[3] = uint32_t(int32_t(queue_size())); }

// NetSetSelfSend(on) -> the previous setting: whether datagrams to this machine's own
// address come back to it.
VH_ROUTINE(NetSetSelfSend) {
  uint8_t on = u8(ctx.r[3]);
  Frame<kAtalkParamBlockSize + 2> frame(self);
  uint32_t pb = frame.local(0);
  for (uint32_t i = 0; i < kAtalkParamBlockSize; ++i) store<uint8_t>(pb + i, 0);
  constexpr uint32_t kNewSelfFlag = 28, kOldSelfFlag = 29;
  store<uint8_t>(pb + kNewSelfFlag, on);
  self.call_import(Import::PSetSelfSend, pb, false);
  ctx.r[3] = load<uint8_t>(pb + kOldSelfFlag);
}

// NetDDPPacketHandler(buffer): every datagram of the socket, from the socket listener.
VH_ROUTINE(NetDDPPacketHandler) {
  uint32_t buffer = ctx.r[3];
  Ref<net_globals_data> g = globals();
  if (g.get(net_globals_data::ring_open) == 0) return;
  Ref<ddp_packet_buffer_data> b{buffer};
  int16_t length = b.get(ddp_packet_buffer_data::datagram_length);
  if (length < int16_t(kDatagramHeader) || length > int16_t(kDdpMaximumData)) return;
  if (b.get(ddp_packet_buffer_data::ddp_type) != kDdpTypeRing) return;
  uint32_t source = b.at(ddp_packet_buffer_data::source).address;
  int32_t sequence = load<int32_t>(buffer + kBufferSequence);
  uint32_t payload = buffer + kBufferPayload;
  int32_t payload_length = length - int32_t(kDatagramHeader);
  switch (load<int16_t>(buffer + kBufferTag)) {
    case tag_changed_address:
      // Only a player of the ring may make itself this machine's downring neighbour.
      if (!acceptable_ring_packet(payload, payload_length) || !topology_player_address(source)) return;
      store<uint32_t>(g.at(net_globals_data::downring).address, load<uint32_t>(source));
      [[fallthrough]];
    case tag_ring_packet:
      if (!acceptable_ring_packet(payload, payload_length)) return;
      if (g.get(net_globals_data::in_game) == 0) return;
      if (!same_node_and_socket(source, g.at(net_globals_data::downring))) return;
      if (sequence > g.get(net_globals_data::sequence)) {
        self.call(NetProcessIncomingBuffer, payload, int16_t(payload_length), sequence);
      } else {
        self.call(NetSendAcknowledgement, ack_frame.get(), sequence);
      }
      break;
    case tag_acknowledgement:
      if (same_node_and_socket(source, g.at(net_globals_data::upring)) &&
          sequence == wrap_add(g.get(net_globals_data::sequence), 1))
        g.set(net_globals_data::acknowledged, 1);
      break;
    case tag_lossy_distribution: {
      // The body and the data it names must lie inside the datagram.
      if (payload_length < int32_t(kLossyForwardExtra)) return;
      int16_t size = Ref<lossy_body>{payload}.get(lossy_body::data_size);
      if (size < 0 || int32_t(size) + int32_t(kLossyForwardExtra) > payload_length) return;
      self.call(NetProcessLossyDistribution, payload);
      break;
    }
    default:
      break;
  }
}

// NetProcessIncomingBuffer(packet, size, sequence): a ring packet accepted from the downring.
VH_ROUTINE(NetProcessIncomingBuffer) {
  uint32_t packet = ctx.r[3];
  int16_t size = int16_t(s16(ctx.r[4]));
  int32_t sequence = int32_t(ctx.r[5]);
  Ref<net_globals_data> g = globals();
  Ref<ring_packet> p{packet};
  int32_t old_sequence = g.get(net_globals_data::sequence);
  g.set(net_globals_data::server, int16_t(p.get(ring_packet::server_index)));
  g.set(net_globals_data::sequence, sequence);
  g.set(net_globals_data::packets_accepted, wrap_add(g.get(net_globals_data::packets_accepted), 1));

  switch (p.get(ring_packet::type)) {
    case ring_type_normal:
      self.call(process_packet_buffer_flags, packet, size, int16_t(-1));
      return;
    case ring_type_first_lap:
      if (g.get(net_globals_data::is_server) != 0) {
        p.set(ring_packet::type, ring_type_second_lap);
        restart_or_make(self, server_task, server_task_vector.vector(), kQueueingPeriodMs, true);
      }
      break;
    case ring_type_second_lap:
      net_state.set(net_state_active);
      if (globals().get(net_globals_data::is_server) != 0) {
        p.set(ring_packet::type, ring_type_normal);
      } else {
        restart_or_make(self, queueing_task, queueing_task_vector.vector(), kQueueingPeriodMs, true);
      }
      break;
    case ring_type_game_over:
      if (net_state.get() == net_state_coming_down) {
        globals().set(net_globals_data::in_game, 0);
        if (globals().get(net_globals_data::is_server) != 0) p.set(ring_packet::type, ring_type_game_over_done);
      }
      break;
    default:
      break;
  }

  switch (p.get(ring_packet::type)) {
    case ring_type_normal:
      self.call(process_packet_buffer_flags, packet, size, int16_t(-1));
      break;
    case ring_type_first_lap:
    case ring_type_second_lap:
      pass_on(self, packet);
      break;
    case ring_type_game_over:
      // Refused until this machine too is coming down: not acknowledged, so it comes again.
      if (net_state.get() == net_state_coming_down) pass_on(self, packet);
      else globals().set(net_globals_data::sequence, old_sequence);
      break;
    default:
      self.call(NetSendAcknowledgement, ack_frame.get(), globals().get(net_globals_data::sequence));
      break;
  }
}

// process_packet_buffer_flags(packet, size, tag): hands the flags to the game, then sends
// the packet on with this machine's flags, or (the server, short of local input) holds it.
VH_ROUTINE(process_packet_buffer_flags) {
  uint32_t packet = ctx.r[3];
  int16_t size = int16_t(s16(ctx.r[4]));
  int16_t tag = int16_t(s16(ctx.r[5]));
  self.call(process_flags, packet);
  Ref<net_globals_data> g = globals();
  if (g.get(net_globals_data::is_server) == 0 || g.get(net_globals_data::send_wanted) != 0) {
    g.set(net_globals_data::send_wanted, 0);
    if (g.get(net_globals_data::is_server) != 0) {
      Ref<ring_packet> p{packet};
      p.set(ring_packet::server_index, uint8_t(net_local_index.get()));
      p.set(ring_packet::server_time, globals().get(net_globals_data::network_time));
      stamp_required_count(self, packet);
    }
    send_on(self, packet, tag);
  } else {
    self.call_import(Import::BlockMove, packet, held_packet(), int32_t(size));
    globals().set(net_globals_data::packet_held, 1);
    globals().set(net_globals_data::held_tag, tag);
  }
}

// process_flags(packet): every player's words to its action queue; a player gone from the
// ring gets one empty word per required word.
VH_ROUTINE(process_flags) {
  uint32_t packet = ctx.r[3];
  Frame<4> frame(self);
  uint32_t zero_word = frame.local(0);
  store<uint32_t>(zero_word, 0);
  uint32_t p = packet + kRingPacketFlags;
  for (int16_t i = 0; i < player_count(); ++i) {
    int16_t c = packet_count(packet, i);
    if (c != kPlayerGoneFromRing) {
      self.call(process_action_flags, i, p, c);
      p += 4 * uint32_t(int32_t(c));
    } else {
      for (int16_t k = 0; k < Ref<ring_packet>{packet}.get(ring_packet::required_count); ++k) {
        topology_player(topology.get(), i).set(net_player::gone, 1);
        self.call(process_action_flags, i, zero_word, int16_t(1));
        self.poll();
      }
    }
    self.poll();
  }
}

// NetAddFlagsToPacket(packet): this machine's region made the required count long and
// filled from the local queue (or the keys now), then the queue trimmed.
VH_ROUTINE(NetAddFlagsToPacket) {
  uint32_t packet = ctx.r[3];
  Ref<ring_packet> p{packet};
  int16_t required = p.get(ring_packet::required_count);
  int16_t local = net_local_index.get();
  uint32_t region = packet + kRingPacketFlags + 4 * uint32_t(words_of_players(self, packet, 0, local));
  int16_t local_count = packet_count(packet, local);
  // A machine the ring has already given up has no region: nothing is moved or put in.
  bool has_region = local_count != kPlayerGoneFromRing;
  if (has_region) {
    if (local_count != required && local != player_count() - 1) {
      int32_t later = words_of_players(self, packet, local + 1, player_count());
      self.call_import(Import::BlockMove, region + 4 * uint32_t(int32_t(local_count)),
                       region + 4 * uint32_t(int32_t(required)), wrap_mul(later, 4));
    }
    for (int16_t k = 0; k < required; ++k) {
      uint32_t word = region + 4 * uint32_t(k);
      Ref<local_queue_data> q = queue();
      int16_t read = q.get(local_queue_data::read_index);
      if (read == q.get(local_queue_data::write_index)) {
        self.call(parse_keymap, word);
      } else {
        store<uint32_t>(word, q.get(local_queue_data::words, uint32_t(read)));
        read = int16_t(read + 1);
        if (read == kLocalQueueSlots) read = 0;
        q.set(local_queue_data::read_index, read);
      }
      self.poll();
    }
  }

  // Words left over from the last packet and still waiting are dropped.
  int16_t n = int16_t(s16(self.call(NetSizeofLocalQueue)));
  int16_t leftover = globals().get(net_globals_data::leftover);
  int16_t t = n < leftover ? n : leftover;
  for (int16_t k = 0; k < t; ++k) {
    int16_t read = int16_t(queue().get(local_queue_data::read_index) + 1);
    if (read == kLocalQueueSlots) read = 0;
    queue().set(local_queue_data::read_index, read);
    self.poll();
  }
  globals().set(net_globals_data::leftover, int16_t(n - t));

  if (globals().get(net_globals_data::is_server) == 0)
    globals().set(net_globals_data::network_time, p.get(ring_packet::server_time));
  if (has_region) p.set(ring_packet::counts, uint32_t(local), required);
}

// NetPacketSize(packet) -> the header, the flags and 4 trailing bytes.
VH_ROUTINE(NetPacketSize) {
  uint32_t packet = ctx.r[3];
  int32_t words = words_of_players(self, packet, 0, player_count());
  ctx.r[3] = uint32_t(wrap_add(kRingPacketOverhead, wrap_mul(words, 4)));
}

// NetQueueingTask() -> Boolean: every 33 ms on machines other than the server, one local
// word into the queue while it has room.
VH_ROUTINE(NetQueueingTask) {
  if (net_state.get() == net_state_down) {
    ctx.r[3] = 0;
    return;
  }
  if (s16(self.call(NetSizeofLocalQueue)) < kLocalQueueMost) {
    queue_one_word(self);
    globals().set(net_globals_data::network_time, wrap_add(globals().get(net_globals_data::network_time), 1));
  }
  ctx.r[3] = 1;
}

// NetServerTask() -> Boolean: every 33 ms on the server, one local word into the queue, and
// the held packet sent on once the queue reaches the hold threshold.
VH_ROUTINE(NetServerTask) {
  int16_t n = int16_t(s16(self.call(NetSizeofLocalQueue)));
  if (net_state.get() == net_state_down) {
    ctx.r[3] = 0;
    return;
  }
  if (n < kLocalQueueMost) {
    queue_one_word(self);
    n = int16_t(n + 1);
    globals().set(net_globals_data::network_time, wrap_add(globals().get(net_globals_data::network_time), 1));
  }
  if (n >= globals().get(net_globals_data::hold_threshold)) {
    globals().set(net_globals_data::send_wanted, 1);
    if (globals().get(net_globals_data::packet_held) != 0) {
      uint32_t held = held_packet();
      Ref<ring_packet>{held}.set(ring_packet::server_time, globals().get(net_globals_data::network_time));
      stamp_required_count(self, held);
      send_on(self, held, globals().get(net_globals_data::held_tag));
    }
  }
  ctx.r[3] = 1;
}

// NetBuildRingPacket(frame, packet, size, sequence).
VH_ROUTINE(NetBuildRingPacket) {
  uint32_t frame = ctx.r[3], packet = ctx.r[4];
  int32_t size = int32_t(ctx.r[5]), sequence = int32_t(ctx.r[6]);
  store<int16_t>(frame, int16_t(size + int32_t(kDatagramHeader)));
  store<int16_t>(frame + kFrameTag, tag_ring_packet);
  store<int32_t>(frame + kFrameSequence, sequence);
  self.call_import(Import::BlockMove, packet, frame + kFramePayload, size);
}

// NetRebuildRingPacket(frame, tag, sequence).
VH_ROUTINE(NetRebuildRingPacket) {
  uint32_t frame = ctx.r[3];
  store<int16_t>(frame + kFrameTag, int16_t(s16(ctx.r[4])));
  store<int32_t>(frame + kFrameSequence, int32_t(ctx.r[5]));
}

// NetSendAcknowledgement(frame, sequence): to the downring.
VH_ROUTINE(NetSendAcknowledgement) {
  uint32_t frame = ctx.r[3];
  store<int16_t>(frame, int16_t(kDatagramHeader));
  store<int16_t>(frame + kFrameTag, tag_acknowledgement);
  store<int32_t>(frame + kFrameSequence, int32_t(ctx.r[4]));
  send_frame(self, frame, globals().at(net_globals_data::downring).address);
}

// NetSendRingPacket(frame): to the upring, resent until acknowledged.
VH_ROUTINE(NetSendRingPacket) {
  uint32_t frame = ctx.r[3];
  globals().set(net_globals_data::resends, 0);
  globals().set(net_globals_data::acknowledged, 0);
  restart_or_make(self, resend_task, resend_task_vector.vector(), kResendPeriodMs, false);
  globals().set(net_globals_data::send_wanted, 0);
  globals().set(net_globals_data::packet_held, 0);
  send_frame(self, frame, globals().at(net_globals_data::upring).address);
}

// NetBuildFirstRingPacket(frame, sequence): the start-up packet, every count 0.
VH_ROUTINE(NetBuildFirstRingPacket) {
  uint32_t frame_address = ctx.r[3];
  int32_t sequence = int32_t(ctx.r[4]);
  Frame<kRingPacketFlags + 8> frame(self);
  uint32_t packet = frame.local(0);
  for (uint32_t i = 0; i < kRingPacketFlags + 8; ++i) store<uint8_t>(packet + i, 0);
  Ref<ring_packet> p{packet};
  p.set(ring_packet::required_count, 1);
  p.set(ring_packet::type, ring_type_first_lap);
  p.set(ring_packet::server_index, uint8_t(net_local_index.get()));
  for (int16_t i = 0; i < player_count(); ++i) {
    p.set(ring_packet::counts, uint32_t(i), 0);
    self.poll();
  }
  int32_t size = int32_t(self.call(NetPacketSize, packet));
  self.call(NetBuildRingPacket, frame_address, packet, size, sequence);
}

// NetProcessLossyDistribution(body): hands the data to its handler when that is active and
// passes it on until it is back at its originator's downring.
VH_ROUTINE(NetProcessLossyDistribution) {
  uint32_t body = ctx.r[3];
  Ref<lossy_body> b{body};
  int16_t h = b.get(lossy_body::handler_index);
  if (h < 0 || h >= int16_t(kLossyHandlers)) return;
  Ref<lossy_handler> entry = lossy_handler_of(h);
  if (entry.get(lossy_handler::active) == 0) return;
  self.call_pointer(entry.get(lossy_handler::procedure), body + kLossyBodyData, b.get(lossy_body::data_size),
                    b.get(lossy_body::originator));
  if (b.get(lossy_body::originator) == globals().get(net_globals_data::upring_index)) return;
  int16_t size = b.get(lossy_body::data_size);
  if (size < 0 || int32_t(size) + int32_t(kLossyForwardExtra) > int32_t(kMaximumPayload)) return;
  uint32_t frame = lossy_frame.get();
  store<int16_t>(frame, int16_t(size + 14));
  store<int16_t>(frame + kFrameTag, tag_lossy_distribution);
  store<int32_t>(frame + kFrameSequence, 0);
  self.call_import(Import::BlockMove, body, frame + kFramePayload, int32_t(size) + int32_t(kLossyForwardExtra));
  send_frame(self, frame, globals().at(net_globals_data::upring).address);
}

// NetCheckResendRingPacket() -> Boolean: every 40 ms, the ring frame again until it is
// acknowledged; after 50 tries the upring neighbour is dropped.
VH_ROUTINE(NetCheckResendRingPacket) {
  if (net_state.get() == net_state_down) {
    ctx.r[3] = 0;
    return;
  }
  Ref<net_globals_data> g = globals();
  if (g.get(net_globals_data::acknowledged) != 0) {
    g.set(net_globals_data::resends, 0);
    ctx.r[3] = 1;
    return;
  }
  uint32_t again = 1;
  g.set(net_globals_data::resends, int16_t(g.get(net_globals_data::resends) + 1));
  if (g.get(net_globals_data::resends) >= kResendsBeforeDrop) {
    int16_t state = net_state.get();
    if (state == net_state_active || state < net_state_starting || state >= net_state_cancelled) {
      self.call(drop_upring_player);
    } else if (state == net_state_coming_down) {
      globals().set(net_globals_data::in_game, 0);
      again = 0;
    }
  }
  send_frame(self, ring_frame.get(), globals().at(net_globals_data::upring).address);
  ctx.r[3] = again;
}

// NetAdjustUpringAddressUpwards() -> the index of the upring neighbour, which is passed over:
// the next player becomes the upring.
VH_ROUTINE(NetAdjustUpringAddressUpwards) {
  int16_t i = 0;
  for (;;) {
    if (i >= player_count()) break;
    if (load<uint32_t>(topology_player(topology.get(), i).at(net_player::ddp_address).address) ==
        load<uint32_t>(globals().at(net_globals_data::upring).address))
      break;
    i = int16_t(i + 1);
    self.poll();
  }
  int16_t up = i >= player_count() - 1 ? int16_t(0) : int16_t(i + 1);
  store<uint32_t>(globals().at(net_globals_data::upring).address,
                  load<uint32_t>(topology_player(topology.get(), up).at(net_player::ddp_address).address));
  globals().set(net_globals_data::upring_index, up);
  ctx.r[3] = uint32_t(int32_t(i));
}

// drop_upring_player(): the silent upring neighbour leaves the ring (this machine takes
// over the server role when it was the server) and the packet goes to the next player.
VH_ROUTINE(drop_upring_player) {
  globals().set(net_globals_data::resends, 0);
  int16_t d = int16_t(s16(self.call(NetAdjustUpringAddressUpwards)));
  uint32_t packet = ring_frame.get() + kFramePayload;
  if (d == globals().get(net_globals_data::server) && globals().get(net_globals_data::is_server) == 0) {
    globals().set(net_globals_data::server, net_local_index.get());
    globals().set(net_globals_data::is_server, 1);
    queueing_task.set(self.call(myTMRemove, queueing_task.get()));
    server_task.set(self.call(myTimeManagerSetup, kQueueingPeriodMs, server_task_vector.vector(), true));
    Ref<ring_packet>{ring_frame.get() + kFramePayload}.set(ring_packet::server_time,
                                                            globals().get(net_globals_data::network_time));
  }

  uint32_t region = packet + kRingPacketFlags + 4 * uint32_t(words_of_players(self, packet, 0, d));
  int16_t c = packet_count(packet, d);
  // A player already gone has no words to cut.
  if (c != kPlayerGoneFromRing) {
    int32_t later = words_of_players(self, packet, d + 1, player_count());
    if (later > 0) self.call_import(Import::BlockMove, region + 4 * uint32_t(int32_t(c)), region, wrap_mul(later, 4));
  }
  Ref<ring_packet>{packet}.set(ring_packet::counts, uint32_t(d), kPlayerGoneFromRing);

  bool alone = true;
  for (int16_t i = 0; i < player_count(); ++i) {
    if (i != net_local_index.get() && packet_count(packet, i) != kPlayerGoneFromRing) alone = false;
    self.poll();
  }
  if (alone) globals().set(net_globals_data::alone, 1);
  self.call(NetRebuildRingPacket, ring_frame.get(), tag_changed_address,
            wrap_add(globals().get(net_globals_data::sequence), 1));
}

// NetSync() -> Boolean: opens the ring and waits until it runs, or gives up after 3,000
// ticks.
VH_ROUTINE(NetSync) {
  Ref<net_globals_data> g = globals();
  g.set(net_globals_data::hold_threshold, initial_hold_threshold.get());
  g.set(net_globals_data::time_lag, initial_time_lag.get());
  g.set(net_globals_data::sequence, 0);
  g.set(net_globals_data::packets_accepted, 0);
  g.set(net_globals_data::leftover, 0);
  g.set(net_globals_data::ring_open, 1);
  g.set(net_globals_data::in_game, 1);
  queue().set(local_queue_data::read_index, 0);
  queue().set(local_queue_data::write_index, 0);
  net_state.set(net_state_starting);

  if (net_local_index.get() == g.get(net_globals_data::server)) {
    g.set(net_globals_data::is_server, 1);
    g.set(net_globals_data::packets_accepted, 1);
    self.call(NetBuildFirstRingPacket, ring_frame.get(), wrap_add(globals().get(net_globals_data::sequence), 1));
    self.call(NetSendRingPacket, ring_frame.get());
  } else {
    g.set(net_globals_data::is_server, 0);
  }

  uint32_t start = self.call_import(Import::TickCount);
  while (net_state.get() != net_state_active) {
    if (self.call_import(Import::TickCount) - start > kSyncTimeoutTicks) {
      self.call(alert_user, int16_t(1), kNetworkErrorStrings, kSyncFailedString, int16_t(0));
      globals().set(net_globals_data::ring_open, 0);
      globals().set(net_globals_data::in_game, 0);
      net_state.set(net_state_down);
      ctx.r[3] = 0;
      return;
    }
    self.poll();
  }
  ctx.r[3] = 1;
}

// NetUnSync() -> Boolean: ends the ring; false when the game-over packet did not pass
// within 180 ticks.
VH_ROUTINE(NetUnSync) {
  uint32_t result = 1;
  int16_t state = net_state.get();
  if (state == net_state_starting || state == net_state_active) {
    net_state.set(net_state_coming_down);
    uint32_t start = self.call_import(Import::TickCount);
    for (;;) {
      Ref<net_globals_data> g = globals();
      if (g.get(net_globals_data::in_game) == 0 && g.get(net_globals_data::acknowledged) != 0) break;
      if (self.call_import(Import::TickCount) - start >= kUnSyncTimeoutTicks) break;
      self.poll();
    }
  }
  if (globals().get(net_globals_data::in_game) != 0) {
    globals().set(net_globals_data::in_game, 0);
    result = 0;
  }
  globals().set(net_globals_data::ring_open, 0);
  net_state.set(net_state_down);
  ctx.r[3] = result;
}
