// The monsters' tick: every monster's physics, animation and action, with the expensive
// thinking rationed (one target search or lock check per tick, one path every fourth tick,
// each round robin); walking and holding position; losing and regaining a lock when a
// target changes polygon; and the entry points through which others bump or push a monster.
#include "game/actors/monsters.h"
#include "game/network/network.h"
#include "game/world/objects.h"
#include "game/world/physics.h"

namespace game {
namespace {
// Refuses actions 6 to 11 and 15, so a monster that is dying, hit by type 1, frozen or acting on
// morale spends no thinking time. Being hit (5) and both attacks still qualify.
bool thinks(int32_t action) {  // actions that get thinking time
  return !((action >= kActionDyingHard && action <= kActionFrozenKilled) || action == kActionMorale);
}
// Unlike thinks, this refuses both attacks and accepts morale. A refused monster keeps its
// kMonsterNeedsPath flag, so the request waits for a later tick.
bool may_path(int32_t action) {  // actions during which a path may be built
  return !(action == kActionMeleeAttack || action == kActionRangedAttack ||
           (action >= kActionDyingHard && action <= kActionFrozenKilled));
}
int32_t difficulty() { return world().get(world_state_data::difficulty_level); }
Ref<monster_definition> tick_definition_of(Ref<monster_data> m) { return get_monster_definition(m.get(monster_data::type)); }
Ref<map_object> tick_object_of(Ref<monster_data> m) { return get_object(m.get(monster_data::object)); }
void add_ticks_since_attack(Ref<monster_data> m, int32_t n) {
  m.set(monster_data::ticks_since_attack, int16_t(m.get(monster_data::ticks_since_attack) + n));
}
// On slippery ground this replaces the type's speed, and kSlipperyPush scales the velocity added
// along the facing.
constexpr int16_t kSlipperySpeed = 36;
constexpr int32_t kSlipperyPush = 144;
}  // namespace
}  // namespace game

// move_monsters(): one tick of every monster that is not a player's body.
VH_ROUTINE(move_monsters) {
  // One budget for the whole loop, shared by active and inactive monsters. With the cursor at 40,
  // the first slot above 40 that uses the time, say 57, becomes the new cursor, and the next tick
  // looks only above 57.
  bool got_time = false;
  // The budget starts out as spent on ticks that are not multiples of four: tick 8 gives 8 & 3 = 0
  // and may build a path, tick 9 gives 1 and may not.
  bool path_budget_used = (world().get(world_state_data::tick_count) & 3) != 0;
  for (int32_t i = 0; i < kMaximumMonsters; ++i, self.poll()) {
    Ref<monster_data> m = get_monster(i);
    if (!(m.get(monster_data::flags) & kMonsterUsed) || m.get(monster_data::type) == 0) continue;

    if (m.get(monster_data::flags) & kMonsterActive) {
      // A hidden monster is frozen in place.
      if (tick_object_of(m).get(map_object::flags) & kObjectHidden) continue;
      // The waiting flag lasts until the monster's next tick unless something sets it again. A
      // hidden monster has already been skipped, so it keeps the flag.
      m.set(monster_data::flags, uint16_t(m.get(monster_data::flags) & ~kMonsterWaiting));
      // The vertical step comes first because the test below reads the velocities it leaves. A
      // monster with no velocity on any axis skips the second physics call.
      self.call(update_monster_vertical_physics_model, int16_t(i));
      if (tick_object_of(m).get(map_object::velocity_x) != 0 || tick_object_of(m).get(map_object::velocity_y) != 0 ||
          tick_object_of(m).get(map_object::velocity_z) != 0)
        self.call(update_monster_physics_model, int16_t(i));
      self.call(animate_object, m.get(monster_data::object));
      // The events are copied here because the calls below may give the object another shape. The
      // action cases must react to the frame just animated, not to one started later in the same
      // tick.
      const uint16_t events = tick_object_of(m).get(map_object::flags) & kObjectAnimationEvents;

      // The tick's thinking time: a morale check, then a target search or a lock check.
      if (!got_time && i > world().get(world_state_data::monster_target_cursor) &&
          thinks(m.get(monster_data::action))) {
        bool took = false;
        if (self.call(MoraleCheck, int16_t(i), m.address, tick_definition_of(m).address, int16_t(0)) != 0) {
          took = true;
        } else {
          // A locked monster matches no case and leaves the time unspent, so a later slot can use
          // it in this same tick.
          switch (m.get(monster_data::mode)) {
            case kMonsterUnlocked: {
              int16_t t = int16_t(self.call(find_closest_appropriate_target, int16_t(i), int16_t(0)));
              self.call(change_monster_target, int16_t(i), t);
              // The search counts as the tick's thinking whether or not it found anything;
              // otherwise a monster with no target in reach would let every later slot search as
              // well.
              took = true;
              break;
            }
            case kMonsterLosingLock:
            case kMonsterLostLock:
              // Both modes still hold their old target. Seeing it again goes through
              // change_monster_target with that same target; not seeing it changes nothing but
              // still uses up the time.
              if (self.call(clear_line_of_sight, int16_t(i), m.get(monster_data::target), int16_t(0)) != 0)
                self.call(change_monster_target, int16_t(i), m.get(monster_data::target));
              took = true;
              break;
            default:
              break;
          }
        }
        if (took) {
          got_time = true;
          world().set(world_state_data::monster_target_cursor, int16_t(i));
        }
      }

      // At most one new path, on every fourth tick.
      if ((m.get(monster_data::flags) & kMonsterNeedsPath) && may_path(m.get(monster_data::action)) &&
          !path_budget_used && i > world().get(world_state_data::monster_path_cursor)) {
        // Paths have a cursor of their own, so the turn for paths advances independently of the
        // turn for thinking.
        self.call(generate_new_path_for_monster, int16_t(i));
        world().set(world_state_data::monster_path_cursor, int16_t(i));
        path_budget_used = true;
      }

      // The action, through the game's table of action cases.
      if (!(m.get(monster_data::flags) & kMonsterActive)) continue;
      // The action is read as unsigned, so a negative one also falls out at the range check: -1
      // becomes 65535. The active flag was tested again first because the calls above may have
      // changed it.
      uint32_t action = u16(uint32_t(m.get(monster_data::action)));
      if (action > 15) continue;
      uint32_t target = kMonsterActionTable.entry(action);
      switch (target) {
        case 0x0101A404:  // moving or stationary
          self.call(handle_moving_or_stationary_monster, int16_t(i));
          break;
        case 0x0101A410:  // attacking
          // The key frame delivers the attack and the last frame ends the round. Delivery is
          // tested first, so a frame that raises both events still attacks before the repetition
          // is counted.
          if (events & kObjectKeyFrame) self.call(execute_monster_attack, int16_t(i));
          if (events & kObjectLastFrame) {
            // If nothing else writes the count, a value of 2 becomes 1, 0 and then -1 on
            // successive last frames: two more attacks are tried, and the third last frame ends
            // the series.
            m.set(monster_data::attack_repetitions, int16_t(m.get(monster_data::attack_repetitions) - 1));
            if (m.get(monster_data::attack_repetitions) >= 0 && self.call(try_monster_attack, int16_t(i)) != 0) break;
            int16_t next = kActionMoving;
            int32_t mode = m.get(monster_data::mode);
            // Waiting needs the repetitions to have run out. A series cut short because
            // try_monster_attack failed with some left goes back to moving, even for a type that
            // waits.
            if (m.get(monster_data::attack_repetitions) < 0 &&
                (tick_definition_of(m).get(monster_definition::flags) & kMonsterWaitsAfterAttacks) &&
                (mode == kMonsterLocked || mode == kMonsterLosingLock))
              next = kActionWaitingToAttackAgain;
            self.call(set_monster_action, int16_t(i), next);
            self.call(monster_needs_path, int16_t(i), int16_t(1));
            // Clearing the count here makes the attack frequency run from the end of the series,
            // not from its first shot.
            m.set(monster_data::ticks_since_attack, 0);
          }
          break;
        case 0x0101A3A4:  // being hit
          if (events & kObjectLastFrame) {
            self.call(monster_needs_path, int16_t(i), int16_t(1));
            self.call(set_monster_action, int16_t(i), int16_t(kActionMoving));
          }
          break;
        case 0x0101A4C8:  // hit, and perhaps killed by it
          if (events & kObjectLastFrame) {
            // The outcome is decided only when the animation ends, so a monster already without
            // vitality plays the hit to its last frame before kill_monster.
            if (m.get(monster_data::vitality) > 0) {
              self.call(monster_needs_path, int16_t(i), int16_t(1));
              self.call(set_monster_action, int16_t(i), int16_t(kActionMoving));
              m.set(monster_data::ticks_since_attack, 0);
            } else {
              self.call(kill_monster, int16_t(i));
            }
          }
          break;
        case 0x0101A50C:  // dying
          // A soft death of such a type ignores the last frame: the body falls, with an effect on
          // each tick if it has one, until its z equals desired_height. It then turns to the hard
          // death, which fails this test and so ends on its own last frame below.
          if ((tick_definition_of(m).get(monster_definition::flags) & kMonsterFallsWithEffect) &&
              m.get(monster_data::action) == kActionDyingSoft) {
            if (tick_object_of(m).get(map_object::z) == m.get(monster_data::desired_height)) {
              self.call(set_monster_action, int16_t(i), int16_t(kActionDyingHard));
            } else if (tick_definition_of(m).get(monster_definition::falling_effect) != -1) {
              self.call(new_effect, tick_object_of(m).address, tick_object_of(m).get(map_object::polygon),
                        tick_definition_of(m).get(monster_definition::falling_effect), tick_object_of(m).get(map_object::facing));
            }
          } else if (events & kObjectLastFrame) {
            self.call(kill_monster, int16_t(i));
          }
          break;
        case 0x0101A57C:  // frozen
          // Counts down to exactly zero: a freeze of 3 thaws on the third tick. Horizontal
          // velocity is then cleared so the monster does not start off with a leftover slide.
          m.set(monster_data::freeze, wrap_sub(m.get(monster_data::freeze), 1));
          if (m.get(monster_data::freeze) == 0) {
            self.call(monster_needs_path, int16_t(i), int16_t(1));
            self.call(set_monster_action, int16_t(i), int16_t(kActionMoving));
            tick_object_of(m).set(map_object::velocity_y, 0);
            tick_object_of(m).set(map_object::velocity_x, 0);
            m.set(monster_data::ticks_since_attack, 0);
          }
          break;
        case 0x0101A5C0:  // the special ability
          // With a shape of -1, set_monster_action stores the action but leaves the old shape in
          // place, so the last frame would belong to another animation. The ability therefore does
          // not wait for it.
          if (tick_definition_of(m).get(monster_definition::special_ability_shape) == -1 || (events & kObjectLastFrame))
            self.call(ExecuteSpecialAbility, int16_t(i), m.address, tick_definition_of(m).address);
          break;
        case 0x0101A660:
          break;
        default:
          // This leaves the whole routine, not just this monster: later slots get no tick and the
          // cursors are not reset.
          self.dispatch(target);
          return;
      }
    } else if (!got_time && !(m.get(monster_data::flags) & kMonsterBlind) &&
               i > world().get(world_state_data::monster_target_cursor)) {
      // An inactive monster that is not blind looks for a target; finding one wakes it,
      // and it wakes its neighbours.
      int16_t t = int16_t(self.call(find_closest_appropriate_target, int16_t(i), int16_t(0)));
      self.call(change_monster_target, int16_t(i), t);
      // Mode and flags are read again after change_monster_target, since that call is what may
      // have woken the monster and locked it on.
      int32_t mode = m.get(monster_data::mode);
      if ((m.get(monster_data::flags) & kMonsterActive) && (mode == kMonsterLocked || mode == kMonsterLosingLock))
        self.call(activate_nearby_monsters, m.get(monster_data::target), int16_t(i), int16_t(1));
      // The time is spent even if the search failed, so sleeping monsters take turns with the
      // active ones.
      world().set(world_state_data::monster_target_cursor, int16_t(i));
      got_time = true;
    }
  }
  // No slot above the cursor used the time, so the next tick starts again from slot 0.
  if (!got_time) world().set(world_state_data::monster_target_cursor, -1);
  // On the three ticks in between, the budget began as spent, so the cursor keeps its place. It is
  // reset only on a fourth tick that built no path.
  if (!path_budget_used) world().set(world_state_data::monster_path_cursor, -1);
}

// handle_moving_or_stationary_monster(monster): the tick's speed, the step (or holding
// position in range of a clear shot), and the count toward the next attack.
VH_ROUTINE(handle_moving_or_stationary_monster) {
  int32_t i = s16(ctx.r[3]);
  Ref<monster_data> m = get_monster(i);
  if (m.get(monster_data::path) == -1 && m.get(monster_data::mode) != kMonsterLocked &&
      m.get(monster_data::action) == kActionStationary) {
    // Without a path or a lock there is nowhere to walk, so the monster only asks for a path. The
    // early return also keeps its attack count from advancing.
    self.call(monster_needs_path, int16_t(i), int16_t(0));
    return;
  }

  // The speed: sliding on ice, else the type's by the difficulty, faster when berserk.
  int16_t speed;
  if (get_polygon(tick_object_of(m).get(map_object::polygon)).get(polygon_data::type) == kPolygonSlippery) {
    int32_t facing = tick_object_of(m).get(map_object::facing);
    // The shift divides by 1024: a cosine entry of 512 adds 512 * 144 >> 10 = 72. The push adds up
    // tick after tick, and the physics step in move_monsters turns it into movement.
    tick_object_of(m).set(map_object::velocity_x,
                     wrap_add(tick_object_of(m).get(map_object::velocity_x),
                              wrap_mul(trig_entry(cosine_table.get(), facing), kSlipperyPush) >> 10));
    tick_object_of(m).set(map_object::velocity_y,
                     wrap_add(tick_object_of(m).get(map_object::velocity_y),
                              wrap_mul(trig_entry(sine_table.get(), facing), kSlipperyPush) >> 10));
    speed = kSlipperySpeed;
  } else {
    speed = tick_definition_of(m).get(monster_definition::speed);
    if (tick_definition_of(m).get(monster_definition::flags) & kMonsterIsAlien) {
      // A speed of 64 becomes 56, 60, 64, 72 or 80 for difficulties 0 to 4. Types without the
      // alien flag keep their speed at every difficulty.
      switch (difficulty()) {
        case 0: speed = int16_t(speed - (speed >> 3)); break;
        case 1: speed = int16_t(speed - (speed >> 4)); break;
        case 3: speed = int16_t(speed + (speed >> 3)); break;
        case 4: speed = int16_t(speed + (speed >> 2)); break;
        default: break;
      }
    }
    // Applied after the difficulty, so an 80 becomes 120. It is not limited to aliens, but
    // slippery ground bypasses it.
    if (m.get(monster_data::flags) & kMonsterBerserk) speed = int16_t(speed + (speed >> 1));
  }

  if (m.get(monster_data::action) == kActionWaitingToAttackAgain || (m.get(monster_data::flags) & kMonsterAmbush)) {
    // This tick comes on top of the one added further down, so a monster standing still gains 2
    // per tick, or 4 when berserk, against 1 or 3 while walking.
    add_ticks_since_attack(m, 1);
  } else {
    // A monster without a melee attack holds position near enough to its target.
    bool hold = false;
    if (m.get(monster_data::mode) == kMonsterLocked && m.get(monster_data::target) != -1) {
      Ref<map_object> target_object = tick_object_of(get_monster(m.get(monster_data::target)));
      int32_t distance = s16(self.call(guess_distance2d, tick_object_of(m).address, target_object.address));
      Ref<monster_definition> d = tick_definition_of(m);
      // A ranged attack range of 4096 holds the monster closer than 1024. The melee range counts
      // too, even though the type has no melee attack. A type with one never holds and keeps
      // closing in.
      if (d.get(monster_definition::melee_attack_type) == -1)
        hold = (d.get(monster_definition::ranged_attack_type) != -1 &&
                distance < (d.get(monster_definition::ranged_attack_range) >> 2)) ||
               distance < d.get(monster_definition::melee_attack_range);
    }
    // Being near is not enough: while shot_clear is 0 the monster keeps walking, which may open up
    // a line to the target.
    if (hold && m.get(monster_data::shot_clear) != 0) {
      add_ticks_since_attack(m, 1);
      if (m.get(monster_data::action) == kActionMoving) {
        self.call(set_monster_action, int16_t(i), int16_t(kActionStationary));
        self.call(monster_needs_path, int16_t(i), int16_t(0));
      }
    } else if (self.call(translate_monster, int16_t(i), speed) != 0) {
      // The action is set only when it changes; setting it on every step would hand the object its
      // shape again each tick.
      if (m.get(monster_data::action) == kActionStationary)
        self.call(set_monster_action, int16_t(i), int16_t(kActionMoving));
    } else {
      if (m.get(monster_data::action) == kActionMoving) {
        // A blocked step stops the monster and asks for a new path. The next step that succeeds
        // sets it moving again.
        self.call(set_monster_action, int16_t(i), int16_t(kActionStationary));
        self.call(monster_needs_path, int16_t(i), int16_t(0));
      }
      add_ticks_since_attack(m, 1);
    }
  }
  add_ticks_since_attack(m, (m.get(monster_data::flags) & kMonsterBerserk) ? 3 : 1);

  // An attack at the start of a frame, once enough ticks have passed.
  if ((tick_object_of(m).get(map_object::flags) & kObjectNewFrame) && m.get(monster_data::mode) == kMonsterLocked) {
    int32_t f = tick_definition_of(m).get(monster_definition::attack_frequency);
    if (tick_definition_of(m).get(monster_definition::flags) & kMonsterIsAlien) {
      // A frequency of 40 becomes 120, 80, 40, 20 or 10 ticks for difficulties 0 to 4. The
      // comparison below is strict, so at 40 the attack comes at a count of 41.
      switch (difficulty()) {
        case 0: f = wrap_mul(f, 3); break;
        case 1: f = wrap_mul(f, 2); break;
        case 3: f >>= 1; break;
        case 4: f >>= 2; break;
        default: break;
      }
    }
    if (m.get(monster_data::ticks_since_attack) > f) {
      uint32_t r = self.call(try_monster_attack, int16_t(i));
      if (r != 0) {
        self.call(activate_nearby_monsters, m.get(monster_data::target), int16_t(i), int16_t(1));
      } else if (m.get(monster_data::action) == kActionWaitingToAttackAgain) {
        // A failed attempt ends the waiting, which would otherwise keep the monster rooted, since
        // that action skips translate_monster. In other actions the count stays as it is and the
        // attack is tried again at the next new frame.
        self.call(set_monster_action, int16_t(i), int16_t(kActionStationary));
        self.call(monster_needs_path, int16_t(i), int16_t(1));
      }
    }
  }
}

// monster_moved(monster, old polygon): its polygon change reported (for a monster, not a
// player's body), and every monster locked on it checks whether it still sees it.
VH_ROUTINE(monster_moved) {
  int32_t k = s16(ctx.r[3]);
  int32_t old_polygon = s16(ctx.r[4]);
  if (get_monster(k).get(monster_data::type) != 0)
    self.call(changed_polygon, int16_t(old_polygon), tick_object_of(get_monster(k)).get(map_object::polygon), int16_t(-1));
  for (int32_t j = 0; j < kMaximumMonsters; ++j, self.poll()) {
    Ref<monster_data> m = get_monster(j);
    uint16_t flags = m.get(monster_data::flags);
    int32_t mode = m.get(monster_data::mode);
    if (!(flags & kMonsterUsed) || !(flags & kMonsterActive) || (mode != kMonsterLocked && mode != kMonsterLosingLock) ||
        m.get(monster_data::target) != k)
      continue;
    if (self.call(clear_line_of_sight, int16_t(j), int16_t(k), int16_t(1)) == 0) {
      // The first loss of sight starts the count at 0 and each further unseen polygon change adds
      // 1. With a limit of 3, the first three changes leave the lock in doubt and the fourth loses
      // it; a limit of 0 loses it at once.
      if (m.get(monster_data::mode) == kMonsterLocked) m.set(monster_data::lock_loss_count, 0);
      if (m.get(monster_data::mode) == kMonsterLosingLock)
        m.set(monster_data::lock_loss_count, int16_t(m.get(monster_data::lock_loss_count) + 1));
      int32_t limit = tick_definition_of(m).get(monster_definition::changes_until_lock_lost);
      // The easiest levels forget sooner: a limit of 8 becomes 2 at difficulty 0 and 4 at
      // difficulty 1. This applies to all types, alien or not.
      if (difficulty() == 0) limit >>= 2;
      else if (difficulty() == 1) limit >>= 1;
      int16_t next = m.get(monster_data::lock_loss_count) >= limit ? kMonsterLostLock : kMonsterLosingLock;
      // The -1 does not erase the target, because set_monster_mode stores its target argument only
      // when locking. The old target stays for the line-of-sight check in move_monsters.
      self.call(set_monster_mode, int16_t(j), next, int16_t(-1));
    } else if (m.get(monster_data::mode) == kMonsterLosingLock) {
      // Locking does store the target argument, so the current one has to be passed back in.
      self.call(set_monster_mode, int16_t(j), int16_t(kMonsterLocked), m.get(monster_data::target));
    }
    // A monster still locked needs a path to the target's new place, and one that lost its lock
    // needs a new way to go. One that is losing its lock makes no request here, so it can keep
    // following the path it has.
    if (m.get(monster_data::mode) != kMonsterLosingLock) self.call(monster_needs_path, int16_t(j), int16_t(0));
  }
}

// bump_monster(aggressor, bumped): the bumped monster may turn on the one that bumped it.
VH_ROUTINE(bump_monster) {
  int16_t aggressor = int16_t(ctx.r[3]), bumped = int16_t(ctx.r[4]);
  // The order is swapped: the bumped monster is the one that may change target, and the aggressor
  // is the candidate.
  self.call(switch_target_check, bumped, aggressor, int16_t(0));
}

// accelerate_monster(monster, vertical, direction, horizontal): a push on its body.
VH_ROUTINE(accelerate_monster) {
  int16_t i = int16_t(ctx.r[3]);
  int16_t vertical = int16_t(ctx.r[4]), direction = int16_t(ctx.r[5]), horizontal = int16_t(ctx.r[6]);
  // Type 0 is a player's body, whose push goes to the player's physics under the monster index;
  // for other monsters the push goes to their map object.
  Ref<monster_data> m = get_monster(i);
  if (m.get(monster_data::type) == 0)
    self.call(accelerate_player, i, vertical, direction, horizontal);
  else
    self.call(accelerate_object, m.get(monster_data::object), vertical, direction, horizontal);
}
