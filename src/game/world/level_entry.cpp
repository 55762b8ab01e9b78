// Start-up of the world engine, entering and leaving a level (collections, sounds, music,
// the network start), and the test of a level's mission.
#include "runtime/log.h"
#include "game/render/screen.h"  // interface_color_table
#include "game/shell/fades.h"    // color_table
#include "game/shell/input.h"    // input_preferences
#include "game/world/map.h"

namespace game {
namespace {
constexpr uint32_t kColorTableSize = color_table::kSize;

int16_t environment_code() { return Ref<map_information_data>{map_information.get()}.get(map_information_data::environment_code); }
}  // namespace
}  // namespace game

// initialize_tessaron(): the world engine's one-time set-up, at application start.
VH_ROUTINE(initialize_tessaron) {
  self.call(build_trig_tables);
  self.call(allocate_map_memory);
  self.call(allocate_render_memory);
  self.call(allocate_pathfinding_memory);
  self.call(allocate_flood_map_memory);
  self.call(allocate_texture_tables);
  self.call(initialize_weapon_manager);
  self.call(initialize_game_window);
  self.call(initialize_scenery);
}

// entering_map() -> true, or false when the network start failed (the level is then left
// at once). Loads the level's collections and sounds and starts its music.
VH_ROUTINE(entering_map) {
  uint8_t success = 1;
  int32_t level = world().get(world_state_data::level_number);
  self.call(set_fade_effect, int16_t(-1));
  self.call(initialize_monsters_for_new_level);
  self.call(reset_paths);
  self.call(mark_environment_collections, environment_code(), true);
  self.call(mark_all_monster_collections, true);
  self.call(mark_player_collections, true);
  self.call(load_collections);
  self.call(load_all_monster_sounds);
  self.call(load_all_game_sounds, environment_code());
  if (game_is_networked.get() != 0) success = uint8_t(self.call(NetSync));
  self.call(check_player_weapons_for_environment_change);
  if (world().get(world_state_data::player_count) > 1) self.call(initialize_net_game);
  self.call(randomize_scenery_shapes);
  if (success != 0) {
    self.call(queue_song, int16_t(level + 1));
  } else {
    self.call(leaving_map, false);
  }
  if (load<int16_t>(input_preferences.get()) != 0) self.call(enter_mouse);
  ctx.r[3] = success;
}

// leaving_map(fade to black): stops what the level runs, marks its collections for
// unloading, fades the music (and with `fade` the screen) out, waits for the music to end
// and stops every sound.
VH_ROUTINE(leaving_map) {
  bool fade = u8(ctx.r[3]) != 0;
  self.call(stop_texture_movie);
  self.call(remove_all_projectiles);
  self.call(remove_all_nonpersistent_effects);
  self.call(mark_environment_collections, environment_code(), false);
  self.call(mark_all_monster_collections, false);
  self.call(mark_player_collections, false);
  self.call(fade_out_music, int16_t(30));
  if (fade) {
    uint32_t copy = self.call_import(Import::NewPtr, kColorTableSize);
    if (copy != 0) {
      self.call(memcpy, copy, interface_color_table.get(), kColorTableSize);
      self.call(explicit_start_fade, int16_t(3), interface_color_table.get(), copy);
      while (u8(self.call(update_fades)) != 0) {
        self.call(music_idle_proc);
        self.poll();
      }
      self.call_import(Import::DisposePtr, copy);
    }
    self.call(paint_window_black);
    self.call(full_fade, int16_t(4), interface_color_table.get());
  }
  while (u8(self.call(music_playing)) != 0) {
    self.call(music_idle_proc);
    self.poll();
  }
  self.call(stop_sound, int16_t(-1), int16_t(-1));
}

// mark_environment_collections(environment code, loading): marks the environment's
// collections for loading or unloading; its common collection goes with each present one.
// A code outside the loaded definitions marks nothing.
VH_ROUTINE(mark_environment_collections) {
  int32_t code = s16(ctx.r[3]);
  uint32_t loading = u8(ctx.r[4]);
  uint32_t count = number_of_environment_definitions.get();
  if (code < 0 || uint32_t(code) >= count) {
    log_print(LOG_START, "world: environment code %d outside the %u environment definitions\n", code, count);
    return;
  }
  for (uint32_t i = 0; i < 5; ++i) {
    Ref<environment_definition> env = environment_definition_of(code);
    int16_t collection = env.get(environment_definition::collections, i);
    if (collection != -1) {
      self.call(mark_collection, collection, loading);
      env = environment_definition_of(code);
      self.call(mark_collection, env.get(environment_definition::common_collection), loading);
    }
    self.poll();
  }
}

// calculate_level_completion_state() -> 0 the level's mission is not complete, 1 complete,
// 2 complete with the tally condition.
VH_ROUTINE(calculate_level_completion_state) {
  auto flags = [] { return Ref<map_information_data>{map_information.get()}.get(map_information_data::mission_flags); };
  uint32_t state = 1;
  if ((flags() & kMissionExterminate) != 0 && u8(self.call(live_aliens_on_map)) != 0) state = 0;
  if ((flags() & kMissionExplore) != 0) {
    for (int32_t p = 0; p < world().get(world_state_data::polygon_count); ++p) {
      if (get_polygon(p).get(polygon_data::type) == kPolygonMustBeVisited) {
        state = 0;
        break;
      }
      self.poll();
    }
  }
  if ((flags() & kMissionRetrieve) != 0 && u8(self.call(unretrieved_items_on_map)) != 0) state = 0;
  if ((flags() & kMissionTally) != 0 && state == 1 &&
      world().get(world_state_data::level_tally_a) > divw(world().get(world_state_data::level_tally_b), 2))
    state = 2;
  ctx.r[3] = state;
}
