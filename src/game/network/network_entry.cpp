// Entering and leaving network play, and the topology: the table of players every machine of
// a network game shares, with this machine's place in the ring.
#include "game/network/network_entry.h"

#include "game/shell/shell.h"

namespace {
using namespace game;

uint32_t entry_result_word(int32_t r) { return uint32_t(int32_t(int16_t(r))); }

// The Memory Manager's error for an allocation that gave nothing.
int16_t allocation_error(Routine& self) {
  int16_t error = int16_t(s16(self.call_import(Import::MemError)));
  return error != 0 ? error : int16_t(-108);  // memFullErr when the manager says nothing
}

Ref<net_globals_data> globals_record() { return Ref<net_globals_data>{net_globals.get()}; }

bool same_address(Ref<addr_block> a, Ref<addr_block> b) {
  return a.get(addr_block::network) == b.get(addr_block::network) &&
         a.get(addr_block::node) == b.get(addr_block::node) && a.get(addr_block::socket) == b.get(addr_block::socket);
}

// The steps of NetEnter that can fail; 0 when network play is open.
int16_t enter(Routine& self) {
  if (exit_routine_registered.get() == 0) {
    self.call(atexit, net_exit_vector.vector());
    exit_routine_registered.set(1);
  }
  for (uint32_t i = 0; i < kLossyHandlers; ++i) lossy_handler_of(int32_t(i)).set(lossy_handler::active, 0);

  int16_t error = int16_t(s16(self.call(NetDDPOpen)));
  if (error != 0) return error;
  error = int16_t(s16(self.call(NetADSPOpen)));
  if (error != 0) return error;

  topology.set(self.call_import(Import::NewPtrClear, topology_data::kSize));
  if (topology.get() == 0) return allocation_error(self);
  net_globals.set(self.call_import(Import::NewPtrClear, net_globals_data::kSize));
  if (net_globals.get() == 0) return allocation_error(self);
  uint32_t packet_length = u16(self.call(MaxStreamPacketLength));
  stream_packet_buffer.set(self.call_import(Import::NewPtrClear, packet_length));
  if (stream_packet_buffer.get() == 0) return allocation_error(self);

  uint32_t held = self.call_import(Import::NewPtrClear, kHeldRingPacketSize);
  globals_record().set(net_globals_data::held_packet, held);
  error = int16_t(s16(self.call_import(Import::MemError)));
  if (error != 0) return error;

  self.call(NetSetServerIdentifier, int16_t(0));

  ring_frame.set(self.call(NetDDPNewFrame));
  error = int16_t(s16(self.call_import(Import::MemError)));
  if (error != 0) return error;
  ack_frame.set(self.call(NetDDPNewFrame));
  error = int16_t(s16(self.call_import(Import::MemError)));
  if (error != 0) return error;
  lossy_frame.set(self.call(NetDDPNewFrame));
  error = int16_t(s16(self.call_import(Import::MemError)));
  if (error != 0) return error;

  error = int16_t(s16(self.call(NetStreamEstablishConnectionEnd)));
  if (error != 0) return error;
  error = int16_t(s16(self.call(NetDDPOpenSocket, ddp_socket.address, ddp_packet_handler_vector.vector())));
  if (error != 0) return error;

  uint8_t previous = uint8_t(self.call(NetSetSelfSend, true));
  Ref<net_globals_data> g = globals_record();
  g.set(net_globals_data::saved_self_send, previous);
  g.set(net_globals_data::server, 0);
  g.set(net_globals_data::alone, 0);
  net_state.set(net_state_down);
  return 0;
}
}  // namespace

// NetEnter() -> Boolean: opens the transports and makes the records of network play; on a
// failure shows the network alert with the error and closes again.
VH_ROUTINE(NetEnter) {
  int16_t error = enter(self);
  if (error == 0) {
    ctx.r[3] = 1;
    return;
  }
  self.call(alert_user, int16_t(1), kNetworkErrorStrings, kNetEnterFailed, error);
  self.call(NetExit);
  ctx.r[3] = 0;
}

// NetExit(): stops the ring's tasks and, when network play is open, closes the connection
// end and the socket and releases the records (stopping at the first close that fails);
// the name, the lookup and both drivers are closed in every state.
VH_ROUTINE(NetExit) {
  resend_task.set(self.call(myTMRemove, resend_task.get()));
  server_task.set(self.call(myTMRemove, server_task.get()));
  queueing_task.set(self.call(myTMRemove, queueing_task.get()));

  if (net_state.get() != net_state_closed) {
    self.call(NetCloseStreamConnection, false);
    bool closed = s16(self.call(NetStreamDisposeConnectionEnd)) == 0;
    if (closed) closed = s16(self.call(NetDDPCloseSocket, ddp_socket.get())) == 0;
    if (closed) {
      self.call(NetSetSelfSend, globals_record().get(net_globals_data::saved_self_send));
      self.call_import(Import::DisposePtr, topology.get());
      self.call_import(Import::DisposePtr, globals_record().get(net_globals_data::held_packet));
      self.call_import(Import::DisposePtr, net_globals.get());
      self.call_import(Import::DisposePtr, stream_packet_buffer.get());
      topology.set(0);
      net_globals.set(0);
      self.call(NetDDPDisposeFrame, ack_frame.get());
      self.call(NetDDPDisposeFrame, ring_frame.get());
      self.call(NetDDPDisposeFrame, lossy_frame.get());
      net_state.set(net_state_closed);
    }
  }

  self.call(NetUnRegisterName);
  self.call(NetLookupClose);
  self.call(NetDDPClose);
  self.call(NetADSPClose);
}

// NetInitializeTopology(game_data, game_data_size, player_data, player_data_size): the
// one-player topology of this machine.
VH_ROUTINE(NetInitializeTopology) {
  uint32_t game_data = ctx.r[3], player_data = ctx.r[5];
  int32_t game_data_size = int32_t(ctx.r[4]), player_data_size = int32_t(ctx.r[6]);
  net_local_index.set(0);
  net_local_identifier.set(0);
  Ref<net_player> first = topology_player(topology.get(), 0);
  first.set(net_player::identifier, 0);
  first.set(net_player::gone, 0);
  if (s16(self.call(NetGetTransportType)) != 1) {
    int16_t stream_socket = int16_t(s16(self.call(NetGetStreamSocketNumber)));
    self.call(NetLocalAddrBlock, topology_player(topology.get(), 0).at(net_player::stream_address).address,
              stream_socket);
    self.call(NetLocalAddrBlock, topology_player(topology.get(), 0).at(net_player::ddp_address).address,
              ddp_socket.get());
  }
  self.call_import(Import::BlockMove, player_data,
                   topology_player(topology.get(), 0).address + net_player::player_info.offset, player_data_size);
  Ref<topology_data> t{topology.get()};
  t.set(topology_data::player_count, 1);
  t.set(topology_data::next_identifier, 1);
  self.call_import(Import::BlockMove, game_data, topology.get() + kTopologyGameData, game_data_size);
}

// NetLocalAddrBlock(address, socket): this machine's network and node with the socket.
VH_ROUTINE(NetLocalAddrBlock) {
  Ref<addr_block> address{ctx.r[3]};
  int16_t socket = int16_t(s16(ctx.r[4]));
  Frame<4> frame(self);
  uint32_t node = frame.local(0), network = frame.local(2);
  self.call_import(Import::GetNodeAddress, node, network);
  address.set(addr_block::network, load<int16_t>(network));
  address.set(addr_block::node, uint8_t(load<int16_t>(node)));
  address.set(addr_block::socket, uint8_t(socket));
}

// NetUpdateTopology(): this machine's index, and its ring neighbours: it hears from the
// entry before it and sends to the one after it, the last sending to entry 0.
VH_ROUTINE(NetUpdateTopology) {
  net_local_index.set(0);
  for (;;) {
    Ref<topology_data> t{topology.get()};
    int16_t index = net_local_index.get();
    if (index >= t.get(topology_data::player_count)) break;
    if (topology_player(t.address, index).get(net_player::identifier) == net_local_identifier.get()) break;
    net_local_index.set(int16_t(index + 1));
    self.poll();
  }
  int16_t count = Ref<topology_data>{topology.get()}.get(topology_data::player_count);
  int16_t index = net_local_index.get();
  int16_t down = index == 0 ? int16_t(count - 1) : int16_t(index - 1);
  int16_t up = index == count - 1 ? int16_t(0) : int16_t(index + 1);
  Ref<net_globals_data> g = globals_record();
  store<uint32_t>(g.at(net_globals_data::downring).address,
                  load<uint32_t>(topology_player(topology.get(), down).at(net_player::ddp_address).address));
  store<uint32_t>(g.at(net_globals_data::upring).address,
                  load<uint32_t>(topology_player(topology.get(), up).at(net_player::ddp_address).address));
  g.set(net_globals_data::upring_index, up);
}

VH_ROUTINE(NetSetServerIdentifier) { globals_record().set(net_globals_data::server, int16_t(s16(ctx.r[3]))); }

VH_ROUTINE(NetGetLocalPlayerIndex) { ctx.r[3] = entry_result_word(net_local_index.get()); }

VH_ROUTINE(NetGetNumberOfPlayers) {
  ctx.r[3] = entry_result_word(Ref<topology_data>{topology.get()}.get(topology_data::player_count));
}

VH_ROUTINE(NetGetPlayerIdentifier) {
  ctx.r[3] = entry_result_word(topology_player(topology.get(), s16(ctx.r[3])).get(net_player::identifier));
}

VH_ROUTINE(NetGetPlayerData) {
  ctx.r[3] = topology_player(topology.get(), s16(ctx.r[3])).address + net_player::player_info.offset;
}

VH_ROUTINE(NetGetGameData) { ctx.r[3] = topology.get() + kTopologyGameData; }

VH_ROUTINE(NetGetPlayerADSPAddress) {
  ctx.r[3] = topology_player(topology.get(), s16(ctx.r[3])).at(net_player::stream_address).address;
}

// NetNumberOfPlayerIsValid() -> Boolean: whether the player count means something.
VH_ROUTINE(NetNumberOfPlayerIsValid) {
  int16_t state = net_state.get();
  ctx.r[3] = (state == net_state_closed || state == net_state_joining) ? 0 : 1;
}

// NetEntityNotInGame(entity, address) -> Boolean: true when no player of the topology has
// that stream address.
VH_ROUTINE(NetEntityNotInGame) {
  Ref<addr_block> address{ctx.r[4]};
  for (int16_t i = 0;; ++i) {
    Ref<topology_data> t{topology.get()};
    if (i >= t.get(topology_data::player_count)) break;
    if (same_address(topology_player(t.address, i).at(net_player::stream_address), address)) {
      ctx.r[3] = 0;
      return;
    }
    self.poll();
  }
  ctx.r[3] = 1;
}
