// The world's memory: the fixed arrays allocated once at start-up and reused for every
// level, the map-structure buffer sized per level and carved into the geometry arrays,
// the clearing of the world for a new game and for each level, and the allocation with
// fall-backs that the level loader uses for large transient reads.
#include "game/world/map.h"

namespace game {
namespace {
uint32_t new_ptr(Routine& self, uint32_t size) { return self.call_import(Import::NewPtr, size); }
}  // namespace
}  // namespace game

// allocate_map_memory(): the start-up allocations, in this order; the results are not
// checked and the blocks are never freed.
VH_ROUTINE(allocate_map_memory) {
  map_information.set(new_ptr(self, kMapInformationSize));
  world_state.set(new_ptr(self, world_state_data::kSize));
  monsters.set(new_ptr(self, kMonsterArraySize));
  projectiles.set(new_ptr(self, kProjectileArraySize));
  map_objects.set(new_ptr(self, kMapObjectArraySize));
  effects.set(new_ptr(self, kEffectArraySize));
  lights.set(new_ptr(self, kLightArraySize));
  medias.set(new_ptr(self, kMediaArraySize));
  map_structure.set(0);
  map_structure_size.set(0);
  map_structure_used.set(0);
  self.call(reallocate_map_structure_memory, kInitialMapStructureSize);
  platforms.set(new_ptr(self, kPlatformArraySize));
  ambient_sound_images.set(new_ptr(self, kAmbientSoundImageArraySize));
  random_sound_images.set(new_ptr(self, kRandomSoundImageArraySize));
  stains.set(new_ptr(self, kStainArraySize));
  map_annotations.set(new_ptr(self, kMapAnnotationArraySize));
  saved_objects.set(new_ptr(self, kSavedObjectArraySize));
  self.call(allocate_player_memory);
}

// reallocate_map_structure_memory(size): keeps a buffer that is large enough, else
// replaces it by one of exactly `size` bytes; then clears the first `size` bytes and
// starts carving afresh. A failed allocation is fatal (the game's alert ends the game).
VH_ROUTINE(reallocate_map_structure_memory) {
  int32_t size = int32_t(ctx.r[3]);
  if (map_structure.get() == 0 || map_structure_size.get() < size) {
    if (map_structure.get() != 0) self.call_import(Import::DisposePtr, map_structure.get());
    map_structure.set(new_ptr(self, uint32_t(size)));
    map_structure_size.set(size);
  }
  map_structure_used.set(0);
  if (map_structure.get() != 0) {
    self.call(memset, map_structure.get(), 0, size);
  } else {
    self.call(alert_user, int16_t(0), int16_t(128), int16_t(14), size);
  }
}

// get_map_structure_chunk(size) -> the next `size` bytes of the buffer, back to back with
// the previous chunk. The loader sized the buffer for exactly its chunks.
VH_ROUTINE(get_map_structure_chunk) {
  uint32_t size = ctx.r[3];
  uint32_t chunk = map_structure.get() + map_structure_used.get();
  map_structure_used.set(map_structure_used.get() + size);
  ctx.r[3] = chunk;
}

// set_map_index_buffer_size(bytes): the capacity in 16-bit entries.
VH_ROUTINE(set_map_index_buffer_size) { map_index_capacity.set(ctx.r[3] >> 1); }

// recalculate_map_counts(): the fixed counts of the world record (restored before saving).
VH_ROUTINE(recalculate_map_counts) {
  world().set(world_state_data::object_count, kMaximumObjects);
  world().set(world_state_data::monster_count, kMaximumMonsters);
  world().set(world_state_data::projectile_count, kMaximumProjectiles);
  world().set(world_state_data::effect_count, kMaximumEffects);
  world().set(world_state_data::light_count, kMaximumLights);
}

// initialize_map_for_new_game(): the world record, the object lists, the players, the
// monsters and every level's revisit record start empty.
VH_ROUTINE(initialize_map_for_new_game) {
  self.call(memset, world_state.get(), 0, world_state_data::kSize);
  self.call(initialize_object_links);
  self.call(initialize_players);
  self.call(initialize_monsters);
  for (uint32_t level = 0; level < kRevisitRecordCount; ++level) {
    self.call(memset, revisit_records.address + level * kRevisitRecordSize, 0, kRevisitRecordSize);
    self.poll();
  }
}

// initialize_map_for_new_level(): clears the world record but keeps the game's running
// state (ticks, seed, game information, players) and moves the level's tallies into the
// game's; clears the level's arrays and forgets the previous level's geometry.
VH_ROUTINE(initialize_map_for_new_level) {
  Ref<world_state_data> w = world();
  int16_t player_count = w.get(world_state_data::player_count);
  int32_t tick_count = w.get(world_state_data::tick_count);
  uint16_t saved_seed = w.get(world_state_data::saved_random_seed);
  uint32_t info6 = load<uint32_t>(w.address + 6), info10 = load<uint32_t>(w.address + 10);
  uint32_t info14 = load<uint32_t>(w.address + 14), info18 = load<uint32_t>(w.address + 18);
  uint16_t info22 = load<uint16_t>(w.address + 22);
  int16_t level_a = w.get(world_state_data::level_tally_a), level_b = w.get(world_state_data::level_tally_b);
  int16_t game_a = w.get(world_state_data::game_tally_a), game_b = w.get(world_state_data::game_tally_b);

  self.call(memset, world_state.get(), 0, world_state_data::kSize);

  w = world();
  store<uint32_t>(w.address + 6, info6);
  store<uint32_t>(w.address + 10, info10);
  store<uint32_t>(w.address + 14, info14);
  store<uint32_t>(w.address + 18, info18);
  store<uint16_t>(w.address + 22, info22);
  w.set(world_state_data::player_count, player_count);
  w.set(world_state_data::tick_count, tick_count);
  w.set(world_state_data::saved_random_seed, saved_seed);
  w.set(world_state_data::game_tally_b, int16_t(game_b + level_b));
  w.set(world_state_data::game_tally_a, int16_t(game_a + level_a));
  w.set(world_state_data::reserved_26, -1);
  w.set(world_state_data::reserved_64, 0);

  self.call(memset, map_information.get(), 0, kMapInformationSize);
  self.call(memset, effects.get(), 0, kEffectArraySize);
  self.call(memset, projectiles.get(), 0, kProjectileArraySize);
  self.call(memset, monsters.get(), 0, kMonsterArraySize);
  self.call(memset, map_objects.get(), 0, kMapObjectArraySize);
  self.call(memset, lights.get(), 0, kLightArraySize);
  self.call(memset, medias.get(), 0, kMediaArraySize);
  self.call(memset, stains.get(), 0, kStainArraySize);
  self.call(initialize_object_links);

  polygons.set(0);
  sides.set(0);
  lines.set(0);
  endpoints.set(0);
  overhead_map_line_bits.set(0);
  overhead_map_polygon_bits.set(0);
  next_stain_index.set(0);
}

// get_next_map_annotation(address of a 16-bit index) -> the annotation at the index, the
// index moved on; 0 at the end, the index left alone. The block holds 20 annotations
// whatever the count says: an index outside them is the end too.
VH_ROUTINE(get_next_map_annotation) {
  uint32_t index_address = ctx.r[3];
  int32_t i = load<int16_t>(index_address);
  if (i < world().get(world_state_data::annotation_count) && i >= 0 && i < kMaximumAnnotations) {
    store<int16_t>(index_address, int16_t(i + 1));
    ctx.r[3] = map_annotations.get() + uint32_t(i) * kMapAnnotationSize;
  } else {
    ctx.r[3] = 0;
  }
}

// level_transition_malloc(size) -> a new block, or 0: when memory is short, the sounds and
// then the shape collections are released to make room.
VH_ROUTINE(level_transition_malloc) {
  uint32_t size = ctx.r[3];
  uint32_t p = new_ptr(self, size);
  if (p == 0) {
    self.call(unload_all_sounds);
    p = new_ptr(self, size);
    if (p == 0) {
      self.call(unload_all_collections);
      p = new_ptr(self, size);
    }
  }
  ctx.r[3] = p;
}

// FreeMapDataStructures(): nothing; the world's blocks live as long as the program.
VH_ROUTINE(FreeMapDataStructures) {}
