// One tick of a projectile in flight: steered, pulled by gravity or carried by a current,
// moved along its path through the map, and then either flying on (contrails, flyby sound,
// retirement at its range) or detonating where its path stopped.
#include "game/actors/monsters.h"
#include "game/actors/projectiles.h"
#include "game/files/saved_games.h"
#include "game/network/network.h"
#include "game/world/map.h"
#include "game/world/media.h"
#include "game/world/objects.h"

namespace game {
namespace {

// Works a tick through two points held in frame locals: start, the object's location, and end,
// which velocity, wobble and the search for a quarry displace. translate_projectile runs that path
// through the map, and the flags it returns steer the later steps: first the physical response,
// then the choice between detonation and flight. The object itself keeps its old location until
// the flight step moves it to end, so damage can still be centred on start. In detonation, show
// records that the projectile went off and alive that an area-effect type may fly on. Removal ends
// the routine at once, because the lookups need a live projectile.
constexpr int16_t kWobble = 34;
constexpr int16_t kContrailShrapnelElevation = 20;
constexpr int16_t kDetonationShrapnelSpeed = 256;
constexpr int16_t kFreezingDamage = 2;
constexpr int16_t kBallItemKind = 6;
constexpr int16_t kEvidenceGame = 1;
constexpr int16_t kGoalPolygon = 4;

// The locals whose addresses are handed on.
constexpr uint32_t kStart = 0, kEnd = 6, kNewPolygon = 12, kMovementObstruction = 14, kStainSite = 16, kStainShape = 20,
                   kLocation = 24, kEffect = 38, kLocals = 40;

}  // namespace
}  // namespace game

// move_projectile(index): one tick. The projectile may be removed during the call; nothing
// of it is touched afterwards.
VH_ROUTINE(move_projectile) {
  const int16_t index = int16_t(s16(ctx.r[3]));
  // The locals take 40 bytes; the 11 matches the eleven arguments of the translate_projectile call
  // below, the longest one made through frame.call.
  Frame<kLocals, 11> frame(self);
  const uint32_t start = frame.local(kStart), end = frame.local(kEnd);
  const uint32_t new_polygon = frame.local(kNewPolygon), obstruction = frame.local(kMovementObstruction);
  const uint32_t stain_site = frame.local(kStainSite), stain_shape = frame.local(kStainShape);
  const uint32_t location = frame.local(kLocation), effect_address = frame.local(kEffect);
  // These lambdas look the record up again at each use, so they see what the routines called in
  // between have changed. After remove_projectile they must not be used.
  const auto P = [&] { return get_projectile(index); };
  const auto D = [&] { return get_projectile_definition(P().get(projectile_data::type)); };
  const auto object_index = [&] { return P().get(projectile_data::object); };
  const auto O = [&] { return get_object(object_index()); };
  const auto has = [&](uint32_t flag) { return (D().get(projectile_definition::flags) & flag) != 0; };
  const auto decelerate = [&](int16_t mode) {
    self.call(DecelerateObject, O().address_of(map_object::velocity_x), O().get(map_object::mass), mode);
  };

  // 1. Set-up.
  for (uint32_t k = 0; k < 6; k += 2) {
    // Copies x, y and z, the words at offsets 0, 2 and 4 of the object. A projectile without
    // velocity or wobble therefore gets an end equal to its start.
    store<int16_t>(start + k, load<int16_t>(O().address + k));
    store<int16_t>(end + k, load<int16_t>(O().address + k));
  }
  // Kept because the flight step may put the object in another polygon, while the contrail is
  // still placed at start, in this one.
  const int16_t old_polygon = O().get(map_object::polygon);
  // Animated before the last-frame test, so that the test sees the state after this tick's step.
  self.call(animate_object, object_index());

  // 2. The end of a one-shot animation.
  if (has(kProjectileStopsWhenAnimationLoops) && (O().get(map_object::flags) & kObjectLastFrame)) {
    // Removed without detonating: no damage, no effect and no item.
    self.call(remove_projectile, index);
    return;
  }
  // 3. Guidance.
  if (has(kProjectileGuided) && P().get(projectile_data::target) != -1) self.call(update_guided_projectile, index);

  // 4. Gravity, or a floating projectile's current.
  if (!(O().get(map_object::flags) & kObjectWeightless)) {
    int32_t g = s16(self.call(DetermineObjectGravity, O().address));
    // The sixteenth flag wins if both are set. The other flag shifts by two, which leaves a
    // quarter: a g of 64 becomes 4 with the first flag and 16 with the second.
    if (has(kProjectileAffectedBySixteenthGravity))
      g >>= 4;
    else if (has(kProjectileAffectedByHalfGravity))
      g >>= 2;
    // Gravity is passed as a negative vertical acceleration, with no horizontal part.
    if (g != 0) self.call(accelerate_object, object_index(), int16_t(-g), int16_t(0), int16_t(0));
  } else if (get_polygon(old_polygon).get(polygon_data::media_index) != -1) {
    // Cleared first so that the current sets the horizontal speed anew each tick; otherwise its
    // magnitude would add up from tick to tick.
    O().set(map_object::velocity_x, 0);
    O().set(map_object::velocity_y, 0);
    Ref<media_data> m = get_media(get_polygon(old_polygon).get(polygon_data::media_index));
    // Subtracting 256 turns the direction by half a circle of 512, and the mask brings a negative
    // result back into 0..511: 100 gives -156, which becomes 356.
    self.call(accelerate_object, object_index(), int16_t(0),
              int16_t((m.get(media_data::current_direction) - 256) & 511), m.get(media_data::current_magnitude));
  }

  // 5. The end point.
  store<int16_t>(end, int16_t(load<int16_t>(end) + (O().get(map_object::velocity_x) >> 6)));
  // Velocity is kept in 64ths of a world unit per tick: 640 moves the end by 10. The shift rounds
  // down, so -1 still moves it by -1.
  store<int16_t>(end + 2, int16_t(load<int16_t>(end + 2) + (O().get(map_object::velocity_y) >> 6)));
  store<int16_t>(end + 4, int16_t(load<int16_t>(end + 4) + (O().get(map_object::velocity_z) >> 6)));

  // 6. Wobble, the vertical one first.
  if (has(kProjectileVerticalWobble)) {
    // The low bit of the random number picks up or down. Only the end point shifts; the velocity
    // stays as it was, so wobble does not build up.
    int32_t r = int32_t(self.call(random));
    store<int16_t>(end + 4, int16_t(load<int16_t>(end + 4) + ((r & 1) ? kWobble : -kWobble)));
  }
  if (has(kProjectileHorizontalWobble)) {
    int32_t r = int32_t(self.call(random));
    // Adding 128 gives a quarter turn from the facing, so the shift is sideways, and a negative
    // distance goes to the other side. A facing of 400 gives 528, masked to 16.
    self.call(translate_point3d, end, int16_t((r & 1) ? kWobble : -kWobble),
              int16_t((O().get(map_object::facing) + 128) & 511), int16_t(0));
  }

  // 7. A guided projectile without a quarry looks for one.
  if (has(kProjectileGuided) && P().get(projectile_data::target) == -1)
    self.call(HeatSeekTarget, P().address, O().address, end);

  // 8. The path, 9. its length.
  const uint32_t flags =
      frame.call(translate_projectile, P().get(projectile_data::type), start, O().get(map_object::polygon), end,
                 new_polygon, P().get(projectile_data::owner), obstruction, O().address,
                 int32_t(D().get(projectile_definition::radius)), stain_shape, stain_site);
  {
    // Measured after translate_projectile, from the end as that call left it. The sum is what the
    // range test at the end of the routine compares.
    int32_t d = s16(self.call(distance3d, start, end));
    P().set(projectile_data::distance_travelled, int16_t(P().get(projectile_data::distance_travelled) + d));
  }

  // 10. What the path met.
  if (!(flags & kProjectileContact)) {
    decelerate(0);
    // Drawn only for types with this flag, and true for one value in four. u16 keeps the remainder
    // from being negative.
    if (has(kProjectileContrailShrapnel) && (u16(self.call(random)) % 4) == 0)
      frame.call(CreateShrapnel, D().get(projectile_definition::secondary_type), int16_t(1), int16_t(-1), int16_t(-1),
                 load<int16_t>(new_polygon), O().get(map_object::facing), kContrailShrapnelElevation, int16_t(-1), end);
  } else if (flags & kProjectileHitLandscape) {
    // Landscape is tested before the other kinds of contact, so it wins if several flags are set.
    // The projectile vanishes with no detonation.
    self.call(remove_projectile, index);
    return;
  } else if (flags & kProjectileHitMonster) {
    // What obstruction holds depends on the flags: here the object index of the monster, but after
    // a media hit the index of a polygon.
    self.call(TransferMomentum, int16_t(0), object_index(), load<int16_t>(obstruction));
  } else if (flags & (kProjectileHitFloor | kProjectileHitCeiling)) {
    // The second argument tells floor (0) from ceiling (1). If both flags are set, the floor is
    // taken.
    self.call(DeflectObject, O().address, int16_t((flags & kProjectileHitFloor) ? 0 : 1), int16_t(-1));
    if (load<int32_t>(stain_shape) != -1 && load<int16_t>(stain_site) != -1)
      self.call(stain_the_floor_or_ceiling, load<int16_t>(stain_site), load<uint32_t>(stain_shape), end);
  } else if (flags & kProjectileHitMedia) {
    Ref<map_object> o = O();
    if (o.get(map_object::flags) & kObjectFloats) {
      // Being weightless, it skips gravity from the next tick on and is carried by the current
      // instead. Clearing the vertical velocity stops its fall at the surface.
      o.set(map_object::flags, uint16_t(o.get(map_object::flags) | kObjectWeightless));
      o.set(map_object::velocity_z, 0);
    } else {
      o.set(map_object::flags, uint16_t(o.get(map_object::flags) | kObjectSubmerged));
    }
    decelerate(2);
  } else if (flags & kProjectileHitScenery) {
    decelerate(4);
  } else if (flags & kProjectileHitWall) {
    decelerate(4);
    if (load<int16_t>(stain_site) != -1 && D().get(projectile_definition::stain_shape) != 0xFFFFFFFFu)
      self.call(stain_the_wall, load<int16_t>(stain_site), load<uint32_t>(stain_shape), end);
  } else {
    // Contact of none of the kinds above still slows the projectile.
    decelerate(4);
  }

  // 11. A timed type's activation.
  if (P().get(projectile_data::activated) == 0 && has(kProjectileTimed)) {
    // TickCount is the Mac OS clock, about 60 counts a second, so the delay runs in real time and
    // not in game ticks.
    uint32_t now = self.call_import(Import::TickCount);
    if (now >= P().get(projectile_data::activation_tick)) {
      // Set before the detonation test, so a projectile activated in this tick can go off on this
      // same tick's contact.
      P().set(projectile_data::activated, 1);
      // Packs the collection above the low ten bits: collection 3 with kind 5 gives 3072 + 5 =
      // 3077. For timed types the media detonation kind thus also serves as the shape shown once
      // active.
      O().set(map_object::shape, uint32_t((int32_t(D().get(projectile_definition::collection)) << 10) |
                                          int32_t(D().get(projectile_definition::media_detonation_kind))));
      O().set(map_object::sequence, 0);
    }
  }

  // 12. Detonation or flight.
  bool alive = false;
  // Contact alone is not enough: a projectile not yet activated goes on to the flight step even
  // after a hit. An activated area-effect type comes here every tick, contact or not, to test its
  // surroundings.
  if (P().get(projectile_data::activated) != 0 && ((flags & kProjectileContact) || has(kProjectileAreaEffect))) {
    // 13. Detonation: damage at the start point, effects at the end point.
    int32_t victim = (flags & kProjectileHitMonster) ? get_object(load<int16_t>(obstruction)).get(map_object::owner_index) : -1;
    // For an area-effect type, show also decides whether it is removed. dropped keeps a projectile
    // that left an item or scored from passing through its victim.
    bool show = false, dropped = false;
    const uint32_t damage = D().address + 24;
    const auto owner = [&] { return P().get(projectile_data::owner); };
    const auto owner_type = [&] { return P().get(projectile_data::owner_type); };
    // A harmless projectile skips this whole block, so show stays false and no detonation effect
    // appears.
    if (!(P().get(projectile_data::flags) & kProjectileHarmless)) {
      // The definition is shared by all projectiles of the type, so this one's scale must be
      // written before the damage calls below, which are given an address in that definition.
      D().set(projectile_definition::damage_scale, P().get(projectile_data::damage_scale));
      if (has(kProjectileThrowsShrapnel))
        frame.call(CreateShrapnel, D().get(projectile_definition::secondary_type),
                   D().get(projectile_definition::secondary_count), int16_t(-1), int16_t(-1), load<int16_t>(new_polygon),
                   int16_t(-1), int16_t(-1), kDetonationShrapnelSpeed, end);
      // Takes back the count HeatSeekTarget raised, so that later searches, which prefer the
      // lowest count, see this monster as less hunted.
      if (has(kProjectileGuided) && P().get(projectile_data::target) != -1) {
        Ref<monster_data> q = get_monster(P().get(projectile_data::target));
        q.set(monster_data::projectile_lock_count, int16_t(q.get(monster_data::projectile_lock_count) - 1));
      }
      if (has(kProjectileDropsItem)) {
        Ref<object_location> l{location};
        l.set(object_location::x, O().get(map_object::x));
        l.set(object_location::y, O().get(map_object::y));
        l.set(object_location::z, 0);
        l.set(object_location::polygon_index, O().get(map_object::polygon));
        l.set(object_location::facing, 0);
        l.set(object_location::unused_10, 0);
        l.set(object_location::flags, 0);
        // A ball brought into its thrower's team's goal scores instead of dropping.
        bool scores = false;
        int16_t player = -1;
        // The owner test comes last but still before the lookup below, so -1 never reaches
        // monster_index_to_player_index. The projectile's permutation holds the item type.
        if (world().get(world_state_data::game_type) == kEvidenceGame &&
            s16(self.call(get_item_kind, P().get(projectile_data::permutation))) == kBallItemKind &&
            get_polygon(O().get(map_object::polygon)).get(polygon_data::type) == kGoalPolygon && owner() != -1) {
          player = int16_t(s16(self.call(monster_index_to_player_index, owner())));
          // An owner that is no player's body (the answer is then the player count) has no
          // team: its ball drops, as a monster's.
          scores = is_player_in_game(player) &&
                   get_polygon(O().get(map_object::polygon)).get(polygon_data::permutation) ==
                       get_player(player).get(player_data::team);
        }
        if (scores) {
          self.call(player_recovered_evidence, player);
          show = true;
        } else {
          // show stays false here, so the projectile turns into the item without a detonation
          // effect.
          self.call(new_item, location, P().get(projectile_data::permutation));
          show = false;
        }
        dropped = true;
      } else if (has(kProjectileAreaEffect)) {
        // An area-effect type flies on unless one of the cases below sets show.
        alive = true;
        // For these types turn_rate holds option bits, not an angle.
        const int16_t options = D().get(projectile_definition::turn_rate);
        // maximum_range serves here as the trigger radius around start, not as a flight limit. The
        // result replaces any victim found by contact.
        victim = s16(self.call(test_for_monsters_in_radius, owner(), owner_type(), start, O().get(map_object::polygon),
                               D().get(projectile_definition::maximum_range), options));
        if (victim == -1) {
          if ((D().get(projectile_definition::turn_rate) & kAreaDetonatesNearProjectiles) &&
              self.call(test_for_projectiles_in_radius, P().get(projectile_data::type), owner(), owner_type(), start,
                        O().get(map_object::polygon), D().get(projectile_definition::maximum_range)) != 0) {
            // Two radii are at work: maximum_range decides whether it goes off, area_of_effect how
            // far the damage reaches.
            self.call(damage_objects_in_radius, owner(), owner_type(), start, O().get(map_object::polygon),
                      D().get(projectile_definition::area_of_effect), damage);
            show = true;
          }
        } else if (D().get(projectile_definition::turn_rate) & kAreaDamagesOnlyVictim) {
          if (has(kProjectileSpawns) && P().get(projectile_data::permutation) != 0)
            self.call(SpawnProjectiles, int16_t(victim), D().address, P().address);
          self.call(damage_monster, int16_t(victim), owner(), owner_type(), start, damage, int16_t(0));
          show = true;
        } else {
          self.call(damage_objects_in_radius, owner(), owner_type(), start, O().get(map_object::polygon),
                    D().get(projectile_definition::area_of_effect), damage);
          show = true;
        }
      } else {
        show = true;
        // With a radius, the monster that was hit gets no separate damage call; without one, only
        // the victim or the scenery hit is damaged.
        if (D().get(projectile_definition::area_of_effect) != 0) {
          self.call(damage_objects_in_radius, owner(), owner_type(), start, O().get(map_object::polygon),
                    D().get(projectile_definition::area_of_effect), damage);
        } else if (victim == -1) {
          if (flags & kProjectileHitScenery) self.call(damage_scenery, start, damage, load<int16_t>(obstruction));
        } else {
          // The last argument is a tenth of the type's speed, so a speed of 200 passes 20; the
          // area-effect case above passes 0.
          self.call(damage_monster, int16_t(victim), owner(), owner_type(), start, damage,
                    int16_t(divw(D().get(projectile_definition::speed), 10)));
        }
      }
    }

    if (has(kProjectileAreaEffect)) {
      if (!show) {
        // Not triggered, but stopped by something: with this option it is removed silently,
        // otherwise it goes on to the flight step.
        if ((flags & kProjectileContact) && (D().get(projectile_definition::turn_rate) & kAreaRemovedOnContact)) {
          self.call(remove_projectile, index);
          return;
        }
        if (!alive) return;
      } else {
        // The effect needs the object's facing, so it is made before the removal.
        if (D().get(projectile_definition::detonation_effect) != -1)
          self.call(new_effect, end, load<int16_t>(new_polygon), D().get(projectile_definition::detonation_effect),
                    O().get(map_object::facing));
        self.call(remove_projectile, index);
        return;
      }
    } else {
      // Held in a local because get_media_detonation_effect is given its address. The sources are
      // applied in order, the type's own, the victim's, then the media's, and a later one replaces
      // an earlier.
      store<int16_t>(effect_address, D().get(projectile_definition::detonation_effect));
      if (victim != -1 && has(kProjectileUsesMonsterImpactEffect))
        store<int16_t>(effect_address, int16_t(s16(self.call(get_monster_impact_effect, int16_t(victim)))));
      if (flags & kProjectileHitMedia) {
        const int16_t media = get_polygon(load<int16_t>(obstruction)).get(polygon_data::media_index);
        if (D().get(projectile_definition::damage_type) != kFreezingDamage) {
          self.call(get_media_detonation_effect, media, D().get(projectile_definition::media_detonation_kind),
                    effect_address);
        } else {
          // Freezing damage calls FreezeMedia only where the media has a frozen shape; with -1 it
          // is handled like other damage.
          const Ref<media_definition> definition = get_media_definition(get_media(media).get(media_data::type));
          if (definition.get(media_definition::frozen_shape) == -1)
            self.call(get_media_detonation_effect, media, D().get(projectile_definition::media_detonation_kind),
                      effect_address);
          else
            self.call(FreezeMedia, load<int16_t>(obstruction), get_media(media).address, definition.address);
        }
      }
      if (show && load<int16_t>(effect_address) != -1)
        self.call(new_effect, end, load<int16_t>(new_polygon), load<int16_t>(effect_address), O().get(map_object::facing));
      if (has(kProjectilePenetratesMonsters) && !dropped && victim != -1) {
        // It now belongs to its victim and leaves it behind next tick.
        P().set(projectile_data::owner, int16_t(victim));
        // Returns before the flight step, so the object is still at start, and the next tick's
        // path begins there with the victim passed as owner.
        return;
      }
      self.call(remove_projectile, index);
      return;
    }
  } else {
    alive = true;
  }
  if (!alive) return;

  // 14. Flight.
  self.call(translate_map_object, object_index(), end, load<int16_t>(new_polygon));
  P().set(projectile_data::ticks_since_last_contrail, int16_t(P().get(projectile_data::ticks_since_last_contrail) + 1));
  // With 3 ticks between contrails, the counter reaches 3 on the third tick, a contrail is due and
  // the counter returns to 0. A maximum of -1 means no limit.
  if (P().get(projectile_data::ticks_since_last_contrail) >= D().get(projectile_definition::ticks_between_contrails) &&
      (D().get(projectile_definition::maximum_contrails) == -1 ||
       P().get(projectile_data::contrail_count) < D().get(projectile_definition::maximum_contrails))) {
    P().set(projectile_data::contrail_count, int16_t(P().get(projectile_data::contrail_count) + 1));
    P().set(projectile_data::ticks_since_last_contrail, 0);
    // The count has already gone up, even for a type with no effect. The object has moved by now,
    // hence start and old_polygon.
    if (D().get(projectile_definition::contrail_effect) != -1)
      self.call(new_effect, start, old_polygon, D().get(projectile_definition::contrail_effect), O().get(map_object::facing));
  }
  // The flag is set on the first pass, so the sound plays at most once for each projectile.
  if ((flags & kProjectilePassedViewer) && !(P().get(projectile_data::flags) & kProjectileFlybyPlayed)) {
    P().set(projectile_data::flags, uint16_t(P().get(projectile_data::flags) | kProjectileFlybyPlayed));
    self.call(play_object_sound, object_index(), D().get(projectile_definition::flyby_sound));
  }
  // Retires it without detonation, after the move: with a range of 1000 and 400 a tick, the totals
  // are 400, 800 and 1200, and it goes on the third tick. Area-effect types are exempt because
  // their maximum_range is a trigger radius.
  if (!has(kProjectileAreaEffect) && D().get(projectile_definition::maximum_range) != -1 &&
      P().get(projectile_data::distance_travelled) >= D().get(projectile_definition::maximum_range))
    self.call(remove_projectile, index);
}
