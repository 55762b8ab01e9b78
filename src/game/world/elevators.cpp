// Elevators: loading the level's cars, the tick of each car (departure, the journey's wait,
// arrival moving the players in the old floor's car), the lift's choice of the next floor,
// and the panel that shows and selects a floor.
#include "game/world/elevators.h"

#include "game/actors/players.h"
#include "game/world/map.h"

namespace game {
namespace {
// The request bit of floor k: bit k - 1, taken modulo 64, where 32 to 63 give no bit (so
// floor 0 has none).
uint32_t floor_bit(int32_t floor) { return slw(1, uint32_t(floor - 1) & 0x3F); }

bool requested(Ref<elevator_data> e, int32_t floor) {
  return (uint32_t(uint16_t(e.get(elevator_data::requested_floors))) & floor_bit(floor)) != 0;
}

// The entry of floor `floor` in one of the four-entry arrays.
template <class F>
int16_t of_floor(Ref<elevator_data> e, F field, int32_t floor) {
  return e.get(field, uint32_t(floor - 1));
}

// The car's polygon on `floor` may be played at or moved to: a polygon of the level. A floor
// without a car (-1: an unused fourth floor, which the panel reaches at floor_limit + 1) or a
// damaged map's floor naming a polygon past the level's is neither played at nor moved to
// (the sound and the move read the polygon's record).
bool car_polygon_usable(Ref<elevator_data> e, int32_t floor) {
  const int32_t p = of_floor(e, elevator_data::floor_polygons, floor);
  return polygon_in_level(p);
}

// The panel side of `floor` shows the selection's number. A floor without a panel on this
// level (a side of -1, as for a floor on another level) shows nothing: the side before the
// first one would be the end of the last polygon's record.
void show_selection(Ref<elevator_data> e, int32_t floor) {
  const int32_t panel = of_floor(e, elevator_data::floor_panels, floor);
  if (!side_in_level(panel)) return;
  Ref<side_data> side = get_side(panel);
  side.at(side_data::primary_texture)
      .set(side_texture_definition::x0,
           int16_t(wrap_mul(e.get(elevator_data::panel_selection), kElevatorPanelSpacing)));
}
}  // namespace
}  // namespace game

// InitializeElevators(): no elevators; the previous level's array is released.
VH_ROUTINE(InitializeElevators) {
  if (elevators.get() != 0) self.call_import(Import::DisposePtr, elevators.get());
  elevators.set(0);
  elevator_count.set(0);
}

// LoadElevators(records, count): the map's records, each standing at floor 1 with nothing
// requested. An allocation that fails leaves the level without elevators.
VH_ROUTINE(LoadElevators) {
  uint32_t data = ctx.r[3];
  int16_t count = int16_t(s16(ctx.r[4]));
  if (count != 0) {
    uint32_t array = self.call_import(Import::NewPtr, uint32_t(wrap_mul(count, int32_t(kElevatorRecordSize))));
    if (array == 0) {
      elevators.set(0);
      elevator_count.set(0);
      return;
    }
    elevators.set(array);
    for (int32_t i = 0; i < count; ++i) {
      uint32_t from = data + uint32_t(i) * kElevatorRecordSize;
      // The level's count is set once the whole array is filled.
      Ref<elevator_data> e = table_element<elevator_data>("get_elevator", array, i, [&] { return count; });
      for (uint32_t w = 0; w < kElevatorRecordSize / 4; ++w) store<uint32_t>(e.address + 4 * w, load<uint32_t>(from + 4 * w));
      e.set(elevator_data::panel_selection, 0);
      e.set(elevator_data::requested_floors, 0);
      e.set(elevator_data::stopped_floor, 1);
      e.set(elevator_data::current_floor, 1);
      e.set(elevator_data::last_stop, 0);
      e.set(elevator_data::destination_floor, 0);
      e.set(elevator_data::direction, kElevatorStill);
      e.set(elevator_data::travel_timer, 0);
      e.set(elevator_data::panel_cooldown, 0);
      self.poll();
    }
  }
  elevator_count.set(count);
}

// UpdateElevators(): one tick of every car: a standing car with requests departs (to a floor
// on another level: the game goes there with everyone); a travelling one sounds a second
// before arrival and arrives after its journey, or searches on when its floor is no longer
// asked for.
VH_ROUTINE(UpdateElevators) {
  for (int32_t i = 0; i < elevator_count.get(); ++i) {
    Ref<elevator_data> e = get_elevator(i);
    if (e.get(elevator_data::panel_cooldown) != 0)
      e.set(elevator_data::panel_cooldown, int16_t(e.get(elevator_data::panel_cooldown) - 1));

    int32_t stopped = e.get(elevator_data::stopped_floor);
    if (stopped != 0) {
      if (e.get(elevator_data::requested_floors) != 0 &&
          u8(self.call(DoorsClosed, of_floor(e, elevator_data::floor_doors, stopped))) != 0) {
        e = get_elevator(i);
        e.set(elevator_data::last_stop, e.get(elevator_data::stopped_floor));
        self.call(SetElevatorDestination, e.address);
        e = get_elevator(i);
        int32_t destination = e.get(elevator_data::destination_floor);
        // A destination past the floors (a failed search) lies on no other level: the car
        // travels on this one and searches again on arrival.
        bool here = destination < 1 || destination > kElevatorFloors ||
                    of_floor(e, elevator_data::floor_levels, destination) == world().get(world_state_data::level_number);
        if (here) {
          e.set(elevator_data::travel_timer, kElevatorJourneyTicks);
          e.set(elevator_data::stopped_floor, 0);
          if (car_polygon_usable(e, e.get(elevator_data::current_floor)))
            self.call(play_polygon_sound, of_floor(e, elevator_data::floor_polygons, e.get(elevator_data::current_floor)),
                      kElevatorSound);
        } else {
          self.call(TeleportPlayer, elevator_button_player.get(), of_floor(e, elevator_data::floor_levels, destination),
                    int16_t(0), true, true, true);
        }
      }
    } else {
      e.set(elevator_data::travel_timer, int16_t(e.get(elevator_data::travel_timer) - 1));
      int32_t timer = e.get(elevator_data::travel_timer);
      if (timer == kElevatorWarningTicks) {
        if (requested(e, e.get(elevator_data::destination_floor)) &&
            car_polygon_usable(e, e.get(elevator_data::current_floor)))
          self.call(play_polygon_sound, of_floor(e, elevator_data::floor_polygons, e.get(elevator_data::current_floor)),
                    kElevatorSound);
      } else if (timer == 0) {
        if (!requested(e, e.get(elevator_data::destination_floor))) {
          e.set(elevator_data::travel_timer, kElevatorJourneyTicks);
          self.call(SetElevatorDestination, e.address);
        } else {
          int32_t arrived = e.get(elevator_data::destination_floor);
          e.set(elevator_data::stopped_floor, int16_t(arrived));
          e.set(elevator_data::requested_floors,
                int16_t(uint32_t(uint16_t(e.get(elevator_data::requested_floors))) & ~floor_bit(arrived)));
          if (e.get(elevator_data::requested_floors) == 0) e.set(elevator_data::direction, kElevatorStill);
          for (int32_t p = 0; p < world().get(world_state_data::player_count); ++p) {
            Ref<elevator_data> car = get_elevator(i);
            if (get_player(p).get(player_data::polygon) ==
                    of_floor(car, elevator_data::floor_polygons, car.get(elevator_data::current_floor)) &&
                car_polygon_usable(car, car.get(elevator_data::stopped_floor)))
              self.call(TeleportPlayer, int16_t(p),
                        of_floor(car, elevator_data::floor_polygons, car.get(elevator_data::stopped_floor)), int16_t(0),
                        true, false, false);
            self.poll();
          }
          e = get_elevator(i);
          int16_t floor = e.get(elevator_data::stopped_floor);
          e.set(elevator_data::current_floor, floor);
          e.set(elevator_data::panel_selection, floor);
          show_selection(e, floor);
          self.call(OpenElevatorDoors, of_floor(e, elevator_data::floor_doors, floor));
        }
      }
    }
    self.poll();
  }
}

// SetElevatorDestination(elevator): the next requested floor onward in the car's direction
// from its last stop; none found turns the direction, and the destination is where the
// search ended.
VH_ROUTINE(SetElevatorDestination) {
  Ref<elevator_data> e{ctx.r[3]};
  int32_t k;
  if (e.get(elevator_data::direction) == kElevatorUp) {
    for (k = e.get(elevator_data::last_stop) + 1; k <= e.get(elevator_data::floor_limit); ++k) {
      if ((uint32_t(uint16_t(e.get(elevator_data::requested_floors))) & floor_bit(k) & 0xFF) != 0) break;
      self.poll();
    }
    if (k > e.get(elevator_data::floor_limit)) e.set(elevator_data::direction, kElevatorDown);
  } else {
    for (k = e.get(elevator_data::last_stop) - 1; k >= 1; --k) {
      if ((uint32_t(uint16_t(e.get(elevator_data::requested_floors))) & floor_bit(k) & 0xFF) != 0) break;
      self.poll();
    }
    if (k < 1) e.set(elevator_data::direction, kElevatorUp);
  }
  e.set(elevator_data::destination_floor, int16_t(k));
}

// HitElevatorButton(player, polygon): the floor the panel of the polygon's elevator shows
// is asked for, unless the car stands there; the player is remembered either way. A polygon
// naming no elevator of the level does nothing.
VH_ROUTINE(HitElevatorButton) {
  int16_t player = int16_t(s16(ctx.r[3]));
  int32_t polygon = s16(ctx.r[4]);
  int32_t index = get_polygon(polygon).get(polygon_data::permutation);
  if (index < 0 || index >= elevator_count.get()) return;
  Ref<elevator_data> e = get_elevator(index);
  int32_t selection = e.get(elevator_data::panel_selection);
  int32_t stopped = e.get(elevator_data::stopped_floor);
  if ((selection != 0 || stopped == 0) && selection != stopped) {
    e.set(elevator_data::requested_floors,
          int16_t(uint32_t(uint16_t(e.get(elevator_data::requested_floors))) | floor_bit(selection)));
    if (e.get(elevator_data::direction) == kElevatorStill)
      e.set(elevator_data::direction, selection > stopped ? kElevatorUp : kElevatorDown);
  } else {
    self.call(OpenElevatorDoors, of_floor(e, elevator_data::floor_doors, stopped));
  }
  elevator_button_player.set(player);
}

// CycleElevatorPanel(elevator, step): the panel shows the next floor up (step > 0) or down,
// at most once every 15 ticks; it never goes below 0, past floor_limit + 1 or past the
// fourth floor.
VH_ROUTINE(CycleElevatorPanel) {
  Ref<elevator_data> e{ctx.r[3]};
  int32_t step = s16(ctx.r[4]);
  if (e.get(elevator_data::panel_cooldown) != 0) return;
  int32_t selection = e.get(elevator_data::panel_selection);
  bool changed = false;
  if (step > 0) {
    if (selection <= e.get(elevator_data::floor_limit) && selection < kElevatorFloors) {
      e.set(elevator_data::panel_selection, int16_t(selection + 1));
      changed = true;
    }
  } else if (selection > 0) {
    e.set(elevator_data::panel_selection, int16_t(selection - 1));
    changed = true;
  }
  if (changed) show_selection(e, e.get(elevator_data::current_floor));
  e.set(elevator_data::panel_cooldown, kElevatorPanelCooldown);
}

// DoorsClosed(door) -> 1: a car's doors are always closed when it would leave.
VH_ROUTINE(DoorsClosed) { ctx.r[3] = 1; }

// OpenElevatorDoors(door): the cars have no doors to open.
VH_ROUTINE(OpenElevatorDoors) {}
