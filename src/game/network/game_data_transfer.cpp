// The level and the physics model at each level change of a network game: player 0 sends
// both to every other player over streams, as a length and 10,000-byte chunks, with the
// progress dialog; the others receive them on their listening connection end.
#include "game/files/files.h"
#include "game/network/ring.h"
#include "game/shell/shell.h"
#include "runtime/log.h"

namespace {
using namespace game;

Ref<topology_data> topo() { return Ref<topology_data>{topology.get()}; }

// A received block is taken as a flat wad only when the total length it declares lies within
// the bytes that arrived: the wad is built over that many bytes, and a sender's total past
// them would walk the heap beyond the block. A block that does not hold one is freed.
uint32_t hold_to_received(Routine& self, uint32_t block, int32_t received, const char* what) {
  if (block == 0) return 0;
  int32_t total = received >= int32_t(kFlatWadHeaderSize) ? Ref<flat_wad>{block}.get(flat_wad::total_length) : -1;
  if (total >= int32_t(kFlatWadHeaderSize) && total <= received) return block;
  log_print(LOG_START, "the %s received from the network declares %d bytes in a block of %d: refused\n", what,
            int(total), int(received));
  self.call_import(Import::DisposePtr, block);
  return 0;
}

void alert(Routine& self, int16_t resource, int16_t string, int16_t error) {
  self.call(alert_user, int16_t(1), resource, string, error);
}
}  // namespace

// NetChangeMap(entry) -> Boolean: player 0, the server, sends the entry's level; the others
// receive it; the level is then loaded.
VH_ROUTINE(NetChangeMap) {
  uint32_t entry = ctx.r[3];
  int16_t local = net_local_index.get();
  int16_t server = Ref<net_globals_data>{net_globals.get()}.get(net_globals_data::server);
  uint32_t result = 1;
  int16_t error = 0;
  uint32_t level = 0;
  if (local == server) {
    if (local != 0) {
      self.call(set_game_error, int16_t(1), kNetMapChangeFailed);
      ctx.r[3] = 0;
      return;
    }
    level = self.call(get_map_for_net_transfer, entry);
    if (level != 0) {
      int32_t length = int32_t(self.call(get_net_map_data_length, level));
      error = int16_t(s16(self.call(NetDistributeGameDataToAllPlayers, level, length)));
      self.call(set_game_error, int16_t(0), error);
      if (error != 0) result = 0;
    }
  } else {
    level = self.call(NetReceiveGameData);
    if (level == 0) result = 0;
  }
  if (error == 0 && level != 0) self.call(process_net_map_data, level);
  ctx.r[3] = result;
}

// NetDistributeGameDataToAllPlayers(level, level_length) -> error: the physics model and
// the level to every player still in the game, stopping at the first failure.
VH_ROUTINE(NetDistributeGameDataToAllPlayers) {
  uint32_t level = ctx.r[3];
  int32_t level_length = int32_t(ctx.r[4]);
  uint32_t start = self.call_import(Import::TickCount);
  int16_t count = topo().get(topology_data::player_count);
  int16_t physics_message = count == 2 ? int16_t(4) : int16_t(5);
  int16_t level_message = count == 2 ? int16_t(0) : int16_t(1);
  self.call(open_progress_dialog, physics_message);
  Frame<4> frame(self);
  uint32_t physics_length = frame.local(0);
  uint32_t physics = self.call(get_network_physics_buffer, physics_length);

  int16_t error = 0;
  for (int16_t i = 1; i < count && error == 0; ++i) {
    if (topology_player(topology.get(), i).get(net_player::gone) == 0) {
      self.call(set_progress_dialog_message, physics_message);
      error = int16_t(s16(self.call(NetOpenStreamToPlayer, i)));
      if (error == 0) {
        error = int16_t(s16(self.call(send_stream_data, physics, load<int32_t>(physics_length))));
        if (error == 0) {
          self.call(set_progress_dialog_message, level_message);
          self.call(reset_progress_bar);
          error = int16_t(s16(self.call(send_stream_data, level, level_length)));
        }
      }
      self.call(NetCloseStreamConnection, false);
    }
    if (error != 0) {
      alert(self, kNetworkErrorStrings, kStartFailedString, error);
    } else if (self.call_import(Import::TickCount) - start > uint32_t(count) * kTransferTicksPerPlayer) {
      alert(self, kNetworkErrorStrings, kTransferTooLongString, 0);
      error = 1;
    }
    self.poll();
  }
  if (error == 0) {
    self.call(process_network_physics_model, physics);
    int32_t total = wrap_mul(int32_t(count) - 1, level_length);
    self.call(draw_progress_bar, total, total);
  }
  self.call(close_progress_dialog);
  ctx.r[3] = uint32_t(int32_t(error));
}

// NetReceiveGameData() -> the received level's flat block, or 0: waits for the sender,
// takes the physics model and the level, and listens again for the next level.
VH_ROUTINE(NetReceiveGameData) {
  self.call(open_progress_dialog, kProgressWaitingForSender);
  uint32_t start = self.call_import(Import::TickCount);
  while (u8(self.call(NetStreamCheckConnectionStatus)) == 0) {
    self.poll();
    if (self.call_import(Import::TickCount) - start > kReceiverWaitTicks) {
      alert(self, kNetworkErrorStrings, kTransferTooLongString, 0);
      self.call(close_progress_dialog);
      ctx.r[3] = 0;
      return;
    }
  }
  self.call(set_progress_dialog_message, kProgressReceivingPhysics);
  Frame<8> frame(self);
  uint32_t length = frame.local(0);
  uint32_t error_out = frame.local(4);
  uint32_t physics = self.call(receive_stream_data, length, error_out);
  uint32_t level = 0;
  if (load<int16_t>(error_out) == 0) {
    physics = hold_to_received(self, physics, load<int32_t>(length), "physics model");
    self.call(process_network_physics_model, physics);
    self.call(set_progress_dialog_message, kProgressReceivingLevel);
    self.call(reset_progress_bar);
    level = self.call(receive_stream_data, length, error_out);
    if (load<int16_t>(error_out) == 0) level = hold_to_received(self, level, load<int32_t>(length), "level");
  }
  int16_t transfer_error = load<int16_t>(error_out);
  self.call(NetCloseStreamConnection, false);
  self.call(draw_progress_bar, int32_t(10), int32_t(10));
  self.call(close_progress_dialog);
  int16_t error = int16_t(s16(self.call(NetStreamWaitForConnection)));
  // A level that broke off on the way is not a level: never load it.
  if (transfer_error != 0 && level != 0) {
    self.call_import(Import::DisposePtr, level);
    level = 0;
  }
  if (error != 0 || level == 0) {
    if (error != 0) alert(self, kNetworkErrorStrings, kRelistenFailedString, error);
    else alert(self, kAlertStrings, kLevelMissingString, int16_t(s16(self.call_import(Import::MemError))));
    if (level != 0) self.call_import(Import::DisposePtr, level);
    ctx.r[3] = 0;
    return;
  }
  ctx.r[3] = level;
}

// send_stream_data(block, length) -> error: the length, then the block in 10,000-byte
// chunks.
VH_ROUTINE(send_stream_data) {
  uint32_t block = ctx.r[3];
  int32_t length = int32_t(ctx.r[4]);
  uint32_t buffer = stream_packet_buffer.get();
  store<int32_t>(buffer, length);
  int16_t error = int16_t(s16(self.call(NetSendStreamPacket, stream_type_block_length, buffer)));
  int32_t sent = 0;
  for (int32_t offset = 0; offset < length && error == 0; offset = wrap_add(offset, kChunkSize)) {
    int32_t chunk = length - offset < kChunkSize ? length - offset : kChunkSize;
    self.call_import(Import::BlockMove, block + uint32_t(offset), stream_packet_buffer.get(), chunk);
    error = int16_t(s16(self.call(NetSendStreamPacket, stream_type_block_chunk, stream_packet_buffer.get())));
    sent = wrap_add(sent, chunk);
    self.call(draw_progress_bar, sent, length);
    self.poll();
  }
  ctx.r[3] = uint32_t(int32_t(error));
}

// receive_stream_data(length_out, error_out) -> a new block holding what was sent, or 0.
VH_ROUTINE(receive_stream_data) {
  uint32_t length_out = ctx.r[3], error_out = ctx.r[4];
  Frame<2> frame(self);
  uint32_t type = frame.local(0);
  uint32_t block = 0;
  int16_t error = int16_t(s16(self.call(NetReceiveStreamPacket, type, stream_packet_buffer.get())));
  if (error == 0 && load<int16_t>(type) == stream_type_block_length) {
    int32_t length = load<int32_t>(stream_packet_buffer.get());
    store<int32_t>(length_out, length);
    if (length != 0) {
      block = self.call_import(Import::NewPtr, uint32_t(length));
      if (block != 0) {
        for (int32_t offset = 0; offset < length && error == 0; offset = wrap_add(offset, kChunkSize)) {
          int32_t chunk = length - offset < kChunkSize ? length - offset : kChunkSize;
          error = int16_t(s16(self.call(NetReceiveStreamPacket, type, stream_packet_buffer.get())));
          if (error == 0) {
            if (load<int16_t>(type) == stream_type_block_chunk)
              self.call_import(Import::BlockMove, stream_packet_buffer.get(), block + uint32_t(offset), chunk);
            else
              error = kWrongChunkError;
          }
          self.call(draw_progress_bar, offset, length);
          self.poll();
        }
      }
    }
  }
  store<int16_t>(error_out, error);
  ctx.r[3] = block;
}
