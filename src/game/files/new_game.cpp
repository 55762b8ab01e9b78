// Starting a game, moving it from level to level, and restarting it from its beginning or
// from the last saved game.
#include "game/files/levels.h"
#include "game/network/network.h"
#include "game/shell/shell.h"

namespace game {
namespace {
void game_copy_guest(uint32_t to, uint32_t from, uint32_t size) {
  for (uint32_t i = 0; i < size; ++i) store<uint8_t>(to + i, load<uint8_t>(from + i));
}
Ref<revert_game_data> revert_info() { return Ref<revert_game_data>{revert_game_info.address}; }
}  // namespace
}  // namespace game

// new_game(count, networked, information, starts, entry) -> Boolean: loads the entry
// point's level, creates the players and enters the map.
VH_ROUTINE(new_game) {
  int16_t count = int16_t(s16(ctx.r[3]));
  uint8_t networked = u8(ctx.r[4]);
  uint32_t information = ctx.r[5], starts = ctx.r[6], entry = ctx.r[7];
  uint32_t saved_game_spec = revert_game_info.address + revert_game_data::saved_game_spec.offset;

  game_is_networked.set(networked);
  self.call(get_application_filedesc, saved_game_spec);
  self.call(getpstr, saved_game_spec + kFSSpecName, kFileStrings, kDefaultSavedGameName);
  self.call(set_random_seed, load<uint16_t>(information + kGameInformationSeed));
  self.call(initialize_map_for_new_game);
  game_copy_guest(world_state.get() + kGameInformationOffset, information, kGameInformationSize);
  if (u8(self.call(goto_level, entry, uint8_t(1))) == 0) {
    ctx.r[3] = 0;
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    Ref<player_start_data> start = Ref<player_start_data>{starts}[i];
    self.call(new_player, start.get(player_start_data::team), start.get(player_start_data::color),
              start.get(player_start_data::identifier));
    self.call(strcpy, get_player(i).address + kPlayerName, start.address + player_start_data::name.offset);
    self.poll();
  }
  if (networked != 0) {
    self.call(set_local_player_index, int16_t(s16(self.call(NetGetLocalPlayerIndex))));
    self.call(set_current_player_index, int16_t(s16(self.call(NetGetLocalPlayerIndex))));
  } else {
    self.call(set_local_player_index, int16_t(0));
    self.call(set_current_player_index, int16_t(0));
  }
  self.call(setup_revert_game_info, information, starts, entry);
  self.call(reset_player_queues);
  ctx.r[3] = u8(self.call(entering_map));
}

// goto_level(entry, new_game) -> Boolean. A level change records the level being left
// (local games only) and places the players by the direction of travel; a new game leaves
// the players and entering the map to new_game.
VH_ROUTINE(goto_level) {
  uint32_t entry = ctx.r[3];
  bool new_game = u8(ctx.r[4]) != 0;
  int16_t old_level = 0;
  if (!new_game) {
    old_level = world().get(world_state_data::level_number);
    if (game_is_networked.get() == 0) self.call(SaveLevel, world().get(world_state_data::level_number));
    self.call(leaving_map, uint8_t(0));
  }
  bool success;
  if (game_is_networked.get() != 0) {
    success = u8(self.call(NetChangeMap, entry)) != 0;
  } else {
    self.call(load_level_from_map, load<int16_t>(entry));
    success = u8(self.call(error_pending)) == 0;
  }
  if (!success) {
    ctx.r[3] = 0;
    return;
  }
  int16_t level = load<int16_t>(entry);
  bool has_record = uint16_t(level) < kRevisitRecordCount;
  uint32_t record = revisit_records.address + uint32_t(has_record ? level : 0) * kRevisitRecordSize;

  if (!new_game) {
    if (game_is_networked.get() != 0 || level > old_level) {
      self.call(recreate_players_for_new_level, int16_t(0), uint8_t(0));
    } else {
      self.call(recreate_players_for_new_level, load<int16_t>(entry + 2), uint8_t(1));
    }
    world().set(world_state_data::level_number, load<int16_t>(entry));
    if (u8(self.call(entering_map)) == 0) {
      ctx.r[3] = 0;
      return;
    }
  }
  if (game_is_networked.get() != 0 || !has_record || load<int32_t>(record) == 0) {
    self.call(place_initial_objects);
  } else {
    self.call(PlaceRevisitedLevelObjects, record);
  }
  self.call(initialize_control_panels_for_level);
  world().set(world_state_data::level_number, load<int16_t>(entry));
  ctx.r[3] = 1;
}

// revert_game() -> Boolean: the last saved or loaded game again, or the fresh start as a
// one-player local game.
VH_ROUTINE(revert_game) {
  Ref<revert_game_data> info = revert_info();
  self.call(leaving_map, uint8_t(1));
  bool success;
  if (info.get(revert_game_data::reload_saved_game) == 1) {
    success = u8(self.call(load_game_from_file, info.address + revert_game_data::saved_game_spec.offset)) != 0;
  } else {
    success = u8(self.call(new_game, int16_t(1), uint8_t(0), info.address + revert_game_data::game_information.offset,
                           info.address + revert_game_data::player_start.offset,
                           info.address + revert_game_data::entry.offset)) != 0;
  }
  if (success) self.call(FadeInGameScreen);
  ctx.r[3] = success ? 1 : 0;
}

// setup_revert_game_info(information, start, entry): a restart starts afresh from these.
VH_ROUTINE(setup_revert_game_info) {
  Ref<revert_game_data> info = revert_info();
  info.set(revert_game_data::reload_saved_game, 0);
  game_copy_guest(info.address + revert_game_data::game_information.offset, ctx.r[3], kGameInformationSize);
  game_copy_guest(info.address + revert_game_data::player_start.offset, ctx.r[4], player_start_data::kSize);
  game_copy_guest(info.address + revert_game_data::entry.offset, ctx.r[5], entry_point::kSize);
}

// get_current_saved_game_name(name): the name the save dialog offers.
VH_ROUTINE(get_current_saved_game_name) {
  uint32_t from = revert_game_info.address + revert_game_data::saved_game_spec.offset + kFSSpecName;
  game_copy_guest(ctx.r[3], from, uint32_t(load<uint8_t>(from)) + 1);
}
