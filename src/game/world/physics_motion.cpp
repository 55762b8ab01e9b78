// Changing the velocities of map objects: pushes, friction, velocity vectors from angles
// and speeds, and the exchange of momentum when one object runs into another.
#include "game/network/network.h"
#include "game/world/objects.h"
#include "game/world/physics.h"

namespace game {
namespace {
int32_t cosine(int32_t angle) { return trig_entry(cosine_table.get(), angle); }
int32_t sine(int32_t angle) { return trig_entry(sine_table.get(), angle); }

// The push of accelerate_object on one object: the vertical part held within the walking
// constants' terminal speed, the horizontal parts not held.
void push_object(Routine& self, int32_t object_index, int32_t vertical, int32_t direction, int32_t horizontal) {
  uint32_t constants = self.call(get_physics_constants_for_model,
                                 Ref<map_information_data>{map_information.get()}.get(map_information_data::physics_model),
                                 int16_t(0));
  Ref<map_object> object = get_object(object_index);
  int32_t terminal = Ref<physics_constants>{constants}.get(physics_constants::terminal_speed);
  int32_t vz = wrap_add(object.get(map_object::velocity_z), wrap_mul(vertical, 64));
  if (vz > terminal) vz = terminal;
  if (vz < wrap_neg(terminal)) vz = wrap_neg(terminal);
  object.set(map_object::velocity_z, vz);
  object.set(map_object::velocity_x,
             wrap_add(object.get(map_object::velocity_x), wrap_mul(cosine(direction), horizontal) >> 4));
  object.set(map_object::velocity_y,
             wrap_add(object.get(map_object::velocity_y), wrap_mul(sine(direction), horizontal) >> 4));
}

// An integer as a single-precision operand.
double single_of(int32_t v) { return single(double(v)); }
}  // namespace
}  // namespace game

// accelerate_object(object, vertical impulse, direction, horizontal impulse): impulses in
// map units per tick.
VH_ROUTINE(accelerate_object) {
  push_object(self, s16(ctx.r[3]), s16(ctx.r[4]), s16(ctx.r[5]), s16(ctx.r[6]));
}

// accelerate_player(monster, vertical impulse, direction, horizontal impulse): the same
// push on the map object of the player whose body the monster is.
VH_ROUTINE(accelerate_player) {
  int32_t monster = s16(ctx.r[3]);
  int32_t vertical = s16(ctx.r[4]), direction = s16(ctx.r[5]), horizontal = s16(ctx.r[6]);
  int32_t player = s16(self.call(monster_index_to_player_index, int16_t(monster)));
  // A body of no player (the answer is then the player count) is pushed as a monster: its
  // own object.
  const int32_t object = is_player_in_game(player) ? get_player(player).get(player_data::object_index)
                                                   : get_monster(monster).get(monster_data::object);
  push_object(self, object, vertical, direction, horizontal);
}

// DecelerateObject(velocity, mass, mode): friction on the horizontal parts (the vertical
// one is left alone); mode 4 stops the object. A mode outside 0 to 4 changes nothing.
VH_ROUTINE(DecelerateObject) {
  uint32_t vector = ctx.r[3];
  int32_t mass = s16(ctx.r[4]);
  int32_t mode = s16(ctx.r[5]);
  int32_t shift, threshold;
  switch (mode) {
    case 0:
      shift = 8, threshold = 256;
      break;
    case 1:
      shift = mass >= 3200 ? 5 : 6, threshold = 256;
      break;
    case 2:
    case 3:
      shift = 2, threshold = 2048;
      break;
    case 4:
      store<int32_t>(vector, 0);
      store<int32_t>(vector + 4, 0);
      store<int32_t>(vector + 8, 0);
      return;
    default:
      return;
  }
  for (uint32_t k = 0; k < 2; ++k) {
    int32_t v = load<int32_t>(vector + 4 * k);
    v = wrap_sub(v, v >> shift);
    store<int32_t>(vector + 4 * k, v);
  }
  for (uint32_t k = 0; k < 2; ++k) {
    int32_t v = load<int32_t>(vector + 4 * k);
    if (v > -threshold && v < threshold) store<int32_t>(vector + 4 * k, 0);
  }
}

// CalcAccurateVelocityVector(direction, elevation, speed, velocity): whole map units per
// tick, the horizontal speed and the vertical part each cut to 16 bits.
VH_ROUTINE(CalcAccurateVelocityVector) {
  int32_t direction = s16(ctx.r[3]), elevation = s16(ctx.r[4]), speed = s16(ctx.r[5]);
  uint32_t vector = ctx.r[6];
  int32_t horizontal = s16(uint32_t(wrap_mul(speed, cosine(elevation)) >> kTrigShift));
  store<int32_t>(vector + 8, to_physics(s16(uint32_t(wrap_mul(speed, sine(elevation)) >> kTrigShift))));
  store<int32_t>(vector, to_physics(wrap_mul(horizontal, cosine(direction)) >> kTrigShift));
  store<int32_t>(vector + 4, to_physics(wrap_mul(horizontal, sine(direction)) >> kTrigShift));
}

// CalculateVelocityVector(direction, horizontal speed, vertical speed, velocity): on the
// scale of accelerate_object, keeping the fraction.
VH_ROUTINE(CalculateVelocityVector) {
  int32_t direction = s16(ctx.r[3]), horizontal = s16(ctx.r[4]), vertical = s16(ctx.r[5]);
  uint32_t vector = ctx.r[6];
  store<int32_t>(vector, wrap_mul(cosine(direction), horizontal) >> 4);
  store<int32_t>(vector + 4, wrap_mul(sine(direction), horizontal) >> 4);
  store<int32_t>(vector + 8, to_physics(vertical));
}

// TransferMomentum(0, mover, obstacle): the mover hands a quarter of its velocity, scaled
// by the masses, to the obstacle (a door is never pushed) and takes the obstacle's old
// velocity plus what remains.
VH_ROUTINE(TransferMomentum) {
  Ref<map_object> mover = get_object(s16(ctx.r[4]));
  Ref<map_object> obstacle = get_object(s16(ctx.r[5]));
  int32_t va[3], q[3];
  for (uint32_t k = 0; k < 3; ++k) va[k] = obstacle.get(map_object::velocity, k);
  bool fixed = (obstacle.get(map_object::flags) & kObjectOwnerMask) == kObjectOwnerScenery &&
               (get_scenery_definition(obstacle.get(map_object::owner_index)).get(scenery_definition::flags) & kSceneryDoor);
  for (uint32_t k = 0; k < 3; ++k) q[k] = mover.get(map_object::velocity, k) >> 2;
  int32_t mass_a = obstacle.get(map_object::mass), mass_b = mover.get(map_object::mass);
  double factor_a, factor_b;
  if (mass_b < mass_a) {
    factor_a = fdivs(single_of(mass_b), single_of(mass_a));
    factor_b = double(momentum_transfer_factor.get());
  } else {
    factor_a = double(momentum_transfer_factor.get());
    factor_b = fdivs(single_of(mass_a), single_of(mass_b));
  }
  if (!fixed) {
    for (uint32_t k = 0; k < 3; ++k)
      obstacle.set(map_object::velocity, k, fctiwz(single_of(va[k]) + fmuls(single_of(q[k]), factor_a)));
  }
  for (uint32_t k = 0; k < 3; ++k)
    mover.set(map_object::velocity, k, fctiwz(single_of(q[k]) + fnmsubs(single_of(q[k]), factor_b, single_of(va[k]))));
}
