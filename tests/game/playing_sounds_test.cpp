// Playing sounds on channels, heard through the Sound Manager and the mixer rendering
// offline: volume by distance, obstruction, stereo, pitch, the choice of channels, stopping,
// completion and permutations.
#include <set>

#include "runtime/memory_manager.h"
#include "sound_fixture.h"

namespace VH_TEST_UNIT {

namespace {

using game::channel_data;
using game::sound_definition;

// Each test loads synthetic sounds, asks the game to play them, then mixes a few frames offline
// and works back from the output samples to the channel volumes that must have been used. The
// fixture holds the shared state: the sound definitions, six channel records, the tick counter,
// the listener and the behaviour curves. A test therefore opens the manager first, places the
// listener and patches curves or definitions next, and only then plays. Cases that reuse one sound
// stop it or move the clock on between plays, because a quick repeat of the same sound is dropped.
constexpr uint32_t kNormal = 0x00010000;
// A constant sample of 0xC0 is 16384 in the mixer; at output level 8 a channel volume v
// sounds as 64 v.
constexpr int32_t kPerVolume = 64;

struct Heard {
  int32_t left, right;
};

// Sounds go in through game calls and results are read from two sides, the mixed samples and the
// channel records, so a test can tell a silent channel from a free one.
struct PlayingTest : SoundTest {
  // Starts the manager at level 8 with `flags` and opens a file of `list`.
  void begin(uint16_t flags, std::vector<SoundsFileSound> list) {
    start(flags, 8);
    install(list);
    // A fatal assertion leaves only this helper, not the test that called it, so a failed open
    // still lets the test run on and fail further down.
    ASSERT_EQ(open(), 0);
  }
  // The channel volumes heard in the first frame of a short mix.
  Heard heard() {
    // Samples are interleaved, so out[0] and out[1] are left and right of the first frame.
    // Dividing by 64 turns 16384 back into volume 256. Every call also moves playback on by 8
    // frames.
    std::vector<int16_t> out = mix(8);
    return {out[0] / kPerVolume, out[1] / kPerVolume};
  }
  // A channel counts as playing when bit 0x8000 of its flags is set. The sound index alone is not
  // enough, and the lowest matching channel is returned, or -1 when there is none.
  int playing_channel(int16_t sound_index) {
    for (int i = 0; i < 6; ++i)
      if ((channel(i).get(channel_data::flags) & 0x8000) && channel(i).get(channel_data::sound_index) == sound_index)
        return i;
    return -1;
  }
};

TEST_F(PlayingTest, VolumeFallsAlongTheClearCurve) {
  begin(0x0008, {constant_sound()});  // mono
  place_listener(0, 0);
  // On the first curve the volume drops in a straight line from 256 at 0 to 0 at 1024, so 512
  // gives 128, and beyond the end it stays at 0. The 333 case must come last, since it replaces
  // the curve.
  const std::pair<int16_t, int32_t> cases[] = {{0, 256}, {512, 128}, {1024, 0}, {1500, 0}, {333, 170}};
  put_curve(0, true, 256, 0, 0, 1024);
  for (auto [distance, volume] : cases) {
    // 256 * (1000 - 333) / 1000 is 170.75, heard as 170. Taking a truncated drop of 85 away from
    // 256 would give 171 instead, so the case pins down where the rounding happens.
    if (distance == 333) put_curve(0, true, 256, 0, 0, 1000);  // 170.75: the division truncates
    call(game::_play_sound, {0, location(distance, 0), 0xFFFFFFFF, kNormal});
    Heard h = heard();
    EXPECT_EQ(h.left, volume) << distance;
    EXPECT_EQ(h.right, volume) << distance;
    // The clock is not set between cases, so without this stop the next play could be dropped as a
    // repeat of the same sound.
    call(game::stop_sound, {0xFFFFFFFF, 0xFFFFFFFF});
  }
}

TEST_F(PlayingTest, StereoFollowsTheDirection) {
  begin(0x0009, {constant_sound()});
  place_listener(0, 0, 0);
  struct Case {
    int16_t direction;
    Heard want;
  };
  // Directions run over 512 steps: 256 is straight ahead at full volume on both sides, 0 is behind
  // at three quarters, and 128 and 384 give one side 384 and the other 64. A direction of -1 means
  // none, and both sides keep 256.
  const Case cases[] = {{0, {192, 192}}, {128, {384, 64}}, {256, {256, 256}}, {384, {64, 384}}, {-1, {256, 256}}};
  for (const Case& c : cases) {
    // The cast through int32_t extends the sign, so -1 arrives as 0xFFFFFFFF and not as
    // 0x0000FFFF.
    call(game::direct_play_sound, {0, uint32_t(int32_t(c.direction)), 256, kNormal});
    Heard h = heard();
    EXPECT_EQ(h.left, c.want.left) << c.direction;
    EXPECT_EQ(h.right, c.want.right) << c.direction;
    call(game::stop_sound, {0xFFFFFFFF, 0xFFFFFFFF});
  }
  // A positioned sound straight behind the listener.
  put_curve(0, true, 256, 2000, 0, 4000);
  // The curve holds 256 out to distance 2000, so at distance 100 nothing is lost to distance and
  // the 192 comes from the direction alone, as for direction 0 above.
  call(game::_play_sound, {0, location(-100, 0), 0xFFFFFFFF, kNormal});
  Heard h = heard();
  EXPECT_EQ(h.left, 192);
  EXPECT_EQ(h.right, 192);
}

TEST_F(PlayingTest, WithoutAListenerAPositionedSoundPlaysAsUnpositioned) {
  begin(0x0009, {constant_sound()});
  game::game_state_record().set(game::game_state_data::state, game::game_state_main_menu);
  // The location is passed as usual, yet both sides get the 256 of a sound without a direction:
  // outside a running game it is not used.
  call(game::_play_sound, {0, location(3000, 0), 0xFFFFFFFF, kNormal});
  Heard h = heard();
  EXPECT_EQ(h.left, 256);
  EXPECT_EQ(h.right, 256);
}

TEST_F(PlayingTest, ObstructionCodesAndCurves) {
  begin(0x0008, {constant_sound()});
  place_listener(0, 0);
  // Polygon records are 132 bytes long with the liquid's index at offset 120, -1 for none. The
  // source stands in polygon 0 and the listener in polygon 1, so each can be given its own liquid.
  uint32_t polygons = guest_read32(guest_read32(toc_address(31132)));
  uint32_t medias = guest_read32(guest_read32(toc_address(31104)));
  guest_write16(medias + 18, 100);       // liquid 0 at height 100
  guest_write16(medias + 42 + 18, 100);  // liquid 1 likewise
  struct Case {
    const char* what;
    bool wall;
    int16_t source_media, listener_media, source_z, listener_z;
    uint32_t want;
  };
  // Code 1 is a wall, 2 a liquid surface between source and listener, and 4 both under the same
  // liquid. Being under two different liquids counts as 2, even at equal heights.
  const Case cases[] = {
      {"through a wall", true, -1, -1, 0, 0, 1},
      {"both in one liquid", false, 0, 0, 50, 50, 4},
      {"one under", false, 0, 0, 50, 150, 2},
      {"under two liquids", false, 0, 1, 50, 50, 2},
      {"both above", false, 0, 0, 150, 150, 0},
  };
  for (const Case& c : cases) {
    obstructed = c.wall;
    guest_write16(polygons + 120, uint16_t(c.source_media));
    guest_write16(polygons + 132 + 120, uint16_t(c.listener_media));
    guest_write16(player + 52, uint16_t(c.listener_z));
    guest_write16(player + 54, 1);
    EXPECT_EQ(call(game::_sound_obstructed_proc, {location(10, 0, c.source_z, 0)}), c.want) << c.what;
  }
  // The curve and the halving by the definition's flags: obstructed curve {128, 0, 0, 1024}.
  struct Volume {
    uint16_t flags;
    uint32_t obstruction;
    int32_t want;
  };
  // At distance 0 an unobstructed sound has 256, so 128 shows an obstruction that counted and 256
  // one that the flags set aside. Flag 0x0010 sets aside the wall and 0x0020 the liquid codes.
  // With 0x0010 and code 3 the wall is ignored, but the liquid bit still brings the volume down to
  // 128.
  const Volume volumes[] = {{0, 1, 128}, {0x0010, 1, 256}, {0, 2, 128}, {0x0020, 2, 256},
                            {0, 4, 128}, {0x0020, 4, 256}, {0x0010, 3, 128}, {0, 0, 256}};
  for (const Volume& v : volumes) {
    definition(0).set(sound_definition::flags, v.flags);
    EXPECT_EQ(int32_t(call(game::distance_to_volume, {definition(0).address, 0, v.obstruction})), v.want)
        << v.flags << " " << v.obstruction;
  }
}

TEST_F(PlayingTest, PitchChangesTheRateHalfwayTowardNormal) {
  SoundsFileSound ramp;
  std::vector<uint8_t> samples;
  for (int i = 0; i < 200; ++i) samples.push_back(uint8_t(i));
  ramp.permutations.push_back(samples);
  ramp.sample_rate = 44100;
  begin(0x0008, {ramp});
  // Pitch is 16.16 fixed point, so 0x8000 asks for half speed. The definition's flags are 0 here,
  // which moves the pitch halfway back to normal: (0.5 + 1.0) / 2 = 0.75.
  call(game::_play_sound, {0, 0, 0xFFFFFFFF, 0x8000});
  uint32_t chan = channel(playing_channel(0)).get(channel_data::sound_channel);
  EXPECT_DOUBLE_EQ(sound_channels.at(chan).rate, 0.75);
  std::vector<int16_t> out = mix(9);
  // Each ramp sample equals its own position, so the output tells which one was read: at rate 0.75
  // frame 4 reads 4 * 0.75 = 3 and frame 8 reads 6. The index is doubled because the frames are
  // stereo.
  EXPECT_EQ(out[2 * 4], (3 - 128) * 256);  // frame 4 plays sample 3
  EXPECT_EQ(out[2 * 8], (6 - 128) * 256);
  struct Case {
    uint16_t flags;
    uint32_t pitch, want;
  };
  // Without flags the result is the mean of the pitch and 0x10000, so 0x30000 becomes 0x20000.
  // Flag 0x0004 takes the pitch as given, and 0x0008 keeps it normal whatever was asked.
  const Case cases[] = {{0, 0x8000, 0xC000}, {0x0004, 0x8000, 0x8000}, {0x0008, 0x8000, 0x10000}, {0, 0x30000, 0x20000}};
  for (const Case& c : cases) {
    definition(0).set(sound_definition::flags, c.flags);
    EXPECT_EQ(call(game::calculate_pitch_modifier, {0, c.pitch}), c.want);
  }
}

TEST_F(PlayingTest, ARepeatWithinFiveTicksIsDropped) {
  begin(0x0008, {constant_sound(), constant_sound()});
  set_ticks(1000);
  call(game::_play_sound, {0, 0, 0xFFFFFFFF, kNormal});
  int first = playing_channel(0);
  ASSERT_GE(first, 0);
  // Five ticks after the start is still a repeat and the start tick stays 1000. At 1006, six ticks
  // on, the sound restarts in the channel it already has.
  set_ticks(1005);
  call(game::_play_sound, {0, 0, 0xFFFFFFFF, kNormal});
  EXPECT_EQ(channel(first).get(channel_data::start_tick), 1000u);
  set_ticks(1006);
  call(game::_play_sound, {0, 0, 0xFFFFFFFF, kNormal});
  EXPECT_EQ(playing_channel(0), first);
  EXPECT_EQ(channel(first).get(channel_data::start_tick), 1006u);
  // A sound that is never restarted stays as it is.
  definition(0).set(sound_definition::flags, 0x0001);
  set_ticks(2000);
  call(game::_play_sound, {0, 0, 0xFFFFFFFF, kNormal});
  EXPECT_EQ(channel(first).get(channel_data::start_tick), 1006u);
}

TEST_F(PlayingTest, LouderChannelsOfHigherPriorityKeepANewSoundOut) {
  std::vector<SoundsFileSound> list = {constant_sound(), constant_sound(), constant_sound()};
  list[0].behavior = 1;
  list[0].flags = 0x0002;  // several copies at once
  list[2].behavior = 2;
  begin(0x0008, list);
  place_listener(0, 0);
  // The curve is flat at 50, so distance plays no part and the four copies add up to 200. Four
  // channels at 256 would reach 65536, more than a 16-bit sample can hold.
  put_curve(1, true, 50, 0, 50, 1024);
  put_curve(2, true, 50, 0, 50, 1024);
  for (int i = 0; i < 4; ++i) call(game::_play_sound, {0, location(10, 0), 0xFFFFFFFF, kNormal});
  for (int i = 0; i < 4; ++i) ASSERT_EQ(channel(i).get(channel_data::sound_index), 0) << i;
  // Volume 20 is below the 50 of the sounds already playing, so the new sound finds no channel to
  // take.
  call(game::direct_play_sound, {1, 0xFFFFFFFF, 20, kNormal});
  EXPECT_EQ(playing_channel(1), -1);
  EXPECT_EQ(heard().left, 4 * 50);
  // A sound of higher priority takes a channel.
  call(game::_play_sound, {2, location(10, 0), 0xFFFFFFFF, kNormal});
  EXPECT_GE(playing_channel(2), 0);
  // The total stays at 200 because the new sound, also at 50, replaced one copy instead of being
  // added to the four.
  EXPECT_EQ(heard().left, 4 * 50);
}

TEST_F(PlayingTest, ChanceSkipsASoundWhenTheRandomNumberIsAtMostIt) {
  std::vector<SoundsFileSound> list = {constant_sound()};
  list[0].chance = 0x8000;
  begin(0x0008, list);
  int played = 0;
  for (uint16_t seed = 1; seed < 200; ++seed) {
    game::local_random_seed.set(seed);
    // This repeats the generator's step to predict its next number. For these small seeds an odd
    // one gives at least 0xB400 and plays, while an even one gives 99 at most and is skipped: seed
    // 1 gives 0xB400, seed 2 gives 1.
    uint16_t next = uint16_t(seed >> 1) ^ ((seed & 1) ? 0xB400 : 0);
    // Ten ticks between plays keep the repeat rule out of the way, so only the chance decides.
    set_ticks(1000 + 10 * seed);
    call(game::stop_sound, {0xFFFFFFFF, 0xFFFFFFFF});
    call(game::_play_sound, {0, 0, 0xFFFFFFFF, kNormal});
    bool is_playing = playing_channel(0) >= 0;
    EXPECT_EQ(is_playing, next > 0x8000) << seed;
    played += is_playing;
  }
  EXPECT_GT(played, 0);
}

TEST_F(PlayingTest, StoppingFreesTheChannelsAsked) {
  begin(0x0008, {constant_sound(), constant_sound(), constant_sound()});
  place_listener(0, 0);
  call(game::_play_sound, {0, location(10, 0), 5, kNormal});
  call(game::_play_sound, {1, location(10, 0), 6, kNormal});
  // The first argument picks channels by the identifier given when the sound was played, and
  // 0xFFFFFFFF matches any. Only the sound played with 5 goes.
  call(game::stop_sound, {5, 0xFFFFFFFF});
  EXPECT_EQ(playing_channel(0), -1);
  EXPECT_GE(playing_channel(1), 0);
  // An ambient channel holds a sound too.
  call(game::_play_sound, {0, location(10, 0), 5, kNormal});
  ASSERT_EQ(call(game::_load_sound, {2}), 1u);
  Ref<channel_data> ambient = channel(4);
  // Channel 4 is filled in by hand: marked in use, given its sound, then its volumes, and only
  // then the samples. Sound 2 has to be loaded beforehand, since no play request has done it.
  ambient.set(channel_data::flags, 0x8001);
  ambient.set(channel_data::sound_index, 2);
  uint32_t full = new_global(16);
  for (uint32_t k = 0; k < 6; k += 2) guest_write16(full + k, 256);
  call(game::instantiate_sound_variables, {full, ambient.address, 1});
  call(game::buffer_sound, {ambient.address, 2, kNormal});
  std::vector<int16_t> loud = mix(8);
  // The later silence only proves something if the channels could be heard before the stop.
  EXPECT_NE(loud[0], 0);
  call(game::stop_sound, {0xFFFFFFFF, 0xFFFFFFFF});
  for (int i = 0; i < 6; ++i) EXPECT_EQ(channel(i).get(channel_data::flags) & 0x8000, 0) << i;
  std::vector<int16_t> quiet = mix(64);
  for (int16_t s : quiet) ASSERT_EQ(s, 0);
}

TEST_F(PlayingTest, AFinishedSoundIsFreedAfterItsCallback) {
  begin(0x0008, {constant_sound(100)});
  call(game::_play_sound, {0, 0, 0xFFFFFFFF, kNormal});
  int c = playing_channel(0);
  ASSERT_GE(c, 0);
  EXPECT_EQ(call(game::sound_is_playing, {0}), 1u);
  mix(300);  // past the end: the callBack comes due
  EXPECT_EQ(channel(c).get(channel_data::callback_count), 0);  // delivered only at a poll point
  deliver_callbacks();
  EXPECT_EQ(channel(c).get(channel_data::callback_count), 1);
  // Freeing takes two steps: the delivered callback only raises the count, and the idle procedure
  // then sees it and clears the in-use bit.
  call(game::sound_manager_idle_proc);
  EXPECT_EQ(channel(c).get(channel_data::flags) & 0x8000, 0);
  EXPECT_EQ(call(game::sound_is_playing, {0}), 0u);
  // The data is unlocked again once nothing plays it.
  uint32_t h = definition(0).get(sound_definition::handle);
  // Bit 0x80 of a handle's state is the Memory Manager's lock bit.
  EXPECT_EQ(handle_state(h) & 0x80, 0);
}

TEST_F(PlayingTest, PermutationsAreEachPlayedOnceBeforeAnyRepeats) {
  const uint8_t values[] = {0x90, 0xA0, 0xB0};
  SoundsFileSound s;
  for (uint8_t v : values) s.permutations.push_back(std::vector<uint8_t>(400, v));
  s.sample_rate = 44100;
  begin(0x0028, {s, constant_sound()});
  ASSERT_EQ(call(game::_load_sound, {0}), 1u);
  std::set<uint32_t> chosen;
  for (int k = 0; k < 3; ++k) chosen.insert(call(game::get_random_sound_permutation, {0}));
  EXPECT_EQ(chosen, (std::set<uint32_t>{0, 1, 2}));
  // The mask has one bit per permutation, so 7 means that 0, 1 and 2 have all been used. The next
  // choice starts a new round, leaving a single bit set.
  EXPECT_EQ(definition(0).get(sound_definition::permutations_played), 7u);
  call(game::get_random_sound_permutation, {0});
  EXPECT_EQ(__builtin_popcount(definition(0).get(sound_definition::permutations_played)), 1);
  // A play is heard with the permutation it chose.
  for (int k = 0; k < 4; ++k) {
    set_ticks(1000 + 10 * k);
    call(game::_play_sound, {0, 0, 0xFFFFFFFF, kNormal});
    uint32_t played = definition(0).get(sound_definition::permutations_played);
    ASSERT_EQ(__builtin_popcount(played), 1);
    std::vector<int16_t> out = mix(4);
    // With one bit set, its position is the permutation chosen: a mask of 4 gives index 2, sample
    // 0xB0. That is mixed as (176 - 128) * 256 = 12288, and 12288 / 256 + 128 gives 176 back.
    EXPECT_EQ(out[0] / 256 + 128, values[__builtin_ctz(played)]);
    call(game::stop_sound, {0xFFFFFFFF, 0xFFFFFFFF});
  }
  // A count outside 1..5 is taken as the nearest.
  for (int16_t count : {int16_t(0), int16_t(9)}) {
    definition(1).set(sound_definition::permutations, count);
    definition(1).set(sound_definition::permutations_played, 0);
    for (int k = 0; k < 6; ++k) {
      uint32_t p = call(game::get_random_sound_permutation, {1});
      // A count of 0 is treated as 1, so only permutation 0 may come out. A count of 9 is treated
      // as 5, so the result stays within 0 to 4.
      EXPECT_LT(p, count == 0 ? 1u : 5u);
    }
  }
}

TEST_F(PlayingTest, APermutationOutsideItsDataIsNotQueued) {
  begin(0x0008, {constant_sound(100)});
  ASSERT_EQ(call(game::_load_sound, {0}), 1u);
  // The offset is changed after loading, so the play meets sound data already in memory with an
  // offset far past its end.
  definition(0).set(sound_definition::sound_offsets, 0, 0x7FFFFFF0u);
  call(game::_play_sound, {0, 0, 0xFFFFFFFF, kNormal});
  std::vector<int16_t> out = mix(16);
  for (int16_t v : out) ASSERT_EQ(v, 0);
  call(game::sound_manager_idle_proc);
  EXPECT_EQ(playing_channel(0), -1);
}

TEST_F(PlayingTest, AHeaderWhoseSamplesRunPastItsDataIsNotQueued) {
  begin(0x0008, {constant_sound(100)});
  ASSERT_EQ(call(game::_load_sound, {0}), 1u);
  const uint32_t h = definition(0).get(sound_definition::handle);
  const uint32_t block = guest_read32(h), size = handle_size(h);
  const uint32_t elsewhere = new_global(size, 4);  // loud samples outside the sound's data
  // The bytes are 0xC0 because 0x80 is silence in 8-bit samples: if this block were ever played,
  // it would be heard.
  std::memset(guest_ptr(elsewhere), 0xC0, size);
  struct Case {
    // A pointer of 0 means the samples follow the 22-byte header, so size - 22 frames just fit and
    // size - 21 run one byte over. A pointer into the block is accepted as long as the frames end
    // inside it; the last case starts inside and ends 50 bytes past.
    uint32_t sample_pointer, frames;
    bool heard;
  } cases[] = {{0, size - 22, true}, {block + 22, 100, true}, {0, size - 21, false}, {0, 0x00100000, false},
               {elsewhere, 100, false}, {block + size - 50, 100, false}};
  for (const Case& c : cases) {
    guest_write32(block, c.sample_pointer);
    guest_write32(block + 4, c.frames);
    call(game::_play_sound, {0, 0, 0xFFFFFFFF, kNormal});
    std::vector<int16_t> out = mix(16);
    EXPECT_EQ(out[0] != 0, c.heard) << c.sample_pointer << " " << c.frames;
    call(game::stop_sound, {0xFFFFFFFF, 0xFFFFFFFF});
  }
}

TEST_F(PlayingTest, ABehaviourIndexNamingNoBehaviourIsNotHeard) {
  // A table of one behaviour more than its count says, all of them loud at any distance.
  const uint32_t table = new_global((kBehaviors + 1) * 16, 4);
  for (uint32_t i = 0; i <= kBehaviors; ++i)
    for (uint32_t k = 0; k < 8; ++k) guest_write16(table + 16 * i + 2 * k, k % 2 ? 1024 : 256);
  set_toc_word(16928, table);
  begin(0x0008, {constant_sound()});
  place_listener(0, 0);
  const int16_t cases[] = {kBehaviors, -1, -32768, 32767};
  for (int16_t behavior : cases) {
    definition(0).set(sound_definition::behavior_index, behavior);
    call(game::_play_sound, {0, location(100, 0), 0xFFFFFFFF, kNormal});
    Heard h = heard();
    EXPECT_EQ(h.left, 0) << behavior;
    EXPECT_EQ(h.right, 0) << behavior;
    call(game::stop_sound, {0xFFFFFFFF, 0xFFFFFFFF});
  }
  // The last valid index is heard at 256, which shows that the table is in use and the limit is
  // not one too low.
  definition(0).set(sound_definition::behavior_index, int16_t(kBehaviors - 1));
  call(game::_play_sound, {0, location(100, 0), 0xFFFFFFFF, kNormal});
  EXPECT_EQ(heard().left, 256);
}

TEST_F(PlayingTest, OrphanedSoundsStayWhereTheyWere) {
  begin(0x000B, {constant_sound()});
  place_listener(0, 0);
  uint32_t where = location(10, 0);
  call(game::_play_sound, {0, where, 7, kNormal});
  int c = playing_channel(0);
  ASSERT_GE(c, 0);
  EXPECT_EQ(channel(c).get(channel_data::source), where);
  call(game::orphan_sound, {7});
  // Orphaning cuts the link to the caller's location and identifier but leaves the sound playing
  // from its last position.
  EXPECT_EQ(channel(c).get(channel_data::source), 0u);
  EXPECT_EQ(channel(c).get(channel_data::identifier), -1);
  // Tracking follows the frozen copy, not the moved object.
  guest_write16(where, 3000);
  call(game::track_stereo_sounds);
  // 256 * (1024 - 10) / 1024 is 253.5, truncated to 253. Had the channel followed the object to
  // 3000, past the end of the curve, the volume would be 0.
  EXPECT_EQ(heard().left, 253);  // 10 units away on the clear curve {256, 0, 0, 1024}
}

}  // namespace

}  // namespace VH_TEST_UNIT
