// Entering and leaving network play, the name lookup of joinable players with its list, the
// registered name, the zone list, and the progress dialog of the game-data transfer: their
// records, values and globals. The topology and the network layer's state record are in
// network.h.
#pragma once
#include "game/files/files.h"  // kOwnerNameString
#include "game/network/network.h"

namespace game {

// ---------------------------------------------------------------------------------------
// Network entry.

// Values of net_state.
constexpr int16_t net_state_closed = 0;
constexpr int16_t net_state_gathering = 1;
constexpr int16_t net_state_joining = 2;
constexpr int16_t net_state_waiting = 3;
constexpr int16_t net_state_starting = 4;
constexpr int16_t net_state_active = 5;
constexpr int16_t net_state_coming_down = 6;
constexpr int16_t net_state_down = 7;
constexpr int16_t net_state_cancelled = 8;
constexpr int16_t net_state_player_added = 9;  // answered by the join update, never stored
constexpr int16_t net_state_join_error = 10;
constexpr int16_t net_state_no_change = -1;    // answered by the join update, never stored

constexpr uint32_t kTopologyGameData = 1126;
constexpr uint32_t kHeldRingPacketSize = 586;

// The handlers of lossy distributions: three entries of a routine descriptor and an active byte.
struct lossy_handler {
  VH_RECORD(lossy_handler, 6);
  VH_FIELD(uint32_t, procedure, 0);
  VH_FIELD(uint8_t, active, 4);
};
constexpr uint32_t kLossyHandlers = 3;
VH_TOC_TABLE(lossy_handler, lossy_handlers, 29952, kLossyHandlers);
inline Ref<lossy_handler> lossy_handler_of(int32_t h) {
  return table_element<lossy_handler>("lossy_handler_of", lossy_handlers.address(), h,
                                      [] { return int32_t(kLossyHandlers); });
}

// NetExit, registered with atexit by the first NetEnter.
VH_TOC_FUNCTION(net_exit_vector, 30628, NetExit);
// The name lookup's reply filter of the gather dialog.
VH_TOC_FUNCTION(net_entity_not_in_game_vector, 30624, NetEntityNotInGame);

// Alerts of the network code: STR# 132, string 8 when network play cannot be entered.
constexpr int16_t kNetworkErrorStrings = 132;
constexpr int16_t kNetEnterFailed = 8;

// ---------------------------------------------------------------------------------------
// Name lookup and the registered name.

// An NBP entity name: object, type and zone, each a length-prefixed string of at most 32
// characters in a 34-byte field.
constexpr uint32_t kEntityNameSize = 102;
constexpr uint32_t kEntityField = 34;

// One entity the lookup found.
struct found_entity {
  VH_RECORD(found_entity, 108);
  VH_ARRAY_FIELD(uint8_t, name, 0, kEntityNameSize);
  VH_RECORD_FIELD(addr_block, address, 102);
  VH_FIELD(int16_t, age, 106);  // 4 when last seen, one less at every update since
};
constexpr int16_t kMaximumFoundEntities = 40;
constexpr int16_t kFoundEntityFreshAge = 4;
constexpr uint32_t kLookupReplyBufferSize = 4096;

// The name-binding parameter block (78 bytes): the fields the game sets.
struct nbp_param_block {
  VH_RECORD(nbp_param_block, 78);
  VH_FIELD(uint32_t, io_completion, 12);
  VH_FIELD(int16_t, io_result, 16);
  VH_FIELD(uint8_t, interval, 28);
  VH_FIELD(uint8_t, count, 29);
  VH_FIELD(uint32_t, entity, 30);  // entity name, or names-table entry for a registration
  // lookups
  VH_FIELD(uint32_t, reply_buffer, 34);
  VH_FIELD(uint16_t, reply_buffer_size, 38);
  VH_FIELD(uint16_t, maximum_to_get, 40);
  VH_FIELD(uint16_t, number_gotten, 42);
  // registrations
  VH_FIELD(uint8_t, verify, 34);
  // PKillNBP
  VH_FIELD(uint32_t, killed_block, 28);
};
constexpr int16_t kLookupUnderWay = 1;
constexpr int16_t kNoSuchRequest = -1102, kRequestAborted = -1105;

// A names-table entry (108 bytes, in the system heap): the entity name lies from +9.
constexpr uint32_t kNamesTableEntrySize = 108;
constexpr uint32_t kNamesTableEntity = 9;

VH_TOC_VAR(uint32_t, lookup_param_block, 28656);
VH_TOC_VAR(uint32_t, lookup_entity, 28660);
VH_TOC_VAR(uint32_t, lookup_reply_buffer, 28664);
VH_TOC_VAR(int16_t, lookup_entity_count, 28668);
VH_TOC_VAR(uint32_t, lookup_entities, 28672);
VH_TOC_VAR(uint32_t, lookup_update_proc, 28676);
VH_TOC_VAR(uint32_t, lookup_filter_proc, 28680);
VH_TOC_VAR(uint32_t, registered_name_entry, 28644);
// Texts of the game's data. A string at an unaligned place is declared by its first bytes.
VH_TOC_BLOCK(default_object_name, 28652, 1);   // length-prefixed
VH_TOC_BLOCK(type_suffix_format, 28651, 1);    // a C format of the version
VH_TOC_BLOCK(registered_zone_name, 28648, 2);  // length-prefixed
VH_TOC_BLOCK(lookup_type_format, 21274, 2);    // a C format: type base and version
VH_TOC_BLOCK(lookup_kill_error_format, 21268, 1);
VH_TOC_BLOCK(lookup_restart_error_format, 21245, 1);
VH_TOC_BLOCK(zone_menu_item_text, 28684, 2);   // length-prefixed

// ---------------------------------------------------------------------------------------
// Zones.

// A zone request to the .XPP driver (346 bytes): the fields the game sets.
struct zone_param_block {
  VH_RECORD(zone_param_block, 346);
  VH_FIELD(uint32_t, io_completion, 12);
  VH_FIELD(int16_t, io_result, 16);
  VH_FIELD(int16_t, io_v_ref_num, 22);
  VH_FIELD(int16_t, io_ref_num, 24);
  VH_FIELD(int16_t, cs_code, 26);
  VH_FIELD(uint8_t, request, 28);
  VH_FIELD(uint8_t, timeout, 30);
  VH_FIELD(uint8_t, retries, 31);
  VH_FIELD(uint32_t, reply_buffer, 34);
  VH_FIELD(int16_t, zone_count, 38);  // zones in this reply
  VH_FIELD(uint8_t, last_reply, 40);
  VH_FIELD(uint8_t, continuation0, 42);
  VH_FIELD(uint8_t, continuation1, 43);
};
constexpr int16_t kXppRefNum = -41;
constexpr int16_t kXppCall = 246;
constexpr uint8_t kZoneListRequest = 6, kLocalZoneRequest = 7;
constexpr uint32_t kZoneReplySize = 578;
constexpr uint32_t kZoneNameSize = 33;  // a length-prefixed name of at most 32 characters
constexpr uint8_t kZoneNameMaximum = 32;
constexpr int16_t kZoneMenuNames = 1000;

// ---------------------------------------------------------------------------------------
// The progress dialog of the game-data transfer.

struct progress_dialog_data {
  VH_RECORD(progress_dialog_data, 16);
  VH_FIELD(uint32_t, dialog, 0);
  VH_FIELD(uint32_t, old_port, 4);
  VH_FIELD(uint32_t, old_device, 8);
  VH_FIELD(uint32_t, user_item_procedure, 12);
};
VH_TOC_SLOT(uint32_t, progress_data, 30716, 16);
// Two RGBColor values (6 bytes each, declared by their first bytes: they are not word-aligned).
VH_TOC_BLOCK(rgb_progress_background, 23286, 2);
VH_TOC_BLOCK(rgb_progress_bar, 23274, 2);

constexpr int16_t kProgressDialog = 10002;
constexpr int16_t kProgressStrings = 143;
constexpr int16_t kProgressBarItem = 1, kProgressMessageItem = 2;

}  // namespace game
