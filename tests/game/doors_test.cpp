// Doors and usable scenery: who may open what, the sliding and swinging motion, and what a
// door does to things in its way.
#include <algorithm>

#include "scenery_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::map_object;
using game::store;
namespace mb = map_builder;

namespace {

struct DoorsTest : SceneryTest {
  void SetUp() override {
    SceneryTest::SetUp();
    // Player 0 is the one at this screen, so in the access test actor 0 gets the message and sound
    // and actor 1 does not.
    store<int16_t>(set_toc_slot(30944, 2), 0);  // the current player
    // Replaces the sound routine with a recorder. The pointer is taken anew on each SetUp, which
    // some tests call again themselves.
    sounds = &record(game::play_object_sound);
  }
  // A grid of four squares whose polygon 1 needs access level `level`.
  void grid_map(int16_t level = 12) {
    // Polygon 1 is the only one given type 21 and a level. Doors placed in polygon 0 can be used
    // by anyone, which most tests here rely on.
    std::vector<mb::PolygonDef> defs = mb::grid(2, 1024);
    defs[1].type = 21;
    defs[1].permutation = level;
    load_map(mb::build(defs));
    all_neighbours(4);
  }
  int32_t cos_of(int32_t angle) const { return game::trig_entry(game::cosine_table.get(), angle); }
  int32_t sin_of(int32_t angle) const { return game::trig_entry(game::sine_table.get(), angle); }
  // The actor is a player's number, or -1 for a monster. It is widened as a signed value first, so
  // that -1 arrives as FFFFFFFF and not 0000FFFF.
  int32_t move(int32_t door, int16_t direction, int16_t actor) {
    return int32_t(call(game::try_to_move_scenery, {uint32_t(door), uint32_t(direction), uint32_t(int32_t(actor))}));
  }
  Recorded* sounds = nullptr;
};

// --- sliding doors ---

TEST_F(DoorsTest, ASlidingDoorOpensForSixtyFourTicksThenClosesAtOnce) {
  grid_map();
  int32_t door = scenery(kSlidingDoor, 0, 100, 500);
  // A sliding door keeps its remaining ticks in velocity_z: positive while opening, negative while
  // closing, 0 at rest. Flag 0x0008 is set as soon as it starts to open and cleared as soon as it
  // starts to close.
  EXPECT_EQ(move(door, 200, 0), 1);
  EXPECT_EQ(object(door).get(map_object::velocity_z), 64);
  EXPECT_EQ(flags(door) & 0x0008, 0x0008);
  EXPECT_TRUE(sounds->calls.empty()) << "sliding doors make no sound here";
  EXPECT_EQ(move(door, 0, -1), 0) << "a monster never turns an opening door back";
  // Each tick moves the door 8 units along x, so 64 ticks take it 512 units, from 100 to 612.
  for (int t = 1; t <= 64; ++t) {
    ASSERT_EQ(call(game::slide_door, {uint32_t(door)}), 0u) << t;
    EXPECT_EQ(object(door).get(map_object::x), 100 + 8 * t) << t;
  }
  // There is no waiting time when fully open: the 64th tick itself loads the counter for the way
  // back.
  EXPECT_EQ(object(door).get(map_object::velocity_z), -64) << "it closes at once";
  EXPECT_EQ(flags(door) & 0x0008, 0);
  EXPECT_EQ(object(door).get(map_object::polygon), 0) << "it keeps its polygon";
  EXPECT_EQ(polygon_list(0), std::vector<int32_t>{door});
  for (int t = 1; t <= 64; ++t) call(game::slide_door, {uint32_t(door)});
  EXPECT_EQ(object(door).get(map_object::x), 100);
  EXPECT_EQ(object(door).get(map_object::velocity_z), 0);
  EXPECT_EQ(flags(door) & 0x0008, 0);
  // One tick more than needed, to show that a counter of 0 neither moves the door nor starts it
  // again.
  EXPECT_EQ(call(game::slide_door, {uint32_t(door)}), 0u);
  EXPECT_EQ(object(door).get(map_object::x), 100) << "at rest it stays";
}

TEST_F(DoorsTest, WhoTurnsASlidingDoorBack) {
  grid_map();
  int32_t door = scenery(kSlidingDoor, 0, 100, 500);
  move(door, 0, 0);
  for (int t = 0; t < 10; ++t) call(game::slide_door, {uint32_t(door)});
  EXPECT_EQ(move(door, 0, 0), 1) << "a player turns an opening door back";
  // Ten ticks of opening leave 54 on the counter. Subtracting 64 gives -10, just the ten ticks
  // needed to return; the monster's turn adds 64 again and restores 54.
  EXPECT_EQ(object(door).get(map_object::velocity_z), 54 - 64);
  EXPECT_EQ(flags(door) & 0x0008, 0);
  EXPECT_EQ(move(door, 0, -1), 1) << "a monster opens a closing door";
  EXPECT_EQ(object(door).get(map_object::velocity_z), 54);
  EXPECT_EQ(flags(door) & 0x0008, 0x0008);
}

TEST_F(DoorsTest, OnlyMonstersAndOtherSceneryStopAClosingSlidingDoor) {
  const struct {
    const char* what;
    uint32_t result;
  } cases[] = {{"monster", 5}, {"box", 6}, {"sliding door", 0}};
  for (const auto& c : cases) {
    // Sets the whole fixture up again for each case, so that the door and obstacle of the case
    // before are gone.
    SetUp();
    grid_map();
    int32_t door = scenery(kSlidingDoor, 0, 100, 500);
    move(door, 0, 0);
    // 64 ticks open the door to x = 612 and 10 more close it by 80 to 532, with 54 closing ticks
    // left.
    for (int t = 0; t < 64 + 10; ++t) call(game::slide_door, {uint32_t(door)});
    ASSERT_EQ(object(door).get(map_object::x), 612 - 80);
    ASSERT_EQ(object(door).get(map_object::velocity_z), -54);
    int32_t other = std::string(c.what) == "monster" ? place_monster(3, 0, 700, 500)
                    : std::string(c.what) == "box"   ? scenery(kBox, 0, 700, 500)
                                                     : scenery(kSlidingDoor, 0, 700, 500);
    // The result names the kind of obstacle: 5 for a monster, 6 for scenery, 0 when the door
    // simply moved on, here by another 8 to 524.
    EXPECT_EQ(call(game::slide_door, {uint32_t(door)}), c.result) << c.what;
    if (c.result == 0) {
      EXPECT_EQ(object(door).get(map_object::x), 612 - 88) << c.what;
      continue;
    }
    EXPECT_EQ(object(door).get(map_object::x), 612 - 80) << c.what << ": the door stays";
    // A blocked door stays where it is for that tick and reverses: -54 + 64 = 10, the ticks it had
    // spent closing.
    EXPECT_EQ(object(door).get(map_object::velocity_z), 10) << c.what << ": back as far as it had closed";
    EXPECT_EQ(flags(door) & 0x0008, 0x0008) << c.what;
    // With the obstacle gone, the ten ticks left carry the door 80 units from 532 back to 612, and
    // the last of them starts a full closing of 64.
    call(game::remove_map_object, {uint32_t(other)});
    for (int t = 0; t < 10; ++t) call(game::slide_door, {uint32_t(door)});
    EXPECT_EQ(object(door).get(map_object::x), 612) << c.what;
    EXPECT_EQ(object(door).get(map_object::velocity_z), -64) << c.what << ": and closes again";
  }
}

// --- access ---

TEST_F(DoorsTest, ARefusedPlayerAtThisScreenIsToldTheLevel) {
  std::vector<std::string> messages;
  // Supplies only the start of the sentence, so the level number in the finished message must have
  // been appended by the door code.
  stand_in(game::getcstr, [](GuestContext& c) {
    EXPECT_EQ(c.r[4], 144u);
    EXPECT_EQ(c.r[5], 2u);
    std::string text = "You need level ";
    std::memcpy(guest_ptr(c.r[3]), text.c_str(), text.size() + 1);
  });
  stand_in(game::set_message, [&](GuestContext& c) {
    EXPECT_EQ(c.r[4], 120u);
    messages.emplace_back(reinterpret_cast<const char*>(guest_ptr(c.r[3])));
  });
  Recorded& sound = record(game::_play_sound);
  // Answers 0, no access, until the end of the test, where the result is changed to 1.
  Recorded& access = record(game::player_has_access_level, 0);
  // The refusal sound depends on the door, 40 for a swing door and 43 for a sliding one. Another
  // player's refusal is silent here, and so is a monster's.
  const struct {
    int16_t type, level, actor;
    const char* message;  // nullptr: none
    uint32_t sound;
  } cases[] = {{kSwingDoor, 12, 0, "You need level 12", 40}, {kSlidingDoor, 12, 0, "You need level 12", 43},
               {kSwingDoor, 7, 0, "You need level 7", 40},   {kSwingDoor, 12, 1, nullptr, 0},
               {kSlidingDoor, 12, -1, nullptr, 0}};
  for (const auto& c : cases) {
    grid_map(c.level);
    messages.clear();
    sound.calls.clear();
    access.calls.clear();
    // x = 1500 lies in the second square, 1024 to 2048, which is polygon 1 with the access level.
    int32_t door = scenery(c.type, 1, 1500, 500);
    EXPECT_EQ(move(door, 0, c.actor), 0);
    EXPECT_EQ(flags(door) & 0x0008, 0);
    // A refusal must leave the door untouched, with neither the open flag nor any motion set.
    EXPECT_EQ(velocity(door), (std::vector<int32_t>{0, 0, 0}));
    if (c.actor == -1) {
      EXPECT_TRUE(access.calls.empty()) << "a monster is refused without asking";
    } else {
      ASSERT_EQ(access.calls.size(), 1u);
      EXPECT_EQ(access.calls[0].r[3], uint32_t(c.actor));
      EXPECT_EQ(access.calls[0].r[4], uint32_t(c.level));
    }
    if (c.message == nullptr) {
      EXPECT_TRUE(messages.empty()) << c.actor;
      EXPECT_TRUE(sound.calls.empty()) << c.actor;
    } else {
      EXPECT_EQ(messages, std::vector<std::string>{c.message});
      ASSERT_EQ(sound.calls.size(), 1u);
      EXPECT_EQ(sound.calls[0].r[3], c.sound);
      EXPECT_EQ(sound.calls[0].r[4], 0u);
      EXPECT_EQ(sound.calls[0].r[5], 0xFFFFFFFFu);
      EXPECT_EQ(sound.calls[0].r[6], 0x10000u);
    }
  }
  // With access the same door opens; a monster opens doors where no level is needed.
  access.result = 1;
  int32_t door = scenery(kSlidingDoor, 1, 1500, 700);
  EXPECT_EQ(move(door, 0, 0), 1);
  // Polygon 0 needs no level, so the monster that was refused above succeeds here.
  int32_t free_door = scenery(kSlidingDoor, 0, 100, 700);
  EXPECT_EQ(move(free_door, 0, -1), 1);
}

TEST_F(DoorsTest, UsableSceneryIsPushedWithoutAccess) {
  grid_map();
  // Access is denied throughout and the box stands in the restricted polygon, so a push that
  // succeeds shows that no level is asked for scenery other than doors.
  record(game::player_has_access_level, 0);
  Recorded& push = record(game::accelerate_object);
  int32_t box = scenery(kBox, 1, 1500, 500);
  EXPECT_EQ(move(box, 77, 0), 1);
  ASSERT_EQ(push.calls.size(), 1u);
  EXPECT_EQ(push.calls[0].r[3], uint32_t(box));
  EXPECT_EQ(push.calls[0].r[4], 0u);
  EXPECT_EQ(push.calls[0].r[5], 77u);
  EXPECT_EQ(push.calls[0].r[6], 102u);
  EXPECT_EQ(move(box, 77, -1), 1) << "monsters push too";

  int32_t lamp = scenery(kLamp, 0, 100, 100);
  EXPECT_EQ(move(lamp, 77, 0), 0) << "not usable";
  // Clears the top flag bit, which marks an object as in use. The push count of 2 at the end
  // confirms that neither refusal reached accelerate_object.
  object(box).set(map_object::flags, uint16_t(flags(box) & 0x7FFF));
  EXPECT_EQ(move(box, 77, 0), 0) << "not in use";
  EXPECT_EQ(push.calls.size(), 2u);
}

TEST_F(DoorsTest, EveryUsableObjectInReachIsTried) {
  grid_map();
  // An object is in reach when its distance is at most its own radius plus the reach passed in.
  // The nearest box is 100 away, the others are set on or one past the limit, and the lamp is near
  // but not usable.
  int32_t player = place(2, 0, 500, 500);
  int32_t near_box = scenery(kBox, 0, 856, 500);   // 356 = 100 + 256
  scenery(kBox, 0, 500, 857);                      // 357: out of reach
  scenery(kLamp, 0, 550, 500);                     // not usable
  int32_t door = scenery(kSwingDoor, 0, 500, 180);  // 320 = 64 + 256 (its own radius, not 512)
  int32_t close_box = scenery(kBox, 0, 500, 600);
  std::vector<int32_t> tried;
  // Returns 100 plus the object's index, so the final result tells which of the attempts it came
  // from.
  stand_in(game::try_to_move_scenery, [&](GuestContext& c) {
    EXPECT_EQ(c.r[4], 99u);
    EXPECT_EQ(c.r[5], 3u);
    tried.push_back(int16_t(c.r[3]));
    c.r[3] = uint32_t(100 + int16_t(c.r[3]));
  });
  uint32_t result = call(game::try_to_open_door, {3, uint32_t(player), 256, 99});
  std::vector<int32_t> expected;
  // The expected order is taken from the object list itself, so the test does not depend on where
  // new objects are linked in.
  for (int32_t i : list(1))
    if (i == near_box || i == door || i == close_box) expected.push_back(i);
  EXPECT_EQ(tried, expected);
  EXPECT_EQ(result, uint32_t(100 + expected.back())) << "the later one's result";
  tried.clear();
  // With a reach of 0 only the box's own radius counts, and at a distance of exactly 100 it is
  // still tried.
  EXPECT_EQ(call(game::try_to_open_door, {3, uint32_t(player), 0, 99}), uint32_t(100 + close_box));
  EXPECT_EQ(tried, std::vector<int32_t>{close_box}) << "within its own radius";
  tried.clear();
  // Now 101 away along x alone, one more than the radius. Nothing is tried, and the result is 0.
  object(close_box).set(map_object::x, 601);
  EXPECT_EQ(call(game::try_to_open_door, {3, uint32_t(player), 0, 99}), 0u);
  EXPECT_TRUE(tried.empty());
}

// --- swing doors ---

// One room 1024 x 300; a door at (100, 100) facing 0 opens toward +y and meets the wall at
// y = 300 on its third tick.
struct SwingDoorTest : DoorsTest {
  void SetUp() override {
    DoorsTest::SetUp();
    mb::PolygonDef room;
    room.vertices = {{0, 0}, {1024, 0}, {1024, 300}, {0, 300}};
    load_map(mb::build({room}));
    all_neighbours(1);
    door = scenery(kSwingDoor, 0, 100, 100, 10);
  }
  // The polygon's flags are the halfword at offset 2; bit 0x2000 is the one that makes it opaque.
  uint16_t polygon_flags() const { return load<uint16_t>(polygon(0) + 2); }
  uint32_t swing() { return call(game::swing_door, {uint32_t(door)}); }
  int32_t door = -1;
};

TEST_F(SwingDoorTest, OpensUntilAWallStopsIt) {
  // A closed swing door blocks the view, so its polygon has to be opaque before anything is moved.
  ASSERT_EQ(polygon_flags(), 0x2000);
  EXPECT_EQ(move(door, 0, 0), 1);
  ASSERT_EQ(sounds->calls.size(), 1u);
  EXPECT_EQ(sounds->calls[0].r[3], uint32_t(door));
  EXPECT_EQ(sounds->calls[0].r[4], 41u) << "the opening sound";
  EXPECT_EQ(polygon_flags(), 0) << "no longer opaque";
  EXPECT_EQ(coords(object(door).address), (std::vector<int16_t>{100, 104, 0})) << "moved 4 toward the open side";
  // The x offset is in the high half and the y offset in the low half, here 0 and 4. Closing needs
  // them to shift the door back from 104 to 100.
  EXPECT_EQ(object(door).get(map_object::shape), 0x00000004u) << "the offset kept in the shape's halves";
  // 128 is a quarter turn from facing 0, so the whole velocity lies along +y, the side the door
  // opens to.
  EXPECT_EQ(velocity(door), (std::vector<int32_t>{0, sin_of(128) * 20 >> 4, 0}));
  EXPECT_EQ(flags(door) & 0x0008, 0x0008);
  EXPECT_EQ(move(door, 0, 0), 0) << "a moving door is left alone";

  // Each free tick turns the door by 16. The third would bring it to 48 but hits the wall, so the
  // facing stays at 32 and the motion ends.
  EXPECT_EQ(swing(), 0u);
  EXPECT_EQ(object(door).get(map_object::facing), 16);
  EXPECT_EQ(swing(), 0u);
  EXPECT_EQ(object(door).get(map_object::facing), 32);
  EXPECT_EQ(swing(), 4u) << "the wall at y = 300";
  EXPECT_EQ(object(door).get(map_object::facing), 32) << "the facing stays";
  EXPECT_EQ(velocity(door), (std::vector<int32_t>{0, 0, 0}));
  // The flag outlasts the motion. It is what makes the next use of the resting door close it
  // instead of opening it again.
  EXPECT_EQ(flags(door) & 0x0008, 0x0008) << "still open";
  EXPECT_EQ(coords(object(door).address), (std::vector<int16_t>{100, 104, 0})) << "an open door is not shifted back";
  EXPECT_EQ(polygon_flags(), 0);
}

TEST_F(SwingDoorTest, ClosingItShiftsItBackAndMakesItsPolygonOpaque) {
  // Opens the door fully first. The assertion in the loop ends the test if the door swings to 64
  // without ever meeting the wall.
  move(door, 0, 0);
  while (swing() != 4u) ASSERT_LT(object(door).get(map_object::facing), 64);
  EXPECT_EQ(move(door, 0, -1), 0) << "monsters never close a swing door";
  EXPECT_EQ(flags(door) & 0x0008, 0x0008);
  EXPECT_EQ(move(door, 0, 0), 1);
  EXPECT_EQ(sounds->calls.back().r[4], 42u) << "the closing sound";
  EXPECT_EQ(flags(door) & 0x0008, 0);
  // The way back from 32 takes two ticks, to 16 and then to 0. Result 4 therefore means that the
  // swing has ended, either at a wall or at the closed facing.
  EXPECT_EQ(swing(), 0u);
  EXPECT_EQ(object(door).get(map_object::facing), 16);
  // The polygon stays see-through while the door is still ajar; it turns opaque again only on the
  // tick that closes it.
  EXPECT_EQ(polygon_flags(), 0);
  EXPECT_EQ(swing(), 4u) << "back at its closed facing";
  EXPECT_EQ(object(door).get(map_object::facing), 0);
  EXPECT_EQ(velocity(door), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(coords(object(door).address), (std::vector<int16_t>{100, 100, 0}));
  EXPECT_EQ(polygon_flags(), 0x2000);
}

TEST_F(SwingDoorTest, ItShovesWhatItMeetsAndTheLastOneDecides) {
  move(door, 0, 0);
  int32_t box = scenery(kBox, 0, 400, 164);
  int32_t monster = place_monster(4, 0, 300, 144);
  // Starts both with some velocity, so that the comparison below shows the shove replacing it and
  // not adding to it.
  set_velocity(box, 5, 5, 5);
  set_velocity(monster, 5, 5, 5);
  // The result depends on this order, since the last object met decides it: the monster alone
  // would give 5, but the box after it gives 6.
  ASSERT_EQ(polygon_list(0), (std::vector<int32_t>{monster, box, door}));
  EXPECT_EQ(swing(), 6u) << "the box came last";
  // The shove points a quarter turn ahead of the door's new facing: 16 after this tick, plus 128.
  // Unlike a wall, the objects do not stop the door from turning.
  int32_t push = 16 + 128;
  std::vector<int32_t> shove = {cos_of(push) * 153 >> 4, sin_of(push) * 153 >> 4, 0};
  EXPECT_EQ(velocity(box), shove);
  EXPECT_EQ(velocity(monster), shove);
  EXPECT_EQ(monster_record(4).get(game::monster_data::flags) & 0x1000, 0x1000) << "the monster is woken";
  EXPECT_EQ(object(door).get(map_object::facing), 16);
  std::vector<int32_t> v = velocity(door);
  // Compares squared lengths, so the speed is checked whatever direction the door's velocity has
  // turned to.
  EXPECT_EQ(v[0] * v[0] + v[1] * v[1] > 1270 * 1270, true) << "the door's push keeps its speed";

  call(game::remove_map_object, {uint32_t(box)});
  EXPECT_EQ(swing(), 5u) << "only the monster is left in its way";
}

TEST_F(SwingDoorTest, ASweepOfABrokenMapIsBlocked) {
  // Two polygons claiming each other across one line: a walk that never ends is cut off.
  move(door, 0, 0);
  stand_in(game::find_line_crossed_leaving_polygon, [](GuestContext& c) { c.r[3] = 0; });
  stand_in(game::find_adjacent_polygon, [](GuestContext& c) { c.r[3] = 0; });
  EXPECT_EQ(swing(), 4u);
  EXPECT_EQ(object(door).get(map_object::facing), 0);
}

}  // namespace

namespace {

// Both kinds of door used again and again for 600 ticks, with a crate shoved and battered
// beside them: two runs from the same start end byte for byte alike.
struct DoorsDeterminismTest : DoorsTest {
  std::vector<uint8_t> run(std::vector<int16_t>& facings) {
    // Starts each run from a fresh fixture, on top of the SetUp the framework has already done, so
    // that the second run inherits nothing from the first.
    SetUp();
    mb::PolygonDef room;
    room.vertices = {{0, 0}, {1024, 0}, {1024, 300}, {0, 300}};
    load_map(mb::build({room}));
    all_neighbours(1);
    // Shrapnel, effects and blast damage are only recorded, which limits the run to the doors and
    // the box. The -1 stands for an effect that was not created.
    record(game::CreateShrapnel);
    record(game::new_effect, uint32_t(-1));
    record(game::damage_objects_in_radius);
    // Fixes the random seed, as the runs can be alike only if they draw the same numbers.
    set_toc_half(28928, 4321);
    int32_t swing = scenery(kSwingDoor, 0, 100, 100);
    int32_t slide = scenery(kSlidingDoor, 0, 300, 250, 256);
    int32_t box = scenery(kBox, 0, 700, 150);
    uint32_t hit = damage(0, 3, 5);
    for (int t = 0; t < 600; ++t) {
      // The periods 37, 23, 11 and 13 share no factor, so the uses and hits keep falling in new
      // combinations. The sliding door gets a player on even ticks and a monster on odd ones, t =
      // 0 and then t = 23.
      if (t % 37 == 0) move(swing, 0, 0);
      if (t % 23 == 0) move(slide, 0, int16_t(t % 2 == 0 ? 0 : -1));
      if (t % 11 == 0) move(box, int16_t(t % 512), 0);
      if (t % 13 == 0) call(game::damage_scenery, {point(650, 150, 0), hit, uint32_t(box)});
      call(game::swing_door, {uint32_t(swing)});
      call(game::slide_door, {uint32_t(slide)});
      facings.push_back(object(swing).get(map_object::facing));
    }
    std::vector<uint8_t> state = snapshot();
    // Adds the two bytes of the seed to the compared state, so a differing number of random draws
    // is found even if the objects end up alike.
    for (int k = 0; k < 2; ++k) state.push_back(guest_read8(toc_address(28928) + uint32_t(k)));
    return state;
  }
};

TEST_F(DoorsDeterminismTest, SixHundredTicksTwiceAreAlike) {
  std::vector<int16_t> first_facings, second_facings;
  std::vector<uint8_t> first = run(first_facings);
  std::vector<uint8_t> second = run(second_facings);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first_facings, second_facings);
  // Sorting comes after the comparison because it destroys the order in time. More than two
  // distinct facings prove that the door really swung; two runs with a stuck door would be equal
  // as well.
  std::sort(first_facings.begin(), first_facings.end());
  EXPECT_GT(std::unique(first_facings.begin(), first_facings.end()) - first_facings.begin(), 2) << "the door swung";
}

}  // namespace

}  // namespace VH_TEST_UNIT
