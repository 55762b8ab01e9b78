// The per-tick player update: every player's action flags, tints and stun timers, physics,
// outside cameras, powerup timers, weapons, action key, item pick-up or revival, teleporters,
// liquids, and the body's shapes; the two queries the world and monster code ask about
// players; and teleporting a player within the level or out of it.
#include "game/actors/monsters.h"
#include "game/actors/player_life.h"
#include "game/actors/players.h"
#include "game/files/preferences.h"  // player_preferences_data
#include "game/shell/shell.h"        // player_preferences
#include "game/world/map.h"
#include "game/world/objects.h"

namespace game {
namespace {
constexpr uint32_t kTickFlagsWord = 0;   // the tick's action flags (frame offset)
constexpr uint32_t kDrowningDamage = 4;  // the drowning damage_definition (frame offset)

// Fade effects of the shell's table: the stun tints, and none.
constexpr int16_t kFadeStunned = 0;
constexpr int16_t kFadeTinted = 2;
constexpr int16_t kFadeNone = -1;

// Sound kinds of a liquid.
constexpr int16_t kMediaSoundEntered = 0;
constexpr int16_t kMediaSoundLeft = 1;
constexpr int16_t kMediaSoundUnder = 2;
constexpr int16_t kMediaSoundSurfaced = 3;
constexpr int16_t kMediaSoundWading = 4;

constexpr int32_t kFullScale = 0x10000;
constexpr int32_t kWadingScale = 0x4000;

// The players a loop walks: the world's count, taken as at most the eight records (only a
// damaged saved game holds more).
int32_t bounded_player_count() {
  int32_t n = world().get(world_state_data::player_count);
  return n > kMaximumPlayers ? kMaximumPlayers : n;
}

bool update_is_current(int32_t i) { return current_player_index.get() == i; }
bool update_is_dead(Ref<player_data> p) { return (p.get(player_data::flags) & kPlayerIsDead) != 0; }

// A timer that runs down by one tick while above 0.
template <uint32_t Off>
void count_down_while_positive(Ref<player_data> p, Field<player_data, int16_t, Off> f) {
  int16_t v = p.get(f);
  if (v > 0) p.set(f, int16_t(v - 1));
}
}  // namespace
}  // namespace game

// update_players(): one tick for every player, in index order. The count is read again
// after each player, so player 0 is always updated.
VH_ROUTINE(update_players) {
  Frame<16> frame(self);
  const uint32_t flags_word = frame.local(kTickFlagsWord);
  Ref<damage_definition> drowning{frame.local(kDrowningDamage)};
  drowning.set(damage_definition::type, kDamageDrowning);
  drowning.set(damage_definition::flags, 0);
  drowning.set(damage_definition::base, 1);
  drowning.set(damage_definition::random_range, 0);
  drowning.set(damage_definition::scale, kFullScale);

  int32_t i = 0;
  do {
    Ref<player_data> p = get_player(i);
    self.call(dequeue_action_flags, int16_t(i), flags_word);
    if (p.get(player_data::flags) & kPlayerDisplayModeB) store<uint32_t>(flags_word, 0);

    // Tints and stun timers: the first case that applies.
    if (p.get(player_data::stun_ticks) != 0) {
      if (update_is_current(i)) self.call(set_fade_effect, kFadeStunned);
      store<uint32_t>(flags_word, 0);
      p.set(player_data::stun_ticks, int16_t(p.get(player_data::stun_ticks) - 1));
    } else if (p.get(player_data::pitch_stun_ticks) != 0) {
      if (update_is_current(i)) self.call(set_fade_effect, kFadeTinted);
      store<uint32_t>(flags_word, 0);
      p.set(player_data::pitch_stun_ticks, int16_t(p.get(player_data::pitch_stun_ticks) - 1));
    } else if (p.get(player_data::flags) & kPlayerFlaggedDamage) {
      if (update_is_current(i)) self.call(set_fade_effect, kFadeTinted);
    } else if (p.get(player_data::physics_flags) & kPhysicsHeadInMedia) {
      if (p.get(player_data::head_in_media_ticks) >= kDrowningStart && !update_is_dead(p)) {
        self.call(damage_player, p.get(player_data::monster_index), int16_t(-1), int16_t(-1), drowning.address);
        p.set(player_data::head_in_media_ticks, int16_t(p.get(player_data::head_in_media_ticks) - kDrowningPeriod));
      }
    } else if (update_is_current(i)) {
      self.call(set_fade_effect, kFadeNone);
    }

    // The ball carrier may not run.
    if (world().get(world_state_data::game_type) == game_type_ball && world().get(world_state_data::game_player) == i) {
      store<uint32_t>(flags_word, load<uint32_t>(flags_word) & ~kActionRun);
    }

    self.call(update_player_physics_variables, int16_t(i), flags_word);

    // The outside cameras apply to every player, not only the local one.
    int16_t camera = load<int16_t>(player_preferences.get() + player_preferences_data::camera_mode.offset);
    if (camera == kTrailerCamera) {
      self.call(SetTrailerCamera, p.address);
    } else if (camera == kMonsterCamera) {
      self.call(SetMonsterCamera, p.address);
    }

    count_down_while_positive(p, player_data::invisibility_duration);
    count_down_while_positive(p, player_data::invincibility_duration);
    count_down_while_positive(p, player_data::infravision_duration);
    count_down_while_positive(p, player_data::reincarnation_delay);

    if (p.get(player_data::extravision_duration) != 0) {
      p.set(player_data::extravision_duration, int16_t(p.get(player_data::extravision_duration) - 1));
      if (p.get(player_data::extravision_duration) == 0) {
        if (update_is_current(i)) self.call(start_extravision_effect, false);
        p.set(player_data::flags, uint16_t(p.get(player_data::flags) & ~kPlayerFlaggedDamage));
        p.set(player_data::flagged_damage, 0);
      }
    }

    if (update_is_dead(p)) {
      p.set(player_data::flags, uint16_t(p.get(player_data::flags) & ~kPlayerToggled));
      if ((p.get(player_data::flags) & kPlayerDeathSequenceDone) && (load<uint32_t>(flags_word) & kActionKey) &&
          p.get(player_data::reincarnation_delay) == 0 &&
          (p.get(player_data::motion_state) == 0 || world().get(world_state_data::player_count) == 1)) {
        // A single player is never revived here: the shell decides what state 12 brings.
        if (world().get(world_state_data::player_count) == 1) {
          self.call(set_game_state, kStateSinglePlayerDeath);
        } else {
          self.call(revive_player, int16_t(i));
        }
      }
      self.call(update_player_weapons, int16_t(i), uint32_t(0));
      self.call(update_action_key, int16_t(i), false);
    } else {
      self.call(swipe_nearby_items, int16_t(i));
      self.call(update_player_weapons, int16_t(i), flags_word);
      self.call(update_action_key, int16_t(i), (load<uint32_t>(flags_word) & kActionKey) != 0);
      if (load<uint32_t>(flags_word) & kActionToggle) {
        p.set(player_data::flags, uint16_t(p.get(player_data::flags) ^ kPlayerToggled));
      }
    }

    self.call(update_player_teleport, int16_t(i));
    self.call(update_player_media, int16_t(i));
    self.call(set_player_shapes, int16_t(i), true);
    ++i;
    self.poll();
  } while (i < bounded_player_count());
}

// update_player_media(i): the liquid of the player's polygon: its tint, its current, its
// damage and its sounds (each later sound rule overriding an earlier one).
VH_ROUTINE(update_player_media) {
  int16_t i = int16_t(s16(ctx.r[3]));
  Ref<player_data> p = get_player(i);
  int16_t m = get_polygon(p.get(player_data::polygon)).get(polygon_data::media_index);

  if (update_is_current(i) && (p.get(player_data::physics_flags) & kPhysicsHeadInMedia)) {
    int16_t fade = int16_t(s16(self.call(get_media_submerged_fade_effect, m)));
    self.call(set_fade_effect, fade);
  }

  int16_t kind = -1;
  if (p.get(player_data::physics_flags) & kPhysicsFeetInMedia) {
    Ref<map_object> object = get_object(p.get(player_data::object_index));
    object.set(map_object::velocity_x, 0);
    object.set(map_object::velocity_y, 0);
    // The current pushes the player against its stored direction.
    Ref<media_data> media = get_media(m);
    int16_t direction = int16_t((media.get(media_data::current_direction) - 256) & 511);
    self.call(accelerate_player, p.get(player_data::monster_index), int16_t(0), direction,
              get_media(m).get(media_data::current_magnitude));
    if (!update_is_dead(p)) {
      int32_t scale = (p.get(player_data::physics_flags) & kPhysicsHeadInMedia) ? kFullScale : kWadingScale;
      uint32_t damage = self.call(get_media_damage, m, scale);
      if (damage != 0) self.call(damage_player, p.get(player_data::monster_index), int16_t(-1), int16_t(-1), damage);
    }
    uint16_t before = p.get(player_data::previous_physics_flags), now = p.get(player_data::physics_flags);
    if (!(before & kPhysicsFeetInMedia)) kind = kMediaSoundEntered;
    if (!(before & kPhysicsHeadInMedia) && (now & kPhysicsHeadInMedia)) kind = kMediaSoundUnder;
    if (!(now & kPhysicsHeadInMedia) && (before & kPhysicsHeadInMedia)) kind = kMediaSoundSurfaced;
  } else if (m != -1 && (p.get(player_data::previous_physics_flags) & kPhysicsFeetInMedia)) {
    kind = kMediaSoundLeft;
  }

  if (kind != -1) {
    int16_t sound = int16_t(s16(self.call(get_media_sound, m, kind)));
    self.call(play_object_sound, get_monster(p.get(player_data::monster_index)).get(monster_data::object), sound);
  }
  uint16_t now = p.get(player_data::physics_flags);
  if (now & kPhysicsStepped) {
    int16_t sound = -1;
    if ((now & kPhysicsFeetInMedia) && !(now & kPhysicsHeadInMedia)) {
      sound = int16_t(s16(self.call(get_media_sound, m, kMediaSoundWading)));
    }
    if (sound != -1) {
      self.call(play_object_sound, get_monster(p.get(player_data::monster_index)).get(monster_data::object), sound);
    }
  }
}

// update_player_teleport(i): a player standing in a teleporter polygon goes to its
// destination polygon (keeping its offset from the centre) or to its destination level.
VH_ROUTINE(update_player_teleport) {
  int16_t i = int16_t(s16(ctx.r[3]));
  Ref<polygon_data> poly = get_polygon(get_player(i).get(player_data::polygon));
  int16_t type = poly.get(polygon_data::type);
  if (type == kPolygonTeleporter) {
    self.call(TeleportPlayer, i, poly.get(polygon_data::permutation), int16_t(0), true, true, false);
  } else if (type == kPolygonLevelTeleporter) {
    self.call(TeleportPlayer, i, poly.get(polygon_data::permutation), int16_t(0), true, true, true);
  }
}

// dead_player_minimum_polygon_height(polygon) -> 256 when the first player whose camera is
// in the polygon is dead, else 0.
VH_ROUTINE(dead_player_minimum_polygon_height) {
  int16_t poly = int16_t(s16(ctx.r[3]));
  for (int32_t i = 0; i < bounded_player_count(); ++i) {
    Ref<player_data> p = get_player(i);
    if (p.get(player_data::camera_polygon) == poly) {
      ctx.r[3] = update_is_dead(p) ? 256u : 0u;
      return;
    }
    self.poll();
  }
  ctx.r[3] = 0;
}

// get_polygon_index_supporting_player(monster) -> the supporting polygon of the player whose
// monster it is.
VH_ROUTINE(get_polygon_index_supporting_player) {
  int16_t monster = int16_t(s16(ctx.r[3]));
  int32_t i = s16(self.call(monster_index_to_player_index, monster));
  // A body of no player (the answer is then the player count) stands, as a monster does, in
  // its object's polygon.
  if (!is_player_in_game(i)) {
    ctx.r[3] = uint32_t(int32_t(get_object(get_monster(monster).get(monster_data::object)).get(map_object::polygon)));
    return;
  }
  ctx.r[3] = uint32_t(int32_t(get_player(i).get(player_data::polygon)));
}

// TeleportPlayer(i, destination, second, keep offset, all players, level change): a level
// change asks the shell for a game state (taking the other players along when the
// controller says so); within the level the player's object moves to the destination
// polygon, hitting what stands near the arrival point first.
VH_ROUTINE(TeleportPlayer) {
  int16_t i = int16_t(s16(ctx.r[3]));
  int16_t destination = int16_t(s16(ctx.r[4]));
  int16_t second = int16_t(s16(ctx.r[5]));
  bool keep_offset = u8(ctx.r[6]) != 0;
  bool all_players = u8(ctx.r[7]) != 0;
  bool level_change = u8(ctx.r[8]) != 0;
  Frame<20> frame(self);
  Ref<point3d> arrival{frame.local(0)};
  Ref<damage_definition> hit{frame.local(8)};

  if (level_change && all_players && s16(self.call(get_game_controller)) == 1) {
    for (int32_t j = 0; j < bounded_player_count(); ++j) {
      if (j != i) self.call(TeleportPlayer, int16_t(j), destination, second, keep_offset, false, true);
      self.poll();
    }
  }

  if (level_change) {
    if (destination == -2) {
      self.call(set_game_state, int16_t(4));
    } else if (destination == -1) {
      self.call(set_game_state, int16_t(11));
    } else if (destination >= 0) {
      self.call(set_game_state, kStateLevelChange);
      self.call(set_change_level_destination, destination, second);
    }
    return;
  }

  Ref<player_data> p = get_player(i);
  Ref<point2d> center = get_polygon(destination).at(polygon_data::center);
  int16_t x = center.get(point2d::x), y = center.get(point2d::y);
  if (keep_offset) {
    Ref<point2d> from = get_polygon(p.get(player_data::polygon)).at(polygon_data::center);
    x = int16_t(x + p.get(player_data::x) - from.get(point2d::x));
    y = int16_t(y + p.get(player_data::y) - from.get(point2d::y));
  }
  arrival.set(point3d::x, x);
  arrival.set(point3d::y, y);
  arrival.set(point3d::z, get_polygon(destination).get(polygon_data::floor_height));
  // A hit of amount 0: objects near the arrival point react to its type alone.
  hit.set(damage_definition::type, kDamageTeleport);
  hit.set(damage_definition::flags, 0);
  hit.set(damage_definition::base, 0);
  hit.set(damage_definition::random_range, 0);
  hit.set(damage_definition::scale, 0);
  self.call(damage_objects_in_radius, int16_t(-1), int16_t(-1), arrival.address, destination, int16_t(1024), hit.address);
  self.call(translate_map_object, p.get(player_data::object_index), arrival.address, destination);
  self.call(initialize_player_physics_variables, i);
}
