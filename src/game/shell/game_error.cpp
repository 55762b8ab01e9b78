// The pending game error: one type and one code, overwritten by each failure and cleared by
// whoever has dealt with it. An error is pending while its code is not 0.
#include "game/shell/shell.h"

// set_game_error(type, code): replaces whatever was pending.
VH_ROUTINE(set_game_error) {
  game_error_type.set(int16_t(ctx.r[3]));
  game_error_code.set(int16_t(ctx.r[4]));
}

// get_game_error(type out, or nil) -> code, sign-extended.
VH_ROUTINE(get_game_error) {
  uint32_t type_out = ctx.r[3];
  if (type_out != 0) store<int16_t>(type_out, game_error_type.get());
  ctx.r[3] = uint32_t(int32_t(game_error_code.get()));
}

// error_pending() -> 1 when the code is not 0; the type alone never makes an error pending.
VH_ROUTINE(error_pending) { ctx.r[3] = game_error_code.get() != 0 ? 1 : 0; }

// clear_game_error(): the code, then the type.
VH_ROUTINE(clear_game_error) {
  game_error_code.set(0);
  game_error_type.set(0);
}
