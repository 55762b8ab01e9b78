// The ring protocol that carries every machine's action flags to every other during a
// network game, the joining exchange before it and the transfer of the level and physics
// model at each level change: their records, values and globals. The topology, the network
// layer's state record and the frames are in network.h; net_state's values in
// network_entry.h.
#pragma once
#include "game/network/network_entry.h"

namespace game {

// ---------------------------------------------------------------------------------------
// Datagrams of the ring.

// In a frame (ddp_frame) and in a received datagram: +0 (frame) the datagram length, then
// the datagram: s32 sequence, s16 tag, the payload.
constexpr uint32_t kFrameSequence = 2;
constexpr uint32_t kFrameTag = 6;
constexpr uint32_t kFramePayload = 8;
constexpr uint32_t kDatagramHeader = 6;  // sequence and tag
constexpr uint32_t kMaximumPayload = 580;

// In the receive buffer the socket listener fills (ddp_packet_buffer_data).
constexpr uint32_t kBufferSequence = 12;
constexpr uint32_t kBufferTag = 16;
constexpr uint32_t kBufferPayload = 18;

// Datagram tags.
constexpr int16_t tag_ring_packet = 0;
constexpr int16_t tag_acknowledgement = 1;
constexpr int16_t tag_changed_address = 2;
constexpr int16_t tag_lossy_distribution = 6;

// The packet that circles the ring (the payload of tags 0 and 2); the action-flags words
// follow the header, player 0's first.
struct ring_packet {
  VH_RECORD(ring_packet, 24);
  VH_FIELD(int32_t, server_time, 0);
  VH_FIELD(int16_t, required_count, 4);
  VH_ARRAY_FIELD(int16_t, counts, 6, kMaximumNetPlayers);  // -1: the player is gone
  VH_FIELD(uint8_t, type, 22);
  VH_FIELD(uint8_t, server_index, 23);
};
constexpr uint32_t kRingPacketFlags = 24;
constexpr int32_t kRingPacketOverhead = 28;  // the header and 4 trailing bytes
constexpr int16_t kPlayerGoneFromRing = -1;
constexpr int16_t kMostFlagsPerPlayer = 16;

// Ring packet types.
constexpr uint8_t ring_type_first_lap = 0;
constexpr uint8_t ring_type_second_lap = 1;
constexpr uint8_t ring_type_normal = 2;
constexpr uint8_t ring_type_game_over = 3;
constexpr uint8_t ring_type_game_over_done = 4;

// The payload of a lossy distribution (tag 6): the data follows.
struct lossy_body {
  VH_RECORD(lossy_body, 6);
  VH_FIELD(int16_t, handler_index, 0);
  VH_FIELD(int16_t, originator, 2);
  VH_FIELD(int16_t, data_size, 4);
};
constexpr uint32_t kLossyBodyData = 6;
constexpr uint32_t kLossyForwardExtra = 8;  // bytes forwarded beyond the data

// This machine's action flags waiting for the ring: 17 slots, at most 16 words held.
struct local_queue_data {
  VH_RECORD(local_queue_data, 72);
  VH_ARRAY_FIELD(uint32_t, words, 0, 17);
  VH_FIELD(int16_t, read_index, 68);
  VH_FIELD(int16_t, write_index, 70);
};
constexpr int16_t kLocalQueueSlots = 17;
constexpr int16_t kLocalQueueMost = 16;
VH_TOC_SLOT(uint32_t, local_queue, 29964, 72);

// The ring parameters the dialogs choose; NetSync copies them into net_globals.
VH_TOC_VAR(int16_t, initial_hold_threshold, 28872);
VH_TOC_VAR(int16_t, initial_time_lag, 28870);

// The ring's Time Manager task routines.
VH_TOC_FUNCTION(server_task_vector, 29968, NetServerTask);
VH_TOC_FUNCTION(queueing_task_vector, 29972, NetQueueingTask);
VH_TOC_FUNCTION(resend_task_vector, 29976, NetCheckResendRingPacket);
constexpr int32_t kQueueingPeriodMs = 33;
constexpr int32_t kResendPeriodMs = 40;
constexpr int16_t kResendsBeforeDrop = 50;

constexpr uint32_t kSyncTimeoutTicks = 3000;
constexpr uint32_t kUnSyncTimeoutTicks = 180;
constexpr int16_t kSyncFailedString = 6;

// ---------------------------------------------------------------------------------------
// Joining and the game-data transfer.

// Stream packet types.
constexpr int16_t stream_type_identifier = 0;
constexpr int16_t stream_type_accept = 1;
constexpr int16_t stream_type_topology = 2;
constexpr int16_t stream_type_block_length = 3;
constexpr int16_t stream_type_block_chunk = 4;
constexpr uint32_t kAcceptBodySize = 142;  // the entry, accepted byte, one byte not set
constexpr uint32_t kAcceptedByte = 140;

// Topology tags.
constexpr int16_t topology_tag_new_player = 3;
constexpr int16_t topology_tag_cancel = 4;
constexpr int16_t topology_tag_start = 5;

constexpr int32_t kChunkSize = 10000;
constexpr uint32_t kTransferTicksPerPlayer = 4200;
constexpr uint32_t kReceiverWaitTicks = 4200;
constexpr int16_t kWrongChunkError = 42;
constexpr int16_t kNetMapChangeFailed = 6;  // game error of a server that is not player 0

// STR# 132 strings of the joining and the transfer.
constexpr int16_t kGatherFailedString = 0;
constexpr int16_t kStartFailedString = 1;
constexpr int16_t kJoinFailedString = 2;
constexpr int16_t kCancelledString = 3;
constexpr int16_t kRelistenFailedString = 4;
constexpr int16_t kTransferTooLongString = 5;
constexpr int16_t kJoinStreamErrorString = 7;
constexpr int16_t kLevelMissingString = 14;

// Messages of the progress dialog.
constexpr int16_t kProgressReceivingLevel = 2;
constexpr int16_t kProgressWaitingForSender = 3;
constexpr int16_t kProgressSendingPhysicsOne = 4, kProgressSendingPhysicsMany = 5;
constexpr int16_t kProgressReceivingPhysics = 6;

}  // namespace game
