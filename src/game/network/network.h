// The game's network play: the shared player table (topology), the network layer's state
// record, the datagram and stream transports over AppleTalk, the stream packet layer, and
// the rules and scoring of the five network game types. Records and globals of the module,
// and the few globals of the actors module that the scoring reads.
#pragma once
#include "game/kit.h"
#include "game/actors/players.h"
#include "game/world/physics.h"
#include "game/world/world.h"

namespace game {

// ---------------------------------------------------------------------------------------
// Addresses and the topology every machine of a network game shares.

// An AppleTalk address: network, node, socket.
struct addr_block {
  VH_RECORD(addr_block, 4);
  VH_FIELD(int16_t, network, 0);
  VH_FIELD(uint8_t, node, 2);
  VH_FIELD(uint8_t, socket, 3);
};

// One player of the topology.
struct net_player {
  VH_RECORD(net_player, 140);
  VH_RECORD_FIELD(addr_block, ddp_address, 0);     // where ring datagrams for the player go
  VH_RECORD_FIELD(addr_block, stream_address, 4);  // where stream connections to it are opened
  VH_FIELD(int16_t, identifier, 8);
  VH_ARRAY_FIELD(uint8_t, player_info, 10, 128);
  VH_FIELD(uint8_t, gone, 138);                    // dropped from the ring
};

constexpr int16_t kMaximumNetPlayers = 8;
constexpr uint32_t kNetGameDataSize = 256;

// The players and the gatherer's game data; travels whole as stream packet type 2.
struct topology_data {
  VH_RECORD(topology_data, 1382);
  VH_FIELD(int16_t, tag, 0);
  VH_FIELD(int16_t, player_count, 2);
  VH_FIELD(int16_t, next_identifier, 4);
  VH_ARRAY_FIELD(uint8_t, players, 6, kMaximumNetPlayers * net_player::kSize);
  VH_ARRAY_FIELD(uint8_t, game_data, 1126, kNetGameDataSize);
};
constexpr uint32_t kTopologyPlayers = 6;
inline Ref<net_player> topology_player(uint32_t topology, int32_t index) {
  return Ref<net_player>{topology + kTopologyPlayers}[index];
}

// The network layer's state.
struct net_globals_data {
  VH_RECORD(net_globals_data, 46);
  VH_FIELD(uint32_t, held_packet, 0);
  VH_FIELD(int32_t, sequence, 4);
  VH_FIELD(int32_t, network_time, 8);
  VH_FIELD(int32_t, packets_accepted, 12);
  VH_RECORD_FIELD(addr_block, downring, 16);
  VH_RECORD_FIELD(addr_block, upring, 20);
  VH_FIELD(int16_t, hold_threshold, 24);
  VH_FIELD(int16_t, leftover, 26);
  VH_FIELD(int16_t, held_tag, 28);
  VH_FIELD(int16_t, resends, 30);
  VH_FIELD(int16_t, server, 32);
  VH_FIELD(int16_t, time_lag, 34);
  VH_FIELD(int16_t, upring_index, 36);
  VH_FIELD(uint8_t, ring_open, 38);
  VH_FIELD(uint8_t, in_game, 39);
  VH_FIELD(uint8_t, send_wanted, 40);
  VH_FIELD(uint8_t, packet_held, 41);
  VH_FIELD(uint8_t, is_server, 42);
  VH_FIELD(uint8_t, saved_self_send, 43);
  VH_FIELD(uint8_t, acknowledged, 44);
  VH_FIELD(uint8_t, alone, 45);
};

// The ring protocol's packet handler, handed to NetDDPOpenSocket as the routine the socket
// listener calls with each datagram.
VH_TOC_FUNCTION(ddp_packet_handler_vector, 29956, NetDDPPacketHandler);

// Globals of network entry: each TOC word is the variable.
VH_TOC_VAR(int16_t, net_state, 28844);
VH_TOC_VAR(int16_t, net_local_index, 28826);
VH_TOC_VAR(int16_t, net_local_identifier, 28828);
VH_TOC_VAR(uint32_t, topology, 28832);
VH_TOC_VAR(uint32_t, net_globals, 28836);
VH_TOC_VAR(uint32_t, stream_packet_buffer, 28840);
VH_TOC_VAR(uint32_t, ring_frame, 28820);
VH_TOC_VAR(uint32_t, ack_frame, 28816);
VH_TOC_VAR(uint32_t, lossy_frame, 28824);
VH_TOC_VAR(int16_t, ddp_socket, 28812);
VH_TOC_VAR(uint32_t, resend_task, 28848);
VH_TOC_VAR(uint32_t, server_task, 28852);
VH_TOC_VAR(uint32_t, queueing_task, 28856);
VH_TOC_VAR(uint8_t, exit_routine_registered, 28860);

// ---------------------------------------------------------------------------------------
// Datagrams (DDP).

// A frame that carries one outgoing datagram, with the parameter block of its own write.
struct ddp_frame {
  VH_RECORD(ddp_frame, 702);
  VH_FIELD(int16_t, length, 0);          // bytes of datagram data from +2
  VH_ARRAY_FIELD(uint8_t, data, 2, 586);
  // The write's AppleTalk parameter block (78 bytes from +588).
  VH_FIELD(uint32_t, io_completion, 600);
  VH_FIELD(int16_t, io_result, 604);
  VH_FIELD(uint8_t, socket, 616);
  VH_FIELD(uint8_t, checksum_flag, 617);
  VH_FIELD(uint32_t, wds_pointer, 618);
  VH_ARRAY_FIELD(uint8_t, wds, 666, 18);         // write-data structure
  VH_ARRAY_FIELD(uint8_t, header, 684, 17);      // DDP header buffer
};
constexpr uint32_t kDdpFrameData = 2;
constexpr uint32_t kDdpFrameParamBlock = 588;
constexpr uint32_t kDdpFrameWds = 666;
constexpr uint32_t kDdpFrameHeader = 684;
constexpr uint32_t kDdpMaximumData = 586;

// The AppleTalk parameter block of the socket calls (78 bytes).
constexpr uint32_t kAtalkParamBlockSize = 78;
constexpr uint32_t kAtalkSocket = 28;    // u8; 0 asks for any free socket
constexpr uint32_t kAtalkListener = 30;  // routine descriptor of the socket listener

// The receive buffer the socket listener fills for the packet handler.
struct ddp_packet_buffer_data {
  VH_RECORD(ddp_packet_buffer_data, 598);
  VH_FIELD(uint8_t, ddp_type, 2);
  VH_RECORD_FIELD(addr_block, source, 4);
  VH_FIELD(int16_t, datagram_length, 10);
  VH_ARRAY_FIELD(uint8_t, datagram, 12, 586);
};
constexpr uint32_t kDdpPacketBufferDatagram = 12;

constexpr int16_t kDdpTypeRing = 69;

// Globals of the datagram transport.
VH_TOC_BLOCK(appletalk_driver_name, 21606, 2);   // a length-prefixed string (first bytes)
VH_TOC_BLOCK(ddp_write_error_format, 21601, 1);  // a C format (first byte)
VH_TOC_VAR(uint32_t, ddp_packet_buffer, 28784);
VH_TOC_VAR(uint32_t, ddp_listener_upp, 28788);
VH_TOC_VAR(uint32_t, ddp_listener_setup_upp, 28792);
VH_TOC_VAR(uint32_t, ddp_packet_handler_upp, 28796);
VH_TOC_VAR(int32_t, ddp_write_busy_count, 28800);

// The socket listener. The game's listener is 68K code in its resources, which this
// program never runs; the host supplies it instead. A setup answers the address of a
// listener that puts each datagram for the socket into `buffer` and calls the packet
// handler (the routine descriptor `handler`) with it; 0 means it cannot. With no setup
// installed (the product: it has no AppleTalk) NetDDPOpenSocket fails with -91.
using DdpListenerSetup = uint32_t (*)(GuestContext& ctx, uint32_t handler, uint32_t buffer);
void set_ddp_listener_setup(DdpListenerSetup setup);
DdpListenerSetup ddp_listener_setup();

// ---------------------------------------------------------------------------------------
// Streams (ADSP).

// The ADSP driver's parameter block: the fields the game sets.
struct adsp_param_block_data {
  VH_RECORD(adsp_param_block_data, 68);
  VH_FIELD(uint32_t, io_completion, 12);
  VH_FIELD(int16_t, io_result, 16);
  VH_FIELD(int16_t, io_ref_num, 24);
  VH_FIELD(int16_t, cs_code, 26);
  VH_FIELD(int16_t, ccb_ref_num, 32);
  // dspInit
  VH_FIELD(uint32_t, ccb_pointer, 34);
  VH_FIELD(uint32_t, user_routine, 38);
  VH_FIELD(uint16_t, send_queue_size, 42);
  VH_FIELD(uint32_t, send_queue, 44);
  VH_FIELD(uint16_t, receive_queue_size, 48);
  VH_FIELD(uint32_t, receive_queue, 50);
  VH_FIELD(uint32_t, attention_buffer, 54);
  VH_FIELD(uint8_t, local_socket, 58);
  // dspOptions
  VH_FIELD(uint16_t, send_blocking, 34);
  VH_FIELD(uint8_t, bad_sequence_maximum, 38);
  VH_FIELD(uint8_t, use_checksum, 39);
  // dspRemove, dspClose
  VH_FIELD(uint8_t, abort, 34);
  // dspOpen
  VH_RECORD_FIELD(addr_block, remote_address, 38);
  VH_RECORD_FIELD(addr_block, filter_address, 42);
  VH_FIELD(uint8_t, open_mode, 64);
  VH_FIELD(uint8_t, open_interval, 65);
  VH_FIELD(uint8_t, open_maximum, 66);
  // dspRead, dspWrite
  VH_FIELD(uint16_t, request_count, 34);
  VH_FIELD(uint16_t, actual_count, 36);
  VH_FIELD(uint32_t, data_pointer, 38);
  VH_FIELD(uint8_t, end_of_message, 42);
  VH_FIELD(uint8_t, flush, 43);
};

// csCodes of the ADSP driver.
constexpr int16_t kDspInit = 255, kDspRemove = 254, kDspOpen = 253, kDspClose = 252, kDspOptions = 243,
                  kDspWrite = 245, kDspRead = 246;
constexpr uint8_t kOpenRequest = 1, kOpenPassive = 2;

// The one connection end the game uses.
struct adsp_connection_end {
  VH_RECORD(adsp_connection_end, 88);
  VH_FIELD(int16_t, ccb_ref_num, 0);
  VH_FIELD(int16_t, local_socket, 2);
  VH_FIELD(uint32_t, ccb, 4);
  VH_FIELD(uint32_t, send_queue, 8);
  VH_FIELD(uint32_t, receive_queue, 12);
  VH_FIELD(uint32_t, attention_buffer, 16);
  VH_RECORD_FIELD(adsp_param_block_data, param_block, 20);
};
constexpr uint32_t kConnectionEndParamBlock = 20;
constexpr uint32_t kCcbSize = 242, kAdspQueueSize = 1024, kAttentionBufferSize = 570;

// Globals of the stream transport.
VH_TOC_BLOCK(adsp_driver_name, 21916, 5);  // length-prefixed
VH_TOC_VAR(int16_t, adsp_refnum, 28804);
VH_TOC_VAR(uint32_t, adsp_param_block, 28808);
// The debug messages of the stream transport (C formats in the data). A string at an
// unaligned place is declared by its first bytes only.
VH_TOC_BLOCK(adsp_listen_error_format, 21911, 1);   // the passive open failed: %d
VH_TOC_BLOCK(adsp_relisten_error_format, 21860, 50);  // listening again failed: %d
VH_TOC_BLOCK(adsp_write_busy_format, 21810, 2);      // a call is still under way
VH_TOC_BLOCK(adsp_write_error_format, 21727, 1);     // the previous call failed: %d
VH_TOC_BLOCK(adsp_read_wait_format, 21684, 1);        // waiting for the previous call

// ---------------------------------------------------------------------------------------
// The stream packet layer.

// Stream packet types and their body lengths.
constexpr int16_t kStreamPacketTypes = 5;
constexpr int16_t kMaximumStreamPacketLength = 10000;
// What a forwarding operation answers when the transport type has no stream routines.
constexpr int16_t kNoStreamTransport = -28;
// What a packet answers when the stream ran out before its type or its body was read whole
// (the end-of-file error): the bytes it left behind are not the sender's.
constexpr int16_t kShortStreamPacket = -39;

VH_TOC_VAR(int16_t, transport_type, 28632);
VH_TOC_VAR(uint32_t, stream_connection, 28636);
VH_TOC_BLOCK(stream_remote_address, 28640, 4);  // an addr_block

// ---------------------------------------------------------------------------------------
// Network game rules and scoring.

// Game types (world_state_data::game_type).
constexpr int16_t game_type_kills = 0;
constexpr int16_t game_type_evidence = 1;
constexpr int16_t game_type_hill = 2;
constexpr int16_t game_type_ball = 3;
constexpr int16_t game_type_tag = 4;

constexpr uint16_t kGameOptionLimitActive = 0x0200;
constexpr int16_t kPolygonHill = 3;
constexpr int16_t kPolygonBase = 4;
constexpr int16_t kObjectKindItem = 5;
constexpr int32_t kLimitEndTicks = 60;
constexpr int16_t kNoGamePoint = -32768;
constexpr int16_t kAccessRefreshTicks = 150;

// A ranking: a player and its ranking, packed into 6 bytes.
struct player_ranking {
  VH_RECORD(player_ranking, 6);
  VH_FIELD(int16_t, player_index, 0);
  VH_FIELD(int32_t, ranking, 2);
};
// Kill and death tables: entries 0..7 per opponent, entry 8 the total.
constexpr uint32_t kRankingTableEntries = 9;

VH_TOC_VAR(int32_t, evidence_total, 28688);
// Formats of the texts (C strings in the data).
VH_TOC_BLOCK(ranking_number_format, 28696, 2);   // one integer
VH_TOC_BLOCK(score_name_format, 28693, 1);       // one string
VH_TOC_BLOCK(ranking_time_format, 21288, 8);     // minutes and seconds
VH_TOC_BLOCK(prefixed_score_format, 21280, 6);   // two strings
// String lists of the texts (items counted from 0).
constexpr int16_t kScoreStrings = 140;
constexpr int16_t kGameTypeStrings = 142;

}  // namespace game
