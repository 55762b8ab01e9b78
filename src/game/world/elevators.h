// Elevators: cars of up to four floors, each floor a polygon of its own (possibly on another
// level); a journey is a wait after which the players in the old floor's car stand in the
// new floor's. The array and count globals are game/world/physics.h's `elevators` and
// `elevator_count`.
#pragma once
#include "game/kit.h"
#include "game/world/physics.h"

namespace game {

// One elevator (52 bytes, the record of the map chunk 'LVTR'). Floors are 1 to 4; the
// four-entry arrays are indexed by floor - 1. +0 to +33 come from the map, +34 to +51 are
// given their starting values at load.
struct elevator_data {
  VH_RECORD(elevator_data, 52);
  VH_ARRAY_FIELD(int16_t, floor_polygons, 0, 4);  // the car's polygon on each floor
  VH_ARRAY_FIELD(int16_t, floor_doors, 8, 4);     // the door entry of each floor
  VH_ARRAY_FIELD(int16_t, floor_panels, 16, 4);   // the side of the floor-number panel
  VH_ARRAY_FIELD(int16_t, floor_levels, 24, 4);   // the level each floor lies on
  VH_FIELD(int16_t, floor_limit, 32);             // the highest floor the upward search looks at
  VH_FIELD(int16_t, panel_selection, 34);         // the floor the panel shows; 0 none
  VH_FIELD(int16_t, requested_floors, 36);        // bit k - 1 asks for floor k
  VH_FIELD(int16_t, stopped_floor, 38);           // 0 while travelling
  VH_FIELD(int16_t, current_floor, 40);           // the floor the car is at or has just left
  VH_FIELD(int16_t, last_stop, 42);               // the floor of the last departure
  VH_FIELD(int16_t, destination_floor, 44);
  VH_FIELD(int16_t, direction, 46);               // kElevatorStill, kElevatorUp, kElevatorDown
  VH_FIELD(int16_t, travel_timer, 48);            // ticks left of the journey
  VH_FIELD(int16_t, panel_cooldown, 50);          // ticks before the panel scrolls again
};
static_assert(elevator_data::kSize == kElevatorRecordSize);
constexpr uint32_t kElevatorMapBytes = 34;  // the part of a record the map gives

constexpr int16_t kElevatorFloors = 4;
// The highest floor_limit whose floors' request bits stay apart (the bits of the requests
// word come round past it).
constexpr int16_t kElevatorFloorLimitBound = 63;
constexpr int16_t kElevatorStill = 0, kElevatorUp = 1, kElevatorDown = 2;
constexpr int16_t kElevatorJourneyTicks = 150;
constexpr int16_t kElevatorWarningTicks = 30;  // the arrival sound sounds this long before
constexpr int16_t kElevatorSound = 14;
constexpr int16_t kElevatorPanelCooldown = 15;
constexpr int16_t kElevatorPanelSpacing = 152;  // texture units between floor numbers

// The player who last pressed an elevator's button: the one a journey to another level
// leaves with.
VH_TOC_VAR(int16_t, elevator_button_player, 29520);

inline Ref<elevator_data> get_elevator(int32_t i) {
  return table_element<elevator_data>("get_elevator", elevators.get(), i, [] { return elevator_count.get(); });
}

}  // namespace game
