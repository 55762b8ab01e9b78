// Sounds in the map: where a sound at an object, a polygon, a side or a point is heard
// from, and the random sound image of the viewed player's polygon over the ticks.
#include <vector>

#include "game/world/map_sounds.h"
#include "game/world/world.h"
#include "support/guest.h"
#include "support/map_fixture.h"
#include "support/sound_image_writer.h"

namespace VH_TEST_UNIT {

using game::load;
using game::store;
namespace mb = map_builder;
namespace siw = sound_image_writer;

namespace {

struct MapSoundTest : MapTest {
  void SetUp() override {
    MapTest::SetUp();
    // The world record has to exist before the tests set their image counts in it.
    guest_write32(world_record, new_global(game::world_state_data::kSize));
    // Polygon 0: floor 0, ceiling 1024; polygon 1 east of it: floor 128, ceiling 2048.
    map = mb::build({{{{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}}, 0, 1024},
                     {{{1024, 0}, {2048, 0}, {2048, 1024}, {1024, 1024}}, 128, 2048}});
    load_map(map);
    objects = new_global(game::kMapObjectArraySize);
    // The slot call returns the address of a global, and the array's address is stored there. The
    // code under test and the fixture then share the same memory.
    guest_write32(set_toc_slot(31044, 4), objects);
    monsters = new_global(game::kMonsterArraySize);
    guest_write32(set_toc_slot(30996, 4), monsters);
    images = new_global(game::kRandomSoundImageArraySize);
    guest_write32(set_toc_slot(30988, 4), images);
    player = new_global(436);
    guest_write32(set_toc_slot(31124, 4), player);
    // The two generators start from different known seeds, so a test can tell which of them was
    // used.
    set_toc_half(28928, 0x1234);  // random
    set_toc_half(28926, 0xACE1);  // local_random
  }

  // What _play_sound was given: the sound, the place it read at the call, the identifier
  // and the pitch.
  struct Heard {
    // Holds the place both as an address and as the values read there. The address shows whether
    // an existing record was passed, and the values serve for places built on the spot.
    int16_t sound, x, y, z, polygon, identifier;
    uint32_t location, pitch;
  };
  void listen() {
    stand_in(game::_play_sound, [this](GuestContext& c) {
      uint32_t at = c.r[4];
      heard.push_back({int16_t(c.r[3]), load<int16_t>(at), load<int16_t>(at + 2), load<int16_t>(at + 4),
                       load<int16_t>(at + 6), int16_t(c.r[5]), at, c.r[6]});
    });
  }

  // The image i, written as the level's 'bonk' chunk holds it.
  void set_image(int i, const siw::RandomSoundImage& image) {
    // Images take 32 bytes each. Writing one replaces the whole record, its running countdown
    // included.
    std::vector<uint8_t> bytes = siw::bonk_record(image);
    std::copy(bytes.begin(), bytes.end(), guest_ptr(images + 32u * uint32_t(i)));
  }
  int16_t phase(int i) const { return load<int16_t>(images + 32u * uint32_t(i) + 24); }
  void images_in_level(int16_t count) { game::world().set(game::world_state_data::random_sound_image_count, count); }
  // The camera's polygon, the image index at +128 of that polygon and the level's image count
  // together decide which image a tick works on.
  void camera_in(int16_t p) { store<int16_t>(player + 54, p); }
  void polygon_image(int p, int16_t image) { store<int16_t>(polygon(p) + 128, image); }

  // direct_play_sound's calls, with the tick of each.
  struct Played {
    // The tick is kept beside the sound's values so that the spacing between plays can be checked.
    int tick;
    int16_t sound, direction, volume;
    uint32_t pitch;
  };
  void play_along() {
    // Adding 1000 makes the index lookup visible: image sound 4 must be played as 1004, so
    // skipping the lookup would show.
    stand_in(game::random_sound_index_to_sound_index, [](GuestContext& c) { c.r[3] = uint32_t(int16_t(c.r[3]) + 1000); });
    stand_in(game::direct_play_sound, [this](GuestContext& c) {
      played.push_back({tick, int16_t(c.r[3]), int16_t(c.r[4]), int16_t(c.r[5]), c.r[6]});
    });
  }
  void run_ticks(int n) {
    for (int i = 0; i < n; ++i) {
      // The counter goes up before the call, so the first call counts as tick 1.
      ++tick;
      call(game::handle_random_sound_image);
    }
  }

  // Kept after loading so that tests can look up sides and lines, and load the same map again
  // after changing it.
  mb::Map map;
  uint32_t objects = 0, monsters = 0, images = 0, player = 0;
  std::vector<Heard> heard;
  std::vector<Played> played;
  int tick = 0;
};

// The cosmetic generator's next seed.
uint16_t next_local(uint16_t s) { return uint16_t((s >> 1) ^ ((s & 1) ? 0xB400 : 0)); }

// Object sounds pass the address of a record that already exists, while polygon, side and world
// sounds pass a temporary place.
TEST_F(MapSoundTest, EachSoundIsHeardFromItsPlaceInTheMap) {
  listen();
  // Object 5 is an item; object 6 is monster 3's body, heard from the monster's own place.
  const uint32_t item = objects + 5 * 50, body = objects + 6 * 50;
  // The low bits of the halfword at +14 give the kind, and the word at +30 gives the pitch. Kind 5
  // is heard from the object's own record.
  store<uint16_t>(item + 14, 5);
  store<int32_t>(item + 30, 0x18000);
  store<uint16_t>(body + 14, 2);
  // The halfword at +24 names the owner, which for kind 2 is the monster's index.
  store<int16_t>(body + 24, 3);
  store<int32_t>(body + 30, 0x10000);
  call(game::play_object_sound, {5, 40});
  call(game::play_object_sound, {6, 41});
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].location, item);
  EXPECT_EQ(heard[0].identifier, 5);
  EXPECT_EQ(heard[0].pitch, 0x18000u);
  EXPECT_EQ(heard[0].sound, 40);
  // Monster records are 64 bytes and the place lies at +36, so monster 3 is heard from byte 228 of
  // the array. The identifier is still the object's index, 6.
  EXPECT_EQ(heard[1].location, monsters + 3 * 64 + 36);
  EXPECT_EQ(heard[1].identifier, 6);
  EXPECT_EQ(heard[1].sound, 41);

  // The other three build their place for the call.
  heard.clear();
  const int16_t shared_side = map.lines[1].clockwise_side;  // polygon 0's side of x = 1024
  ASSERT_EQ(map.sides[size_t(shared_side)].polygon, 0);
  call(game::play_polygon_sound, {1, 42});
  call(game::_play_side_sound, {uint32_t(shared_side), 43, 0x8000});
  call(game::play_world_sound, {1, point(1500, 700, 300), 44});
  ASSERT_EQ(heard.size(), 3u);
  // Polygon 1's centre is x (1024 + 2048) / 2 = 1536. The opening between the rooms runs from the
  // higher floor, 128, to the lower ceiling, 1024, so its middle is 576.
  struct Expected {
    int16_t sound, x, y, z, polygon;
    uint32_t pitch;
  } expected[] = {
      {42, 1536, 512, 128, 1, 0x10000},  // polygon 1's centre on its floor
      {43, 1024, 512, 576, 0, 0x8000},   // the line's midpoint, halfway up its opening
      {44, 1500, 700, 300, 1, 0x10000},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(heard[i].sound, expected[i].sound);
    EXPECT_EQ(heard[i].x, expected[i].x);
    EXPECT_EQ(heard[i].y, expected[i].y);
    EXPECT_EQ(heard[i].z, expected[i].z);
    EXPECT_EQ(heard[i].polygon, expected[i].polygon);
    // These sounds belong to no object, which is what an identifier of -1 says.
    EXPECT_EQ(heard[i].identifier, -1);
    EXPECT_EQ(heard[i].pitch, expected[i].pitch);
  }
}

TEST_F(MapSoundTest, ASideNamingNoLineOrPolygonOfTheLevelIsHeardUnplaced) {
  // A map that carries its own indexes keeps its sides' fields as they stand.
  listen();
  const int16_t s = map.lines[1].clockwise_side;
  // Each field is tried with -1 and with the first index past the end, which is 2 for the
  // polygons.
  const struct {
    uint32_t field;  // of the side
    int16_t value;
  } cases[] = {{56, -1}, {56, int16_t(map.lines.size())}, {54, -1}, {54, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "+" << c.field << " = " << c.value);
    // Loading the map again restores the side, so each case has one bad field and not those of
    // earlier cases too.
    load_map(map);
    store<int16_t>(side(s) + c.field, c.value);
    heard.clear();
    call(game::_play_side_sound, {uint32_t(s), 43, 0x8000});
    ASSERT_EQ(heard.size(), 1u);
    // The sound is still played, with a null place and its sound and pitch unchanged.
    EXPECT_EQ(heard[0].location, 0u);
    EXPECT_EQ(heard[0].sound, 43);
    EXPECT_EQ(heard[0].identifier, -1);
    EXPECT_EQ(heard[0].pitch, 0x8000u);
  }
}

// The period counts the ticks to wait between plays, so plays are one tick further apart than its
// value.
TEST_F(MapSoundTest, AnImagePlaysOnItsFirstTickThenEveryPeriodPlusOne) {
  play_along();
  images_in_level(3);
  // This image belongs to the room without the camera. Its countdown starts at 7 and must still be
  // 7 at the end.
  siw::RandomSoundImage still;
  still.phase = 7;
  set_image(1, still);
  siw::RandomSoundImage image;
  image.sound_index = 4;
  image.volume = 100;
  image.period = 30;
  image.direction = 200;
  image.pitch = 0x12000;
  set_image(2, image);
  polygon_image(0, 2);
  polygon_image(1, 1);
  camera_in(0);
  run_ticks(100);
  ASSERT_EQ(played.size(), 4u);
  // A period of 30 puts 31 ticks between plays: 1, 32, 63, 94. The next would fall on tick 125,
  // past the 100 that are run.
  const int ticks[] = {1, 32, 63, 94};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(played[i].tick, ticks[i]);
    EXPECT_EQ(played[i].sound, 1004);
    EXPECT_EQ(played[i].direction, 200);
    EXPECT_EQ(played[i].volume, 100);
    EXPECT_EQ(played[i].pitch, 0x12000u);
  }
  // Only the camera's polygon's image counts down; neither generator moved.
  EXPECT_EQ(phase(1), 7);
  // The image has no delta set, so no random draw is made.
  EXPECT_EQ(guest_read16(toc_address(28928)), 0x1234);
  EXPECT_EQ(guest_read16(toc_address(28926)), 0xACE1);
}

// Predicts the generator's values in advance and checks that each random part uses its own draw,
// in a fixed order.
TEST_F(MapSoundTest, RandomPartsComeFromTheCosmeticGeneratorInTurn) {
  play_along();
  images_in_level(1);
  siw::RandomSoundImage image;
  image.sound_index = 2;
  image.volume = 50;
  image.delta_volume = 20;
  image.period = 10;
  image.delta_period = 7;
  image.direction = 500;
  image.delta_direction = 100;
  image.pitch = 0x10000;
  image.delta_pitch = 0x3000;
  for (uint16_t flags : {uint16_t(0), uint16_t(0x0001)}) {
    SCOPED_TRACE(flags);
    played.clear();
    image.flags = flags;
    // Writing the image again also resets its countdown. Without that, the second pass would still
    // be waiting out the period drawn in the first and would play nothing on its one tick.
    set_image(0, image);
    polygon_image(1, 0);
    camera_in(1);
    uint16_t seed = guest_read16(toc_address(28926));
    int32_t draws[4];
    // The draws go to volume, direction, pitch and period in that order. From seed 0xACE1 the
    // first is 0xE270, or 57968, and 57968 % 20 = 8 gives volume 58. The last is 0x1C4E, or 7246,
    // which gives a countdown of 10 + 1 = 11.
    for (int32_t& d : draws) d = seed = next_local(seed);
    run_ticks(1);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].volume, 50 + draws[0] % 20);
    // Angles wrap at 512: the second draw gives 500 + 84 = 584, which becomes 72. With flag 1 the
    // direction is -1, yet its draw is still used up, so pitch keeps the third draw.
    EXPECT_EQ(played[0].direction, flags ? -1 : (500 + draws[1] % 100) & 511);
    EXPECT_EQ(played[0].pitch, uint32_t(0x10000 + draws[2] % 0x3000));
    EXPECT_EQ(phase(0), 10 + draws[3] % 7);
    // The seed must equal the fourth draw, which shows that exactly four were taken.
    EXPECT_EQ(guest_read16(toc_address(28926)), seed);
  }
  EXPECT_EQ(guest_read16(toc_address(28928)), 0x1234);
}

TEST_F(MapSoundTest, APolygonWithoutAnImageOrWithOneTheLevelLacksPlaysNothing) {
  play_along();
  images_in_level(2);
  siw::RandomSoundImage image;
  image.period = 5;
  set_image(0, image);
  set_image(2, image);  // beyond the level's count
  // All three records are copied, countdowns included, so even a tick that only counted down would
  // be noticed.
  const std::vector<uint8_t> before(guest_ptr(images), guest_ptr(images) + 3 * 32);
  camera_in(0);
  // -1 means no image, 2 equals the level's count and -2 is another negative value. Image 2 has
  // valid data behind it, so only the check against the count keeps it silent.
  for (int16_t index : {int16_t(-1), int16_t(2), int16_t(-2)}) {
    polygon_image(0, index);
    run_ticks(3);
  }
  EXPECT_TRUE(played.empty());
  EXPECT_EQ(std::vector<uint8_t>(guest_ptr(images), guest_ptr(images) + 3 * 32), before);
  EXPECT_EQ(guest_read16(toc_address(28926)), 0xACE1);
}

// Runs the same long course twice and requires the same result, which would expose any state
// carried over outside the images and the seed.
TEST_F(MapSoundTest, ImagesOver900TicksRepeatFromTheSameStart) {
  play_along();
  images_in_level(2);
  siw::RandomSoundImage a;
  a.volume = 30;
  a.delta_volume = 9;
  a.period = 12;
  // With this delta, image a waits between 12 and 51 ticks after a play, and image b between 3 and
  // 42.
  a.delta_period = 40;
  a.delta_direction = 300;
  a.delta_pitch = 0x4000;
  siw::RandomSoundImage b = a;
  b.flags = 1;
  b.period = 3;
  b.phase = 5;
  auto journey = [&]() {
    set_image(0, a);
    set_image(1, b);
    polygon_image(0, 0);
    polygon_image(1, 1);
    // The seed, both images and the tick counter all go back to their starting values. Leaving one
    // out would make the second run differ.
    set_toc_half(28926, 0xACE1);
    played.clear();
    tick = 0;
    // The camera spends five stretches of 100 ticks in polygon 0 and four in polygon 1, so each
    // image is paused and resumed several times.
    for (int stretch = 0; stretch < 9; ++stretch) {
      camera_in(int16_t(stretch % 2));  // the camera moves between the polygons
      run_ticks(100);
    }
    std::vector<uint8_t> state(guest_ptr(images), guest_ptr(images) + 2 * 32);
    for (const Played& p : played) {
      // One byte of each value is kept, so tick 300 is stored as 44. That is enough to compare two
      // runs, and the number of plays is compared separately.
      state.push_back(uint8_t(p.tick));
      state.push_back(uint8_t(p.volume));
      state.push_back(uint8_t(p.direction));
      state.push_back(uint8_t(p.pitch >> 8));
    }
    return state;
  };
  const std::vector<uint8_t> first = journey();
  // Saved now because the second journey clears the list.
  const size_t plays = played.size();
  // Makes sure that the comparison covers a fair number of plays, since two silent runs would also
  // match.
  EXPECT_GT(plays, 20u);
  EXPECT_EQ(journey(), first);
  EXPECT_EQ(played.size(), plays);
}

}  // namespace

}  // namespace VH_TEST_UNIT
