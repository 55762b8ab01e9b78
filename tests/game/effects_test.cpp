// Visual effects: making one (or only its sound), its random delay and fade, the per-tick
// countdown and animation until its end rule, removal, persistent effects, collections,
// hidden objects shown, and a long run replayed byte for byte.
#include <algorithm>

#include "effects_fixture.h"
#include "game/shell/fades.h"
#include "support/log_capture.h"
#include "support/synthetic_values.h"

namespace VH_TEST_UNIT {

using game::effect_data;
using game::map_object;

namespace {

struct EffectTest : EffectsTest {
  // An effect type of the given flags: collection 3, shape 2, pitch 1.5, fade 1.
  void define(int type, uint16_t flags, int16_t delay = 0, int16_t fade = 1) {
    // Fields not set here keep the values of explosion(), among them the collection and shape that
    // the tests expect as (3 << 10) | 2.
    mew::EffectDefinition d = mew::explosion();
    d.flags = flags;
    d.sound_pitch = 0x18000;
    d.delay = delay;
    d.delay_sound = 40;
    d.fade = fade;
    define_effect(type, d);
  }
  int16_t delay(int i) const { return effect(i).get(effect_data::delay); }
};

TEST_F(EffectTest, NewEffectMakesAnObjectOfKindFour) {
  define(2, 0x0011);
  Recorded& draws = record(game::random);
  ASSERT_EQ(new_effect(2, 0, 300, 400, 100), 0);
  EXPECT_EQ(effect(0).get(effect_data::type), 2);
  EXPECT_EQ(effect(0).get(effect_data::flags), 0x8000);
  EXPECT_EQ(effect(0).get(effect_data::data), 0);
  EXPECT_EQ(delay(0), 0);
  int32_t o = effect_object(0);
  ASSERT_NE(o, -1);
  EXPECT_EQ(flags(o), 0x8000 | 0x0080 | 4) << "drawn unclipped at a liquid's surface";
  // The collection sits above bit 10 and the shape below it: 3 * 1024 + 2 = 3074.
  EXPECT_EQ(object(o).get(map_object::shape), uint32_t((3 << 10) | 2));
  EXPECT_EQ(object(o).get(map_object::facing), 100);
  EXPECT_EQ(object(o).get(map_object::x), 300);
  EXPECT_EQ(object(o).get(map_object::polygon), 0);
  EXPECT_EQ(object(o).get(map_object::sound_pitch), 0x18000);
  EXPECT_EQ(object(o).get(map_object::owner_index), 0);
  EXPECT_TRUE(draws.calls.empty()) << "no delay, no draw";
  ASSERT_EQ(fades->calls.size(), 1u);
  EXPECT_EQ(fades->calls[0].r[3], 1u);
  EXPECT_EQ(new_effect(2), 1) << "the next slot";
}

// Both calls return -1, but at different points: without a polygon nothing is looked up or played,
// while a sound-only type (0x0004) still plays its shape's sound at the given place.
TEST_F(EffectTest, NoPolygonOrSoundOnlyMakesNoEffectAndNoFade) {
  define(2, 0x0004);
  define(3, 0x0001);
  animate_as(4, 1, 44, 0);
  uint32_t before_objects = uint32_t(list(4).size());
  EXPECT_EQ(new_effect(3, -1), -1);
  EXPECT_TRUE(world_sounds->calls.empty());

  EXPECT_EQ(new_effect(2, 1, 600, 700), -1);
  ASSERT_EQ(world_sounds->calls.size(), 1u);
  EXPECT_EQ(world_sounds->calls[0].r[3], 1u) << "the polygon";
  EXPECT_EQ(game::load<int16_t>(world_sounds->calls[0].r[4]), 600) << "the location";
  EXPECT_EQ(world_sounds->calls[0].r[5], 44u) << "the shape's first-frame sound";
  // The single entry belongs to the sound-only type, so the call with polygon -1 never asked for a
  // shape.
  EXPECT_EQ(shapes_asked, std::vector<uint32_t>{(3 << 10) | 2});

  EXPECT_TRUE(fades->calls.empty());
  EXPECT_EQ(list(4).size(), before_objects);
  for (int i = 0; i < 64; ++i) EXPECT_FALSE(effect_used(i));
}

TEST_F(EffectTest, FadeStartsEvenWhenNoSlotOrObjectWasHad) {
  define(2, 0x0001);
  // Each of the 64 calls that fill the pool starts a fade, so the refused 65th brings the count to
  // 65 while the pool's bytes stay as they were.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(new_effect(2), i);
  std::vector<uint8_t> full = bytes(effect_array, game::kEffectArraySize);
  EXPECT_EQ(new_effect(2), -1);
  EXPECT_EQ(bytes(effect_array, game::kEffectArraySize), full);
  EXPECT_EQ(fades->calls.size(), 65u);

  // Freeing one slot directly leaves the object as the only thing the next call can fail on.
  effect(5).set(effect_data::flags, 0);
  record(game::new_map_object3d, uint32_t(-1));
  EXPECT_EQ(new_effect(2), -1);
  EXPECT_FALSE(effect_used(5)) << "the slot stays free";
  EXPECT_EQ(fades->calls.size(), 66u);

  define(3, 0x0001, 0, -1);
  EXPECT_EQ(new_effect(3), -1);
  EXPECT_EQ(fades->calls.size(), 66u) << "fade -1 starts none";
}

// The application fills fade definitions 0 to 13 of the table's 32 and leaves the rest
// empty, as the synthetic one does: an effect whose fade is an empty one shows no fade (it
// used to branch to address 0 and end the program), and says so once; a filled one still
// fades the screen.
TEST_F(EffectTest, AFadeWithoutAProcedureIsNoFade) {
  game::set_stand_in(game::entry::start_fade, {});  // the real fades from here on
  for (const synthetic::InitialValue& v : synthetic::initial_values()) {
    if (std::string(v.name) != "fade_definitions") continue;
    ASSERT_EQ(v.bytes.size(), 26u * 32u);
    // The copy has to come first: the loop below writes callable vectors over the procedure
    // pointers in the copied bytes, and a later copy would wipe them out.
    std::memcpy(guest_ptr(game::fade_definitions.address), v.bytes.data(), v.bytes.size());
    for (const synthetic::FunctionPointer& f : v.functions)
      guest_write32(game::fade_definitions.address + f.offset, new_vector(f.code));
  }
  // Definitions are 26 bytes long, so fade 13 starts at offset 338.
  ASSERT_NE(guest_read32(game::fade_definitions.address + 26 * 13), 0u) << "fade 13 is filled";
  for (uint32_t below : {31012u, 31016u}) {
    const uint32_t table = new_global(game::color_table::kSize, 4);
    guest_write16(table, 1);
    guest_write32(set_toc_slot(below, 4), table);
  }
  call(game::initialize_fades);
  // A call to animate_screen_clut is the evidence that a fade reached the screen.
  Recorded& shown = record(game::animate_screen_clut);

  // Fade 14 comes twice so that a repeated message would show, and 31 is the last of the 32
  // definitions.
  struct Case {
    int16_t fade;
    bool shown;
  } cases[] = {{13, true}, {14, false}, {31, false}, {14, false}};
  std::string log;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.fade);
    shown.calls.clear();
    define(2, 0x0011, 0, k.fade);
    // The logs are joined because the once-only check spans both uses of fade 14. Without ticks
    // every effect stays, so each case gets a new slot and only a result of 0 or more is required.
    log += capture_log([&] { EXPECT_GE(new_effect(2), 0); });
    EXPECT_EQ(!shown.calls.empty(), k.shown);
    EXPECT_EQ(call(game::fade_finished), 1u);
  }
  for (const char* said : {"fade type 14 has no procedure", "fade type 31 has no procedure"}) {
    const size_t at = log.find(said);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(said, at + 1), std::string::npos) << "said once: " << log;
  }
}

TEST_F(EffectTest, RandomDelayHidesTheEffectAndEndsWithItsSound) {
  // The delay is the draw modulo the range. 65535 is 5 * 13107, so range 5 gives 0; taken as a
  // signed -1 it would leave -1.
  struct Case {
    int16_t range;
    uint32_t draw;
    int16_t expect_delay;
  };
  // range 1: r mod 1 is always 0; range 4 with r = 7: 3.
  for (const Case& c : {Case{1, 12345, 0}, Case{4, 7, 3}, Case{5, 65535, 0}}) {
    SCOPED_TRACE(c.range);
    // Clearing the flags is enough to free the slots, so the new effect lands in slot 0, which the
    // checks read. Objects of earlier cases stay behind.
    for (int i = 0; i < 64; ++i) effect(i).set(effect_data::flags, 0);
    object_sounds->calls.clear();
    define(2, 0, c.range);
    record(game::random, c.draw);
    Recorded& steps = record(game::animate_object);
    ASSERT_EQ(new_effect(2), 0);
    int32_t o = effect_object(0);
    EXPECT_EQ(delay(0), c.expect_delay);
    std::vector<int> hidden_ticks, sound_ticks, animated_ticks;
    for (int t = 1; t <= c.expect_delay + 2; ++t) {
      size_t sounds = object_sounds->calls.size(), animations = steps.calls.size();
      // Read before the tick, so the tick that ends the countdown still counts as hidden. Delay 3
      // gives hidden 1, 2, 3, sound 3 and animated 4, 5; read after the tick, hidden would be 1,
      // 2.
      if (flags(o) & 0x0020) hidden_ticks.push_back(t);
      tick();
      if (object_sounds->calls.size() > sounds) {
        sound_ticks.push_back(t);
        EXPECT_EQ(object_sounds->calls.back().r[3], uint32_t(o));
        EXPECT_EQ(object_sounds->calls.back().r[4], 40u);
      }
      if (steps.calls.size() > animations) animated_ticks.push_back(t);
    }
    std::vector<int> expect_hidden, expect_sound, expect_animated;
    for (int t = 1; t <= c.expect_delay; ++t) expect_hidden.push_back(t);
    // With a delay of 0 there is no countdown to finish, and so no delay sound.
    if (c.expect_delay) expect_sound.push_back(c.expect_delay);
    for (int t = c.expect_delay + 1; t <= c.expect_delay + 2; ++t) expect_animated.push_back(t);
    EXPECT_EQ(hidden_ticks, expect_hidden);
    EXPECT_EQ(sound_ticks, expect_sound);
    EXPECT_EQ(animated_ticks, expect_animated);
    EXPECT_EQ(flags(o) & 0x0020, 0);
  }
}

TEST_F(EffectTest, EffectsEndByTheirRulesAndPersistentOnesStay) {
  struct Case {
    uint16_t flags;
    int16_t frames, ticks, transfer_period;
    int expect_end;  // tick of removal, 0 for none within 12
  };
  // Two frames of two ticks take 2 * 2 = 4 steps, and a period of 3 wraps on step 3, so a type
  // with both rules ends at 3. A hundred frames of ten ticks would need 1000 steps, far beyond the
  // 12 watched.
  const Case cases[] = {
      {0x0001, 2, 2, 0, 4},     // past the last frame on the fourth step
      {0x0002, 2, 2, 3, 3},     // the transfer phase wraps on the third
      {0x0003, 2, 2, 3, 3},     // whichever comes first
      {0x0001, 100, 10, 3, 0},  // wraps, but only the last frame ends it
      {0x0002, 2, 2, 0, 0},     // last frames, but no transfer wrap
      {0x0000, 2, 2, 3, 0},     // no end rule: animates for ever
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    for (int i = 0; i < 64; ++i) effect(i).set(effect_data::flags, 0);
    animate_as(c.frames, c.ticks, -1, c.transfer_period);
    define(2, c.flags);
    ASSERT_EQ(new_effect(2), 0);
    // Kept now, because the slot may be free by the time the object is checked.
    int32_t o = effect_object(0);
    int ended = 0;
    for (int t = 1; t <= 12 && !ended; ++t) {
      tick();
      if (!effect_used(0)) ended = t;
    }
    EXPECT_EQ(ended, c.expect_end);
    if (ended) {
      EXPECT_FALSE(flags(o) & 0x8000) << "its object removed";
    } else {
      EXPECT_TRUE(flags(o) & 0x8000);
      // Effects that outlast the loop are removed by hand, which must release the slot and its
      // object together whatever the end rule.
      game::Ref<map_object> e = object(o);
      call(game::remove_effect, {0});
      EXPECT_FALSE(effect_used(0));
      EXPECT_FALSE(e.get(map_object::flags) & 0x8000);
    }
  }
}

TEST_F(EffectTest, EndingRevealsTheObjectNamedByDataWhichIsAlwaysZero) {
  int32_t hidden = place(5, 0, 100, 100);
  // A new effect's data is 0 and so names object 0; the hidden object must have that index for the
  // test to mean anything.
  ASSERT_EQ(hidden, 0);
  object(0).set(map_object::flags, uint16_t(flags(0) | 0x0020));
  // One frame of one tick meets rule 0x0001 on the first tick.
  animate_as(1, 1, -1, 0);
  // The order matters, since the object is hidden only once, above. 0x0001 must leave it hidden,
  // then 0x0009 adds bit 0x0008, which reveals it. The other way round, it would already be
  // visible when 0x0001 was checked.
  for (uint16_t rules : {uint16_t(0x0001), uint16_t(0x0009)}) {
    define(2, rules);
    ASSERT_EQ(new_effect(2), 0);
    tick();
    ASSERT_FALSE(effect_used(0));
    EXPECT_EQ(flags(0) & 0x0020, rules & 8 ? 0 : 0x0020) << rules;
  }
}

TEST_F(EffectTest, RemovingNonpersistentEffectsKeepsThoseWithoutAnEndRule) {
  // Types 2, 3 and 5 stay, as 0x0000, 0x0010 and 0x0008 contain neither end rule; types 0, 1 and 4
  // go.
  const uint16_t rules[] = {0x0001, 0x0002, 0x0000, 0x0010, 0x0003, 0x0008};
  for (int k = 0; k < 6; ++k) {
    define(k, rules[k]);
    ASSERT_EQ(new_effect(int16_t(k)), k);
  }
  std::vector<int32_t> objects;
  for (int k = 0; k < 6; ++k) objects.push_back(effect_object(k));
  call(game::remove_all_nonpersistent_effects);
  for (int k = 0; k < 6; ++k) {
    bool stays = !(rules[k] & 3);
    EXPECT_EQ(effect_used(k), stays) << k;
    EXPECT_EQ(bool(flags(objects[size_t(k)]) & 0x8000), stays) << k;
  }
}

TEST_F(EffectTest, CollectionsAndTeleportingIn) {
  define(2, 0x0001);
  Recorded& marks = record(game::mark_collection);
  call(game::mark_effect_collections, {uint32_t(-1), 1});
  call(game::mark_effect_collections, {2, 1});
  call(game::mark_effect_collections, {2, 0});
  // Three requests give two marks, because type -1 is skipped. The second argument is passed on
  // unchanged.
  ASSERT_EQ(marks.calls.size(), 2u);
  EXPECT_EQ(marks.calls[0].r[3], 3u);
  EXPECT_EQ(marks.calls[0].r[4], 1u);
  EXPECT_EQ(marks.calls[1].r[4], 0u);

  int32_t o = place(5, 0, 100, 100);
  object(o).set(map_object::flags, uint16_t(flags(o) | 0x0020 | 0x0010));
  call(game::teleport_object_in, {uint32_t(o)});
  // Only 0x0020 is cleared: 0x0010 and the kind, 5, remain, which makes 0x8015. The second call
  // finds the object already visible and changes nothing.
  EXPECT_EQ(flags(o), 0x8000 | 0x0010 | 5);
  call(game::teleport_object_in, {uint32_t(o)});
  EXPECT_EQ(flags(o), 0x8000 | 0x0010 | 5);
  EXPECT_TRUE(object_sounds->calls.empty());
  EXPECT_TRUE(world_sounds->calls.empty());
}

// Three liquids under changing lights and a stream of effects of every kind (delays,
// end rules, persistent ones that fill the pool) for 600 ticks, twice from one start.
struct EffectRunTest : EffectTest {
  // Whole pools are kept, so a difference in any byte fails the comparison, even one in a free
  // slot.
  struct Outcome {
    std::vector<uint8_t> medias, effects, objects;
    uint16_t seed;
    int most_effects;
  };
  Outcome run() {
    std::memset(guest_ptr(media_array), 0, game::kMediaArraySize);
    std::memset(guest_ptr(effect_array), 0, game::kEffectArraySize);
    std::memset(guest_ptr(objects_array), 0, game::kMapObjectArraySize);
    call(game::initialize_object_links);
    // The objects have just been zeroed, so list heads left from an earlier run would name objects
    // that no longer exist.
    for (int p = 0; p < 2; ++p) game::get_polygon(p).set(game::polygon_data::first_object, -1);
    // The seed and the tick count are inputs too; carried over from the first run, they would
    // start the second one differently.
    game::random_seed.set(0x2F1D);
    game::world().set(game::world_state_data::tick_count, 0);
    for (int k = 0; k < 3; ++k) {
      mew::Media m = mew::liquid();
      m.light_index = int16_t(k);
      m.current_direction = int16_t(100 * k + 7);
      m.current_magnitude = int16_t(5 + 11 * k);
      m.low = int16_t(-200 * k);
      m.high = int16_t(300 + 100 * k);
      // The pool was cleared above, so liquid k takes slot k, and it follows light k.
      EXPECT_EQ(new_media(m), k);
    }
    Outcome out{};
    for (int t = 0; t < 600; ++t) {
      // The mask keeps intensities within 0 to 0x1FFFF. Light 0 climbs 801 a tick, so at tick 164
      // its 131364 wraps to 292; the others climb faster and drift away from it.
      for (int k = 0; k < 3; ++k) set_intensity(k, (t * (0x0321 + 0x100 * k)) & 0x1FFFF);
      call(game::update_medias);
      for (int n = 0; n < 2; ++n) {
        // One draw decides the whole effect: r = 53 is odd, so it makes type 26 % 6 = 2 in polygon
        // 1 at x = 100 + 1 = 101. Delays draw from the same generator inside new_effect, so one
        // draw more or less shifts all that follow.
        uint32_t r = call(game::random);
        if (r & 1) new_effect(int16_t((r >> 1) % 6), int16_t((r >> 4) & 1), int16_t(100 + (r >> 5) % 800), 500);
      }
      tick();
      int used = 0;
      for (int i = 0; i < 64; ++i) used += effect_used(i);
      // The peak is kept because the count can fall again as effects end.
      out.most_effects = std::max(out.most_effects, used);
    }
    out.medias = bytes(media_array, game::kMediaArraySize);
    out.effects = bytes(effect_array, game::kEffectArraySize);
    out.objects = snapshot();
    out.seed = game::random_seed.get();
    return out;
  }
};

// Types 0 to 5 are all defined because run() picks its type modulo 6.
TEST_F(EffectRunTest, SixHundredTicksReplayByteForByte) {
  animate_as(3, 2, -1, 4);
  define(0, 0x0001, 5);
  define(1, 0x0002);
  define(2, 0x0000, 3);  // persistent: these fill the pool
  define(3, 0x0011, 1);
  define(4, 0x0003, 7);
  define(5, 0x0009);
  define_media(0, mew::burning_liquid());
  Outcome a = run();
  Outcome b = run();
  // The pool must have filled at some point, or the replay would not cover a full one.
  EXPECT_EQ(a.most_effects, 64);
  EXPECT_EQ(a.medias, b.medias);
  EXPECT_EQ(a.effects, b.effects);
  EXPECT_EQ(a.objects, b.objects);
  EXPECT_EQ(a.seed, b.seed);
  // Two runs in which nothing moved would also be equal, so liquid 0 must have drifted.
  EXPECT_NE(game::get_media(0).get(game::media_data::origin_x), 0);
}

}  // namespace

}  // namespace VH_TEST_UNIT
