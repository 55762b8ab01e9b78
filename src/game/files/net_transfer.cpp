// Maps and physics models passed between the players of a network game as flat blocks.
#include "game/files/saved_games.h"
#include "runtime/log.h"

// get_map_for_net_transfer(entry) -> a flat block of the entry's level of the current map
// file, or nil with the error pending. The block is the caller's.
VH_ROUTINE(get_map_for_net_transfer) {
  ctx.r[3] = self.call(get_flat_data, map_file_spec.address, int16_t(0), int16_t(s16(load<uint16_t>(ctx.r[3]))));
}

// get_net_map_data_length(block) -> the bytes to send: the block's total length.
VH_ROUTINE(get_net_map_data_length) { ctx.r[3] = self.call(get_flat_data_length, ctx.r[3]); }

// process_net_map_data(block) -> Boolean: loads the level a received block holds, as a
// fresh level. The block belongs to the wad made from it and goes with it.
VH_ROUTINE(process_net_map_data) {
  Frame<wad_header::kSize> frame(self);
  Ref<wad_header> header{frame.local(0)};
  uint32_t wad = self.call(inflate_flat_data, ctx.r[3], header.address);
  if (wad == 0) {
    ctx.r[3] = 0;
    return;
  }
  uint32_t result = self.call(process_map_wad, wad, false, header.get(wad_header::data_version));
  self.call(free_wad, wad);
  ctx.r[3] = u8(result);
}

// get_network_physics_buffer(length out) -> a flat block of wad 0 of the current physics
// file, or nil; the length is the block's total, 0 without a block.
VH_ROUTINE(get_network_physics_buffer) {
  uint32_t length = ctx.r[3];
  uint32_t block = self.call(get_flat_data, physics_file_spec.address, int16_t(0), int16_t(0));
  store<int32_t>(length, block != 0 ? int32_t(self.call(get_flat_data_length, block)) : 0);
  ctx.r[3] = block;
}

// process_network_physics_model(block): installs the model a received block holds; the
// previous model's wad is released once the new one is in place. Nil changes nothing.
VH_ROUTINE(process_network_physics_model) {
  uint32_t block = ctx.r[3];
  if (block == 0) return;
  Frame<wad_header::kSize> frame(self);
  uint32_t wad = self.call(inflate_flat_data, block, frame.local(0));
  if (wad == 0) return;
  // A damaged model from another player is not installed either; the game goes on with the
  // model in force.
  uint32_t failed_tag = 0;
  const std::string why = physics_wad_problem(wad, &failed_tag);
  if (!why.empty()) {
    log_print(LOG_START, "the physics model received from the network is damaged: %s; the model in force stays\n",
              why.c_str());
    self.call(free_wad, wad);
    return;
  }
  forget_physics_run_time_state(wad);
  self.call(import_physics_wad_data, wad);
  if (physics_wad.get() != 0) self.call(free_wad, physics_wad.get());
  physics_wad.set(wad);
}
