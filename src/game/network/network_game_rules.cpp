// The rules of the five network game types: how each scores per tick, when a limit ends the
// game, who is tagged or holds the ball, how players are ranked, and the texts that show a
// ranking, a score or the kind of game.
#include "game/network/network.h"
#include "game/world/map.h"

namespace {
using namespace game;

int16_t current_game_type() { return world().get(world_state_data::game_type); }

void add_to_score(int32_t player) {
  Ref<player_data> p = get_player(player);
  p.set(player_data::netgame_score, wrap_add(p.get(player_data::netgame_score), 1));
}

// Player `victim`'s count of deaths at the hands of player `killer`.
int16_t kills_of(int32_t victim, int32_t killer) {
  return load<int16_t>(get_player(victim).address + kKillsTakenFromPlayer + kDamageRecordSize * uint32_t(killer));
}

// A buffer for a string of a string list, in the caller's frame.
constexpr uint32_t kStringBuffer = 256;
}  // namespace

// At level entry of a game of two or more players: the evidence total, the hill's centre,
// or nobody holding the ball or tagged.
VH_ROUTINE(initialize_net_game) {
  switch (current_game_type()) {
    case game_type_evidence:
      evidence_total.set(0);
      break;
    case game_type_hill: {
      int32_t x = 0, y = 0, count = 0;
      for (int32_t i = 0; i < world().get(world_state_data::polygon_count); ++i) {
        Ref<polygon_data> polygon = get_polygon(i);
        if (polygon.get(polygon_data::type) == kPolygonHill) {
          Ref<point2d> center = polygon.at(polygon_data::center);
          x = wrap_add(x, center.get(point2d::x));
          y = wrap_add(y, center.get(point2d::y));
          ++count;
        }
        self.poll();
      }
      world().set(world_state_data::game_point_x, int16_t(divw(x, count)));
      world().set(world_state_data::game_point_y, int16_t(divw(y, count)));
      break;
    }
    case game_type_ball:
    case game_type_tag:
      world().set(world_state_data::game_player, -1);
      break;
    default:
      break;
  }
}

// One tick of a networked game's scoring.
VH_ROUTINE(update_net_game) {
  if (world().get(world_state_data::player_count) < 2) return;
  switch (current_game_type()) {
    case game_type_ball: {
      world().set(world_state_data::game_player, -1);
      int32_t holder = -1;
      for (int32_t i = 0; i < world().get(world_state_data::player_count); ++i) {
        if (u8(self.call(does_player_have_a_ball, int16_t(i))) != 0) {
          holder = i;
          break;
        }
        self.poll();
      }
      if (holder >= 0) {
        add_to_score(holder);
        world().set(world_state_data::game_player, int16_t(holder));
        world().set(world_state_data::game_point_x, kNoGamePoint);
        world().set(world_state_data::game_point_y, kNoGamePoint);
      }
      break;
    }
    case game_type_hill:
      for (int32_t i = 0; i < world().get(world_state_data::player_count); ++i) {
        Ref<player_data> p = get_player(i);
        if ((p.get(player_data::flags) & kPlayerIsDead) == 0 &&
            get_polygon(p.get(player_data::polygon)).get(polygon_data::type) == kPolygonHill)
          add_to_score(i);
        self.poll();
      }
      break;
    case game_type_tag: {
      int16_t tagged = world().get(world_state_data::game_player);
      if (tagged != -1) {
        Ref<player_data> p = get_player(tagged);
        uint16_t flags = p.get(player_data::flags);
        bool in_death_sequence = (flags & kPlayerIsDead) != 0 && (flags & kPlayerDeathSequenceDone) == 0;
        if (!in_death_sequence) {
          add_to_score(tagged);
          world().set(world_state_data::game_point_x, p.get(player_data::x));
          world().set(world_state_data::game_point_y, p.get(player_data::y));
        }
      }
      break;
    }
    default:
      break;
  }
  Ref<player_data> viewed{current_player.get()};
  int16_t countdown = int16_t(viewed.get(player_data::interface_countdown) - 1);
  viewed.set(player_data::interface_countdown, countdown);
  if (countdown < 0 && current_game_type() != game_type_kills) self.call(mark_access_display_as_dirty, int16_t(-1));
}

// Ends the game two seconds after its limit is reached; the answer is always false.
VH_ROUTINE(game_is_over) {
  if ((world().get(world_state_data::game_options) & kGameOptionLimitActive) != 0) {
    bool reached = false;
    switch (current_game_type()) {
      case game_type_evidence:
        reached = evidence_total.get() >= world().get(world_state_data::kill_limit);
        break;
      case game_type_kills:
      case game_type_hill:
      case game_type_ball:
      case game_type_tag:
        for (int32_t i = 0; i < world().get(world_state_data::player_count); ++i) {
          if (get_player(i).get(player_data::players_killed) >= world().get(world_state_data::kill_limit)) {
            reached = true;
            break;
          }
          self.poll();
        }
        break;
      default:
        break;
    }
    if (reached) {
      world().set(world_state_data::game_options,
                  uint16_t(world().get(world_state_data::game_options) & ~kGameOptionLimitActive));
      world().set(world_state_data::time_remaining, kLimitEndTicks);
    }
  }
  ctx.r[3] = 0;
}

// A kill in a tag game: the victim becomes tagged when the tagged player killed it, when it
// killed itself, or when nobody was tagged.
VH_ROUTINE(player_killed_player) {
  int16_t dead = int16_t(s16(ctx.r[3]));
  int16_t aggressor = int16_t(s16(ctx.r[4]));
  if (world().get(world_state_data::player_count) < 2 || current_game_type() != game_type_tag) return;
  int16_t tagged = world().get(world_state_data::game_player);
  if (aggressor == tagged || aggressor == dead || tagged == -1) world().set(world_state_data::game_player, dead);
}

// A ball brought home in an evidence game.
VH_ROUTINE(player_recovered_evidence) {
  int16_t player = int16_t(s16(ctx.r[3]));
  add_to_score(player);
  self.call(mark_access_display_as_dirty, player);
  evidence_total.set(wrap_add(evidence_total.get(), 1));
  int16_t ball = load<int16_t>(physics_globals.get() + kPhysicsBallItemType);
  self.call(object_was_just_destroyed, kObjectKindItem, ball);
}

// Fills the kill and death tables of a player and answers its ranking under the game type.
VH_ROUTINE(get_player_net_ranking) {
  int32_t p = s16(ctx.r[3]);
  uint32_t kills = ctx.r[4], deaths = ctx.r[5];
  for (int32_t i = 0; i < world().get(world_state_data::player_count); ++i) {
    store<int16_t>(kills + 2 * uint32_t(i), 0);
    store<int16_t>(deaths + 2 * uint32_t(i), 0);
    self.poll();
  }
  const uint32_t total = 2 * (kRankingTableEntries - 1);
  store<int16_t>(kills + total, get_player(p).get(player_data::monster_kills_given));
  store<int16_t>(deaths + total, get_player(p).get(player_data::monster_kills_taken));
  for (int32_t i = 0; i < world().get(world_state_data::player_count); ++i) {
    if (i != p) {
      int16_t k = kills_of(i, p);
      store<int16_t>(kills + 2 * uint32_t(i), k);
      store<int16_t>(kills + total, int16_t(load<int16_t>(kills + total) + k));
    }
    int16_t d = kills_of(p, i);
    store<int16_t>(deaths + 2 * uint32_t(i), d);
    store<int16_t>(deaths + total, int16_t(load<int16_t>(deaths + total) + d));
    self.poll();
  }
  int32_t ranking = 0;
  switch (current_game_type()) {
    case game_type_kills:
      ranking = load<int16_t>(kills + total) - load<int16_t>(deaths + total);
      break;
    case game_type_evidence:
    case game_type_hill:
    case game_type_ball:
      ranking = get_player(p).get(player_data::netgame_score);
      break;
    case game_type_tag:
      ranking = wrap_neg(get_player(p).get(player_data::netgame_score));
      break;
    default:
      break;
  }
  ctx.r[3] = uint32_t(ranking);
}

// The players best first; equal rankings keep the lower index first.
VH_ROUTINE(calculate_player_rankings) {
  uint32_t out = ctx.r[3];
  Frame<2 * 2 * kRankingTableEntries> frame(self);
  uint32_t kills = frame.local(0), deaths = frame.local(2 * kRankingTableEntries);
  int32_t rankings[kMaximumNetPlayers] = {};
  bool taken[kMaximumNetPlayers] = {};
  int32_t count = world().get(world_state_data::player_count);
  if (count > kMaximumNetPlayers) count = kMaximumNetPlayers;
  for (int32_t i = 0; i < count; ++i) {
    rankings[i] = int32_t(self.call(get_player_net_ranking, int16_t(i), kills, deaths));
    self.poll();
  }
  for (int32_t k = 0; k < count; ++k) {
    int32_t best = -1;
    for (int32_t i = 0; i < count; ++i)
      if (!taken[i] && (best < 0 || rankings[i] > rankings[best])) best = i;
    taken[best] = true;
    Ref<player_ranking> entry = Ref<player_ranking>{out}[k];
    entry.set(player_ranking::player_index, int16_t(best));
    entry.set(player_ranking::ranking, rankings[best]);
    self.poll();
  }
}

// The access panel's text of a ranking: a number, or the time in minutes and seconds.
VH_ROUTINE(calculate_ranking_text) {
  uint32_t buffer = ctx.r[3];
  int32_t ranking = int32_t(ctx.r[4]);
  switch (current_game_type()) {
    case game_type_kills:
    case game_type_evidence:
      self.call(sprintf, buffer, ranking_number_format.address, ranking);
      break;
    case game_type_hill:
    case game_type_ball:
    case game_type_tag: {
      int32_t ticks = wrap_abs(ranking);
      int32_t minutes = divw(ticks, 1800);
      int32_t seconds = wrap_sub(divw(ticks, 30), wrap_mul(minutes, 60));
      self.call(sprintf, buffer, ranking_time_format.address, minutes, seconds);
      break;
    }
    default:
      break;
  }
}

// The post-game text of a ranking, with the formats of the score strings.
VH_ROUTINE(calculate_ranking_text_for_post_game) {
  uint32_t buffer = ctx.r[3];
  int32_t ranking = int32_t(ctx.r[4]);
  Frame<kStringBuffer> frame(self);
  uint32_t format = frame.local(0);
  switch (current_game_type()) {
    case game_type_evidence:
      self.call(getcstr, format, kScoreStrings, int16_t(0));
      self.call(sprintf, buffer, format, ranking);
      break;
    case game_type_hill:
    case game_type_ball:
    case game_type_tag: {
      int32_t seconds = divw(wrap_abs(ranking), 30);
      self.call(getcstr, format, kScoreStrings, int16_t(1));
      self.call(sprintf, buffer, format, divw(seconds, 60), remw(seconds, 60));
      break;
    }
    default:
      break;
  }
}

// The name of the game's score, with the prefix of a team's score when asked; false (and
// nothing written) for a game without scores.
VH_ROUTINE(get_network_score_text_for_postgame) {
  uint32_t buffer = ctx.r[3];
  bool prefixed = u8(ctx.r[4]) != 0;
  int16_t item;
  switch (current_game_type()) {
    case game_type_evidence: item = 5; break;
    case game_type_hill: item = 8; break;
    case game_type_ball: item = 4; break;
    case game_type_tag: item = 6; break;
    default:
      ctx.r[3] = 0;
      return;
  }
  Frame<2 * kStringBuffer> frame(self);
  uint32_t name = frame.local(0), prefix = frame.local(kStringBuffer);
  self.call(getcstr, name, kScoreStrings, item);
  if (prefixed) {
    self.call(getcstr, prefix, kScoreStrings, int16_t(3));
    self.call(sprintf, buffer, prefixed_score_format.address, prefix, name);
  } else {
    self.call(sprintf, buffer, score_name_format.address, name);
  }
  ctx.r[3] = 1;
}

VH_ROUTINE(current_net_game_has_scores) {
  int16_t type = current_game_type();
  ctx.r[3] = (type >= game_type_evidence && type <= game_type_tag) ? 1 : 0;
}

VH_ROUTINE(current_game_has_balls) {
  int16_t type = current_game_type();
  ctx.r[3] = (type == game_type_evidence || type == game_type_ball) ? 1 : 0;
}

// The join dialog's message naming the kind of game.
VH_ROUTINE(get_network_joined_message) {
  uint32_t buffer = ctx.r[3];
  int16_t item;
  switch (s16(ctx.r[4])) {
    case game_type_evidence: item = 3; break;
    case game_type_hill: item = 4; break;
    case game_type_ball: item = 5; break;
    case game_type_tag: item = 8; break;
    default: item = 1; break;
  }
  Frame<2 * kStringBuffer> frame(self);
  uint32_t format = frame.local(0), name = frame.local(kStringBuffer);
  self.call(getcstr, format, kGameTypeStrings, int16_t(0));
  self.call(getcstr, name, kGameTypeStrings, item);
  self.call(sprintf, buffer, format, name);
}

// The entry-point flags of the levels that may be played under a game type.
VH_ROUTINE(get_entry_point_flags_for_game_type) {
  uint32_t flags = 0;
  switch (s16(ctx.r[3])) {
    case game_type_kills:
    case game_type_tag: flags = 4; break;
    case game_type_evidence:
    case game_type_ball: flags = 8; break;
    case game_type_hill: flags = 16; break;
    default: break;
  }
  ctx.r[3] = flags;
}
