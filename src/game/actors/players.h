// The players: the 436-byte player record every module reads, the per-player queues of
// action-flag words, and the globals of the player array. A game has up to eight players;
// the records are the saved game's "plyr" chunk and every machine of a network game must
// lay them out alike, so no field may move.
#pragma once
#include "game/kit.h"
#include "game/world/physics.h"
#include "game/world/world.h"  // current_player(_index), local_player(_index)

namespace game {

constexpr int32_t kMaximumPlayers = 8;
constexpr int32_t kPlayerItemTypes = 64;

// One player (436 bytes). Fields written during play by other modules carry a note of the
// writer; every field is 0 after new_player clears the record unless new_player sets it.
struct player_data {
  VH_RECORD(player_data, 436);
  VH_FIELD(int16_t, identifier, 0);              // the network identifier given to new_player
  VH_FIELD(uint16_t, flags, 2);
  VH_FIELD(int16_t, color, 4);                   // the torso's colour table
  VH_FIELD(int16_t, team, 6);
  VH_ARRAY_FIELD(uint8_t, name, 8, 34);          // zero-terminated, copied from the player start
  // The feet's location (world units), written by the player's physics each tick.
  VH_FIELD(int16_t, x, 42);
  VH_FIELD(int16_t, y, 44);
  VH_FIELD(int16_t, z, 46);
  VH_FIELD(int16_t, camera_x, 48);
  VH_FIELD(int16_t, camera_y, 50);
  VH_FIELD(int16_t, camera_z, 52);
  VH_FIELD(int16_t, camera_polygon, 54);
  // The view's facing (0..511) and elevation from the physics; the cameras copy them to
  // +60 and +62 and may replace those copies.
  VH_FIELD(int16_t, facing, 56);
  VH_FIELD(int16_t, elevation, 58);
  VH_FIELD(int16_t, camera_facing, 56);          // (older name of +56)
  VH_FIELD(int16_t, camera_elevation, 58);       // (older name of +58)
  VH_FIELD(int16_t, camera_facing_copy, 60);
  VH_FIELD(int16_t, camera_elevation_copy, 62);
  VH_FIELD(int16_t, polygon, 64);                // the supporting polygon
  VH_FIELD(int16_t, previous_polygon, 66);       // -1 after a reset
  VH_FIELD(int16_t, energy, 68);
  VH_FIELD(int16_t, armor, 70);                  // 0..100
  VH_FIELD(int16_t, head_in_media_ticks, 72);    // 0 while the head is above any liquid
  VH_FIELD(int16_t, flagged_damage, 74);         // accumulated damage of flag 0x0002
  VH_FIELD(int16_t, monster_index, 76);          // the player's body
  VH_FIELD(int16_t, object_index, 78);           // the body's map object
  VH_FIELD(int16_t, weapon_intensity_decay, 80);  // firing intensity countdown
  VH_FIELD(int32_t, weapon_intensity, 82);       // 16.16, 0.5 at rest
  VH_FIELD(int32_t, view_depth_intensity, 82);   // (the screen's name of +82)
  VH_FIELD(int16_t, invisibility_duration, 86);
  VH_FIELD(int16_t, invincibility_duration, 88);
  VH_FIELD(int16_t, infravision_duration, 90);   // while not 0 the view is drawn shaded
  VH_FIELD(int16_t, tint_timer, 90);             // (the screen's name of +90)
  VH_FIELD(int16_t, extravision_duration, 92);
  VH_FIELD(int16_t, extravision_timer, 92);      // (the screen's name of +92)
  VH_FIELD(int16_t, stun_ticks, 94);             // damage type 2
  VH_FIELD(int16_t, pitch_stun_ticks, 96);       // damage type 12
  VH_FIELD(int16_t, pitch_down_timer, 96);       // (the physics' name of +96)
  VH_FIELD(int16_t, display_counter_b, 100);     // display mode of flag 0x0002
  VH_FIELD(int16_t, reserved_102, 102);          // 512 at creation
  VH_FIELD(int16_t, display_counter_a, 104);     // display mode of flag 0x0001
  VH_ARRAY_FIELD(int16_t, items, 106, 64);       // counts by item type, -1 none
  VH_FIELD(int16_t, inventory_cursor, 234);      // the item type selected, -1 none
  VH_FIELD(int16_t, screen_item, 234);           // (the screen's name of +234)
  VH_FIELD(int16_t, open_item, 236);             // shown while flag 0x0080 is set, -1 none
  VH_FIELD(int16_t, next_screen_item, 236);      // (the screen's name of +236)
  VH_FIELD(int16_t, interface_countdown, 238);   // the access panel's refresh
  VH_RECORD_FIELD(physics_variables, physics, 240);  // +240..+349, game/world/physics.h
  VH_FIELD(int16_t, motion_state, 344);
  VH_FIELD(uint16_t, previous_physics_flags, 346);
  VH_FIELD(uint16_t, physics_flags, 348);
  VH_FIELD(int32_t, player_damage_given, 350);
  VH_FIELD(int16_t, players_killed, 354);
  VH_ARRAY_FIELD(uint8_t, damage_taken, 356, 48);  // per player: s32 damage, s16 kills
  VH_FIELD(int32_t, monster_damage_taken, 404);
  VH_FIELD(int16_t, monster_kills_taken, 408);   // deaths not caused by a player
  VH_FIELD(int32_t, monster_damage_given, 410);
  VH_FIELD(int16_t, monster_kills_given, 414);   // monsters killed
  VH_FIELD(int16_t, reincarnation_delay, 416);   // 60 at death
  VH_FIELD(int16_t, reserved_418, 418);          // -1 at re-creation and revival
  VH_FIELD(int32_t, quit_tick, 420);             // compared by the shell's quit command
  VH_FIELD(int32_t, netgame_score, 424);
  VH_FIELD(uint32_t, access_mask, 432);          // bit n: access level n + 1
};
static_assert(player_data::kSize == 436);
constexpr uint32_t kDamageRecordSize = 6;
constexpr uint32_t kKillsTakenFromPlayer = 360;  // + 6 x the killer's index

// player_data::flags
constexpr uint16_t kPlayerDisplayModeA = 0x0001;
constexpr uint16_t kPlayerDisplayModeB = 0x0002;  // also: the tick's action flags are ignored
constexpr uint16_t kPlayerToggled = 0x0004;
constexpr uint16_t kPlayerDeathSequenceDone = 0x0008;
constexpr uint16_t kPlayerQueueBypassed = 0x0010;
constexpr uint16_t kPlayerIsDead = 0x0020;
constexpr uint16_t kPlayerFlaggedDamage = 0x0100;

// A player's queue: a ring of 256 action-flag words in a 1,024-byte buffer. It holds
// (write - read) mod 256 words; each index is moved by one 16-bit store, by its one user.
struct action_queue {
  VH_RECORD(action_queue, 8);
  VH_FIELD(int16_t, read_index, 0);
  VH_FIELD(int16_t, write_index, 2);
  VH_FIELD(uint32_t, buffer, 4);
};
static_assert(action_queue::kSize == 8);
constexpr int32_t kActionQueueLength = 256;
constexpr uint32_t kActionQueueBufferSize = 1024;

// ---------------------------------------------------------------------------------------
// Globals. current_player, local_player and their indexes are the world's (world.h);
// player_maximum_energy is declared with the interface panels (game/shell/panels.h).

// The eight player records (3,488 bytes).
VH_TOC_SLOT(uint32_t, players, 31140, 4);
// The eight queues (64 bytes).
VH_TOC_VAR(uint32_t, action_queues, 29268);
// The players' monster definition (monster type 0).
VH_TOC_SLOT(uint32_t, player_definition, 30744, 4);

// Debug texts of the queues (dprintf formats, C strings in the data; the text itself comes
// with the user's copy, the size is the room up to the next global).
VH_TOC_BLOCK(queue_overflow_format, 24374, 34);  // the player index and the queue's address
VH_TOC_BLOCK(queue_size_bypassed_format, 24396, 18);
VH_TOC_BLOCK(dequeue_bypassed_format, 24414, 18);

// The players in the game: the world's count, taken as at most eight (only a damaged saved
// game holds more, and the array has eight records). A negative count stays negative.
inline int32_t players_in_game() {
  const int32_t n = world().get(world_state_data::player_count);
  return n > kMaximumPlayers ? kMaximumPlayers : n;
}

// Whether i names a player in the game.
inline bool is_player_in_game(int32_t i) { return i >= 0 && i < players_in_game(); }

// Player i of the game, and his queue: an index that names a player is held to the players
// in the game.
inline Ref<player_data> get_player(int32_t i) {
  return table_element<player_data>("get_player", players.get(), i, [] { return players_in_game(); });
}
inline Ref<action_queue> get_action_queue(int32_t i) {
  return table_element<action_queue>("get_action_queue", action_queues.get(), i, [] { return players_in_game(); });
}

// Whether monster m is the body of a player in the game. (A monster of the players' type that
// no player holds, which only a damaged saved game brings, is then treated as a monster.)
inline bool is_player_body(int32_t m) {
  for (int32_t i = 0; i < players_in_game(); ++i)
    if (get_player(i).get(player_data::monster_index) == m) return true;
  return false;
}
// Record i of the eight, in use or not, for a walk over the whole array (allocating,
// clearing, emptying every queue).
inline Ref<player_data> player_record_of_capacity(int32_t i) {
  return table_element<player_data>("player_record_of_capacity", players.get(), i, [] { return kMaximumPlayers; });
}
inline Ref<action_queue> action_queue_of_capacity(int32_t i) {
  return table_element<action_queue>("action_queue_of_capacity", action_queues.get(), i,
                                     [] { return kMaximumPlayers; });
}

}  // namespace game
