// The world tick: update_world runs as many ticks as every player's input and the time
// source allow, counted once before the first tick, and ends the game when its time runs
// out. Deterministic: the same input gives the same ticks, which replays and network games
// depend on.
#include "game/world/map.h"
#include "game/world/world_hash.h"

namespace {
// The number of ticks player `player` can supply: the smaller of its queued action flags
// and how far the time source is ahead of the world, compared as 16-bit values, never
// negative.
int32_t ticks_available(game::Routine& self, int32_t player) {
  using namespace game;
  uint32_t now = game_is_networked.get() != 0 ? self.call(NetGetNetTime) : self.call(get_heartbeat_count);
  int32_t ahead = wrap_sub(int32_t(now), Ref<world_state_data>{world_state.get()}.get(world_state_data::tick_count));
  int32_t queued = s16(self.call(get_action_queue_size, int16_t(player)));
  int32_t n = s16(uint32_t(ahead)) < queued ? s16(uint32_t(ahead)) : queued;
  return n < 0 ? 0 : n;
}
}  // namespace

// update_world() -> the number of ticks run; 0 when none ran, when the level changed during
// the call or when the game ended.
VH_ROUTINE(update_world) {
  auto world = [] { return Ref<world_state_data>{world_state.get()}; };

  int32_t lowest = 32767;
  int32_t players = 0;
  for (int32_t player = 0; player < world().get(world_state_data::player_count); ++player) {
    int32_t n = ticks_available(self, player);
    if (n < lowest) lowest = n;
    ++players;
    self.poll();
  }
  // Without players nothing limits the count; run no tick rather than 32,767 of them.
  if (players == 0) lowest = 0;

  bool game_over = false;
  for (int32_t done = 0; done < lowest;) {
    observe_tick_start();
    self.call(update_lights);
    self.call(update_medias);
    self.call(update_platforms);
    self.call(UpdateElevators);
    self.call(update_players);
    self.call(move_objects);
    self.call(move_monsters);
    self.call(update_effects);
    self.call(recreate_objects);
    self.call(handle_random_sound_image);
    self.call(animate_scenery);
    if (u8(self.call(is_done_texture_movie)) != 0) self.call(stop_texture_movie);
    if (game_is_networked.get() != 0) self.call(update_net_game);
    if (u8(self.call(check_level_change)) != 0) {
      lowest = 0;  // the level changed: this tick is not counted
      break;
    }
    if (world().get(world_state_data::time_remaining) <= 0) {
      game_over = true;
      break;
    }
    if (game_is_networked.get() != 0 && u8(self.call(game_is_over)) != 0) {
      game_over = true;
      break;
    }
    ++done;
    world().set(world_state_data::tick_count, wrap_add(world().get(world_state_data::tick_count), 1));
    world().set(world_state_data::time_remaining, wrap_sub(world().get(world_state_data::time_remaining), 1));
    if (tick_observer) tick_observer();
    self.poll();
  }

  if (game_over) {
    self.call(game_timed_out);
    ctx.r[3] = 0;
    return;
  }
  if (lowest != 0) {
    self.call(update_interface, int16_t(lowest));
    self.call(update_fades);
  }
  ctx.r[3] = uint32_t(lowest);
}

// game_timed_out(): ends the game by a game-state request, 10 while the player controls
// the game (always, in practice), else 11.
VH_ROUTINE(game_timed_out) {
  int16_t state = u8(self.call(player_controlling_game)) != 0 ? 10 : 11;
  self.call(set_game_state, state);
}
