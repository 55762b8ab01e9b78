// The player's own motion model: one tick of the physics block from the tick's action flags
// (turning, looking, walking, running, sidestepping, jumping, ducking, swimming, falling and
// landing), and the block applied to the world: the move clipped against walls and objects,
// the body, the location and camera, floor and ceiling, liquid, and momentum on ice.
#include "game/actors/monsters.h"
#include "game/network/network.h"
#include "game/world/objects.h"
#include "game/world/physics.h"

namespace game {
namespace {
int32_t physics_cosine(int32_t angle) { return trig_entry(cosine_table.get(), angle); }
int32_t physics_sine(int32_t angle) { return trig_entry(sine_table.get(), angle); }

// A value moved toward 0 by d, stopping at 0.
int32_t toward_zero(int32_t value, int32_t d) {
  if (value >= 0) {
    int32_t r = wrap_sub(value, d);
    return r < 0 ? 0 : r;
  }
  int32_t r = wrap_add(value, d);
  return r > 0 ? 0 : r;
}
int32_t at_most(int32_t v, int32_t limit) { return v > limit ? limit : v; }
int32_t at_least(int32_t v, int32_t limit) { return v < limit ? limit : v; }

// The own motion along a heading: (cos x forward - sin x sidestep, sin x forward + cos x
// sidestep) >> 10.
int32_t own_dx(int32_t angle, int32_t forward, int32_t sidestep) {
  return wrap_sub(wrap_mul(physics_cosine(angle), forward), wrap_mul(physics_sine(angle), sidestep)) >> 10;
}
int32_t own_dy(int32_t angle, int32_t forward, int32_t sidestep) {
  return wrap_add(wrap_mul(physics_sine(angle), forward), wrap_mul(physics_cosine(angle), sidestep)) >> 10;
}

// The ducked height, reduced_height_scale x standing_height in double precision.
double reduced_height(Ref<physics_constants> c) {
  return reduced_height_scale.get() * double(c.get(physics_constants::standing_height));
}

constexpr uint32_t kFlagAbsoluteYaw = 0x00000001;
constexpr uint32_t kFlagTurnLeft = 0x00000002;
constexpr uint32_t kFlagTurnRight = 0x00000004;
constexpr uint32_t kFlagSidestepDontTurn = 0x00000008;
constexpr uint32_t kFlagGlanceLeft = 0x00000010;
constexpr uint32_t kFlagGlanceRight = 0x00000020;
constexpr uint32_t kFlagAbsolutePitch = 0x00000100;
constexpr uint32_t kFlagLookUp = 0x00000200;
constexpr uint32_t kFlagLookDown = 0x00000400;
constexpr uint32_t kFlagRecenter = 0x00000800;
constexpr uint32_t kFlagForward = 0x00004000;
constexpr uint32_t kFlagBackward = 0x00008000;
constexpr uint32_t kFlagRun = 0x00010000;
constexpr uint32_t kFlagLookDontWalk = 0x00020000;
constexpr uint32_t kFlagSidestepLeft = 0x00040000;
constexpr uint32_t kFlagSidestepRight = 0x00080000;
constexpr uint32_t kFlagJump = 0x00200000;
constexpr uint32_t kFlagDuck = 0x00800000;

constexpr uint16_t kEnvironmentLowGravity = 0x0008;
constexpr int16_t kFallDamageType = 14;
constexpr int32_t kOverheadMapStep = 400;
}  // namespace
}  // namespace game

// physics_update(constants, player record, action flags address): one tick of the player's
// physics block from a copy of the tick's action flags. The position moves freely here; the
// walls and objects have their say in instantiate_physics_variables.
VH_ROUTINE(physics_update) {
  Ref<physics_constants> c{ctx.r[3]};
  Ref<player_data> p{ctx.r[4]};
  uint32_t flags_address = ctx.r[5];
  Ref<physics_variables> v = p.at(player_data::physics);
  uint32_t F = load<uint32_t>(flags_address);
  Ref<map_object> o = get_object(p.get(player_data::object_index));
  const int32_t poly_index = o.get(map_object::polygon);  // the polygon at the start
  auto poly_type = [&] { return get_polygon(poly_index).get(polygon_data::type); };
  auto slippery = [&] { return poly_type() == kPolygonSlippery; };
  auto dead = [&] { return (p.get(player_data::flags) & kPlayerIsDead) != 0; };
  auto pflags = [&] { return v.get(physics_variables::physics_flags); };
  auto set_pflags = [&](uint32_t f) { v.set(physics_variables::physics_flags, uint16_t(f)); };

  // 1. A dead player looks down as it falls forward, up as it falls back; the floor is
  // taken lower so that the body keeps sinking.
  if (dead()) {
    int32_t a = v.get(physics_variables::heading) >> 16;
    int32_t ca = physics_cosine(a), sa = physics_sine(a);
    int32_t speed = v.get(physics_variables::forward_speed);
    int32_t along = wrap_add(wrap_mul(ca, wrap_add(o.get(map_object::velocity_x), wrap_mul(ca, speed) >> 10)),
                             wrap_mul(sa, wrap_add(o.get(map_object::velocity_y), wrap_mul(sa, speed) >> 10))) >>
                    10;
    if (along > 0 && along >= (c.get(physics_constants::forward_speed_limit) >> 4)) F = kFlagLookDown;
    else if (along < 0) F = kFlagLookUp;
    else F = 0;
    v.set(physics_variables::floor_z, wrap_sub(v.get(physics_variables::floor_z), 0x8000));
  }

  // 2. Height above the floor.
  int32_t A = wrap_sub(v.get(physics_variables::position_z), v.get(physics_variables::floor_z));

  // 3. Jump.
  if ((F & kFlagJump) && A == 0) {
    int32_t vz = wrap_add(o.get(map_object::velocity_z), c.get(physics_constants::jump_impulse));
    int32_t terminal = c.get(physics_constants::terminal_speed);
    vz = at_least(at_most(vz, terminal), wrap_neg(terminal));
    o.set(map_object::velocity_z, vz);
  }

  // 4. Ducking, or standing up again as far as the ceiling allows.
  {
    double L = reduced_height(c);
    if ((F & kFlagDuck) && A == 0 && game_is_networked.get() == 0) {
      if (double(v.get(physics_variables::height)) > L)
        v.set(physics_variables::height, wrap_sub(v.get(physics_variables::height), 2048));
      if (double(v.get(physics_variables::height)) < L) v.set(physics_variables::height, fctiwz(L));
    } else {
      int32_t standing = c.get(physics_constants::standing_height);
      if (v.get(physics_variables::height) < standing) {
        v.set(physics_variables::height, at_most(wrap_add(v.get(physics_variables::height), 2048), standing));
        int32_t room = wrap_sub(v.get(physics_variables::ceiling_z), v.get(physics_variables::floor_z));
        if (room < v.get(physics_variables::height)) v.set(physics_variables::height, room);
      }
    }
  }

  // 5. While the overhead map is shown without following, the turn and move keys scroll it.
  if (p.address == local_player.get() && (self.call(get_overhead_map_active) & 0xFF) != 0 &&
      (self.call(get_overhead_map_follow_mode) & 0xFF) == 0) {
    if (F & kFlagTurnLeft) self.call(move_overhead_map_origin, int16_t(-kOverheadMapStep), int16_t(0));
    if (F & kFlagTurnRight) self.call(move_overhead_map_origin, int16_t(kOverheadMapStep), int16_t(0));
    F &= ~(kFlagTurnLeft | kFlagTurnRight);
    if (F & kFlagForward) self.call(move_overhead_map_origin, int16_t(0), int16_t(-kOverheadMapStep));
    if (F & kFlagBackward) self.call(move_overhead_map_origin, int16_t(0), int16_t(kOverheadMapStep));
    F &= ~(kFlagForward | kFlagBackward);
  }

  // 6. Modifiers: the turn keys sidestep, the move keys look up and down.
  if ((F & (kFlagTurnLeft | kFlagTurnRight)) && (F & kFlagSidestepDontTurn) && !(F & kFlagAbsoluteYaw)) {
    if (F & kFlagTurnLeft) F |= kFlagSidestepLeft;
    if (F & kFlagTurnRight) F |= kFlagSidestepRight;
    F &= ~(kFlagTurnLeft | kFlagTurnRight);
  }
  if ((F & (kFlagForward | kFlagBackward)) && (F & kFlagLookDontWalk)) {
    if (F & kFlagForward) F |= kFlagLookUp;
    if (F & kFlagBackward) F |= kFlagLookDown;
    F &= ~(kFlagForward | kFlagBackward);
  }

  // 7. Turning, then glancing.
  if (F & kFlagAbsoluteYaw) {
    v.set(physics_variables::turn_speed, int32_t(uint32_t(int32_t((F >> 1) & 0x7F) - 64) << 16));
  } else {
    int32_t turn = v.get(physics_variables::turn_speed);
    int32_t limit = c.get(physics_constants::turn_speed_limit);
    switch (F & (kFlagTurnLeft | kFlagTurnRight)) {
      case kFlagTurnLeft:
        if (turn > 0) turn = 0;
        turn = at_least(wrap_sub(turn, c.get(physics_constants::turn_acceleration)), wrap_neg(limit));
        break;
      case kFlagTurnRight:
        if (turn < 0) turn = 0;
        turn = at_most(wrap_add(turn, c.get(physics_constants::turn_acceleration)), limit);
        break;
      default:
        turn = 0;
        break;
    }
    v.set(physics_variables::turn_speed, turn);

    int32_t glance = v.get(physics_variables::glance);
    int32_t rate = c.get(physics_constants::glance_rate), glance_limit = c.get(physics_constants::glance_limit);
    switch (F & (kFlagGlanceLeft | kFlagGlanceRight)) {
      case kFlagGlanceLeft | kFlagGlanceRight:
        break;
      case kFlagGlanceLeft:
        glance = at_least(wrap_sub(glance, rate), wrap_neg(glance_limit));
        break;
      case kFlagGlanceRight:
        glance = at_most(wrap_add(glance, rate), glance_limit);
        break;
      default:
        glance = toward_zero(glance, rate);
        break;
    }
    v.set(physics_variables::glance, glance);
  }

  // 8. Pitch (or, on an elevator panel floor, the panel).
  if (F & kFlagAbsolutePitch) {
    v.set(physics_variables::pitch_speed, int32_t(uint32_t((int32_t((F >> 9) & 0x1F) - 16) >> 1) << 16));
  } else {
    if (F & kFlagRecenter) set_pflags(pflags() | kPhysicsRecentering);
    if (pflags() & kPhysicsRecentering) {
      F &= ~uint32_t(0x0E00);
      F |= p.get(player_data::camera_elevation) < 256 ? kFlagLookDown : kFlagLookUp;
    }
    if (p.get(player_data::pitch_down_timer) != 0) F |= kFlagLookDown;
    if (poly_type() == kPolygonElevatorPanel) {
      // A panel floor naming no elevator of the level leaves the keys without effect.
      int32_t elevator = get_polygon(poly_index).get(polygon_data::permutation);
      if (elevator >= 0 && elevator < elevator_count.get()) {
        if (F & kFlagLookUp)
          self.call(CycleElevatorPanel, elevators.get() + uint32_t(elevator) * kElevatorRecordSize, int16_t(1));
        else if (F & kFlagLookDown)
          self.call(CycleElevatorPanel, elevators.get() + uint32_t(elevator) * kElevatorRecordSize, int16_t(-1));
      }
    } else {
      int32_t pitch = v.get(physics_variables::pitch_speed);
      int32_t limit = c.get(physics_constants::turn_speed_limit);
      if (dead()) limit >>= 3;
      if (F & kFlagLookDown) {
        int32_t step = c.get(physics_constants::turn_acceleration);
        if (pitch > 0) step = wrap_add(step, c.get(physics_constants::turn_deceleration));
        pitch = at_least(wrap_sub(pitch, step), wrap_neg(limit));
      } else if (F & kFlagLookUp) {
        int32_t step = c.get(physics_constants::turn_acceleration);
        if (pitch < 0) step = wrap_add(step, c.get(physics_constants::turn_deceleration));
        pitch = at_most(wrap_add(pitch, step), limit);
      } else {
        pitch = toward_zero(pitch, c.get(physics_constants::turn_deceleration));
      }
      v.set(physics_variables::pitch_speed, pitch);
    }
  }

  // 9. Own movement, only on or below the floor or swimming.
  if (A <= 0 || (pflags() & kPhysicsHeadInMedia)) {
    int32_t accel = c.get(physics_constants::acceleration), decel = c.get(physics_constants::deceleration);
    int32_t forward_limit = c.get(physics_constants::forward_speed_limit);
    int32_t backward_limit = c.get(physics_constants::backward_speed_limit);
    int32_t fs = v.get(physics_variables::forward_speed);
    if (fs < wrap_neg(backward_limit) || fs > forward_limit) F &= ~(kFlagForward | kFlagBackward);
    if (F & kFlagForward) {
      int32_t a = fs < 0 ? wrap_add(accel, decel) : accel;
      if (slippery()) a >>= 6;
      fs = at_most(wrap_add(fs, a), slippery() ? forward_limit >> 2 : forward_limit);
    } else if (F & kFlagBackward) {
      int32_t a = fs > 0 ? wrap_add(accel, decel) : accel;
      if (slippery()) a >>= 6;
      fs = at_least(wrap_sub(fs, a), slippery() ? wrap_neg(backward_limit >> 2) : wrap_neg(backward_limit));
    } else {
      fs = toward_zero(fs, decel);
    }
    v.set(physics_variables::forward_speed, fs);

    int32_t side_limit = c.get(physics_constants::sidestep_speed_limit);
    int32_t ss = v.get(physics_variables::sidestep_speed);
    if (ss < wrap_neg(side_limit) || ss > side_limit) F &= ~(kFlagSidestepLeft | kFlagSidestepRight);
    if (F & kFlagSidestepLeft) {
      int32_t a = ss > 0 ? wrap_add(accel, decel) : accel;
      if (slippery()) a >>= 6;
      ss = at_least(wrap_sub(ss, a), wrap_neg(side_limit));
    } else if (F & kFlagSidestepRight) {
      int32_t a = ss < 0 ? wrap_add(accel, decel) : accel;
      if (slippery()) a >>= 6;
      ss = at_most(wrap_add(ss, a), side_limit);
    } else {
      ss = toward_zero(ss, decel);
    }
    v.set(physics_variables::sidestep_speed, ss);
  }

  // 10. The body's vertical speed: climbing out below the floor, gravity above it, and
  // swimming up.
  if (A < 0 && o.get(map_object::velocity_z) >= 0) {
    o.set(map_object::velocity_z, at_most(wrap_add(o.get(map_object::velocity_z), c.get(physics_constants::climb_acceleration)),
                                          c.get(physics_constants::terminal_speed)));
  } else if (A > 0) {
    int32_t g = c.get(physics_constants::gravity), t = c.get(physics_constants::terminal_speed);
    if (Ref<map_information_data>{map_information.get()}.get(map_information_data::environment_flags) &
        kEnvironmentLowGravity)
      g >>= 1;
    if (pflags() & kPhysicsFeetInMedia) g >>= 1, t >>= 1;
    o.set(map_object::velocity_z, at_least(wrap_sub(o.get(map_object::velocity_z), g), wrap_neg(t)));
  }
  if ((F & kFlagRun) && (pflags() & kPhysicsHeadInMedia)) {
    int32_t climb = c.get(physics_constants::climb_acceleration);
    if (o.get(map_object::velocity_z) < wrap_mul(10, climb))
      o.set(map_object::velocity_z, wrap_add(o.get(map_object::velocity_z), wrap_mul(4, climb)));
  }

  // 11. Elevation; recentering ends where the view passes level.
  {
    int32_t limit = c.get(physics_constants::elevation_limit);
    int32_t e = wrap_add(v.get(physics_variables::elevation), v.get(physics_variables::pitch_speed));
    e = at_least(at_most(e, limit), wrap_neg(limit));
    v.set(physics_variables::elevation, e);
    if ((pflags() & kPhysicsRecentering) && !(F & kFlagAbsolutePitch) &&
        ((e <= 0 && (F & kFlagLookDown)) || (e >= 0 && (F & kFlagLookUp)))) {
      v.set(physics_variables::pitch_speed, 0);
      v.set(physics_variables::elevation, 0);
      set_pflags(pflags() & ~uint32_t(kPhysicsRecentering));
    }
  }

  // 12. Heading, kept within the circle.
  {
    v.set(physics_variables::previous_heading, v.get(physics_variables::heading));
    int32_t h = wrap_add(v.get(physics_variables::heading), v.get(physics_variables::turn_speed));
    if (h < 0) h = wrap_add(h, 0x2000000);
    if (h >= 0x2000000) h = wrap_sub(h, 0x2000000);
    v.set(physics_variables::heading, h);
  }

  // 13. The own displacement along the new heading; on ice it becomes the body's momentum.
  int32_t N[3] = {v.get(physics_variables::position_x), v.get(physics_variables::position_y),
                  v.get(physics_variables::position_z)};
  {
    int32_t a = v.get(physics_variables::heading) >> 16;
    int32_t fs = v.get(physics_variables::forward_speed), ss = v.get(physics_variables::sidestep_speed);
    int32_t dx = own_dx(a, fs, ss), dy = own_dy(a, fs, ss);
    if (!slippery()) {
      N[0] = wrap_add(N[0], dx);
      N[1] = wrap_add(N[1], dy);
    } else {
      o.set(map_object::velocity_x, wrap_add(o.get(map_object::velocity_x), dx));
      o.set(map_object::velocity_y, wrap_add(o.get(map_object::velocity_y), dy));
    }
  }

  // 14. Where the feet are against the floor.
  v.set(physics_variables::previous_physics_flags, pflags());
  {
    uint32_t f = pflags() & ~uint32_t(kPhysicsBelowFloor | kPhysicsAboveFloor);
    if (N[2] < v.get(physics_variables::floor_z)) f |= kPhysicsBelowFloor;
    if (N[2] > v.get(physics_variables::floor_z)) f |= kPhysicsAboveFloor;
    set_pflags(f);
  }

  // 15. Coming up through the floor, the head at the ceiling, and meeting the floor.
  auto previous_flags = [&] { return v.get(physics_variables::previous_physics_flags); };
  if (o.get(map_object::velocity_z) > 0 && (previous_flags() & kPhysicsBelowFloor) && !(pflags() & kPhysicsBelowFloor))
    o.set(map_object::velocity_z, o.get(map_object::velocity_z) >> 2);
  if (o.get(map_object::velocity_z) > 0 &&
      wrap_add(N[2], v.get(physics_variables::height)) >= v.get(physics_variables::ceiling_z)) {
    o.set(map_object::velocity_z, wrap_neg(o.get(map_object::velocity_z) >> 1));
    v.set(physics_variables::height, wrap_sub(v.get(physics_variables::ceiling_z), N[2]));
  }
  if (o.get(map_object::velocity_z) < 0) {
    if ((previous_flags() & kPhysicsBelowFloor) || (pflags() & kPhysicsAboveFloor)) {
      if (pflags() & kPhysicsBelowFloor) o.set(map_object::velocity_z, 64);
    } else if (poly_type() == kPolygonBouncing) {
      A = 4096;
      N[2] = v.get(physics_variables::floor_z);
      int32_t vz = wrap_neg(o.get(map_object::velocity_z));
      o.set(map_object::velocity_z, vz);
      o.set(map_object::velocity_z, wrap_add(o.get(map_object::velocity_z), o.get(map_object::velocity_z) >> 2));
      set_pflags(pflags() & ~uint32_t(kPhysicsBelowFloor));
    } else {
      Frame<damage_definition::kSize> frame(self);
      Ref<damage_definition> damage{frame.local(0)};
      damage.set(damage_definition::type, kFallDamageType);
      if (self.call(CalcObjectImpactDamage, o.address, damage.address) & 0xFF)
        self.call(damage_player, p.get(player_data::monster_index), int16_t(-1), int16_t(-1), damage.address);
      o.set(map_object::velocity_z, wrap_neg(o.get(map_object::velocity_z) >> 1));
    }
  }
  if (wrap_abs(o.get(map_object::velocity_z)) < c.get(physics_constants::climb_acceleration) &&
      wrap_abs(wrap_sub(v.get(physics_variables::floor_z), N[2])) < 4096) {
    o.set(map_object::velocity_z, 0);
    N[2] = v.get(physics_variables::floor_z);
    set_pflags(pflags() & ~uint32_t(kPhysicsBelowFloor | kPhysicsAboveFloor));
  }

  // 16. The body's own velocity (pushes, falls, momentum), then friction out of liquid.
  N[0] = wrap_add(N[0], o.get(map_object::velocity_x));
  N[1] = wrap_add(N[1], o.get(map_object::velocity_y));
  N[2] = wrap_add(N[2], o.get(map_object::velocity_z));
  if (!(previous_flags() & kPhysicsFeetInMedia))
    self.call(DecelerateObject, o.address_of(map_object::velocity_x), o.get(map_object::mass),
              int16_t(slippery() ? 1 : 3));

  // 17. The new position.
  for (uint32_t k = 0; k < 3; ++k) v.set(physics_variables::previous_position, k, v.get(physics_variables::position, k));
  for (uint32_t k = 0; k < 3; ++k) v.set(physics_variables::position, k, N[k]);
  set_pflags(pflags() & ~uint32_t(kPhysicsStepped));

  // 18. The walking cycle, out of liquid: it runs while the player moves and comes to its
  // next rest point (0 or half way) when it stops.
  if (!(pflags() & kPhysicsHeadInMedia)) {
    int32_t fs = v.get(physics_variables::forward_speed), ss = v.get(physics_variables::sidestep_speed);
    int32_t larger = wrap_abs(fs) > wrap_abs(ss) ? wrap_abs(fs) : wrap_abs(ss);
    v.set(physics_variables::step_amplitude,
          divw(int32_t(uint32_t(larger) << 16), c.get(physics_constants::forward_speed_limit)));
    if (A >= 0) {
      int32_t phase = v.get(physics_variables::step_phase);
      int32_t rate = c.get(physics_constants::step_rate);
      if (fs != 0 || ss != 0) {
        phase = wrap_add(phase, rate);
        if (phase >= 0x10000) {
          phase = wrap_sub(phase, 0x10000);
          set_pflags(pflags() | kPhysicsStepped);
        }
        v.set(physics_variables::step_phase, step_phase_in_turn(phase));
      } else if (phase != 0) {
        if (phase > 0x8000) {
          phase = wrap_add(phase, rate);
          if (phase >= 0x10000) phase = 0;
        } else if (phase < 0x8000) {
          phase = wrap_add(phase, rate);
          if (phase >= 0x8000) phase = 0x8000;
        }
        v.set(physics_variables::step_phase, step_phase_in_turn(phase));
      }
    }
  }

  // 19. The motion state the body's shapes follow.
  int32_t threshold = dead() ? 0x9000 : 0x1000;
  int16_t state;
  if (A < threshold) {
    bool own = v.get(physics_variables::turn_speed) != 0 || v.get(physics_variables::forward_speed) != 0 ||
               v.get(physics_variables::sidestep_speed) != 0;
    if (own)
      state = (F & kFlagRun) && !(pflags() & kPhysicsHeadInMedia) ? kMotionRunning : kMotionWalking;
    else if (o.get(map_object::velocity_x) != 0 || o.get(map_object::velocity_y) != 0 ||
             o.get(map_object::velocity_z) != 0)
      state = kMotionDrifting;
    else
      state = kMotionStanding;
  } else {
    state = kMotionAirborne;
  }
  v.set(physics_variables::motion_state, state);
}

// instantiate_physics_variables(constants, player, reset): the block's position made real
// (clipped by walls and steps, stopped by objects, the body moved through the polygons),
// and everything the game reads of the player derived from the block.
VH_ROUTINE(instantiate_physics_variables) {
  Ref<physics_constants> c{ctx.r[3]};
  int32_t player = s16(ctx.r[4]);
  bool reset = u8(ctx.r[5]) != 0;
  Frame<12> frame(self);
  Ref<point3d> L{frame.local(0)};
  uint32_t floor_out = frame.local(6), ceiling_out = frame.local(8), support_out = frame.local(10);

  // 1.
  Ref<player_data> p = get_player(player);
  Ref<physics_variables> v = p.at(player_data::physics);
  const int32_t monster = p.get(player_data::monster_index);
  Ref<monster_data> m = get_monster(monster);
  Ref<map_object> o = get_object(m.get(monster_data::object));
  const int32_t old_polygon = o.get(map_object::polygon);
  auto dead = [&] { return (p.get(player_data::flags) & kPlayerIsDead) != 0; };

  // 2.
  L.set(point3d::x, int16_t(to_map(v.get(physics_variables::position_x))));
  L.set(point3d::y, int16_t(to_map(v.get(physics_variables::position_y))));
  L.set(point3d::z, int16_t(to_map(v.get(physics_variables::position_z))));

  // 3. The polygon entered at the last tick is reported now.
  if (!reset && p.get(player_data::previous_polygon) != p.get(player_data::polygon))
    self.call(changed_polygon, p.get(player_data::previous_polygon), p.get(player_data::polygon), int16_t(player));
  p.set(player_data::previous_polygon, reset ? int16_t(-1) : p.get(player_data::polygon));

  // 4. A player clips as if ducked, except in a network game.
  int32_t height = game_is_networked.get() != 0 ? c.get(physics_constants::standing_height) : fctiwz(reduced_height(c));

  // 5. Walls and steps.
  bool blocked = false;
  if (self.call(keep_line_segment_out_of_walls, o.get(map_object::polygon), o.address, L.address, int16_t(204),
                int16_t(height >> 6), floor_out, ceiling_out, p.address_of(player_data::polygon)) &
      0xFF) {
    o.set(map_object::velocity_x, 0);
    o.set(map_object::velocity_y, 0);
    blocked = true;
  }

  // 6. Objects in the way, and what the player stands on.
  store<int16_t>(support_out, -32768);
  if (!dead()) {
    int32_t in_way = s16(self.call(legal_player_move, p.get(player_data::monster_index), L.address, support_out));
    if (in_way != -1) {
      switch (get_object(in_way).get(map_object::flags) & kObjectOwnerMask) {
        case kObjectOwnerMonster:
          self.call(bump_monster, p.get(player_data::monster_index), get_object(in_way).get(map_object::owner_index));
          blocked = true;
          break;
        case kObjectOwnerScenery:
        case kObjectOwnerDestroyedScenery:
          blocked = true;
          break;
        default:
          break;
      }
    }
  }

  // 7. The body through the polygons.
  if (self.call(translate_map_object, m.get(monster_data::object), L.address, int16_t(-1)) & 0xFF) {
    if (o.get(map_object::polygon) == old_polygon) blocked = true;
    self.call(monster_moved, p.get(player_data::monster_index), int16_t(old_polygon));
  }

  // 8. A cut move keeps only what was reached, in whole map units.
  if (blocked) {
    v.set(physics_variables::position_x, to_physics(L.get(point3d::x)));
    v.set(physics_variables::position_y, to_physics(L.get(point3d::y)));
    v.set(physics_variables::position_z, to_physics(L.get(point3d::z)));
  }

  // 9. The bob of the walking cycle, from the first half of the sine.
  const int32_t half_turn = step_phase_in_turn(v.get(physics_variables::step_phase)) >> 8;
  int32_t bob = wrap_mul(wrap_mul(c.get(physics_constants::bob_height), physics_sine(half_turn)) >> 10,
                         v.get(physics_variables::step_amplitude)) >>
                16;

  // 10 to 12. The camera's point from the feet; a dead body lies no lower than the floor.
  p.set(player_data::camera_x, L.get(point3d::x));
  p.set(player_data::camera_y, L.get(point3d::y));
  p.set(player_data::camera_z, L.get(point3d::z));
  if (dead() && L.get(point3d::z) < load<int16_t>(floor_out)) L.set(point3d::z, load<int16_t>(floor_out));
  p.set(player_data::x, L.get(point3d::x));
  p.set(player_data::y, L.get(point3d::y));
  p.set(player_data::z, L.get(point3d::z));

  // 13. The camera's height, kept 102 below the ceiling.
  int32_t eye = wrap_sub(wrap_add(bob, v.get(physics_variables::height)), c.get(physics_constants::eye_drop)) >> 6;
  p.set(player_data::camera_z, int16_t(wrap_add(p.get(player_data::camera_z), eye)));
  p.set(player_data::camera_polygon, o.get(map_object::polygon));
  {
    int32_t ceiling = get_polygon(p.get(player_data::camera_polygon)).get(polygon_data::ceiling_height);
    if (p.get(player_data::camera_z) + 102 >= ceiling) p.set(player_data::camera_z, int16_t(ceiling - 102));
  }

  // 14. The camera's facing (and the rider's, when the body carries one).
  {
    int16_t facing = int16_t(
        (wrap_add(v.get(physics_variables::heading), v.get(physics_variables::glance)) >> 16) & 0x1FF);
    p.set(player_data::camera_facing_copy, facing);
    p.set(player_data::camera_facing, facing);
    int32_t rider = o.get(map_object::parasitic_object);
    if (rider != -1) get_object(rider).set(map_object::facing, facing);
  }

  // 15 and 16. The body and the camera's elevation.
  o.set(map_object::z, p.get(player_data::z));
  o.set(map_object::facing, int16_t((v.get(physics_variables::heading) >> 16) & 0x1FF));
  p.set(player_data::camera_elevation, int16_t((v.get(physics_variables::elevation) >> 16) & 0x1FF));

  // 17. Floor (the map's or the top of what the player stands on) and ceiling.
  {
    int32_t floor = load<int16_t>(floor_out), support = load<int16_t>(support_out);
    v.set(physics_variables::floor_z, to_physics(floor > support ? floor : support));
    v.set(physics_variables::ceiling_z, to_physics(load<int16_t>(ceiling_out)));
  }

  // 18. Feet and head in liquid.
  {
    int32_t media = get_polygon(p.get(player_data::polygon)).get(polygon_data::media_index);
    int32_t surface = media == -1 ? -32768 : get_media(media).get(media_data::height);
    uint32_t f = v.get(physics_variables::physics_flags);
    if (p.get(player_data::z) < surface) f |= kPhysicsFeetInMedia;
    else f &= ~uint32_t(kPhysicsFeetInMedia);
    if (p.get(player_data::camera_z) < surface) {
      f |= kPhysicsHeadInMedia;
      p.set(player_data::head_in_media_ticks, int16_t(p.get(player_data::head_in_media_ticks) + 1));
    } else {
      f &= ~uint32_t(kPhysicsHeadInMedia);
      p.set(player_data::head_in_media_ticks, 0);
    }
    v.set(physics_variables::physics_flags, uint16_t(f));
  }

  // 19. The monster's copy of the camera.
  m.set(monster_data::sound_x, p.get(player_data::camera_x));
  m.set(monster_data::sound_y, p.get(player_data::camera_y));
  m.set(monster_data::sound_z, p.get(player_data::camera_z));
  m.set(monster_data::sound_polygon, p.get(player_data::camera_polygon));
  p.set(player_data::camera_elevation_copy, p.get(player_data::camera_elevation));

  // 20. Stepping on to ice from elsewhere carries the player's own motion on as momentum.
  if (get_polygon(o.get(map_object::polygon)).get(polygon_data::type) == kPolygonSlippery &&
      get_polygon(old_polygon).get(polygon_data::type) != kPolygonSlippery) {
    int32_t a = v.get(physics_variables::heading) >> 16;
    int32_t fs = v.get(physics_variables::forward_speed), ss = v.get(physics_variables::sidestep_speed);
    o.set(map_object::velocity_x, wrap_add(o.get(map_object::velocity_x), own_dx(a, fs, ss)));
    o.set(map_object::velocity_y, wrap_add(o.get(map_object::velocity_y), own_dy(a, fs, ss)));
  }
}
