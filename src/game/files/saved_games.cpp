// Saved games: the save and load dialogs, the writer and the reader of the saved-game
// file, the table that maps chunk tags to the game's arrays, and the revisit record that
// keeps a level's objects when the players leave it.
#include <algorithm>
#include <cstring>

#include "game/files/saved_games.h"
#include "game/hooks.h"
#include "game/network/network.h"
#include "game/world/map.h"
#include "game/world/objects.h"
#include "game/world/world.h"
#include "runtime/memory_manager.h"

namespace game {
namespace {

constexpr uint32_t tag_of(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
         uint32_t(uint8_t(s[3]));
}

constexpr uint32_t kStandardFileReplyBytes = 88, kReplyGood = 0, kReplyFile = 6;
constexpr int16_t kWritePermissionResources = 2;
constexpr int16_t kDuplicateFileName = -48;  // no temporary name is left beside the save
constexpr uint32_t kPlayerSize = 436, kMaximumPlayers = 8;
constexpr uint32_t kPlacementInfoSize = 128 * 12;
constexpr uint32_t kRevisitRecordsSize = kRevisitRecordSize * kRevisitRecordCount;
constexpr uint32_t kMaxLevelNameCharacters = 65;

uint32_t ceil_eighth(int32_t n) { return uint32_t(wrap_add(n, 7) >> 3); }

// The map-structure counts the loader carved the level's arrays for.
struct CarvedCounts {
  int16_t endpoints, lines, sides, polygons;
};

// Bytes a restored chunk of `tag` may fill: the array's own size, never the file's word.
uint32_t restore_capacity(uint32_t tag, uint32_t reported, const CarvedCounts& carved) {
  auto count = [](int16_t n) { return uint32_t(std::max<int32_t>(n, 0)); };
  switch (tag) {
    case tag_of("plyr"): return kPlayerSize * kMaximumPlayers;
    case tag_of("dwol"): return world_state_data::kSize;
    case tag_of("mobj"): return kMapObjectArraySize;
    case tag_of("mOns"): return kMonsterArraySize;
    case tag_of("fx  "): return kEffectArraySize;
    case tag_of("bang"): return kProjectileArraySize;
    case tag_of("weap"): return reported;
    case tag_of("alin"): return (count(carved.lines) + 7) / 8;
    case tag_of("apol"): return (count(carved.polygons) + 7) / 8;
    case tag_of("plac"): return kPlacementInfoSize;
    case tag_of("medi"): return kMediaArraySize;
    case tag_of("PLAT"): return kPlatformArraySize;
    case tag_of("LITE"): return kLightArraySize;
    case tag_of("ambi"): return kAmbientSoundImageArraySize;
    case tag_of("bonk"): return kRandomSoundImageArraySize;
    case tag_of("NOTE"): return kMapAnnotationArraySize;
    case tag_of("OBJS"): return kSavedObjectArraySize;
    case tag_of("Minf"): return kMapInformationSize;
    case tag_of("iidx"): return 2 * map_index_capacity.get();
    case tag_of("EPNT"): return endpoint_data::kSize * count(carved.endpoints);
    case tag_of("LINS"): return line_data::kSize * count(carved.lines);
    case tag_of("SIDS"): return side_data::kSize * count(carved.sides);
    case tag_of("POLY"): return polygon_data::kSize * count(carved.polygons);
    default: return 0;
  }
}

// Holds the restored world's counts to what its arrays can hold.
void clamp_world_counts(const CarvedCounts& carved) {
  Ref<world_state_data> w = world();
  auto clamp = [&](auto field, int32_t capacity) {
    int32_t v = w.get(field);
    w.set(field, int16_t(std::clamp<int32_t>(v, 0, std::max<int32_t>(capacity, 0))));
  };
  clamp(world_state_data::player_count, int32_t(kMaximumPlayers));
  clamp(world_state_data::platform_count, 64);
  clamp(world_state_data::endpoint_count, carved.endpoints);
  clamp(world_state_data::line_count, carved.lines);
  clamp(world_state_data::side_count, carved.sides);
  clamp(world_state_data::polygon_count, carved.polygons);
  clamp(world_state_data::map_index_count, int32_t(std::min<uint32_t>(map_index_capacity.get(), 0x7FFF)));
  clamp(world_state_data::ambient_sound_image_count, 64);
  clamp(world_state_data::random_sound_image_count, 64);
  clamp(world_state_data::object_count, kMaximumObjects);
  clamp(world_state_data::monster_count, kMaximumMonsters);
  clamp(world_state_data::projectile_count, kMaximumProjectiles);
  clamp(world_state_data::effect_count, kMaximumEffects);
  clamp(world_state_data::light_count, kMaximumLights);
  clamp(world_state_data::annotation_count, kMaximumAnnotations);
  clamp(world_state_data::saved_object_count, kMaximumObjects);
}

}  // namespace
}  // namespace game

// tag_to_global_array_and_size(table, tag, size out) -> the array the tag names (nil for
// a tag it does not know), its size in bytes stored through the third argument.
VH_ROUTINE(tag_to_global_array_and_size) {
  Ref<saved_game_tag_entry> table{ctx.r[3]};
  uint32_t tag = ctx.r[4], size_out = ctx.r[5];
  int32_t element = 0;
  for (int32_t i = 0; i < number_of_saved_game_tags.get(); ++i) {
    if (table[i].get(saved_game_tag_entry::tag) == tag) {
      element = table[i].get(saved_game_tag_entry::element_size);
      break;
    }
    self.poll();
  }
  Ref<world_state_data> w = world();
  auto times = [&](auto field) { return wrap_mul(w.get(field), element); };
  uint32_t array = 0;
  int32_t size = 0;
  switch (tag) {
    case tag_of("plyr"): array = players.get(); size = times(world_state_data::player_count); break;
    case tag_of("dwol"): array = w.address; size = element; break;
    case tag_of("mobj"): array = map_objects.get(); size = times(world_state_data::object_count); break;
    case tag_of("mOns"): array = monsters.get(); size = times(world_state_data::monster_count); break;
    case tag_of("fx  "): array = effects.get(); size = times(world_state_data::effect_count); break;
    case tag_of("bang"): array = projectiles.get(); size = times(world_state_data::projectile_count); break;
    case tag_of("weap"):
      array = self.call(get_weapon_array);
      size = int32_t(self.call(calculate_weapon_array_length));
      break;
    case tag_of("alin"): array = overhead_map_line_bits.get(); size = int32_t(ceil_eighth(world().get(world_state_data::line_count))); break;
    case tag_of("apol"): array = overhead_map_polygon_bits.get(); size = int32_t(ceil_eighth(world().get(world_state_data::polygon_count))); break;
    case tag_of("plac"): array = self.call(get_placement_info); size = element; break;
    case tag_of("medi"): array = medias.get(); size = wrap_mul(16, element); break;
    case tag_of("PLAT"): array = platforms.get(); size = times(world_state_data::platform_count); break;
    case tag_of("LITE"): array = lights.get(); size = times(world_state_data::light_count); break;
    case tag_of("ambi"): array = ambient_sound_images.get(); size = times(world_state_data::ambient_sound_image_count); break;
    case tag_of("bonk"): array = random_sound_images.get(); size = times(world_state_data::random_sound_image_count); break;
    case tag_of("NOTE"): array = map_annotations.get(); size = times(world_state_data::annotation_count); break;
    case tag_of("OBJS"): array = saved_objects.get(); size = times(world_state_data::saved_object_count); break;
    case tag_of("Minf"): array = map_information.get(); size = element; break;
    case tag_of("iidx"): array = map_indexes.get(); size = times(world_state_data::map_index_count); break;
    case tag_of("EPNT"): array = endpoints.get(); size = wrap_mul(w.get(world_state_data::endpoint_count), 16); break;
    case tag_of("LINS"): array = lines.get(); size = times(world_state_data::line_count); break;
    case tag_of("SIDS"): array = sides.get(); size = times(world_state_data::side_count); break;
    case tag_of("POLY"): array = polygons.get(); size = times(world_state_data::polygon_count); break;
    default: break;
  }
  store<int32_t>(size_out, size);
  ctx.r[3] = array;
}

// build_save_game_wad(header, length out) -> a modifiable wad of the running level: one
// chunk per table entry whose size is not 0, in table order, then the revisit records.
VH_ROUTINE(build_save_game_wad) {
  Frame<4> frame(self);
  uint32_t size = frame.local(0);
  uint32_t header = ctx.r[3], length = ctx.r[4];
  uint32_t wad = self.call(create_empty_wad);
  if (wad == 0) {
    ctx.r[3] = 0;
    return;
  }
  self.call(recalculate_map_counts);
  for (int32_t i = 0; i < number_of_saved_game_tags.get(); ++i) {
    uint32_t tag = Ref<saved_game_tag_entry>{saved_game_tag_table.address}[i].get(saved_game_tag_entry::tag);
    uint32_t data = self.call(tag_to_global_array_and_size, saved_game_tag_table.address, tag, size);
    if (load<int32_t>(size) != 0) wad = self.call(append_data_to_wad, wad, tag, data, load<int32_t>(size), 0);
    self.poll();
  }
  wad = self.call(append_data_to_wad, wad, kRevisitRecordsTag, revisit_records.address, int32_t(kRevisitRecordsSize), 0);
  store<int32_t>(length, int32_t(self.call(calculate_wad_length, header, wad)));
  ctx.r[3] = wad;
}

// add_finishing_touches_to_save_file(spec): the level's name as 'STR ' 128 in the file's
// resource fork (skipped when it cannot be opened), then the application-name resource.
VH_ROUTINE(add_finishing_touches_to_save_file) {
  Frame<256 + 4> frame(self);
  uint32_t buffer = frame.local(0), handle = frame.local(256);
  uint32_t spec = ctx.r[3];
  int16_t ref = int16_t(s16(self.call_import(Import::FSpOpenResFile, spec, kWritePermissionResources)));
  if (ref >= 0) {
    // The name field holds 66 bytes; a name without its zero is cut to 65 characters.
    uint32_t name = map_information.get() + kLevelNameOffset;
    uint32_t n = 0;
    while (n < kMaxLevelNameCharacters && load<uint8_t>(name + n) != 0) ++n;
    guest_move_bytes(name, buffer, n);
    store<uint8_t>(buffer + n, 0);
    self.call_import(Import::c2pstr, buffer);
    self.call_import(Import::PtrToHand, buffer, handle, int32_t(load<uint8_t>(buffer)) + 1);
    self.call_import(Import::AddResource, load<uint32_t>(handle), kLevelNameResourceType, kLevelNameResourceId,
                     saved_game_resource_name.address);
    self.call_import(Import::ReleaseResource, load<uint32_t>(handle));
    self.call_import(Import::CloseResFile, ref);
  }
  self.call(getpstr, buffer, kFileNameList, kApplicationNameIndex);
  self.call(add_application_name_to_fsspec, spec, buffer);
}

// save_game_file(spec) -> Boolean: writes the running game. The file is written whole
// (both forks) under a temporary name beside the target and put in its place only when
// every write succeeded, so a failed save leaves the earlier save as it was; the revert
// information names the file only once it is saved. Only this save's own failures count:
// an error left pending from before is cleared first.
VH_ROUTINE(save_game_file) {
  Frame<wad_header::kSize + 4 + directory_entry::kSize + 2 + fs_spec::kSize> frame(self);
  uint32_t header = frame.local(0), length = frame.local(128), directory = frame.local(132);
  uint32_t temporary = frame.local(144);
  uint32_t spec = ctx.r[3];
  self.call(set_game_error, int16_t(0), int16_t(0));
  world().set(world_state_data::saved_random_seed, uint16_t(self.call(get_random_seed)));
  self.call(fill_default_wad_header, spec, kCurrentWadVersion, kSavedGameDataVersion, int16_t(1), int16_t(0), header);

  bool written = false;
  int16_t err = temporary_file_spec(spec, temporary) ? int16_t(0) : kDuplicateFileName;
  if (err == 0) {
    err = int16_t(s16(self.call(create_wadfile, temporary, kSavedGameFileType)));
    if (err == 0) {
      int16_t id = int16_t(s16(self.call(open_wad_file_for_writing, temporary)));
      if (id >= 0) {
        uint32_t wad = 0;
        if (u8(self.call(write_wad_header, id, header)) != 0) {
          wad = self.call(build_save_game_wad, header, length);
          if (wad != 0) {
            self.call(set_indexed_directory_offset_and_length, header, directory, int16_t(0),
                      int32_t(wad_header::kSize), load<int32_t>(length), int16_t(0));
            if (u8(self.call(write_wad, id, header, wad, int32_t(wad_header::kSize))) != 0) {
              Ref<wad_header> h{header};
              h.set(wad_header::directory_offset, wrap_add(int32_t(wad_header::kSize), load<int32_t>(length)));
              h.set(wad_header::parent_checksum, self.call(read_wad_file_checksum, map_file_spec.address));
              if (u8(self.call(write_wad_header, id, header)) != 0 &&
                  u8(self.call(write_directorys, id, header, directory)) != 0) {
                self.call(add_finishing_touches_to_save_file, temporary);
                written = true;
              }
            }
            self.call(free_wad, wad);
          }
        }
        self.call(close_wad_file, id);
      }
    }
  }

  int16_t pending = err == 0 ? int16_t(s16(self.call(get_game_error, 0))) : err;
  bool ok = written && err == 0 && pending == 0;
  if (err == 0) {
    // Put in place, or thrown away; a failed replacement is this save's failure.
    int16_t r = finish_temporary_file(self, temporary, spec, ok);
    if (ok && r != 0) {
      ok = false;
      self.call(set_game_error, int16_t(0), r);
    }
  }
  if (ok) {
    store<uint8_t>(revert_game_info.address + kRevertSavedGameFlag, 1);
    guest_move_bytes(spec, revert_game_info.address + kRevertSavedGameSpec, fs_spec::kSize);
    ctx.r[3] = 1;
    return;
  }
  if (err == 0) pending = int16_t(s16(self.call(get_game_error, 0)));
  if (err != 0 || pending != 0) {
    self.call(alert_user, int16_t(1), kAlertStrings, kSaveFailedMessage, int16_t(err != 0 ? err : pending));
    self.call(set_game_error, int16_t(0), int16_t(0));
  }
  ctx.r[3] = 0;
}

// save_game() -> Boolean: the save dialog, then the save (0 when cancelled).
VH_ROUTINE(save_game) {
  Frame<256 + 256 + kStandardFileReplyBytes> frame(self);
  uint32_t name = frame.local(0), prompt = frame.local(256), reply = frame.local(512);
  uint32_t result = 0;
  self.call(pause_game);
  self.call_import(Import::ShowCursor);
  self.call(get_current_saved_game_name, name);
  self.call(getpstr, prompt, kSavePromptList, int16_t(0));
  std::memset(guest_span(reply, kStandardFileReplyBytes), 0, kStandardFileReplyBytes);
  self.call_import(Import::StandardPutFile, prompt, name, reply);
  if (load<uint8_t>(reply + kReplyGood) != 0) result = u8(self.call(save_game_file, reply + kReplyFile));
  self.call_import(Import::HideCursor);
  self.call(resume_game);
  ctx.r[3] = result;
}

// choose_saved_game_to_load(spec) -> Boolean: the open dialog for saved games.
VH_ROUTINE(choose_saved_game_to_load) {
  Frame<4 + kStandardFileReplyBytes> frame(self);
  uint32_t types = frame.local(0), reply = frame.local(4);
  uint32_t spec = ctx.r[3];
  store<uint32_t>(types, kSavedGameFileType);
  std::memset(guest_span(reply, kStandardFileReplyBytes), 0, kStandardFileReplyBytes);
  self.call_import(Import::StandardGetFile, 0u, int16_t(1), types, reply);
  uint8_t good = load<uint8_t>(reply + kReplyGood);
  if (good != 0) self.call_import(Import::BlockMove, reply + kReplyFile, spec, fs_spec::kSize);
  ctx.r[3] = good != 0 ? 1 : 0;
}

// load_game_from_file(spec) -> Boolean: loads a saved game, then makes the map file it
// was made from current (or the default map, after an alert, when that file is gone). A
// saved game whose level cannot be read gives the map file back to the one named before:
// left current, it would be the map every later new game reads its level from.
VH_ROUTINE(load_game_from_file) {
  uint32_t spec = ctx.r[3];
  Frame<fs_spec::kSize> frame(self);
  const uint32_t previous_map = frame.local(0);
  game_is_networked.set(0);
  self.call(initialize_players);
  self.call(initialize_monsters);
  self.call(initialize_player_weapons);
  store<uint8_t>(revert_game_info.address + kRevertSavedGameFlag, 1);
  guest_move_bytes(spec, revert_game_info.address + kRevertSavedGameSpec, fs_spec::kSize);
  const uint8_t map_was_set = map_file_is_set.get();
  guest_move_bytes(map_file_spec.address, previous_map, fs_spec::kSize);
  self.call(set_map_file, spec);
  if (u8(self.call(load_level_from_map, int16_t(-1))) == 0) {
    if (map_was_set != 0) self.call(set_map_file, previous_map);
    else map_file_is_set.set(0);
    ctx.r[3] = 0;
    return;
  }
  self.call(set_current_player_index, int16_t(0));
  self.call(set_local_player_index, int16_t(0));
  uint32_t checksum = self.call(read_wad_file_parent_checksum, spec);
  if (u8(self.call(use_map_file, checksum)) == 0) {
    self.call(alert_user, int16_t(1), kAlertStrings, kMapFileMissingMessage, int16_t(0));
    self.call(set_to_default_map);
  }
  self.call(set_random_seed, world().get(world_state_data::saved_random_seed));
  self.call(build_links_from_objects);
  ctx.r[3] = u8(self.call(entering_map));
}

// complete_restoring_level(wad): the saved arrays the level loader did not restore, each
// chunk's own length but never past its array, then the revisit records.
VH_ROUTINE(complete_restoring_level) {
  Frame<8> frame(self);
  uint32_t size = frame.local(0), length = frame.local(4);
  uint32_t wad = ctx.r[3];
  const CarvedCounts carved{world().get(world_state_data::endpoint_count), world().get(world_state_data::line_count),
                            world().get(world_state_data::side_count), world().get(world_state_data::polygon_count)};
  for (int32_t i = 0; i < number_of_saved_game_tags.get(); ++i) {
    Ref<saved_game_tag_entry> entry = Ref<saved_game_tag_entry>{saved_game_tag_table.address}[i];
    if (entry.get(saved_game_tag_entry::map_flag) == 0) {
      uint32_t tag = entry.get(saved_game_tag_entry::tag);
      uint32_t array = self.call(tag_to_global_array_and_size, saved_game_tag_table.address, tag, size);
      uint32_t data = self.call(extract_type_from_wad, wad, tag, length);
      int32_t n = load<int32_t>(length);
      uint32_t capacity = restore_capacity(tag, uint32_t(std::max<int32_t>(load<int32_t>(size), 0)), carved);
      uint32_t bytes = std::min<uint32_t>(uint32_t(std::max<int32_t>(n, 0)), capacity);
      if (data != 0 && array != 0 && bytes != 0) guest_move_bytes(data, array, bytes);
    }
    self.poll();
  }
  clamp_world_counts(carved);
  uint32_t data = self.call(extract_type_from_wad, wad, kRevisitRecordsTag, length);
  uint32_t bytes = std::min<uint32_t>(uint32_t(std::max<int32_t>(load<int32_t>(length), 0)), kRevisitRecordsSize);
  if (data != 0 && bytes != 0) guest_move_bytes(data, revisit_records.address, bytes);
  self.call(reset_player_queues);
}

// SaveLevel(level): the revisit record of a level the players leave: every item, every
// object of kind 7 and every monster but a player's body, where it lies relative to its
// polygon's floor (or ceiling), and the level's overhead-map polygon bits.
VH_ROUTINE_BODY(SaveLevel) {
  uint32_t level = u16(ctx.r[3]);
  if (level > uint32_t(kLastRevisitedLevel)) return;
  Ref<revisit_record> record{revisit_records.address + kRevisitRecordSize * level};
  record.set(revisit_record::valid, 1);
  record.set(revisit_record::object_count, 0);
  uint32_t next = record.address + revisit_record::objects.offset;
  for (int32_t i = 0; i < kMaximumObjects; ++i) {
    Ref<map_object> object = get_object(i);
    uint16_t flags = object.get(map_object::flags);
    if ((flags & kObjectInUse) != 0) {
      Ref<revisit_object_entry> entry{next};
      entry.set(revisit_object_entry::location_flags, 0);
      int16_t kind = int16_t(flags & kObjectKindMask);
      bool make = false;
      if (kind == kKindItem || kind == kKindSeven) {
        entry.set(revisit_object_entry::type, object.get(map_object::owner_index));
        make = true;
      } else if (kind == kKindMonster) {
        uint32_t monster = get_monster(object.get(map_object::owner_index)).address;
        int16_t type = load<int16_t>(monster);
        if (type != 0) {
          entry.set(revisit_object_entry::type, type);
          uint16_t mflags = load<uint16_t>(monster + 4);
          uint16_t location = entry.get(revisit_object_entry::location_flags);
          if (mflags & 0x0008) location |= 0x0004;
          if (mflags & 0x0010) location |= 0x0008;
          if (mflags & 0x0100) location |= 0x0040;
          if (mflags & 0x0020) location |= 0x0080;
          entry.set(revisit_object_entry::location_flags, location);
          make = true;
        }
      }
      if (make) {
        entry.set(revisit_object_entry::owner_kind, kind);
        entry.set(revisit_object_entry::polygon, object.get(map_object::polygon));
        entry.set(revisit_object_entry::facing, object.get(map_object::facing));
        entry.set(revisit_object_entry::object_flags, object.get(map_object::flags));
        entry.set(revisit_object_entry::shape, object.get(map_object::shape));
        entry.set(revisit_object_entry::location_xy, object.get(map_object::location_xy));
        Ref<polygon_data> polygon = get_polygon(object.get(map_object::polygon));
        if ((object.get(map_object::flags) & kObjectCeilingRelative) != 0) {
          entry.set(revisit_object_entry::z,
                    int16_t(object.get(map_object::z) - polygon.get(polygon_data::ceiling_height)));
          entry.set(revisit_object_entry::location_flags,
                    uint16_t(entry.get(revisit_object_entry::location_flags) | kRevisitCeilingRelative));
        } else {
          entry.set(revisit_object_entry::z, int16_t(object.get(map_object::z) - polygon.get(polygon_data::floor_height)));
        }
        record.set(revisit_record::object_count, wrap_add(record.get(revisit_record::object_count), 1));
        next += revisit_object_entry::kSize;
      }
    }
    self.poll();
  }
  uint32_t length_at = record.address + revisit_record::polygon_bits_length.offset;
  self.call(tag_to_global_array_and_size, saved_game_tag_table.address, tag_of("apol"), length_at);
  // A level above 512 polygons has more bits than the record holds: the first 64 bytes.
  int32_t n = std::clamp<int32_t>(load<int32_t>(length_at), 0, int32_t(kRevisitPolygonBitsCapacity));
  store<int32_t>(length_at, n);
  if (n != 0) guest_move_bytes(overhead_map_polygon_bits.get(), record.address + revisit_record::polygon_bits.offset, uint32_t(n));
}
