// The player records and their action queues: allocating, clearing and creating players,
// the two global player indexes, and the rings of action-flag words the keyboard task (or
// the network) fills and the per-tick update empties.
#include "game/actors/players.h"

#include "game/actors/monsters.h"
#include "game/shell/panels.h"  // player_maximum_energy
#include "runtime/fatal.h"

namespace game {
namespace {
// A player block from NewPtr. Every tick writes through these blocks, so a block the heap
// cannot give ends the program here, naming it.
uint32_t new_player_block(Routine& self, uint32_t size, const char* name) {
  uint32_t block = self.call_import(Import::NewPtr, size);
  if (block == 0) fatal_error("allocate_player_memory: no memory for %s (%u bytes)", name, size);
  return block;
}

void clear_player(Ref<player_data> p) { std::memset(guest_span(p.address, player_data::kSize), 0, player_data::kSize); }
}  // namespace
}  // namespace game

// allocate_player_memory(): the player array, the queues and their buffers.
VH_ROUTINE(allocate_player_memory) {
  uint32_t array = new_player_block(self, uint32_t(kMaximumPlayers) * player_data::kSize, "the players");
  players.set(array);
  action_queues.set(new_player_block(self, uint32_t(kMaximumPlayers) * action_queue::kSize, "the action queues"));
  uint32_t buffers = new_player_block(self, uint32_t(kMaximumPlayers) * kActionQueueBufferSize,
                                      "the action queue buffers");
  for (int32_t i = 0; i < kMaximumPlayers; ++i) {
    action_queue_of_capacity(i).set(action_queue::buffer, buffers + uint32_t(i) * kActionQueueBufferSize);
    self.poll();
  }
}

// initialize_players(): the players' definition and full energy; no players; every
// record and queue cleared.
VH_ROUTINE(initialize_players) {
  uint32_t definition = monster_definitions.get();
  player_definition.set(definition);
  player_maximum_energy.set(int16_t(load<int16_t>(definition + monster_definition::vitality.offset)));
  world().set(world_state_data::player_count, 0);
  for (int32_t i = 0; i < kMaximumPlayers; ++i) {
    clear_player(player_record_of_capacity(i));
    Ref<action_queue> q = action_queue_of_capacity(i);
    q.set(action_queue::write_index, 0);
    q.set(action_queue::read_index, 0);
    self.poll();
  }
}

// new_player(team, colour, identifier) -> the new player's index.
VH_ROUTINE(new_player) {
  int16_t team = int16_t(s16(ctx.r[3]));
  int16_t color = int16_t(s16(ctx.r[4]));
  int16_t identifier = int16_t(s16(ctx.r[5]));
  int16_t i = world().get(world_state_data::player_count);
  world().set(world_state_data::player_count, int16_t(i + 1));
  Ref<player_data> p = get_player(i);
  clear_player(p);
  p.set(player_data::reserved_102, 512);
  p.set(player_data::inventory_cursor, -1);
  p.set(player_data::open_item, -1);
  p.set(player_data::energy, player_maximum_energy.get());
  p.set(player_data::armor, 100);
  p.set(player_data::color, color);
  p.set(player_data::team, team);
  p.set(player_data::identifier, identifier);
  for (int32_t t = 0; t < kPlayerItemTypes; ++t) {
    p.set(player_data::items, uint32_t(t), -1);
    self.poll();
  }
  self.call(recreate_player, i, int16_t(0), uint8_t(0));
  self.call(mark_inventory_display_as_dirty, i);
  self.call(reset_player_weapon_data, i);
  self.call(give_player_initial_items, i);
  self.call(try_and_strip_player_items, i);
  ctx.r[3] = uint32_t(int32_t(i));
}

// set_current_player_index(i): the player whose view is shown.
VH_ROUTINE(set_current_player_index) {
  int16_t i = int16_t(s16(ctx.r[3]));
  current_player_index.set(i);
  current_player.set(get_player(i).address);
}

// set_local_player_index(i): the player this machine controls.
VH_ROUTINE(set_local_player_index) {
  int16_t i = int16_t(s16(ctx.r[3]));
  local_player_index.set(i);
  local_player.set(get_player(i).address);
}

// monster_index_to_player_index(m) -> the player whose monster m is, or the player count.
VH_ROUTINE(monster_index_to_player_index) {
  int16_t m = int16_t(s16(ctx.r[3]));
  int32_t i = 0;
  for (; i < players_in_game(); ++i) {
    if (get_player(i).get(player_data::monster_index) == m) {
      ctx.r[3] = uint32_t(i);
      return;
    }
    self.poll();
  }
  ctx.r[3] = uint32_t(int32_t(world().get(world_state_data::player_count)));
}

// queue_action_flags(i, words, count): appends count words to player i's ring. A ring that
// fills up reads as empty afterwards (the older words are lost); only a debug message
// tells.
VH_ROUTINE(queue_action_flags) {
  int16_t i = int16_t(s16(ctx.r[3]));
  uint32_t words = ctx.r[4];
  int32_t count = int32_t(ctx.r[5]);
  Ref<action_queue> q = get_action_queue(i);
  for (int32_t k = 0; k < count; ++k) {
    int32_t write = q.get(action_queue::write_index);
    store<uint32_t>(q.get(action_queue::buffer) + uint32_t(write) * 4, load<uint32_t>(words + uint32_t(k) * 4));
    int16_t next = int16_t((write + 1) & 0xFF);
    q.set(action_queue::write_index, next);
    if (next == q.get(action_queue::read_index)) {
      self.call(dprintf, queue_overflow_format.address, int32_t(i), q.address);
    }
    self.poll();
  }
}

// dequeue_action_flags(i, out): the oldest word into *out. The caller asks only for as
// many words as get_action_queue_size reported.
VH_ROUTINE(dequeue_action_flags) {
  int16_t i = int16_t(s16(ctx.r[3]));
  uint32_t out = ctx.r[4];
  if (get_player(i).get(player_data::flags) & kPlayerQueueBypassed) {
    self.call(dprintf, dequeue_bypassed_format.address);
    store<uint32_t>(out, 0);
    return;
  }
  Ref<action_queue> q = get_action_queue(i);
  int32_t read = q.get(action_queue::read_index);
  store<uint32_t>(out, load<uint32_t>(q.get(action_queue::buffer) + uint32_t(read) * 4));
  q.set(action_queue::read_index, int16_t((read + 1) & 0xFF));
}

// get_action_queue_size(i) -> the words waiting (256 for a player whose queue is bypassed).
VH_ROUTINE(get_action_queue_size) {
  int16_t i = int16_t(s16(ctx.r[3]));
  if (get_player(i).get(player_data::flags) & kPlayerQueueBypassed) {
    self.call(dprintf, queue_size_bypassed_format.address);
    ctx.r[3] = uint32_t(kActionQueueLength);
    return;
  }
  Ref<action_queue> q = get_action_queue(i);
  int32_t d = s16(uint32_t(q.get(action_queue::write_index) - q.get(action_queue::read_index)));
  if (d < 0) d += kActionQueueLength;
  ctx.r[3] = uint32_t(d);
}

// reset_player_queues(): every ring emptied, then the keyboard's heartbeat set to the tick.
VH_ROUTINE(reset_player_queues) {
  for (int32_t i = 0; i < kMaximumPlayers; ++i) {
    Ref<action_queue> q = action_queue_of_capacity(i);
    q.set(action_queue::write_index, 0);
    q.set(action_queue::read_index, 0);
    self.poll();
  }
  self.call(sync_heartbeat_count);
}

// recreate_players_for_new_level(key, flag): every player's monster made anew.
VH_ROUTINE(recreate_players_for_new_level) {
  int16_t key = int16_t(s16(ctx.r[3]));
  uint8_t flag = uint8_t(ctx.r[4]);
  for (int32_t i = 0; i < players_in_game(); ++i) {
    self.call(recreate_player, int16_t(i), key, flag);
    self.poll();
  }
}

// calculate_player_team(team) -> the team whose starting points the player uses, -1 any.
// Only the team game (type 1) keeps teams apart; every other type, including types the
// game never sets, starts anywhere.
VH_ROUTINE(calculate_player_team) {
  int16_t team = int16_t(s16(ctx.r[3]));
  ctx.r[3] = world().get(world_state_data::game_type) == 1 ? uint32_t(int32_t(team)) : uint32_t(-1);
}
