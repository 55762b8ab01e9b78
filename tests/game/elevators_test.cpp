// Elevators: loading the cars, journeys between floors (sounds, arrival moving the players,
// the panel), the lift's order of serving requests, floors on other levels, the panel's
// scrolling, and the cases that would otherwise index past a car's four floors.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "game/actors/players.h"
#include "game/world/elevators.h"
#include "runtime/registry.h"
#include "support/elevator_writer.h"
#include "support/guest.h"
#include "support/map_fixture.h"

namespace VH_TEST_UNIT {

using game::elevator_data;
using game::load;
using game::store;
namespace mb = map_builder;
namespace ew = elevator_writer;

namespace {

constexpr int16_t kLevel = 5;
constexpr int16_t kPanelFloor = 4;  // the polygon of type 19 naming elevator 0

uint32_t g_disposed = 0;
ToolboxHandler g_dispose_ptr = nullptr;
void recording_dispose_ptr(GuestContext& c) {
  g_disposed = c.r[3];
  g_dispose_ptr(c);
}
void failing_new_ptr(GuestContext& c) { c.r[3] = 0; }

struct ElevatorTest : MapTest {
  void SetUp() override {
    MapTest::SetUp();
    load_map(mb::build(mb::grid(3, 1024)));
    store<int16_t>(polygon(kPanelFloor), 19);
    store<int16_t>(polygon(kPanelFloor) + 4, 0);
    guest_write32(set_toc_slot(31140, 4), new_global(2 * 436));
    game::world().set(game::world_state_data::player_count, 2);
    game::world().set(game::world_state_data::level_number, kLevel);
    set_toc_word(16868, 0);
    set_toc_half(16870, 0);
    place_player(0, 0);
    place_player(1, 8);
    stand_in(game::play_polygon_sound, [this](GuestContext& c) {
      log.push_back(tick_name() + "sound " + std::to_string(int16_t(c.r[3])) + " " + std::to_string(int16_t(c.r[4])));
    });
    // Moving a player within the level puts it in the destination polygon.
    stand_in(game::TeleportPlayer, [this](GuestContext& c) {
      std::string line = tick_name() + "teleport";
      for (int i = 3; i <= 8; ++i) line += " " + std::to_string(int16_t(c.r[i]));
      log.push_back(line);
      if (c.r[8] == 0) game::get_player(int16_t(c.r[3])).set(game::player_data::polygon, int16_t(c.r[4]));
    });
  }
  void place_player(int p, int16_t polygon) { game::get_player(p).set(game::player_data::polygon, polygon); }
  std::string tick_name() const { return std::to_string(ticks) + ": "; }

  // The usual car: floors 1 to 3 in polygons 0 to 2 on this level, panels on sides 0 to 2.
  static ew::Elevator car() {
    ew::Elevator e;
    e.polygons = {0, 1, 2, -1};
    e.doors = {10, 11, 12, 13};
    e.panels = {0, 1, 2, -1};
    e.levels = {kLevel, kLevel, kLevel, kLevel};
    e.floor_limit = 3;
    e.tail = {7, 7, 7, 7, 7, 7, 7, 7, 7};  // replaced at load
    return e;
  }
  void load_cars(const std::vector<ew::Elevator>& cars) {
    std::vector<uint8_t> bytes = ew::lvtr_chunk(cars);
    uint32_t data = new_global(uint32_t(bytes.size()) + 4);
    std::memcpy(guest_ptr(data), bytes.data(), bytes.size());
    call(game::InitializeElevators);
    call(game::LoadElevators, {data, uint32_t(cars.size())});
  }
  game::Ref<elevator_data> e(int i = 0) const { return game::get_elevator(i); }
  void tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      ++ticks;
      call(game::UpdateElevators);
    }
  }
  // Shows `floor` on the panel (scrolling past the cooldown) and presses it as player p.
  void select(int16_t floor) { e().set(elevator_data::panel_selection, floor); }
  void press(int p = 0) { call(game::HitElevatorButton, {uint32_t(p), uint32_t(kPanelFloor)}); }
  int16_t panel_x(int side) const { return load<int16_t>(this->side(side) + 4); }

  int ticks = 0;
  std::vector<std::string> log;
};

TEST_F(ElevatorTest, LoadingKeepsTheMapsPartAndStartsEachCarAtFloorOne) {
  ew::Elevator a = car(), b = car();
  b.polygons = {3, 5, 6, 7};
  b.floor_limit = 4;
  load_cars({a, b});
  EXPECT_EQ(game::elevator_count.get(), 2);
  std::vector<uint8_t> bytes = ew::lvtr(b);
  EXPECT_EQ(std::vector<uint8_t>(guest_ptr(e(1).address), guest_ptr(e(1).address) + 34),
            std::vector<uint8_t>(bytes.begin(), bytes.begin() + 34));
  const int16_t start[] = {0, 0, 1, 1, 0, 0, 0, 0, 0};
  for (int i = 0; i < 2; ++i)
    for (uint32_t k = 0; k < 9; ++k) EXPECT_EQ(load<int16_t>(e(i).address + 34 + 2 * k), start[k]) << i << " +" << 34 + 2 * k;

  // The next level's load releases this array.
  uint32_t array = game::elevators.get();
  g_dispose_ptr = handler_registry().at("DisposePtr");
  handler_registry()["DisposePtr"] = recording_dispose_ptr;
  bind_imports();
  g_disposed = 0;
  call(game::InitializeElevators);
  handler_registry()["DisposePtr"] = g_dispose_ptr;
  bind_imports();
  EXPECT_EQ(g_disposed, array);
  EXPECT_EQ(game::elevators.get(), 0u);
  EXPECT_EQ(game::elevator_count.get(), 0);

  // A failed allocation leaves no elevators.
  ToolboxHandler new_ptr = handler_registry().at("NewPtr");
  handler_registry()["NewPtr"] = failing_new_ptr;
  bind_imports();
  load_cars({a});
  handler_registry()["NewPtr"] = new_ptr;
  bind_imports();
  EXPECT_EQ(game::elevators.get(), 0u);
  EXPECT_EQ(game::elevator_count.get(), 0);
  call(game::UpdateElevators);
}

TEST_F(ElevatorTest, AJourneyFromFloorOneToThree) {
  load_cars({car()});
  for (int i = 0; i < 3; ++i) {
    call(game::CycleElevatorPanel, {e().address, 1});
    tick(15);
  }
  EXPECT_EQ(e().get(elevator_data::panel_selection), 3);
  EXPECT_EQ(panel_x(0), 3 * 152) << "the panel of the car's floor shows the selection";
  EXPECT_TRUE(log.empty()) << "no request, no departure";
  ticks = 0;
  press(1);
  EXPECT_EQ(game::elevator_button_player.get(), 1);
  EXPECT_EQ(e().get(elevator_data::requested_floors), 0x4);
  EXPECT_EQ(e().get(elevator_data::direction), 1);
  tick(151);
  EXPECT_EQ(log, (std::vector<std::string>{"1: sound 0 14", "121: sound 0 14", "151: teleport 0 2 0 1 0 0"}));
  EXPECT_EQ(e().get(elevator_data::stopped_floor), 3);
  EXPECT_EQ(e().get(elevator_data::current_floor), 3);
  EXPECT_EQ(e().get(elevator_data::panel_selection), 3);
  EXPECT_EQ(e().get(elevator_data::requested_floors), 0);
  EXPECT_EQ(e().get(elevator_data::direction), 0);
  EXPECT_EQ(panel_x(2), 3 * 152);
}

TEST_F(ElevatorTest, PressingAtTheCarsFloorOnlyRecordsThePlayer) {
  for (int16_t selection : {1, 0}) {
    load_cars({car()});
    select(selection);
    set_toc_half(29520, 0);
    press(1);
    tick(5);
    EXPECT_EQ(e().get(elevator_data::requested_floors), 0) << selection;
    EXPECT_EQ(e().get(elevator_data::direction), 0) << selection;
    EXPECT_EQ(game::elevator_button_player.get(), 1) << selection;
    EXPECT_TRUE(log.empty()) << selection;
  }
  // A panel floor naming no elevator of the level does nothing.
  store<int16_t>(polygon(kPanelFloor) + 4, 1);
  select(3);
  set_toc_half(29520, 0);
  press(1);
  EXPECT_EQ(e().get(elevator_data::requested_floors), 0);
  EXPECT_EQ(game::elevator_button_player.get(), 0);
}

TEST_F(ElevatorTest, RequestsAreServedInTurn) {
  load_cars({car()});
  select(3);
  press();
  select(2);
  press();
  tick(302);
  EXPECT_EQ(log, (std::vector<std::string>{"1: sound 0 14", "121: sound 0 14", "151: teleport 0 1 0 1 0 0",
                                          "152: sound 1 14", "272: sound 1 14", "302: teleport 0 2 0 1 0 0"}));
  EXPECT_EQ(e().get(elevator_data::stopped_floor), 3);
}

TEST_F(ElevatorTest, AFailedSearchTurnsTheCarAround) {
  const struct {
    const char* what;
    int16_t floor, direction;
    int16_t requested;
    std::vector<std::string> log;
    int16_t arrived;
  } cases[] = {
      // Up from floor 3 finds nothing: toward floor 4, which is not asked for; then down to 1.
      {"up from the top", 3, 1, 0x1, {"1: sound 2 14", "271: sound 2 14", "301: teleport 0 0 0 1 0 0"}, 1},
      // Down from floor 1 finds nothing: toward floor 0 on this level, then up to 2.
      {"down from the bottom", 1, 2, 0x2, {"1: sound 0 14", "271: sound 0 14", "301: teleport 0 1 0 1 0 0"}, 2},
  };
  for (const auto& c : cases) {
    load_cars({car()});
    ticks = 0;
    log.clear();
    e().set(elevator_data::stopped_floor, c.floor);
    e().set(elevator_data::current_floor, c.floor);
    e().set(elevator_data::direction, c.direction);
    e().set(elevator_data::requested_floors, c.requested);
    place_player(0, int16_t(c.floor - 1));
    tick(1);
    EXPECT_EQ(e().get(elevator_data::destination_floor), c.floor == 3 ? 4 : 0) << c.what;
    EXPECT_EQ(e().get(elevator_data::direction), c.direction == 1 ? 2 : 1) << c.what;
    tick(330);
    EXPECT_EQ(log, c.log) << c.what;
    EXPECT_EQ(e().get(elevator_data::stopped_floor), c.arrived) << c.what;
  }
}

TEST_F(ElevatorTest, AFloorOnAnotherLevelTakesEveryoneThereAtOnce) {
  ew::Elevator a = car();
  a.levels = {kLevel, 9, kLevel, kLevel};
  load_cars({a});
  select(2);
  press(1);
  tick(1);
  EXPECT_EQ(log, std::vector<std::string>{"1: teleport 1 9 0 1 1 1"});
  EXPECT_EQ(e().get(elevator_data::stopped_floor), 1) << "the car's state is left as it is";
}

TEST_F(ElevatorTest, ThePanelScrollsOnceEveryFifteenTicksWithinItsEnds) {
  const struct {
    int16_t limit;
    int16_t top;
  } cases[] = {{2, 3}, {4, 4}};  // floor_limit + 1, but never past the fourth floor
  for (const auto& c : cases) {
    ew::Elevator a = car();
    a.floor_limit = c.limit;
    load_cars({a});
    std::vector<int16_t> shown;
    for (int t = 0; t < 90; ++t) {  // the key held for three seconds
      call(game::CycleElevatorPanel, {e().address, 1});
      shown.push_back(e().get(elevator_data::panel_selection));
      tick();
    }
    for (int t = 0; t < 90; ++t) EXPECT_EQ(shown[size_t(t)], std::min<int>(t / 15 + 1, c.top)) << t;
    EXPECT_EQ(panel_x(0), c.top * 152);
    // Down to 0 and no further.
    for (int t = 0; t < 90; ++t) {
      call(game::CycleElevatorPanel, {e().address, uint32_t(-1)});
      tick();
    }
    EXPECT_EQ(e().get(elevator_data::panel_selection), 0);
    EXPECT_EQ(panel_x(0), 0);
  }
}

// A car standing at a floor that has no panel on this level (side -1) scrolls its selection
// without writing anything of the level: the side before the first would be the end of
// the last polygon's record.
TEST_F(ElevatorTest, AFloorWithoutAPanelShowsNothing) {
  ew::Elevator a = car();
  a.panels = {-1, 1, 2, -1};
  load_cars({a});
  const uint32_t sides = game::sides.get();
  auto before_sides = [&] { return std::vector<uint8_t>(guest_ptr(sides - 70), guest_ptr(sides)); };
  const std::vector<uint8_t> before = before_sides();
  call(game::CycleElevatorPanel, {e().address, 1});
  EXPECT_EQ(e().get(elevator_data::panel_selection), 1);
  EXPECT_EQ(before_sides(), before);
}

// A floor whose car polygon is none (-1, the usual car's fourth floor, which the panel reaches
// at floor_limit + 1) or past the level's (a damaged map): the car still travels to it and
// away, but nothing is played at that polygon and nobody is moved into it.
TEST_F(ElevatorTest, AFloorPolygonOfNoneOrPastTheLevelsIsNeitherPlayedAtNorEntered) {
  struct Case {
    const char* what;
    std::array<int16_t, 4> polygons;
    int16_t odd_floor;  // the floor of the odd polygon, visited on the way from 1 to `last`
    int16_t last;
  };
  for (const Case& c : {Case{"past the level's", {0, 0x7FFF, 2, -1}, 2, 3}, Case{"none", {0, 1, 2, -1}, 4, 1}}) {
    SCOPED_TRACE(c.what);
    ew::Elevator a = car();
    a.polygons = c.polygons;
    load_cars({a});
    log.clear();
    ticks = 0;
    place_player(0, 0);
    select(c.odd_floor);
    press();
    tick(151);
    select(c.last);
    press();
    tick(151);
    // Floor 1's departure is heard; the arrival at the odd floor moves nobody, its departure
    // and its warning are not played, and at the last floor nobody stands in the odd floor's
    // car to be moved.
    EXPECT_EQ(log, (std::vector<std::string>{"1: sound 0 14", "121: sound 0 14"}));
    EXPECT_EQ(e().get(elevator_data::stopped_floor), c.last);
  }
}

TEST_F(ElevatorTest, JourneysAreDeterministic) {
  auto run = [this] {
    ew::Elevator a = car(), b = car();
    b.polygons = {3, 5, 6, 7};
    b.levels = {kLevel, kLevel, kLevel, kLevel};
    load_cars({a, b});
    store<int16_t>(polygon(3) + 4, 1);
    std::vector<uint8_t> out;
    for (int t = 0; t < 900; ++t) {
      if (t % 97 == 0) {
        int which = (t / 97) % 2;
        game::get_elevator(which).set(elevator_data::panel_selection, int16_t(1 + (t / 97) % 3));
        call(game::HitElevatorButton, {0, uint32_t(which == 0 ? kPanelFloor : 3)});
      }
      if (t % 5 == 0) call(game::CycleElevatorPanel, {e(t % 2).address, uint32_t(t % 3 == 0 ? 1 : -1)});
      tick();
    }
    for (int i = 0; i < 2; ++i) out.insert(out.end(), guest_ptr(e(i).address), guest_ptr(e(i).address) + 52);
    return out;
  };
  std::vector<uint8_t> first = run();
  std::vector<std::string> first_log = log;
  ticks = 0;
  log.clear();
  place_player(0, 0);
  place_player(1, 8);
  EXPECT_EQ(run(), first);
  EXPECT_EQ(log, first_log);
  EXPECT_GT(first_log.size(), 4u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
