// Finding players by name: the continuous lookup of a game's entities with its sorted list
// (one entry per address, aged out when no longer seen), the name this machine registers
// when it joins, and the zones of the network for the gather dialog's pop-up menu.
#include <algorithm>

#include "game/network/network_entry.h"
#include "game/shell/shell.h"

namespace {
using namespace game;

uint32_t lookup_result_word(int32_t r) { return uint32_t(int32_t(int16_t(r))); }

constexpr uint32_t kPStringSize = 256;

Ref<found_entity> entity_at(int32_t index) { return Ref<found_entity>{lookup_entities.get()}[index]; }

// Sets up the lookup block for one asynchronous lookup of lookup_entity.
void prepare_lookup(Ref<nbp_param_block> pb) {
  pb.set(nbp_param_block::interval, 4);
  pb.set(nbp_param_block::count, 2);
  pb.set(nbp_param_block::io_completion, 0);
  pb.set(nbp_param_block::entity, lookup_entity.get());
  pb.set(nbp_param_block::reply_buffer, lookup_reply_buffer.get());
  pb.set(nbp_param_block::reply_buffer_size, uint16_t(kLookupReplyBufferSize));
  pb.set(nbp_param_block::maximum_to_get, uint16_t(kMaximumFoundEntities));
}

bool lookup_same_address(Ref<addr_block> a, Ref<addr_block> b) {
  return a.get(addr_block::node) == b.get(addr_block::node) && a.get(addr_block::socket) == b.get(addr_block::socket) &&
         a.get(addr_block::network) == b.get(addr_block::network);
}

// Merges one reply (its entity name and address) into the list.
void merge_reply(Routine& self, uint32_t name, Ref<addr_block> address) {
  int16_t index = 0;
  for (;; ++index) {
    if (index >= lookup_entity_count.get()) break;
    Ref<found_entity> entry = entity_at(index);
    if (lookup_same_address(entry.at(found_entity::address), address)) {
      entry.set(found_entity::age, kFoundEntityFreshAge);
      return;  // known
    }
    if (int32_t(s16(self.call_import(Import::IUCompString, name, entry.address))) < 0) break;
    self.poll();
  }
  int16_t count = lookup_entity_count.get();
  if (count >= kMaximumFoundEntities) return;
  self.call_import(Import::BlockMove, entity_at(index).address, entity_at(index + 1).address,
                   int32_t(count - index) * int32_t(found_entity::kSize));
  Ref<found_entity> entry = entity_at(index);
  std::memmove(guest_span(entry.address, kEntityNameSize), guest_span(name, kEntityNameSize), kEntityNameSize);
  store<uint32_t>(entry.at(found_entity::address).address, load<uint32_t>(address.address));
  entry.set(found_entity::age, kFoundEntityFreshAge);
  lookup_entity_count.set(int16_t(lookup_entity_count.get() + 1));
  uint32_t update = lookup_update_proc.get();
  if (update != 0) self.call_pointer(update, true, index);
}
}  // namespace

// NetLookupOpen(object, type base, zone, version, list-change routine, filter) -> error:
// makes the lookup's state and starts looking up "type base" and version in the zone.
VH_ROUTINE(NetLookupOpen) {
  uint32_t object = ctx.r[3], type_base = ctx.r[4], zone = ctx.r[5];
  int16_t version = int16_t(s16(ctx.r[6]));
  uint32_t update = ctx.r[7], filter = ctx.r[8];
  Frame<256> frame(self);
  uint32_t type = frame.local(0);
  self.call(sprintf, type, lookup_type_format.address, type_base, int32_t(version));
  self.call_import(Import::c2pstr, type);

  lookup_param_block.set(self.call_import(Import::NewPtrClear, nbp_param_block::kSize));
  lookup_entity.set(self.call_import(Import::NewPtrClear, kEntityNameSize));
  lookup_reply_buffer.set(self.call_import(Import::NewPtrClear, kLookupReplyBufferSize));
  lookup_entities.set(self.call_import(Import::NewPtr, uint32_t(kMaximumFoundEntities) * found_entity::kSize));
  int16_t error = int16_t(s16(self.call_import(Import::MemError)));
  if (error != 0) {
    ctx.r[3] = lookup_result_word(error);
    return;
  }
  self.call_import(Import::NBPSetEntity, lookup_entity.get(), object, type, zone);
  Ref<nbp_param_block> pb{lookup_param_block.get()};
  prepare_lookup(pb);
  error = int16_t(s16(self.call_import(Import::PLookupName, pb.address, true)));
  lookup_entity_count.set(0);
  lookup_update_proc.set(update);
  lookup_filter_proc.set(filter);
  ctx.r[3] = lookup_result_word(error);
}

// NetLookupClose(): kills the running lookup, then frees its state.
VH_ROUTINE(NetLookupClose) {
  if (lookup_param_block.get() == 0) return;
  uint32_t kill = self.call_import(Import::NewPtrClear, nbp_param_block::kSize);
  Ref<nbp_param_block>{kill}.set(nbp_param_block::killed_block, lookup_param_block.get());
  int16_t result = int16_t(s16(self.call_import(Import::PKillNBP, kill, false)));
  if (result != 0 && result != kNoSuchRequest && result != kRequestAborted)
    self.call(dprintf, lookup_kill_error_format.address, int32_t(result));
  self.call_import(Import::DisposePtr, lookup_param_block.get());
  self.call_import(Import::DisposePtr, lookup_entity.get());
  self.call_import(Import::DisposePtr, lookup_reply_buffer.get());
  self.call_import(Import::DisposePtr, lookup_entities.get());
  self.call_import(Import::DisposePtr, kill);
  lookup_param_block.set(0);
}

// NetLookupUpdate(): once the running lookup has finished, merges its replies into the
// list, ages every entry (removing those not seen for four updates) and starts the next.
VH_ROUTINE(NetLookupUpdate) {
  Ref<nbp_param_block> pb{lookup_param_block.get()};
  if (pb.get(nbp_param_block::io_result) == kLookupUnderWay) return;

  Frame<kEntityNameSize + 2 + 4> frame(self);
  uint32_t name = frame.local(0);
  Ref<addr_block> address{frame.local(kEntityNameSize + 2)};
  // The count comes from the network: never more than the replies asked for.
  uint16_t gotten = std::min<uint16_t>(pb.get(nbp_param_block::number_gotten), uint16_t(kMaximumFoundEntities));
  for (uint16_t k = 1; k <= gotten; ++k) {
    self.call_import(Import::NBPExtract, lookup_reply_buffer.get(), gotten, k, name, address.address);
    uint32_t filter = lookup_filter_proc.get();
    bool wanted = filter == 0 || u8(self.call_pointer(filter, name, address.address)) != 0;
    if (wanted) merge_reply(self, name, address);
    self.poll();
  }

  for (int16_t index = 0; index < lookup_entity_count.get();) {
    Ref<found_entity> entry = entity_at(index);
    int16_t age = int16_t(entry.get(found_entity::age) - 1);
    entry.set(found_entity::age, age);
    if (age < 0)
      self.call(NetLookupRemove, index);
    else
      ++index;
    self.poll();
  }

  pb = Ref<nbp_param_block>{lookup_param_block.get()};
  prepare_lookup(pb);
  int16_t error = int16_t(s16(self.call_import(Import::PLookupName, pb.address, true)));
  if (error != 0) self.call(dprintf, lookup_restart_error_format.address, int32_t(error));
}

// NetLookupRemove(index): takes entry index out of the list and tells the list-change routine.
VH_ROUTINE(NetLookupRemove) {
  int16_t index = int16_t(s16(ctx.r[3]));
  int16_t count = lookup_entity_count.get();
  self.call_import(Import::BlockMove, entity_at(index + 1).address, entity_at(index).address,
                   int32_t(count - index - 1) * int32_t(found_entity::kSize));
  lookup_entity_count.set(int16_t(lookup_entity_count.get() - 1));
  uint32_t update = lookup_update_proc.get();
  if (update != 0) self.call_pointer(update, false, index);
}

// NetLookupInformation(index, address out or 0, entity name out or 0).
VH_ROUTINE(NetLookupInformation) {
  Ref<found_entity> entry = entity_at(s16(ctx.r[3]));
  uint32_t address_out = ctx.r[4], name_out = ctx.r[5];
  if (address_out != 0) store<uint32_t>(address_out, load<uint32_t>(entry.at(found_entity::address).address));
  if (name_out != 0)
    std::memmove(guest_span(name_out, kEntityNameSize), guest_span(entry.address, kEntityNameSize), kEntityNameSize);
}

// NetRegisterName(object or 0, type base, version, socket) -> error: registers the object
// (the machine owner's name by default) with the type base and version for the socket.
VH_ROUTINE(NetRegisterName) {
  uint32_t name = ctx.r[3], type_base = ctx.r[4];
  int16_t version = int16_t(s16(ctx.r[5])), socket = int16_t(s16(ctx.r[6]));
  Frame<2 * kPStringSize> frame(self);
  uint32_t type = frame.local(0), suffix = frame.local(kPStringSize);

  uint32_t owner = self.call_import(Import::GetString, kOwnerNameString);
  uint32_t block = self.call_import(Import::NewPtrClear, nbp_param_block::kSize);
  registered_name_entry.set(self.call_import(Import::NewPtrSysClear, kNamesTableEntrySize));

  uint32_t object = name;
  if (object == 0) object = owner != 0 ? load<uint32_t>(owner) : default_object_name.address;

  uint8_t base_length = load<uint8_t>(type_base);
  std::memmove(guest_span(type, kPStringSize), guest_span(type_base, 1u + base_length), 1u + base_length);
  self.call(psprintf, suffix, type_suffix_format.address, int32_t(version));
  self.call(pstrcat, type, suffix);

  int16_t error = int16_t(s16(self.call_import(Import::MemError)));
  if (error != 0) {
    ctx.r[3] = lookup_result_word(error);
    return;
  }
  self.call_import(Import::NBPSetNTE, registered_name_entry.get(), object, type, registered_zone_name.address,
                   socket);
  Ref<nbp_param_block> pb{block};
  pb.set(nbp_param_block::entity, registered_name_entry.get());
  pb.set(nbp_param_block::verify, 1);
  pb.set(nbp_param_block::interval, 2);
  pb.set(nbp_param_block::count, 4);
  int16_t result = int16_t(s16(self.call_import(Import::PRegisterName, block, false)));
  self.call_import(Import::DisposePtr, block);
  ctx.r[3] = lookup_result_word(result);
}

// NetUnRegisterName() -> error: removes the registered name (0 when there is none).
VH_ROUTINE(NetUnRegisterName) {
  if (registered_name_entry.get() == 0) {
    ctx.r[3] = 0;
    return;
  }
  uint32_t block = self.call_import(Import::NewPtrClear, nbp_param_block::kSize);
  int16_t error = int16_t(s16(self.call_import(Import::MemError)));
  if (error == 0) {
    Ref<nbp_param_block>{block}.set(nbp_param_block::entity, registered_name_entry.get() + kNamesTableEntity);
    error = int16_t(s16(self.call_import(Import::PRemoveName, block, false)));
    self.call_import(Import::DisposePtr, block);
    self.call_import(Import::DisposePtr, registered_name_entry.get());
    registered_name_entry.set(0);
  }
  ctx.r[3] = lookup_result_word(error);
}

// NetGetZoneList(names, maximum, count out, local index out) -> error: the zones of the
// network, 33 bytes each, sorted, and the index of this machine's zone among them.
VH_ROUTINE(NetGetZoneList) {
  uint32_t names = ctx.r[3];
  int16_t maximum = int16_t(s16(ctx.r[4]));
  uint32_t count_out = ctx.r[5], local_out = ctx.r[6];
  Frame<kZoneNameSize + 3> frame(self);
  uint32_t local_name = frame.local(0);

  uint32_t block = self.call_import(Import::NewPtrClear, zone_param_block::kSize);
  uint32_t reply = self.call_import(Import::NewPtrClear, kZoneReplySize);
  if (names == 0 || block == 0 || reply == 0) {
    ctx.r[3] = lookup_result_word(s16(self.call_import(Import::MemError)));
    return;
  }
  Ref<zone_param_block> pb{block};
  pb.set(zone_param_block::io_completion, 0);
  pb.set(zone_param_block::io_v_ref_num, 0);
  pb.set(zone_param_block::io_ref_num, kXppRefNum);
  pb.set(zone_param_block::cs_code, kXppCall);
  pb.set(zone_param_block::request, kZoneListRequest);
  pb.set(zone_param_block::timeout, 4);
  pb.set(zone_param_block::retries, 8);
  pb.set(zone_param_block::continuation0, 0);
  pb.set(zone_param_block::continuation1, 0);
  pb.set(zone_param_block::reply_buffer, reply);
  store<int16_t>(count_out, 0);

  int16_t error;
  for (;;) {
    error = int16_t(s16(self.call_import(Import::PBControlSync, block)));
    if (error != 0) break;
    // Names lie one after another in the reply; none is read past its end, and each is cut
    // to the 32 characters a name slot holds.
    int16_t in_reply = pb.get(zone_param_block::zone_count);
    uint32_t p = reply;
    for (int16_t k = 0; k < in_reply && load<int16_t>(count_out) < maximum; ++k) {
      if (p >= reply + kZoneReplySize) break;
      uint8_t length = load<uint8_t>(p);
      if (p + 1 + length > reply + kZoneReplySize) break;
      uint32_t slot = names + uint32_t(load<int16_t>(count_out)) * kZoneNameSize;
      if (length <= kZoneNameMaximum) {
        self.call(pstrcpy, slot, p);
      } else {
        self.call_import(Import::BlockMove, p + 1, slot + 1, int32_t(kZoneNameMaximum));
        store<uint8_t>(slot, kZoneNameMaximum);
      }
      p += 1u + length;
      store<int16_t>(count_out, int16_t(load<int16_t>(count_out) + 1));
      self.poll();
    }
    if (pb.get(zone_param_block::last_reply) != 0 || load<int16_t>(count_out) >= maximum) break;
    self.poll();
  }

  if (error == 0) {
    self.call(qsort, names, uint32_t(load<int16_t>(count_out)), kZoneNameSize, routine_vector(zone_name_compare));
    error = int16_t(s16(self.call(NetGetLocalZoneName, local_name)));
    if (error == 0) {
      store<int16_t>(local_out, 0);
      for (int16_t i = 0; i < load<int16_t>(count_out); ++i) {
        if (s16(self.call_import(Import::IUCompString, names + uint32_t(i) * kZoneNameSize, local_name)) == 0) {
          store<int16_t>(local_out, i);
          break;
        }
        self.poll();
      }
    }
  }
  self.call_import(Import::DisposePtr, reply);
  self.call_import(Import::DisposePtr, block);
  ctx.r[3] = lookup_result_word(error);
}

// NetGetLocalZoneName(buffer) -> error: this machine's zone, length-prefixed.
VH_ROUTINE(NetGetLocalZoneName) {
  uint32_t buffer = ctx.r[3];
  uint32_t block = self.call_import(Import::NewPtrClear, zone_param_block::kSize);
  if (block == 0) {
    ctx.r[3] = lookup_result_word(s16(self.call_import(Import::MemError)));
    return;
  }
  Ref<zone_param_block> pb{block};
  pb.set(zone_param_block::io_completion, 0);
  pb.set(zone_param_block::io_ref_num, kXppRefNum);
  pb.set(zone_param_block::cs_code, kXppCall);
  pb.set(zone_param_block::request, kLocalZoneRequest);
  pb.set(zone_param_block::reply_buffer, buffer);
  pb.set(zone_param_block::continuation0, 0);
  pb.set(zone_param_block::continuation1, 0);
  int16_t error = int16_t(s16(self.call_import(Import::PBControlSync, block)));
  self.call_import(Import::DisposePtr, block);
  ctx.r[3] = lookup_result_word(error);
}

// NetGetZonePopupMenu(menu, item out) -> error: fills the menu with the zones (only when
// there is more than one) and checks this machine's; *item out is its item number.
VH_ROUTINE(NetGetZonePopupMenu) {
  uint32_t menu = ctx.r[3], item_out = ctx.r[4];
  while (self.call_import(Import::CountMItems, menu) != 0) {
    self.call_import(Import::DeleteMenuItem, menu, int16_t(1));
    self.poll();
  }
  uint32_t names = self.call_import(Import::NewPtr, uint32_t(kZoneMenuNames) * kZoneNameSize);
  if (names == 0) {
    ctx.r[3] = lookup_result_word(s16(self.call_import(Import::MemError)));
    return;
  }
  Frame<2> frame(self);
  uint32_t count = frame.local(0);
  self.call_import(Import::SetCursor, load<uint32_t>(self.call_import(Import::GetCursor, int16_t(4))));
  int16_t error = int16_t(s16(self.call(NetGetZoneList, names, kZoneMenuNames, count, item_out)));
  store<int16_t>(item_out, int16_t(load<int16_t>(item_out) + 1));
  if (error == 0 && load<int16_t>(count) > 1) {
    for (int16_t i = 0; i < load<int16_t>(count); ++i) {
      self.call_import(Import::AppendMenu, menu, zone_menu_item_text.address);
      self.call_import(Import::SetMenuItemText, menu, int16_t(i + 1), names + uint32_t(i) * kZoneNameSize);
      self.poll();
    }
    self.call_import(Import::CheckItem, menu, load<int16_t>(item_out), true);
  }
  self.call_import(Import::DisposePtr, names);
  self.call_import(Import::SetCursor, qd.address() + kQdArrow);
  ctx.r[3] = lookup_result_word(error);
}

// zone_name_compare(a, b) -> IUCompString(a, b): the order of the zone list.
VH_ROUTINE(zone_name_compare) {
  ctx.r[3] = lookup_result_word(s16(self.call_import(Import::IUCompString, ctx.r[3], ctx.r[4])));
}
