// Liquids: creation from the map's records, the surface following its light, the texture
// of its type, the drift of the texture origin, and the definition's damage, splashes,
// sounds and fade.
#include "effects_fixture.h"

namespace VH_TEST_UNIT {

using game::media_data;
using game::media_definition;

namespace {

// Definition 0 is in place before each test, because the liquids of mew::liquid() take their
// texture, damage, sounds and fade from it. A test may rewrite it later: the routines look the
// definition up again by the liquid's type, so a liquid that already exists sees the change.
struct MediaTest : EffectsTest {
  void SetUp() override {
    EffectsTest::SetUp();
    define_media(0, mew::burning_liquid());
  }
};

TEST_F(MediaTest, NewMediaTakesTheFirstFreeSlotAndPlacesTheSurface) {
  mew::Media m = mew::liquid();
  m.current_direction = 128;
  m.current_magnitude = 16;
  m.light_index = 3;
  m.origin_x = 700;
  m.origin_y = 900;
  m.height = 77;
  m.map_value = 0x01020304;
  // Intensity 0x4000 is a quarter of the full 0x10000, so the surface must stand a quarter of the
  // way from low to high. The light is set before the call because new_media places the surface
  // itself.
  set_intensity(3, 0x4000);
  ASSERT_EQ(new_media(m), 0);
  EXPECT_EQ(media(0).get(media_data::flags), 0x8000);
  // The record's origin of 700, 900 is dropped, and placing the surface must not add a first step
  // of drift to the zeros.
  EXPECT_EQ(media(0).get(media_data::origin_x), 0);
  EXPECT_EQ(media(0).get(media_data::origin_y), 0);
  EXPECT_EQ(media(0).get(media_data::height), 256) << "placed at once from the light";
  EXPECT_EQ(media(0).get(media_data::map_value), 0x01020304);
  // The collection sits above the low ten bits, which hold the shape: collection 17, shape 5.
  EXPECT_EQ(media(0).get(media_data::texture), (17 << 10) | 5);
  EXPECT_EQ(media(0).get(media_data::transfer_mode), 3);
  // The current's velocity points a quarter turn back from its direction (128 - 256 = 384:
  // straight up the y axis), at the magnitude's scale.
  EXPECT_EQ(media(0).get(media_data::current_velocity, 0), 0);
  // The product is taken before the shift: -16384 >> 4 = -1024. Magnitude 16 therefore gives
  // exactly the length 1024 that the sine table uses for 1.
  EXPECT_EQ(media(0).get(media_data::current_velocity, 1), -1024 * 16 >> 4);
  EXPECT_EQ(media(0).get(media_data::current_velocity, 2), 0);

  media(0).set(media_data::flags, 0);  // a freed slot is taken again first
  EXPECT_EQ(new_media(m), 0);
  EXPECT_EQ(new_media(m), 1);
}

TEST_F(MediaTest, SeventeenthLiquidAndUnknownTypesAreRefusedUntouched) {
  for (int i = 0; i < 16; ++i) ASSERT_EQ(new_media(mew::liquid()), i);
  // The whole array is compared, so a refused call that wrote even one byte into a used slot would
  // show.
  std::vector<uint8_t> full = bytes(media_array, game::kMediaArraySize);
  EXPECT_EQ(new_media(mew::liquid()), -1);
  EXPECT_EQ(bytes(media_array, game::kMediaArraySize), full);

  // The slots are freed first; otherwise the full array would explain the -1 and the type check
  // would go untested.
  for (int i = 0; i < 16; ++i) media(i).set(media_data::flags, 0);
  std::vector<uint8_t> before = bytes(media_table, kDefinitions * media_definition::kSize);
  // kDefinitions is the first index past the table, 500 lies far beyond it, and -1 would reach
  // before it.
  for (int16_t type : {int16_t(kDefinitions), int16_t(500), int16_t(-1)}) {
    mew::Media m = mew::liquid();
    m.type = type;
    EXPECT_EQ(new_media(m), -1) << type;
    EXPECT_EQ(media(0).get(media_data::flags), 0) << type;
    EXPECT_EQ(bytes(media_table, kDefinitions * media_definition::kSize), before) << type;
  }
}

TEST_F(MediaTest, SurfaceFollowsTheLightAndTextureTheType) {
  struct Case {
    int16_t low, high;
    int32_t intensity;
    int16_t expect;
  };
  const Case cases[] = {
      {0, 1024, 0x8000, 512},  {0, 1024, 0x10000, 1024}, {0, 1024, 0, 0},
      {100, -100, 0x8000, 0},  {-512, 512, 0xC000, 256},  {0, 3, 0x5555, 0},   // 3 x 0x5555 >> 16
      {0, -3, 0x5555, -1},     // the arithmetic shift rounds down
  };
  // The height is low + ((high - low) x intensity >> 16). For -512..512 at 0xC000 that is -512 +
  // 768 = 256; for 100..-100 at 0x8000 it is 100 - 100 = 0, so high may lie below low.
  ASSERT_EQ(new_media(mew::liquid()), 0);
  for (const Case& c : cases) {
    media(0).set(media_data::low, c.low);
    media(0).set(media_data::high, c.high);
    set_intensity(0, c.intensity);
    call(game::update_one_media, {0, 0});
    EXPECT_EQ(media(0).get(media_data::height), c.expect) << c.low << ".." << c.high << " at " << c.intensity;
  }
  // The shape is sign-extended before the collection is or'ed in.
  mew::MediaDefinition d = mew::burning_liquid();
  // As 16 bits -2 is 0xFFFE. Its upper bits are already set, so the collection or'ed over them
  // leaves no trace and the texture stays -2.
  d.shape = -2;
  d.transfer_mode = 7;
  define_media(1, d);
  // The type changes on a liquid in use; the update must fetch the new type's texture and transfer
  // mode, not keep those set at creation.
  media(0).set(media_data::type, 1);
  call(game::update_one_media, {0, 0});
  EXPECT_EQ(media(0).get(media_data::texture), -2);
  EXPECT_EQ(media(0).get(media_data::transfer_mode), 7);
}

TEST_F(MediaTest, TextureOriginDriftsWithTheCurrentAndWraps) {
  struct Case {
    int16_t direction, magnitude, x, y;
    int16_t expect_x, expect_y;
  };
  const Case cases[] = {
      {0, 10, 1020, 5, 6, 5},        // 1030 wraps to 6
      {128, 10, 5, 1020, 5, 6},      // the sine moves y
      {256, 10, 4, 0, 1018, 0},      // backwards through 0
      {64, 100, 0, 0, 70, 70},       // 100 x 724 >> 10 on each axis
      {0, -3, 0, 0, 1021, 0},
  };
  // A full turn is 512 units, so 128 moves along y and 256 backwards along x. The origin is kept
  // in 0..1023: 4 - 10 = -6 becomes 1018, and magnitude -3 from 0 becomes 1021.
  ASSERT_EQ(new_media(mew::liquid()), 0);
  for (const Case& c : cases) {
    media(0).set(media_data::current_direction, c.direction);
    media(0).set(media_data::current_magnitude, c.magnitude);
    media(0).set(media_data::origin_x, c.x);
    media(0).set(media_data::origin_y, c.y);
    call(game::update_medias);
    EXPECT_EQ(media(0).get(media_data::origin_x), c.expect_x) << c.direction << " " << c.magnitude;
    EXPECT_EQ(media(0).get(media_data::origin_y), c.expect_y) << c.direction << " " << c.magnitude;
  }
  // A slot not in use is left alone.
  media(1).set(media_data::current_magnitude, 10);
  // The slot's flags lack 0x8000. It has a current, so a walk that did not check the flags would
  // have something to move.
  media(1).set(media_data::origin_x, 3);
  call(game::update_medias);
  EXPECT_EQ(media(1).get(media_data::origin_x), 3);
}

TEST_F(MediaTest, DamageOnlyOnTheTicksTheMaskLetsThroughAtTheCallersScale) {
  struct Case {
    int16_t type, mask;
    std::vector<int> expect_ticks;
  };
  const Case cases[] = {
      {4, 3, {0, 4, 8}},
      {4, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {-1, 0, {}},
      {4, -4, {0, 1, 2, 3}},  // the mask is sign-extended: 0xFFFFFFFC
  };
  // Damage is due when tick & mask is 0. Mask 3 passes 0, 4 and 8, mask 0 passes each tick, and
  // type -1 means no damage on any tick.
  ASSERT_EQ(new_media(mew::liquid()), 0);
  game::Ref<media_definition> d{media_table};
  for (const Case& c : cases) {
    mew::MediaDefinition def = mew::burning_liquid();
    def.damage.type = c.type;
    def.damage_frequency = c.mask;
    define_media(0, def);
    std::vector<int> hits;
    for (int t = 0; t <= 8; ++t) {
      game::world().set(game::world_state_data::tick_count, t);
      // The scale differs on each tick, so a value left over from the tick before cannot pass for
      // a fresh write.
      int32_t scale = 0x8000 + t;
      uint32_t got = call(game::get_media_damage, {0, uint32_t(scale)});
      EXPECT_EQ(d.get(media_definition::damage_scale), scale) << "written whatever the answer";
      if (got != 0) {
        // The answer is an address inside definition 0 itself, not a copy, so the next call's
        // scale overwrites what an earlier caller was given.
        EXPECT_EQ(got, media_table + 44);
        hits.push_back(t);
      }
    }
    EXPECT_EQ(hits, c.expect_ticks) << c.type << " mask " << c.mask;
  }
}

TEST_F(MediaTest, DetonationEffectsSoundsAndFade) {
  ASSERT_EQ(new_media(mew::liquid()), 0);
  uint32_t out = new_global(2, 2);
  struct Case {
    int16_t kind, expect;
  };
  for (const Case& c : {Case{0, 20}, Case{1, 21}, Case{2, 99}, Case{3, 22}, Case{-1, 99}}) {
    // The 99 marks an untouched output: kinds 2 and -1 have no effect of their own, and the
    // routine must leave the caller's value as it was.
    game::store<int16_t>(out, 99);
    call(game::get_media_detonation_effect, {0, uint32_t(int32_t(c.kind)), out});
    EXPECT_EQ(game::load<int16_t>(out), c.expect) << c.kind;
  }
  EXPECT_EQ(call(game::get_media_sound, {0, 4}), 34u);
  EXPECT_EQ(call(game::get_media_sound, {0, 8}), uint32_t(-1)) << "sign-extended";
  EXPECT_EQ(call(game::get_media_submerged_fade_effect, {0}), 9u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
