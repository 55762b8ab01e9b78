// Joining a network game over streams: the gatherer connects to each player it picks,
// hands it an identifier and takes its entry into the topology, sends the topology to
// everybody already in and, at the start, orders the players for the ring. A joining
// machine advertises its name and follows the gatherer's messages, listening again after
// every one.
#include "game/network/ring.h"

#include "game/shell/shell.h"

namespace {
using namespace game;

Ref<topology_data> joining_topo() { return Ref<topology_data>{topology.get()}; }

void joining_alert(Routine& self, int16_t resource, int16_t string, int16_t error) {
  self.call(alert_user, int16_t(1), resource, string, error);
}

// The address the gatherer's first message came from: later topologies are taken only
// from there. Host state of this machine's joining, set when the identifier arrives.
uint32_t g_gatherer_address = 0;
bool g_gatherer_known = false;

// Whether a received topology can be taken: a count of 1 to 8 that includes this machine.
bool acceptable_topology(uint32_t received) {
  Ref<topology_data> t{received};
  int16_t count = t.get(topology_data::player_count);
  if (count < 1 || count > kMaximumNetPlayers) return false;
  for (int16_t i = 0; i < count; ++i)
    if (topology_player(received, i).get(net_player::identifier) == net_local_identifier.get()) return true;
  return false;
}

// The join update in net_state_joining: waiting for the gatherer's identifier.
int16_t update_joining(Routine& self) {
  if (u8(self.call(NetStreamCheckConnectionStatus)) == 0) return net_state_joining;
  Frame<2 + net_player::kSize + 2 + 4> frame(self);
  uint32_t type = frame.local(0);
  uint32_t answer = frame.local(2);
  uint32_t from = frame.local(2 + kAcceptBodySize);
  int16_t error = int16_t(s16(self.call(NetReceiveStreamPacket, type, stream_packet_buffer.get())));
  if (error == 0) {
    if (load<int16_t>(type) != stream_type_identifier) return net_state_joining;
    self.call(NetGetStreamAddress, from);
    g_gatherer_address = load<uint32_t>(from);
    g_gatherer_known = true;
    self.call(NetUnRegisterName);
    net_local_identifier.set(load<int16_t>(stream_packet_buffer.get()));
    Ref<net_player> mine = topology_player(topology.get(), net_local_index.get());
    mine.set(net_player::identifier, net_local_identifier.get());
    mine.set(net_player::gone, 0);
    self.call_import(Import::BlockMove, mine.address, answer, int32_t(net_player::kSize));
    store<uint8_t>(answer + kAcceptedByte, 1);
    error = int16_t(s16(self.call(NetSendStreamPacket, stream_type_accept, answer)));
    if (error == 0) error = int16_t(s16(self.call(NetCloseStreamConnection, false)));
    if (error == 0) error = int16_t(s16(self.call(NetStreamWaitForConnection)));
    if (error == 0) return net_state_waiting;
  }
  self.call(NetCloseStreamConnection, false);
  joining_alert(self, kNetworkErrorStrings, kJoinStreamErrorString, error);
  return net_state_join_error;
}

// The join update in net_state_waiting: topologies from the gatherer.
int16_t update_waiting(Routine& self) {
  if (u8(self.call(NetStreamCheckConnectionStatus)) == 0) return net_state_waiting;
  Frame<8> frame(self);
  uint32_t type = frame.local(0);
  uint32_t remote = frame.local(4);
  int16_t error = int16_t(s16(self.call(NetReceiveStreamPacket, type, stream_packet_buffer.get())));
  if (error != 0) {
    joining_alert(self, kNetworkErrorStrings, kJoinStreamErrorString, error);
    return net_state_join_error;
  }
  if (load<int16_t>(type) != stream_type_topology) return net_state_waiting;
  // Only the gatherer speaks for the game.
  self.call(NetGetStreamAddress, remote);
  if (!g_gatherer_known || load<uint32_t>(remote) != g_gatherer_address) return net_state_waiting;
  if (!acceptable_topology(stream_packet_buffer.get())) {
    self.call(NetCloseStreamConnection, false);
    joining_alert(self, kNetworkErrorStrings, kJoinStreamErrorString, 0);
    return net_state_join_error;
  }

  self.call_import(Import::BlockMove, stream_packet_buffer.get(), topology.get(), int32_t(topology_data::kSize));
  if (s16(self.call(NetGetTransportType)) == 0) {
    self.call(NetGetStreamAddress, remote);
    Ref<net_player> gatherer = topology_player(topology.get(), 0);
    store<uint32_t>(gatherer.at(net_player::stream_address).address, load<uint32_t>(remote));
    Ref<addr_block> ddp = gatherer.at(net_player::ddp_address);
    ddp.set(addr_block::network, load<int16_t>(remote));
    ddp.set(addr_block::node, load<uint8_t>(remote + 2));
  }
  self.call(NetUpdateTopology);

  int16_t result = net_state_waiting;
  switch (joining_topo().get(topology_data::tag)) {
    case topology_tag_cancel:
      result = net_state_cancelled;
      joining_alert(self, kNetworkErrorStrings, kCancelledString, 0);
      break;
    case topology_tag_new_player: result = net_state_player_added; break;
    case topology_tag_start: result = net_state_starting; break;
    default: break;
  }
  error = int16_t(s16(self.call(NetCloseStreamConnection, false)));
  if (error == 0) error = int16_t(s16(self.call(NetStreamWaitForConnection)));
  if (error != 0) {
    result = net_state_join_error;
    joining_alert(self, kNetworkErrorStrings, kJoinStreamErrorString, error);
  }
  return result;
}
}  // namespace

// NetGather(game_data, game_data_size, player_data, player_data_size) -> true: this
// machine's topology, gathering.
VH_ROUTINE(NetGather) {
  self.call(NetInitializeTopology, ctx.r[3], ctx.r[4], ctx.r[5], ctx.r[6]);
  net_state.set(net_state_gathering);
  ctx.r[3] = 1;
}

// NetGatherPlayer(lookup_index, added_routine) -> Boolean: connects to the looked-up
// entity, gives it the next identifier and takes its entry; false on a stream error.
VH_ROUTINE(NetGatherPlayer) {
  int16_t lookup_index = int16_t(s16(ctx.r[3]));
  uint32_t added_routine = ctx.r[4];
  Frame<8> frame(self);
  uint32_t address = frame.local(0);
  uint32_t type = frame.local(4);
  uint32_t body = frame.local(6);
  int16_t n = joining_topo().get(topology_data::player_count);

  self.call(NetLookupInformation, lookup_index, address, uint32_t(0));
  // The addresses the lookup found: the joiner's own view of them is not used.
  auto take_address = [&] {
    Ref<net_player> entry = topology_player(topology.get(), n);
    store<uint32_t>(entry.at(net_player::stream_address).address, load<uint32_t>(address));
    Ref<addr_block> ddp = entry.at(net_player::ddp_address);
    ddp.set(addr_block::network, load<int16_t>(address));
    ddp.set(addr_block::node, load<uint8_t>(address + 2));
  };
  take_address();

  int16_t error = int16_t(s16(self.call(NetOpenStreamToPlayer, n)));
  if (error == 0) {
    int16_t identifier = joining_topo().get(topology_data::next_identifier);
    store<int16_t>(body, identifier);
    error = int16_t(s16(self.call(NetSendStreamPacket, stream_type_identifier, body)));
    if (error == 0) error = int16_t(s16(self.call(NetReceiveStreamPacket, type, stream_packet_buffer.get())));
    if (error != 0) {
      self.call(NetCloseStreamConnection, false);
    } else if (load<int16_t>(type) != stream_type_accept ||
               load<uint8_t>(stream_packet_buffer.get() + kAcceptedByte) == 0) {
      self.call(NetCloseStreamConnection, false);
      ctx.r[3] = 1;
      return;
    } else {
      joining_topo().set(topology_data::next_identifier,
                         int16_t(joining_topo().get(topology_data::next_identifier) + 1));
      Ref<net_player> entry = topology_player(topology.get(), n);
      self.call_import(Import::BlockMove, stream_packet_buffer.get(), entry.address, int32_t(net_player::kSize));
      // The identifier is the one handed out, whatever the joiner claims.
      entry.set(net_player::identifier, identifier);
      take_address();
      error = int16_t(s16(self.call(NetCloseStreamConnection, false)));
      if (error == 0) {
        if (s16(self.call(NetGetTransportType)) != 1) self.call(NetLookupRemove, lookup_index);
        joining_topo().set(topology_data::player_count, int16_t(joining_topo().get(topology_data::player_count) + 1));
        int16_t count = joining_topo().get(topology_data::player_count);
        self.call_pointer(added_routine, int16_t(count - 1), count);
        self.call(NetUpdateTopology);
        self.call(NetDistributeTopology, topology_tag_new_player);
        ctx.r[3] = 1;
        return;
      }
    }
  }
  joining_alert(self, kNetworkErrorStrings, kGatherFailedString, error);
  self.call(NetLookupRemove, lookup_index);
  ctx.r[3] = 0;
}

// NetCancelGather() -> error: the cancel tag to every player.
VH_ROUTINE(NetCancelGather) { ctx.r[3] = uint32_t(s16(self.call(NetDistributeTopology, topology_tag_cancel))); }

// NetStart() -> Boolean: orders the players for the ring and sends the start.
VH_ROUTINE(NetStart) {
  int16_t count = joining_topo().get(topology_data::player_count);
  if (count > 2)
    self.call(qsort, topology_player(topology.get(), 1).address, uint32_t(int32_t(count - 1)), net_player::kSize,
              routine_vector(net_compare));
  self.call(NetUpdateTopology);
  int16_t error = int16_t(s16(self.call(NetDistributeTopology, topology_tag_start)));
  if (error != 0) {
    joining_alert(self, kNetworkErrorStrings, kStartFailedString, error);
    ctx.r[3] = 0;
    return;
  }
  ctx.r[3] = 1;
}

// net_compare(a, b): players follow the gatherer by rising network number from its own,
// wrapping to the lower ones.
VH_ROUTINE(net_compare) {
  uint16_t a = uint16_t(Ref<net_player>{ctx.r[3]}.at(net_player::ddp_address).get(addr_block::network));
  uint16_t b = uint16_t(Ref<net_player>{ctx.r[4]}.at(net_player::ddp_address).get(addr_block::network));
  uint16_t g = uint16_t(topology_player(topology.get(), 0).at(net_player::ddp_address).get(addr_block::network));
  int32_t result;
  if (a == b) result = 0;
  else if (a < g && b >= g) result = 1;
  else if (b < g && a >= g) result = -1;
  else result = int32_t(a) - int32_t(b);
  ctx.r[3] = uint32_t(result);
}

// NetDistributeTopology(tag) -> the first player's failure, 0 when every player got the
// topology (and with no other player). A player's result is the open's error, the send's
// error, or the close's result after a send that went through; a failed send stays the
// result after the abort. Every player is still tried after one fails, but the answer is
// not the last one's: a start that one player never heard of must not read as delivered.
VH_ROUTINE(NetDistributeTopology) {
  joining_topo().set(topology_data::tag, int16_t(s16(ctx.r[3])));
  int16_t first_error = 0;
  for (int16_t i = 1; i < joining_topo().get(topology_data::player_count); ++i) {
    int16_t error = int16_t(s16(self.call(NetOpenStreamToPlayer, i)));
    if (error == 0) {
      error = int16_t(s16(self.call(NetSendStreamPacket, stream_type_topology, topology.get())));
      int16_t closed = int16_t(s16(self.call(NetCloseStreamConnection, error != 0)));
      if (error == 0) error = closed;
    }
    if (first_error == 0) first_error = error;
    self.poll();
  }
  ctx.r[3] = uint32_t(int32_t(first_error));
}

// NetGameJoin(name, type, player_data, player_data_size, version) -> Boolean: advertises
// the name and listens for the gatherer.
VH_ROUTINE(NetGameJoin) {
  uint32_t name = ctx.r[3], type = ctx.r[4], player_data = ctx.r[5], player_data_size = ctx.r[6];
  int16_t version = int16_t(s16(ctx.r[7]));
  g_gatherer_known = false;
  g_gatherer_address = 0;
  self.call(NetInitializeTopology, uint32_t(0), uint32_t(0), player_data, player_data_size);
  int16_t socket = int16_t(s16(self.call(NetGetStreamSocketNumber)));
  int16_t error = int16_t(s16(self.call(NetRegisterName, name, type, version, socket)));
  if (error == 0) error = int16_t(s16(self.call(NetStreamWaitForConnection)));
  if (error == 0) {
    net_state.set(net_state_joining);
    ctx.r[3] = 1;
    return;
  }
  joining_alert(self, kNetworkErrorStrings, kJoinFailedString, error);
  ctx.r[3] = 0;
}

// NetCancelJoin() -> error.
VH_ROUTINE(NetCancelJoin) {
  int16_t error = int16_t(s16(self.call(NetUnRegisterName)));
  if (error == 0) error = int16_t(s16(self.call(NetCloseStreamConnection, true)));
  ctx.r[3] = uint32_t(int32_t(error));
}

// NetUpdateJoinState() -> the join result, stored in net_state unless it is 9 or -1.
VH_ROUTINE(NetUpdateJoinState) {
  int16_t result;
  switch (net_state.get()) {
    case net_state_joining: result = update_joining(self); break;
    case net_state_waiting: result = update_waiting(self); break;
    default: result = net_state_no_change; break;
  }
  if (result != net_state_player_added && result != net_state_no_change) net_state.set(result);
  ctx.r[3] = uint32_t(int32_t(result));
}
