// The program brought up inside a process of a test's or a fuzzer's own, on a copy of the
// synthetic game folder, with no window, no sound device and no timer thread (the caller
// moves the heartbeat itself), and a new local game started as the main menu starts one.
// The caller includes the synthetic application's digest (synthetic_digest.h) first.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>

#include "game/files/levels.h"
#include "game/kit.h"
#include "game/shell/input.h"
#include "game/shell/main_menu.h"
#include "game/shell/shell.h"
#include "presentation/audio_device.h"
#include "runtime/config.h"
#include "runtime/fatal.h"
#include "runtime/log.h"
#include "runtime/startup.h"
#include "runtime/timer.h"
#include "translation/program.h"

namespace in_process_game {

// Calls a game routine on the main context with r3 onwards set to `args`; returns r3.
inline uint32_t call(HostRoutine routine, std::initializer_list<uint32_t> args = {}) {
  GuestContext& ctx = main_context;
  int i = 3;
  for (uint32_t a : args) ctx.r[i++] = a;
  routine(ctx);
  return ctx.r[3];
}

// Brings the system up on the game folder `scratch`/game and the user folder `scratch`/user
// (both there already), its settings in `scratch`/vexhold.ini and the log quiet unless
// `log`; the main context is left ready for calls into the game.
inline void bring_up(const std::filesystem::path& scratch, uint32_t log) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("VH_GAME_DIR", (scratch / "game").c_str(), 1);
  setenv("VH_USER_DIR", (scratch / "user").c_str(), 1);
  setenv("VH_RUN_SECONDS", "100000", 1);  // no message box
  for (const char* name : {"VH_INPUT", "VH_SHOT_DIR", "VH_WATCH", "VH_AUDIO_DUMP", "VH_FRAMELOG", "VH_LOG"})
    unsetenv(name);
  config_use_path((scratch / "vexhold.ini").string());
  cfg_set("VH_INTERPOLATE", "0");
  cfg_set("VH_VSYNC", "0");
  log_init();
  log_mask = log;
  use_application_digest(VH_SYNTHETIC_APPLICATION_DIGEST);
  set_timer_thread_enabled(false);
  set_audio_pulled(true);
  bring_up_system();
  main_context = GuestContext{};
  main_context.r[1] = kInitialStackPointer - 4096;
  main_context.r[2] = kGameTocValue;
  crash_context = &main_context;
}

// The system brought up on `scratch` with the log quiet (bring_up), and the game's start-up
// run to its main menu, as a player meets it.
inline void bring_up_to_main_menu(const std::filesystem::path& scratch) {
  bring_up(scratch, 0);
  call(game::initialize_application_heap);
  call(game::display_main_menu);
}

// Guest memory for the records a test hands to the game, above the stack the main context
// is given.
inline uint32_t records() { return kInitialStackPointer - 3000; }

// A new local game on level `level` of the current map file, as the main menu starts one,
// its records written at `records_at` (guest memory of the caller's, such as records());
// false when new_game could not load the level.
inline bool start_new_game(int16_t level, uint32_t records_at) {
  call(game::mark_collection, {uint32_t(game::kMenuCollection), 0});
  const uint32_t information = records_at, starts = information + 20, entry = starts + 8 * 40;
  using I = game::game_information_data;
  game::Ref<I> info{information};
  std::memset(guest_ptr(information), 0, 20 + 8 * 40 + game::entry_point::kSize);
  info.set(I::time_limit, game::kLocalTimeLimit);
  info.set(I::game_options, game::kLocalGameOptions);
  info.set(I::random_seed, 0x1234);
  info.set(I::difficulty_level, int16_t(call(game::get_difficulty_level)));
  game::Ref<game::player_start_data>{starts}.set(game::player_start_data::team, 1);
  game::Ref<game::entry_point>{entry}.set(game::entry_point::level_number, level);
  if ((call(game::new_game, {1, 0, information, starts, entry}) & 0xFF) == 0) return false;
  call(game::start_game, {uint32_t(game::kLocalGame), 0});
  game::input_controller_active.set(0);
  return true;
}

}  // namespace in_process_game
