// Shell casings: spent casings ejected across a player's view, moved once a tick until they
// leave it sideways, and handed one at a time to the viewer sprite layer, whose drawing
// steps their tumbling frames; and the sound of the end of an automatic burst.
#include "game/actors/weapons.h"

#include "game/network/network.h"
#include "game/render/shapes.h"
#include "game/sound/sound.h"
#include "game/world/world.h"

namespace game {
namespace {

// player_data::physics_flags: the player's feet are in a liquid.
constexpr uint16_t kPlayerFeetInLiquid = 0x1000;
constexpr int32_t kCasingsNormalPitch = 0x10000;
constexpr int32_t kOne = 0x10000;  // 1.0 in 16.16: the right edge of the view

Ref<shell_casing_definition> casing_definition_of(int32_t type) {
  return table_element<shell_casing_definition>("casing_definition_of", shell_casing_definitions.get(), type,
                                                [] { return number_of_shell_casing_definitions.get(); });
}

}  // namespace
}  // namespace game

using namespace game;

// new_shell_casing(player, type, flags) -> the slot of the new casing, or -1 when all four
// are flying. The frame and the head start come from the cosmetic generator, so ejecting a
// casing leaves the replayable sequence alone.
VH_ROUTINE(new_shell_casing) {
  const int32_t player = s16(ctx.r[3]);
  const int16_t type = int16_t(s16(ctx.r[4]));
  const uint16_t flags = uint16_t(ctx.r[5]);
  Ref<player_weapon_data> weapons = weapons_of(player);
  int32_t i = 0;
  for (; i < kShellCasingsPerPlayer; ++i) {
    if (!(shell_casing_of(weapons, i).get(shell_casing_slot::flags) & kShellCasingInUse)) break;
    self.poll();
  }
  if (i == kShellCasingsPerPlayer) {
    ctx.r[3] = uint32_t(-1);
    return;
  }
  Ref<shell_casing_slot> casing = shell_casing_of(weapons, i);
  Ref<shell_casing_definition> def = casing_definition_of(type);
  casing.set(shell_casing_slot::type, type);
  casing.set(shell_casing_slot::flags, flags);
  casing.set(shell_casing_slot::x, def.get(shell_casing_definition::x0));
  casing.set(shell_casing_slot::y, def.get(shell_casing_definition::y0));
  int32_t vx = def.get(shell_casing_definition::vx0);
  casing.set(shell_casing_slot::vx, (flags & kShellCasingMirrored) ? wrap_neg(vx) : vx);
  casing.set(shell_casing_slot::vy, def.get(shell_casing_definition::vy0));
  casing.set(shell_casing_slot::frame, int16_t(self.call(local_random) & 7));
  // A random head start of up to half a tick's travel.
  int32_t r = int32_t(self.call(local_random) & 0xFF);
  casing.set(shell_casing_slot::x, wrap_add(casing.get(shell_casing_slot::x),
                                            wrap_mul(casing.get(shell_casing_slot::vx), r) >> 9));
  r = int32_t(self.call(local_random) & 0xFF);
  casing.set(shell_casing_slot::y, wrap_add(casing.get(shell_casing_slot::y),
                                            wrap_mul(casing.get(shell_casing_slot::vy), r) >> 9));
  casing.set(shell_casing_slot::flags, uint16_t(casing.get(shell_casing_slot::flags) | kShellCasingInUse));
  ctx.r[3] = uint32_t(i);
}

// update_shell_casings(player): one tick of motion for each casing in flight; a casing that
// leaves the view at the left or right edge is done (falling below it is not enough).
VH_ROUTINE(update_shell_casings) {
  Ref<player_weapon_data> weapons = weapons_of(s16(ctx.r[3]));
  for (int32_t i = 0; i < kShellCasingsPerPlayer; ++i) {
    Ref<shell_casing_slot> casing = shell_casing_of(weapons, i);
    const uint16_t flags = casing.get(shell_casing_slot::flags);
    if (flags & kShellCasingInUse) {
      Ref<shell_casing_definition> def = casing_definition_of(casing.get(shell_casing_slot::type));
      casing.set(shell_casing_slot::x, wrap_add(casing.get(shell_casing_slot::x), casing.get(shell_casing_slot::vx)));
      casing.set(shell_casing_slot::y, wrap_add(casing.get(shell_casing_slot::y), casing.get(shell_casing_slot::vy)));
      const int32_t ax = def.get(shell_casing_definition::dvx);
      casing.set(shell_casing_slot::vx, (flags & kShellCasingMirrored) ? wrap_sub(casing.get(shell_casing_slot::vx), ax)
                                                                        : wrap_add(casing.get(shell_casing_slot::vx), ax));
      casing.set(shell_casing_slot::vy, wrap_add(casing.get(shell_casing_slot::vy), def.get(shell_casing_definition::dvy)));
      const int32_t x = casing.get(shell_casing_slot::x);
      if (x >= kOne || x < 0) {
        casing.set(shell_casing_slot::flags, uint16_t(casing.get(shell_casing_slot::flags) & ~kShellCasingInUse));
      }
    }
    self.poll();
  }
}

// get_shell_casing_display_data(record, n) -> 1 when the viewed player has an n-th casing
// in flight (in slot order), else 0. With a record, the casing's frame steps on (back to 0
// at the end of its animation) and the record describes its sprite.
VH_ROUTINE(get_shell_casing_display_data) {
  const uint32_t record = ctx.r[3];
  int32_t n = s16(ctx.r[4]);
  Ref<player_weapon_data> weapons = weapons_of(current_player_index.get());
  int32_t i = 0;
  for (; i < kShellCasingsPerPlayer; ++i) {
    if (shell_casing_of(weapons, i).get(shell_casing_slot::flags) & kShellCasingInUse) {
      if (n == 0) break;
      --n;
    }
    self.poll();
  }
  if (i == kShellCasingsPerPlayer) {
    ctx.r[3] = 0;
    return;
  }
  if (record != 0) {
    Ref<shell_casing_slot> casing = shell_casing_of(weapons, i);
    Ref<shell_casing_definition> def = casing_definition_of(casing.get(shell_casing_slot::type));
    const uint32_t descriptor = (uint32_t(def.get(shell_casing_definition::collection)) << 10) |
                                uint32_t(int32_t(def.get(shell_casing_definition::shape)));
    Ref<shape_animation_data> animation{self.call(get_shape_animation_data, descriptor)};
    // A start frame of 0..7 can lie past a short animation's last frame: it steps to 0.
    int32_t frame = casing.get(shell_casing_slot::frame) + 1;
    if (frame >= animation.get(shape_animation_data::frames_per_view)) frame = 0;
    casing.set(shell_casing_slot::frame, int16_t(frame));
    Ref<weapon_display_information> info{record};
    info.set(weapon_display_information::collection, def.get(shell_casing_definition::collection));
    info.set(weapon_display_information::low_level_shape_index,
             load<int16_t>(animation.address + shape_animation_data::kSize + 2 * uint32_t(frame)));
    info.set(weapon_display_information::vertical_position, wrap_sub(kOne, casing.get(shell_casing_slot::y)));
    info.set(weapon_display_information::horizontal_position, casing.get(shell_casing_slot::x));
    info.set(weapon_display_information::vertical_positioning_mode, 1);
    info.set(weapon_display_information::horizontal_positioning_mode, 1);
    info.set(weapon_display_information::transfer_mode, 0);
    info.set(weapon_display_information::transfer_phase, 0);
    info.set(weapon_display_information::flip_horizontal, 0);
    info.set(weapon_display_information::flip_vertical, 0);
  }
  ctx.r[3] = 1;
}

// play_shell_casing_sound(player, sound): the sound at the player's eye, unless the player
// stands in a liquid.
VH_ROUTINE(play_shell_casing_sound) {
  const int32_t player = s16(ctx.r[3]);
  const int16_t sound = int16_t(s16(ctx.r[4]));
  Ref<player_data> p = get_player(player);
  if (p.get(player_data::physics_flags) & kPlayerFeetInLiquid) return;
  Frame<source_location::kSize> frame(self);
  Ref<source_location> where{frame.local(0)};
  for (uint32_t b = 0; b < source_location::kSize; ++b) store<uint8_t>(where.address + b, 0);
  where.set(source_location::x, p.get(player_data::camera_x));
  where.set(source_location::y, p.get(player_data::camera_y));
  where.set(source_location::z, p.get(player_data::camera_z));
  where.set(source_location::polygon_index, p.get(player_data::camera_polygon));
  self.call(_play_sound, sound, where.address, int16_t(-1), kCasingsNormalPitch);
}
