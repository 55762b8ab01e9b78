// Damage to players: every hurt that reaches a player turns into an amount scaled by who
// dealt it, meets invincibility, stuns and armour, lowers the energy, keeps the network
// tallies, kills when the energy is gone, and gives the hit's sound, fade and display marks.
#include "game/actors/monsters.h"
#include "game/actors/player_life.h"
#include "game/actors/players.h"
#include "game/shell/panels.h"  // player_maximum_energy
#include "game/world/mathematics.h"
#include "game/world/objects.h"

namespace game {
namespace {
// Head-on within two units: the aggressor's facing minus the player's, normalised.
constexpr int32_t kFaceToFaceLow = 254;
constexpr int32_t kFaceToFaceHigh = 258;
constexpr int16_t kExtravisionAccumulation = 50;
constexpr uint32_t kExtravisionPowerup = 0x08;

// The first response record for the type; none when the game's table has no record for it.
bool find_response(Routine& self, int16_t type, Ref<damage_response>& out) {
  for (int32_t k = 0; k < kDamageResponseCount; ++k) {
    if (get_damage_response(k).get(damage_response::type) == type) {
      out = get_damage_response(k);
      return true;
    }
    self.poll();
  }
  return false;
}

bool is_dead(Ref<player_data> p) { return (p.get(player_data::flags) & kPlayerIsDead) != 0; }
}  // namespace
}  // namespace game

// damage_player(monster, aggressor, aggressor type, definition): the hurt of one damage
// definition to the player whose monster it is. A damage type the response table does not
// answer gives no sound and no fade, and its killing blow the dying action by its size.
VH_ROUTINE(damage_player) {
  int16_t monster = int16_t(s16(ctx.r[3]));
  int16_t aggressor = int16_t(s16(ctx.r[4]));
  Ref<damage_definition> definition{ctx.r[6]};
  const int16_t i = int16_t(s16(self.call(monster_index_to_player_index, monster)));
  Ref<player_data> p = get_player(i);
  auto current = [i] { return current_player_index.get() == i; };

  if (definition.get(damage_definition::type) == -1) return;
  int16_t damage = int16_t(s16(self.call(calculate_damage, definition.address)));
  int16_t t = definition.get(damage_definition::type);

  // Scaling by the dealer: a monster's hits are weaker; between players in a network game
  // some types are stronger or weaker.
  if (t != kDamageDrowning) {
    int16_t aggressor_type = aggressor == -1 ? int16_t(0) : get_monster(aggressor).get(monster_data::type);
    if (aggressor_type != 0) {
      damage = int16_t(t == kDamageStunning ? damage >> 3 : damage >> 1);
    } else if (game_is_networked.get()) {
      if (t == kDamageDoubled) {
        damage = int16_t(damage * 2);
      } else if (t == kDamageQuadrupled) {
        damage = int16_t(damage * 4);
      } else if (t == 0 || t == 1) {
        damage = int16_t(damage >> 1);
      }
    }
  }
  const int16_t raw_damage = damage;

  if (p.get(player_data::invincibility_duration) != 0) t = kDamageNone;
  Ref<damage_response> response{0};
  const bool has_response = find_response(self, t, response);

  bool stunned = false;
  if (t != kDamageNone) {
    if (definition.get(damage_definition::type) == kDamageArmorOnly) {
      int32_t armor = p.get(player_data::armor) - damage;
      p.set(player_data::armor, int16_t(armor < 0 ? 0 : armor));
      if (current()) self.call(mark_armor_display_as_dirty);
    } else {
      if (t == kDamageStunning) {
        if (p.get(player_data::stun_ticks) != 0) {
          damage = 0;
        } else {
          Ref<monster_data> body = get_monster(p.get(player_data::monster_index));
          body.set(monster_data::freeze, wrap_add(body.get(monster_data::freeze), 8 * damage));
          if (body.get(monster_data::freeze) >= p.get(player_data::energy)) {
            p.set(player_data::stun_ticks, game_is_networked.get() ? kNetworkStunTicks : kStunTicks);
            body.set(monster_data::freeze, 0);
            stunned = true;
          }
        }
      } else if (t == kDamageFaceToFace) {
        // Without an aggressor nobody faces the player: no stun.
        if (p.get(player_data::stun_ticks) == 0 && p.get(player_data::pitch_stun_ticks) == 0 && aggressor != -1) {
          int16_t their_facing = get_object(get_monster(aggressor).get(monster_data::object)).get(map_object::facing);
          int32_t a = s16(self.call(normalize_angle, int16_t(their_facing - p.get(player_data::facing))));
          if (a >= kFaceToFaceLow && a <= kFaceToFaceHigh) {
            p.set(player_data::pitch_stun_ticks, kStunTicks);
            stunned = true;
          }
        }
      }

      if (t != kDamageDrowning && p.get(player_data::armor) > 0) {
        int32_t armor = p.get(player_data::armor);
        int16_t absorbed;
        if (armor >= 100) {
          absorbed = damage;
          damage = 0;
        } else {
          absorbed = int16_t(divw(wrap_add(wrap_mul(armor, damage), 99), 100));
          damage = int16_t(damage - absorbed);
        }
        int32_t used;
        if (absorbed < p.get(player_data::armor)) {
          used = divw(wrap_mul(absorbed, 100), p.get(player_data::armor));
          p.set(player_data::armor, int16_t(p.get(player_data::armor) - absorbed));
        } else {
          p.set(player_data::armor, 0);
          used = 100;
        }
        int32_t excess = wrap_sub(used, armor_pass_through_threshold.get());
        if (excess > 0) damage = int16_t(damage + divw(wrap_mul(excess, absorbed), 100));
        if (current()) self.call(mark_armor_display_as_dirty);
      }

      if (damage > 0) {
        int32_t killer = -1;  // the player who dealt it
        if (aggressor != -1 && !is_dead(p)) {
          if (get_monster(aggressor).get(monster_data::type) == 0) {
            killer = s16(self.call(monster_index_to_player_index, aggressor));
            // A monster of the players' type that is no player's body (the answer is then the
            // player count) has no player's tallies: it hurts as a monster does.
            if (!is_player_in_game(killer)) killer = -1;
          }
          if (killer == -1) {
            p.set(player_data::monster_damage_taken, wrap_add(p.get(player_data::monster_damage_taken), damage));
          } else {
            uint32_t taken = p.address + player_data::damage_taken.offset + uint32_t(killer) * kDamageRecordSize;
            store<int32_t>(taken, wrap_add(load<int32_t>(taken), damage));
            Ref<player_data> k = get_player(killer);
            k.set(player_data::player_damage_given, wrap_add(k.get(player_data::player_damage_given), damage));
          }
        }
        p.set(player_data::energy, int16_t(p.get(player_data::energy) - damage));
        if (p.get(player_data::energy) < 1 && definition.get(damage_definition::type) != kDamageCannotKill) {
          if (!is_dead(p)) {
            int16_t action = has_response ? response.get(damage_response::death_action) : int16_t(-1);
            if (has_response) {
              self.call(play_object_sound, p.get(player_data::object_index), response.get(damage_response::death_sound));
            }
            if (action == -1) action = damage <= (player_maximum_energy.get() >> 1) ? kDyingSoft : kDyingHard;
            self.call(kill_player, i, action);
            if (killer != -1) {
              self.call(player_killed_player, i, int16_t(killer));
              uint32_t kills = p.address + kKillsTakenFromPlayer + uint32_t(killer) * kDamageRecordSize;
              store<int16_t>(kills, int16_t(load<int16_t>(kills) + 1));
              if (killer != i) {
                Ref<player_data> k = get_player(killer);
                k.set(player_data::players_killed, int16_t(k.get(player_data::players_killed) + 1));
              }
            } else {
              p.set(player_data::monster_kills_taken, int16_t(p.get(player_data::monster_kills_taken) + 1));
            }
          }
          p.set(player_data::armor, 0);
          if (current()) self.call(mark_armor_display_as_dirty);
        }
        if (p.get(player_data::energy) < 1) p.set(player_data::energy, 0);
      }
    }

    // Damage that builds up the accumulator starts extravision past 50.
    if (!is_dead(p) && !(p.get(player_data::flags) & kPlayerFlaggedDamage) &&
        (definition.get(damage_definition::flags) & kDamageAccumulates)) {
      p.set(player_data::flagged_damage, int16_t(p.get(player_data::flagged_damage) + raw_damage));
      if (p.get(player_data::flagged_damage) > kExtravisionAccumulation) {
        p.set(player_data::flags, uint16_t(p.get(player_data::flags) | kPlayerFlaggedDamage));
        self.call(process_player_powerup, i, kExtravisionPowerup);
      }
    }
  }

  if (!is_dead(p) && has_response) {
    int16_t stun_sound = response.get(damage_response::stun_sound);
    self.call(play_object_sound, p.get(player_data::object_index),
              stun_sound != 0 && stunned ? stun_sound : response.get(damage_response::sound));
  }
  if (current()) {
    if (has_response && response.get(damage_response::fade) != -1) {
      int16_t fade = response.get(damage_response::fade);
      int16_t threshold = response.get(damage_response::fade_threshold);
      self.call(start_fade, threshold != -1 && damage > threshold ? int16_t(fade + 1) : fade);
    }
    if (damage != 0) self.call(mark_health_display_as_dirty);
  }
}
