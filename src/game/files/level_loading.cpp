// Level loading: naming the current map file, reading one level's wad and turning its
// chunks into the world's arrays, sizing and carving the map-structure buffer, building
// what the map does not store (map indexes, platforms, scenery), listing entry points and
// finding player starting points.
//
// Map files come from users and other players, so every chunk is held to the array it
// fills: counts are kept within the fixed arrays' capacities, a missing or short 'Minf'
// or 'plac' gives cleared records, level names are cut to fit their field, and a load
// counts only its own failures (an error left pending from before is cleared first).
// A level whose records break the world's rules is refused before anything walks them:
// the load fails with the damaged-level error, the log names the file, the level and the
// first broken rule, and the refused records are cleared away.
#include <algorithm>
#include <string>

#include "game/actors/weapons.h"
#include "game/files/levels.h"
#include "game/shell/shell.h"
#include "game/shell/utilities.h"
#include "game/world/world_hash.h"
#include "game/world/world_invariants.h"
#include "runtime/log.h"
#include "toolbox/dialog.h"

namespace game {
namespace {

// A chunk's data and its count of records of `size` bytes (a 16-bit count, as the game
// keeps it); a missing chunk gives nil and 0.
struct Chunk {
  uint32_t data;
  int32_t length;
  int16_t count(int32_t size) const { return int16_t(s16(uint32_t(divw(length, size)))); }
};

Chunk extract(Routine& self, uint32_t wad, uint32_t tag, uint32_t length_local) {
  uint32_t data = self.call(extract_type_from_wad, wad, tag, length_local);
  return Chunk{data, load<int32_t>(length_local)};
}

// A count held to 0 .. capacity.
int16_t bounded(int32_t count, int32_t capacity) { return int16_t(std::clamp(count, 0, capacity)); }

// ceil(n / 8) as the game rounds it: the quotient toward zero, plus one for a remainder.
int32_t bit_bytes(int32_t n) { return wrap_add(divw(n, 8), (n % 8) != 0 ? 1 : 0); }

// Copies `size` bytes of a level name into a 66-byte name field, cut to 65 characters
// and a zero.
void copy_level_name(Routine& self, uint32_t to, uint32_t from) {
  self.call(strncpy, to, from, int32_t(kLevelNameSize - 1));
  store<uint8_t>(to + kLevelNameSize - 1, 0);
}

void copy_guest(uint32_t to, uint32_t from, uint32_t size) {
  for (uint32_t i = 0; i < size; ++i) store<uint8_t>(to + i, load<uint8_t>(from + i));
}

// The level load_level_from_map is reading (the wad index), for the log; -1 otherwise.
int16_t level_being_read = -1;
// Set when a check refuses the level being processed: its records are cleared, and the
// later checks of its loading would only report the same level again as empty.
bool level_refused = false;

// The name of the current map file (or saved game being restored).
std::string map_file_name() { return fs_spec_name(map_file_spec.address); }

// True when the level's records keep the rules of `stage`. Otherwise the level is refused:
// the log names the file and the broken rule, the damaged-level error is set, and the
// level's records are cleared as for a new level (with no players left of a saved game),
// so that nothing walks them after the failed load.
bool level_keeps_rules(Routine& self, WorldRuleStage stage) {
  std::string detail;
  const char* rule = first_broken_world_rule(stage, detail);
  if (!rule) return true;
  const std::string file = map_file_name();
  if (stage == kRuleSavedLevel)
    log_print(LOG_START | LOG_FILE, "saved game \"%s\": %s (%s)\n", file.c_str(), detail.c_str(), rule);
  else if (level_being_read >= 0)
    log_print(LOG_START | LOG_FILE, "level %d of \"%s\": %s (%s)\n", level_being_read, file.c_str(), detail.c_str(),
              rule);
  else
    log_print(LOG_START | LOG_FILE, "the level received: %s (%s)\n", detail.c_str(), rule);
  level_refused = true;
  self.call(initialize_map_for_new_level);
  if (stage == kRuleSavedLevel) {
    world().set(world_state_data::player_count, 0);
    // The players' weapon records came from the saved game too, and the next game makes
    // its players before it resets their weapons: they are cleared as at start-up.
    if (player_weapons.get() != 0) self.call(memset, player_weapons.get(), 0, kWeaponBlockSize);
  }
  self.call(set_game_error, error_type_game, error_damaged_level);
  return false;
}

}  // namespace
}  // namespace game

// ---------------------------------------------------------------------------------------
// The current map file.

// set_map_file(spec): the spec becomes the current map file and its scenario images.
VH_ROUTINE(set_map_file) {
  uint32_t spec = ctx.r[3];
  copy_guest(map_file_spec.address, spec, fs_spec::kSize);
  self.call(set_scenario_images_file, spec);
  map_file_is_set.set(1);
}

VH_ROUTINE(set_to_default_map) {
  Frame<fs_spec::kSize> frame(self);
  uint32_t spec = frame.local(0);
  self.call(get_default_map_spec, spec);
  self.call(set_map_file, spec);
}

// use_map_file(checksum) -> Boolean: the map file with that checksum, searched along the
// folders the game lists, becomes current.
VH_ROUTINE(use_map_file) {
  uint32_t checksum = ctx.r[3];
  Frame<fs_spec::kSize> frame(self);
  uint32_t spec = frame.local(0);
  bool found = u8(self.call(find_wad_file_that_has_checksum, spec, kMapFileType, kMapSearchPathStrings,
                            checksum)) != 0;
  if (found) self.call(set_map_file, spec);
  ctx.r[3] = found ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// Reading a level.

// load_level_from_map(level) -> Boolean. Level -1 reads the one wad of a saved game, as
// a restore.
VH_ROUTINE(load_level_from_map) {
  int16_t level = int16_t(s16(ctx.r[3]));
  self.call(clear_game_error);
  if (map_file_is_set.get() == 0) {
    self.call(set_game_error, error_type_game, error_no_map_file);
  } else {
    bool restoring = level == -1;
    int16_t index = restoring ? int16_t(0) : level;
    Frame<wad_header::kSize> frame(self);
    Ref<wad_header> header{frame.local(0)};
    int16_t file = int16_t(s16(self.call(open_wad_file_for_reading, map_file_spec.address)));
    if (file != -1) {
      if (u8(self.call(read_wad_header, file, header.address)) != 0) {
        if (index < 0 || index >= header.get(wad_header::wad_count)) {
          self.call(set_game_error, error_type_game, error_level_out_of_range);
        } else {
          uint32_t wad = self.call(read_indexed_wad_from_file, file, header.address, index, uint8_t(1));
          if (wad != 0) {
            level_being_read = index;
            self.call(process_map_wad, wad, uint8_t(restoring ? 1 : 0), header.get(wad_header::data_version));
            level_being_read = -1;
            self.call(free_wad, wad);
          }
        }
      }
      self.call(close_wad_file, file);
    }
  }
  const bool failed = (self.call(error_pending) & 0xFF) != 0;
  // A failed load is followed by the game's alert; it names the file as well.
  alert_name_file(failed && map_file_is_set.get() != 0 ? map_file_name() : std::string());
  ctx.r[3] = failed ? 0 : 1;
}

// process_map_wad(wad, restoring, version) -> 1: the level's chunks into the world, in
// the order the world needs them.
VH_ROUTINE(process_map_wad) {
  uint32_t wad = ctx.r[3];
  bool restoring = u8(ctx.r[4]) != 0;
  int16_t version = int16_t(s16(ctx.r[5]));
  Frame<4 + kPlacementBlockSize> frame(self);
  uint32_t length = frame.local(0);

  level_refused = false;
  note_level_read();
  self.call(initialize_map_for_new_level);
  self.call(InitializeElevators);
  self.call(allocate_map_structure_for_map, wad);

  Chunk c = extract(self, wad, kTagPoints, length);
  if (c.count(kPointSize) != 0) {
    self.call(load_points, c.data, c.count(kPointSize));
  } else {
    c = extract(self, wad, kTagEndpoints, length);
    int16_t count = c.count(kEndpointSize);
    self.call(memcpy, endpoints.get(), c.data, wrap_mul(count, kEndpointSize));
    world().set(world_state_data::endpoint_count, count);
  }
  c = extract(self, wad, kTagLines, length);
  self.call(load_lines, c.data, c.count(kLineSize));
  c = extract(self, wad, kTagSides, length);
  self.call(load_sides, c.data, c.count(kSideSize), version);
  c = extract(self, wad, kTagPolygons, length);
  self.call(load_polygons, c.data, c.count(kPolygonSize));

  if (!restoring) {
    c = extract(self, wad, kTagLights, length);
    self.call(load_lights, c.data, c.count(kStaticLightSize));
    // A fresh level's objects are linked into their polygons as they are placed. A saved
    // game keeps its polygons' list heads: the saved objects' links continue from them,
    // and nothing places those objects again.
    for (int32_t i = 0; i < world().get(world_state_data::polygon_count); ++i) {
      get_polygon(i).set(polygon_data::first_object, -1);
      self.poll();
    }
  }

  c = extract(self, wad, kTagAnnotations, length);
  self.call(load_annotations, c.data, c.count(kAnnotationSize));
  c = extract(self, wad, kTagObjects, length);
  self.call(load_objects, c.data, c.count(kSavedObjectSize));

  c = extract(self, wad, kTagMapInfo, length);
  if (c.data != 0 && c.length >= int32_t(kMapInformationSize)) {
    self.call(load_map_info, c.data);
  } else {
    self.call(memset, map_information.get(), 0, int32_t(kMapInformationSize));
  }

  c = extract(self, wad, kTagPlacements, length);
  uint32_t placements = c.data;
  if (c.data == 0 || c.length < kPlacementBlockSize) {
    placements = frame.local(4);
    self.call(memset, placements, 0, kPlacementBlockSize);
  }
  // The monster half (768 bytes on) first, then the item half.
  self.call(load_placement_data, placements + kMonsterPlacementsOffset, placements);

  if (!restoring) {
    c = extract(self, wad, kTagMedia, length);
    self.call(load_media, c.data, c.count(kMediaSize));
  }
  c = extract(self, wad, kTagElevators, length);
  self.call(LoadElevators, c.data, c.count(kElevatorSize));
  c = extract(self, wad, kTagAmbientSounds, length);
  self.call(load_ambient_sound_images, c.data, c.count(kAmbientSoundImageSize));
  c = extract(self, wad, kTagRandomSounds, length);
  self.call(load_random_sound_images, c.data, c.count(kRandomSoundImageSize));

  if (restoring) {
    self.call(complete_restoring_level, wad);
    level_keeps_rules(self, kRuleSavedLevel);
  } else if (level_keeps_rules(self, kRuleMapLevel)) {
    Chunk indexes = extract(self, wad, kTagMapIndexes, length);
    Chunk statics = extract(self, wad, kTagPlatformStatics, length);
    Chunk records = extract(self, wad, kTagPlatforms, length);
    self.call(complete_loading_level, indexes.data, indexes.count(kMapIndexSize), statics.data,
              statics.count(kStaticPlatformSize), records.data, records.count(kPlatformSize), version);
    if (!level_refused) level_keeps_rules(self, kRuleNewLevel);
  }
  ctx.r[3] = 1;
}

// allocate_map_structure_for_map(wad): the geometry chunks must be whole numbers of
// records (else the fatal alert with the chunk's code); the buffer is sized for them.
VH_ROUTINE(allocate_map_structure_for_map) {
  uint32_t wad = ctx.r[3];
  Frame<4> frame(self);
  uint32_t length = frame.local(0);
  auto counted = [&](uint32_t tag, int32_t size, int32_t code) {
    Chunk c = extract(self, wad, tag, length);
    int16_t count = c.count(size);
    if (c.length != wrap_mul(count, size)) {
      // A level read from a file (not one received from the network) names its file.
      if (level_being_read >= 0) alert_name_file(map_file_name());
      self.call(alert_user, int16_t(0), kAlertStrings, kBadChunkLengthMessage, code);
    }
    return count;
  };
  int16_t endpoint_count = counted(kTagPoints, kPointSize, kPointsErrorCode);
  if (endpoint_count == 0) endpoint_count = counted(kTagEndpoints, kEndpointSize, kEndpointsErrorCode);
  int16_t line_count = counted(kTagLines, kLineSize, kLinesErrorCode);
  int16_t side_count = counted(kTagSides, kSideSize, kSidesErrorCode);
  int16_t polygon_count = counted(kTagPolygons, kPolygonSize, kPolygonsErrorCode);
  self.call(allocate_map_for_counts, polygon_count, side_count, endpoint_count, line_count);
}

// allocate_map_for_counts(polygons, sides, endpoints, lines): one buffer for the level's
// geometry, carved in a fixed order.
VH_ROUTINE(allocate_map_for_counts) {
  int32_t p = s16(ctx.r[3]), s = s16(ctx.r[4]), e = s16(ctx.r[5]), l = s16(ctx.r[6]);
  int32_t index_bytes = wrap_add(wrap_mul(p, kMapIndexBytesPerPolygon), kMapIndexExtraBytes);
  int32_t line_bits = bit_bytes(l), polygon_bits = bit_bytes(p);
  int32_t total = wrap_mul(p, kPolygonSize);
  total = wrap_add(total, wrap_mul(s, kSideSize));
  total = wrap_add(total, wrap_mul(e, kEndpointSize));
  total = wrap_add(total, wrap_mul(l, kLineSize));
  total = wrap_add(total, index_bytes);
  total = wrap_add(total, line_bits);
  total = wrap_add(total, polygon_bits);
  self.call(reallocate_map_structure_memory, total);
  self.call(set_map_index_buffer_size, index_bytes);
  polygons.set(self.call(get_map_structure_chunk, wrap_mul(p, kPolygonSize)));
  sides.set(self.call(get_map_structure_chunk, wrap_mul(s, kSideSize)));
  endpoints.set(self.call(get_map_structure_chunk, wrap_mul(e, kEndpointSize)));
  lines.set(self.call(get_map_structure_chunk, wrap_mul(l, kLineSize)));
  map_indexes.set(self.call(get_map_structure_chunk, index_bytes));
  overhead_map_line_bits.set(self.call(get_map_structure_chunk, line_bits));
  overhead_map_polygon_bits.set(self.call(get_map_structure_chunk, polygon_bits));
}

// ---------------------------------------------------------------------------------------
// The chunk loaders.

// load_points(data, count): x and y of each endpoint; the rest is derived later.
VH_ROUTINE(load_points) {
  uint32_t data = ctx.r[3];
  int16_t count = int16_t(s16(ctx.r[4]));
  for (int32_t i = 0; i < count; ++i) {
    uint32_t at = endpoints.get() + uint32_t(i) * kEndpointSize + endpoint_data::vertex_x.offset;
    store<uint32_t>(at, load<uint32_t>(data + uint32_t(i) * kPointSize));
    self.poll();
  }
  world().set(world_state_data::endpoint_count, count);
}

VH_ROUTINE(load_lines) {
  int16_t count = int16_t(s16(ctx.r[4]));
  self.call(memcpy, lines.get(), ctx.r[3], wrap_mul(count, kLineSize));
  world().set(world_state_data::line_count, count);
}

// load_sides(data, count, version): version-0 maps predate the transparent texture
// descriptor and the ambient delta, which are set to none and 0.
VH_ROUTINE(load_sides) {
  int16_t count = int16_t(s16(ctx.r[4]));
  int16_t version = int16_t(s16(ctx.r[5]));
  self.call(memcpy, sides.get(), ctx.r[3], wrap_mul(count, kSideSize));
  if (version == 0) {
    for (int32_t i = 0; i < count; ++i) {
      Ref<side_data> side{sides.get() + uint32_t(i) * kSideSize};
      side.set(side_data::transparent_texture_descriptor, 0xFFFFFFFFu);
      side.set(side_data::ambient_delta, 0);
      self.poll();
    }
  }
  world().set(world_state_data::side_count, count);
}

VH_ROUTINE(load_polygons) {
  int16_t count = int16_t(s16(ctx.r[4]));
  self.call(memcpy, polygons.get(), ctx.r[3], wrap_mul(count, kPolygonSize));
  world().set(world_state_data::polygon_count, count);
}

VH_ROUTINE(load_lights) {
  uint32_t data = ctx.r[3];
  int16_t count = int16_t(s16(ctx.r[4]));
  for (int32_t i = 0; i < count; ++i) {
    self.call(new_light, data + uint32_t(i) * kStaticLightSize);
    self.poll();
  }
}

VH_ROUTINE(load_annotations) {
  int16_t count = bounded(s16(ctx.r[4]), kMaximumAnnotations);
  self.call(memcpy, map_annotations.get(), ctx.r[3], wrap_mul(count, kAnnotationSize));
  world().set(world_state_data::annotation_count, count);
}

VH_ROUTINE(load_objects) {
  int16_t count = bounded(s16(ctx.r[4]), kMaximumSavedObjects);
  self.call(memcpy, saved_objects.get(), ctx.r[3], wrap_mul(count, kSavedObjectSize));
  world().set(world_state_data::saved_object_count, count);
}

VH_ROUTINE(load_map_info) { self.call(memcpy, map_information.get(), ctx.r[3], int32_t(kMapInformationSize)); }

VH_ROUTINE(load_media) {
  uint32_t data = ctx.r[3];
  int16_t count = int16_t(s16(ctx.r[4]));
  for (int32_t i = 0; i < count; ++i) {
    self.call(new_media, data + uint32_t(i) * kMediaSize);
    self.poll();
  }
}

VH_ROUTINE(load_ambient_sound_images) {
  int16_t count = bounded(s16(ctx.r[4]), kMaximumAmbientSoundImages);
  self.call(memcpy, ambient_sound_images.get(), ctx.r[3], wrap_mul(count, kAmbientSoundImageSize));
  world().set(world_state_data::ambient_sound_image_count, count);
}

VH_ROUTINE(load_random_sound_images) {
  int16_t count = bounded(s16(ctx.r[4]), kMaximumRandomSoundImages);
  self.call(memcpy, random_sound_images.get(), ctx.r[3], wrap_mul(count, kRandomSoundImageSize));
  world().set(world_state_data::random_sound_image_count, count);
}

// ---------------------------------------------------------------------------------------
// Completing a fresh level.

// complete_loading_level(iidx, iidx count, plat, plat count, PLAT, PLAT count, version).
VH_ROUTINE(complete_loading_level) {
  uint32_t index_data = ctx.r[3];
  int16_t index_count = int16_t(s16(ctx.r[4]));
  uint32_t static_data = ctx.r[5];
  int16_t static_count = int16_t(s16(ctx.r[6]));
  uint32_t platform_data_in = ctx.r[7];
  int16_t platform_count = int16_t(s16(ctx.r[8]));
  int16_t version = int16_t(s16(ctx.r[9]));
  self.call(load_redundant_map_data, index_data, index_count);
  // The platforms and the scenery are made from the polygons' derived indexes and lists.
  if (!level_keeps_rules(self, kRuleMapGeometry)) return;
  if (static_data != 0 || platform_data_in == 0) {
    self.call(scan_and_add_platforms, static_data, static_count);
  } else {
    int16_t count = bounded(platform_count, kMaximumPlatformRecords);
    self.call(memcpy, platforms.get(), platform_data_in, wrap_mul(count, kPlatformSize));
    world().set(world_state_data::platform_count, count);
  }
  self.call(scan_and_add_scenery);
  if (version == 0) {
    // The guess works on sides; the loop runs over the polygons' count as the game's
    // does, held to the sides there are.
    for (int32_t i = 0; i < world().get(world_state_data::polygon_count) &&
                        i < world().get(world_state_data::side_count);
         ++i) {
      self.call(guess_side_lightsource_indexes, int16_t(i));
      self.poll();
    }
  }
}

// load_redundant_map_data(iidx, count): the map's own indexes, or rebuilt ones (with a
// note to the player, except on the network's other machines).
VH_ROUTINE(load_redundant_map_data) {
  uint32_t data = ctx.r[3];
  int16_t count = int16_t(s16(ctx.r[4]));
  if (data != 0) {
    count = bounded(count, int32_t(std::min<uint32_t>(map_index_capacity.get(), 0x7FFF)));
    self.call(memcpy, map_indexes.get(), data, wrap_mul(count, kMapIndexSize));
    world().set(world_state_data::map_index_count, count);
    return;
  }
  if (!(game_is_networked.get() != 0 && local_player_index.get() != 0))
    self.call(alert_user, int16_t(1), kAlertStrings, kNoMapIndexesMessage, int32_t(-1));
  self.call(recalculate_redundant_map);
  self.call(precalculate_map_indexes);
}

VH_ROUTINE(recalculate_redundant_map) {
  for (int32_t i = 0; i < world().get(world_state_data::polygon_count); ++i) {
    self.call(recalculate_redundant_polygon_data, int16_t(i));
    self.poll();
  }
  for (int32_t i = 0; i < world().get(world_state_data::line_count); ++i) {
    self.call(recalculate_redundant_line_data, int16_t(i));
    self.poll();
  }
  for (int32_t i = 0; i < world().get(world_state_data::endpoint_count); ++i) {
    self.call(recalculate_redundant_endpoint_data, int16_t(i));
    self.poll();
  }
}

// scan_and_add_platforms(plat, count): a platform for every platform polygon, from its
// 'plat' record or, without one, the defaults of type 1.
VH_ROUTINE(scan_and_add_platforms) {
  uint32_t data = ctx.r[3];
  int16_t count = int16_t(s16(ctx.r[4]));
  for (int32_t p = 0; p < world().get(world_state_data::polygon_count); ++p) {
    uint32_t polygon = get_polygon(p).address;
    if (load<int16_t>(polygon + polygon_data::type.offset) == kPlatformPolygonType) {
      int32_t j = 0;
      for (; j < count; ++j) {
        if (load<int16_t>(data + uint32_t(j) * kStaticPlatformSize + kStaticPlatformPolygon) == p) break;
        self.poll();
      }
      if (j < count) {
        self.call(new_platform, data + uint32_t(j) * kStaticPlatformSize, int16_t(p));
      } else {
        store<int16_t>(polygon + polygon_data::permutation.offset, 1);
        uint32_t defaults = self.call(get_defaults_for_platform_type, int16_t(1));
        self.call(new_platform, defaults, int16_t(p));
      }
    }
    self.poll();
  }
}

VH_ROUTINE(scan_and_add_scenery) {
  Frame<object_location::kSize> frame(self);
  Ref<object_location> location{frame.local(0)};
  for (int32_t i = 0; i < world().get(world_state_data::saved_object_count); ++i) {
    uint32_t object = get_saved_object(i).address;
    if (load<int16_t>(object + kSavedObjectType) == kSavedScenery) {
      location.set(object_location::x, load<int16_t>(object + kSavedObjectX));
      location.set(object_location::y, load<int16_t>(object + kSavedObjectY));
      location.set(object_location::z, load<int16_t>(object + kSavedObjectZ));
      location.set(object_location::polygon_index, load<int16_t>(object + kSavedObjectPolygon));
      location.set(object_location::facing, load<int16_t>(object + kSavedObjectFacing));
      location.set(object_location::unused_10, 0);
      location.set(object_location::flags, load<uint16_t>(object + kSavedObjectFlags));
      self.call(new_scenery, location.address, load<int16_t>(object + kSavedObjectIndex));
    }
    self.poll();
  }
}

// ---------------------------------------------------------------------------------------
// Entry points and starting points.

// get_indexed_entry_point(entry, index, mask) -> Boolean: the first level from *index on
// whose entry-point flags share a bit with the mask; *index is advanced past it.
VH_ROUTINE(get_indexed_entry_point) {
  uint32_t entry = ctx.r[3], index = ctx.r[4], mask = ctx.r[5];
  Frame<wad_header::kSize + 4> frame(self);
  Ref<wad_header> header{frame.local(0)};
  uint32_t length = frame.local(wad_header::kSize);
  uint32_t found = 0;
  int16_t file = int16_t(s16(self.call(open_wad_file_for_reading, map_file_spec.address)));
  if (file == -1) {
    ctx.r[3] = 0;
    return;
  }
  if (u8(self.call(read_wad_header, file, header.address)) != 0) {
    if (header.get(wad_header::application_directory_data_size) == int16_t(map_directory_data::kSize)) {
      uint32_t directory = self.call(read_directory_data, file, header.address);
      if (directory != 0) {
        for (int32_t i = load<int16_t>(index); i < header.get(wad_header::wad_count); ++i) {
          Ref<map_directory_data> d{self.call(get_indexed_directory_data, header.address, int16_t(i), directory)};
          if (d.get(map_directory_data::entry_point_flags) & mask) {
            store<int16_t>(entry, int16_t(i));
            copy_level_name(self, entry + 4, d.address + 8);
            store<int16_t>(index, int16_t(i + 1));
            found = 1;
            break;
          }
          self.poll();
        }
        self.call_import(Import::DisposePtr, directory);
      }
    } else {
      for (int32_t i = load<int16_t>(index); i < header.get(wad_header::wad_count); ++i) {
        uint32_t wad = self.call(read_indexed_wad_from_file, file, header.address, int16_t(i), uint8_t(1));
        if (wad != 0) {
          Chunk info = extract(self, wad, kTagMapInfo, length);
          if (info.data != 0 && info.length >= int32_t(kMapInformationSize) &&
              (load<uint32_t>(info.data + kMapInformationEntryFlags) & mask)) {
            store<int16_t>(entry, int16_t(i));
            copy_level_name(self, entry + 4, info.data + kMapInformationName);
            store<int16_t>(index, int16_t(i + 1));
            found = 1;
          }
          self.call(free_wad, wad);
          if (found) break;
        }
        self.poll();
      }
    }
  }
  self.call(close_wad_file, file);
  ctx.r[3] = found;
}

// get_player_starting_location_and_facing(team, index, tag, location) -> count. Team -1
// is any team but the return points (9); team 9 takes only the points of the tag.
VH_ROUTINE(get_player_starting_location_and_facing) {
  int16_t team = int16_t(s16(ctx.r[3])), index = int16_t(s16(ctx.r[4])), tag = int16_t(s16(ctx.r[5]));
  uint32_t location = ctx.r[6];
  int16_t matches = 0;
  for (int32_t i = 0; i < world().get(world_state_data::saved_object_count); ++i) {
    uint32_t object = get_saved_object(i).address;
    if (load<int16_t>(object + kSavedObjectType) == kSavedPlayerStart) {
      int16_t its_team = load<int16_t>(object + kSavedObjectIndex);
      bool match = its_team == team || (team == -1 && its_team != kReturnPointTeam);
      if (match && team == kReturnPointTeam && load<int16_t>(object + kSavedObjectFlags) != tag) match = false;
      if (match) {
        if (location != 0 && matches == index) {
          Ref<object_location> l{location};
          l.set(object_location::x, load<int16_t>(object + kSavedObjectX));
          l.set(object_location::y, load<int16_t>(object + kSavedObjectY));
          l.set(object_location::z, load<int16_t>(object + kSavedObjectZ));
          l.set(object_location::polygon_index, load<int16_t>(object + kSavedObjectPolygon));
          l.set(object_location::facing, load<int16_t>(object + kSavedObjectFacing));
          l.set(object_location::unused_10, 0);
          l.set(object_location::flags, team == kReturnPointTeam ? 0 : load<uint16_t>(object + kSavedObjectFlags));
          ctx.r[3] = uint32_t(int32_t(int16_t(index + 1)));
          return;
        }
        ++matches;
      }
    }
    self.poll();
  }
  ctx.r[3] = uint32_t(int32_t(matches));
}
